/*
 * Gives moods, presences and scenes their titles by passing a Chinese and English pair to tr,
 * which picks the text for the current language. The English text is also the table key, so
 * rewording one here means changing the tables too.
 */
#include "core/lang/lang.h"

#include "core/scene.h"

namespace grazeling_core::lang {

std::string mood_title(Mood mood) {
  switch (mood) {
    case Mood::Calm: return tr("平常", "Calm");
    case Mood::Happy: return tr("开心", "Happy");
    case Mood::Missing: return tr("想你", "Missing You");
    case Mood::Tired: return tr("累了", "Tired");
    case Mood::Busy: return tr("在忙", "Busy");
  }
  return tr("平常", "Calm");
}

std::string presence_title(Presence presence) {
  switch (presence) {
    case Presence::Active: return tr("在电脑前", "At the computer");
    case Presence::Away: return tr("走开了", "Away");
    case Presence::Asleep: return tr("睡了", "Asleep");
  }
  return tr("在电脑前", "At the computer");
}

std::string scene_title(std::string_view scene_id) {
  if (scene_id == "meadow-dusk") return tr("草地 · 黄昏", "Meadow · Dusk");
  if (scene_id == "first-snow") return tr("初雪 · 白天", "First Snow · Day");
  if (scene_id == "snow-dusk") return tr("初雪 · 黄昏", "First Snow · Dusk");
  // Any other id, "day" included, gets this title; ids match by exact case.
  return tr("草地 · 白天", "Meadow · Day");
}

std::string scene_title(const scene::ScenePreset& preset) { return scene_title(preset.id); }

}  // namespace grazeling_core::lang
