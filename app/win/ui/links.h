#pragma once
// What the UI uses of the pair controller and the shared-pasture client, one small interface
// each, so that the UI's decisions are tested on recording fakes. Until the shared pasture
// and pair (#25, #26, #27) implement them, the stand-ins below hold no pairing and no
// pasture.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/mood.h"

namespace grazeling::win::ui {

using std::chrono::milliseconds;

inline constexpr milliseconds kPairStopWait{800};
inline constexpr milliseconds kPastureStopWait{1500};

// What both links take from start-up.
class LinkSettings {
 public:
  virtual ~LinkSettings() = default;
  virtual void set_pastures_folder(std::optional<std::filesystem::path> folder) = 0;
  virtual void set_scene_choice(std::uint8_t scene) = 0;
  virtual void set_outfit(grazeling_core::Outfit outfit) = 0;
};

class PairLink : public LinkSettings {
 public:
  virtual bool has_pairing() const = 0;
  // Stops the relay link, waiting at most `wait` for its thread; without, drops it at once.
  virtual void stop_link(std::optional<milliseconds> wait) = 0;
};

enum class PastureFlag : std::uint8_t { Locked, Screen, Pair, Shutdown };

class PastureLink : public LinkSettings {
 public:
  // My name, time zone and mood in place of the client's defaults.
  virtual void set_me(std::string name, std::string zone, grazeling_core::Mood mood) = 0;
  virtual bool in_pasture() const = 0;
  // Gives whether the flag changed.
  virtual bool set_pause(PastureFlag flag, bool on) = 0;
  virtual bool any_pause() const = 0;
  virtual void publish_me() = 0;
  virtual void publish_roster() = 0;
  virtual void start_link() = 0;
  virtual void stop_link(std::optional<milliseconds> wait) = 0;
  virtual void read_circle_keep() = 0;
};

std::unique_ptr<PairLink> make_pair_stand_in();
std::unique_ptr<PastureLink> make_pasture_stand_in();

// Start-up's hold on the pasture while the pair is in use: sets the pair pause flag, and when
// that changed it inside a pasture, either publishes and stops (a pause flag set) or starts and
// publishes the roster; then restores the stored membership.
void hold_pasture_for_pair(PastureLink& pasture, bool pair_in_use);

}  // namespace grazeling::win::ui
