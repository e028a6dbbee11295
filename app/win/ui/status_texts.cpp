/*
 * Turns plain state into the tray menu's texts and entries. Numbers are clamped and cut to
 * integers before they enter a text, and the "{0}" placeholder is filled after the language has
 * been chosen. The menu builders give each entry a command number that already carries the choice:
 * a mood index above the command's low byte, or the complete outfit the click leads to.
 */
#include "app/win/ui/status_texts.h"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/lang/lang.h"
#include "core/mood.h"

namespace grazeling::win::ui {

namespace {

using grazeling_core::lang::tr;

// 25 minutes without an update.
constexpr double kOfflineAfterS = 1500.0;
// One day.
constexpr double kNudgeShownS = 86400.0;
constexpr std::string_view kSeparator = "  \u00B7  ";

std::string replace_placeholder(std::string text, std::string_view value) {
  constexpr std::string_view kPlaceholder = "{0}";
  for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + value.size())) {
    text.replace(at, kPlaceholder.size(), value);
  }
  return text;
}

// Truncation toward zero, saturating, NaN giving 0.
template <class Int, class F>
Int saturating_int(F value) {
  // This comes first because NaN fails both comparisons below and converting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  // The largest int32 becomes 2147483648 as a float, which no longer fits the integer, so equality
  // must saturate too.
  if (value >= static_cast<F>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  if (value <= static_cast<F>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  return static_cast<Int>(value);
}

std::string presence_text(const MemberLine& line, double now) {
  // Age outranks the stored presence. Exactly 1500 seconds still shows the presence; 1500.5 shows
  // Offline.
  if (now - line.updated > kOfflineAfterS) return tr("离线", "Offline");
  switch (line.presence) {
    case 0:
      return tr("在电脑前", "At the computer");
    case 1:
      return tr("走开了", "Away");
    default:
      return tr("睡了", "Asleep");
  }
}

std::string age_text(double age) {
  // A negative age, as from a clock running ahead, becomes 0 and reads "just now".
  const auto seconds = saturating_int<std::uint64_t>(std::max(age, 0.0));
  // Whole units are cut, not rounded: 7300 seconds give 2 h and 3599 give 59 min.
  if (seconds >= 3600) return tr_with_number("{0} h ago", "{0} 小时前", seconds / 3600);
  if (seconds >= 60) return tr_with_number("{0} min ago", "{0} 分钟前", seconds / 60);
  return tr("刚刚", "just now");
}

TrayMenuItem item(std::string text, std::uint32_t command, std::uint8_t check) {
  return {TrayMenuItem::Item{std::move(text), command, check}};
}

}  // namespace

std::string status_line(std::optional<float> bake_progress, bool paused, bool showing) {
  if (bake_progress) {
    const float percent = *bake_progress * 100.0f;
    // Cut rather than rounded, so 0.999 shows 99% and 100% appears only at a full 1.
    const auto n = saturating_int<std::int32_t>(percent);
    return replace_placeholder(tr("正在生成草地… {0}%", "Growing the meadow… {0}%"),
                               fmt::format("{}", n));
  }
  if (paused) return tr("已暂停", "Paused");
  if (showing) return tr("正在放牧", "Out grazing");
  return tr("桌面被遮住，正在休息", "Desktop is covered — resting");
}

void member_block(std::vector<TrayMenuItem>& out, std::span<const MemberLine> lines,
                  const std::optional<NudgeNotice>& nudge, double now, std::uint8_t my_mood) {
  for (const auto& line : lines) {
    std::string text = line.name;
    if (line.is_me) text += tr("（我）", " (me)");
    text += kSeparator;
    // A byte that names no mood is shown as Calm.
    text += grazeling_core::lang::mood_title(
        grazeling_core::mood_from_byte(line.mood).value_or(grazeling_core::Mood::Calm));
    text += kSeparator;
    text += presence_text(line, now);
    if (line.local_time && !line.is_me) {
      text += kSeparator;
      text += tr("当地 ", "their time ");
      text += *line.local_time;
    }
    out.push_back({TrayMenuItem::Label{std::move(text), line.has_seat}});
  }
  // NaN fails this comparison, so a notice without a usable age is dropped.
  if (nudge && nudge->age_seconds < kNudgeShownS) {
    std::string text = replace_placeholder(tr("{0} 戳了你一下 · ", "{0} nudged you · "), nudge->from);
    text += age_text(nudge->age_seconds);
    out.push_back({TrayMenuItem::Label{std::move(text), false}});
  }
  out.push_back({TrayMenuItem::Separator{}});
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kMoods = {{
      {"平常", "Calm"}, {"开心", "Happy"}, {"想你", "Missing You"}, {"累了", "Tired"},
      {"在忙", "Busy"}}};
  TrayMenuItem::Submenu mood{tr("我的心情", "My Mood"), {}};
  for (std::uint32_t k = 0; k < kMoods.size(); ++k) {
    // The mood sits in byte 1 above the command: Busy, index 4, gives 17 | 0x400 = 0x411. A
    // my_mood above 4 leaves every entry unmarked.
    mood.children.push_back(item(tr(kMoods[k].first, kMoods[k].second),
                                 kSetMoodCommand | (k << 8), k == my_mood ? 2 : 0));
  }
  out.push_back({std::move(mood)});
}

std::vector<TrayMenuItem> my_sheep_menu(std::uint32_t outfit) {
  const std::uint32_t shown = outfit & 0xFF;
  const std::uint32_t colour = (outfit >> 8) & 0xFF;
  const std::uint32_t wool = (outfit >> 24) & 0xFF;
  std::vector<TrayMenuItem> out;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWools = {{
      {"云朵白", "Cloud"}, {"奶杏黄", "Apricot"}, {"桃花粉", "Peach"}, {"丁香紫", "Lilac"},
      {"晴空蓝", "Sky"}}};
  for (std::uint32_t k = 0; k < kWools.size(); ++k) {
    // Replaces byte 3 alone: outfit 0x02010300 with Cloud becomes 0x00010300.
    out.push_back(item(tr(kWools[k].first, kWools[k].second), (outfit & 0x00FFFFFF) | (k << 24),
                       wool == k ? 2 : 0));
  }
  out.push_back({TrayMenuItem::Separator{}});
  TrayMenuItem::Submenu flower{tr("小花", "Flower"), {}};
  // Clears the flower and its colour but keeps scarf and wool.
  flower.children.push_back(
      item(tr("不戴花", "No Flower"), outfit & 0xFFFF0000, (shown & 1) == 0 ? 2 : 0));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kColours = {{
      {"橙色", "Orange"}, {"蓝色", "Blue"}, {"黄色", "Yellow"}, {"紫色", "Purple"},
      {"绿色", "Green"}, {"粉色", "Pink"}}};
  for (std::uint32_t k = 0; k < kColours.size(); ++k) {
    // Choosing a colour also shows the flower. A colour left over from a hidden flower is not
    // marked.
    flower.children.push_back(item(tr(kColours[k].first, kColours[k].second),
                                   (outfit & 0xFFFF0000) | 1 | (k << 8),
                                   (shown & 1) != 0 && colour == k ? 2 : 0));
  }
  out.push_back({std::move(flower)});
  // Flips the scarf bit, so the same entry puts it on and takes it off.
  out.push_back(item(tr("围巾", "Scarf"), outfit ^ 0x10000,
                     static_cast<std::uint8_t>((outfit >> 16) & 0xFF)));
  return out;
}

std::string tr_with_number(std::string_view en, std::string_view zh, std::uint64_t n) {
  // The parameters are English first, while tr takes Chinese first.
  return replace_placeholder(tr(zh, en), fmt::format("{}", n));
}

}  // namespace grazeling::win::ui
