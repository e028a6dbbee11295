#pragma once
// The tray menu's description, built afresh from a record of the current state for every
// right-click: sixteen top-level entries, and the Shared Pasture submenu for no link, a pair or
// a pasture and while signed in to the account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/win/ui/status_texts.h"
#include "app/win/ui/tray_menu_item.h"
#include "core/roster.h"

namespace grazeling::win::ui {

struct AppState;

// Whose members the menu lists: those of the link that feeds the meadows.
enum class RosterMode : std::uint8_t { None, Pair, Pasture };

struct HourMinute {
  int hour = 0;
  int minute = 0;
};

// The member's local time of day from a time-zone text; nothing when the system cannot say.
class ZoneClock {
 public:
  virtual ~ZoneClock() = default;
  virtual std::optional<HourMinute> local_time(std::string_view zone, double now_ms) = 0;
};

// "09:05".
std::string clock_text(HourMinute time);

// The member lines of a roster in its order: seats for the first six ids, local times only for
// the others of a pasture (`zones` null: none).
std::vector<MemberLine> member_lines(const grazeling_core::Roster& roster,
                                     const std::optional<std::string>& my_id, double now,
                                     ZoneClock* zones);

// The latest nudge to me (the later one of equal times), with its sender's name.
std::optional<NudgeNotice> nudge_notice(const grazeling_core::Roster& roster,
                                        const std::optional<std::string>& my_id, double now);

struct TrayMenuState {
  RosterMode mode = RosterMode::None;
  bool signed_in = false;
  // Settings.
  bool paused = false;
  bool interactive = true;
  std::uint8_t quality = 1;
  std::string theme = "golden";
  // Host status.
  std::optional<float> bake_progress;
  bool showing = false;
  bool start_at_login = false;
  bool shared_flock = false;
  std::uint32_t outfit_word = 0;
  double now = 0.0;
  // The Shared Pasture submenu.
  bool busy = false;
  std::optional<std::string> link_error;
  std::string pair_status;
  std::optional<std::string> pair_code;       // the pairing's code, expired or not
  std::optional<std::string> pair_live_code;  // the same while it has not expired
  std::string pasture_status;
  std::optional<std::string> title;
  bool owner = false;
  std::vector<MemberLine> lines;
  std::optional<NudgeNotice> nudge;
  std::uint8_t my_mood = 0;
};

std::vector<TrayMenuItem> tray_menu(const TrayMenuState& state);

// What one build reads of the application record and its settings (the host status, the Run
// value and the clock come in from outside), and replaces menu_member_ids with the member
// lines' ids.
TrayMenuState tray_menu_state(AppState& state, std::optional<float> bake_progress, bool showing,
                              bool start_at_login, double now, ZoneClock* zones);

}  // namespace grazeling::win::ui
