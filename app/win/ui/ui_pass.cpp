/*
 * Funnels the reports of two links, the duo and the circle, into one ordered list of DuoEvents
 * plus a list of circle-only events, then works through both. pump_ui_events settles the active
 * link before filtering, so play, names and rosters from the other link are dropped while its
 * codes and errors still get through. The handlers borrow the app state through
 * app_state_cell().with in short stretches and open their boxes between them. A borrow that fails
 * skips its lambda, so results are set up beforehand with a value that means "not done".
 */
#include "app/win/ui/ui_pass.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/settings/settings_store.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/hud_snapshot.h"
#include "app/win/ui/ui_actions.h"
#include "app/win/ui/ui_command.h"
#include "app/win/ui/ui_ports.h"
#include "core/lang/lang.h"
#include "core/simulation/flock.h"

namespace grazeling::win::ui {

namespace {

using grazeling_core::lang::tr;
namespace live = grazeling_net::live;

using CircleOnly = std::variant<CircleEvent::InviteCode, CircleEvent::Joined,
                                CircleEvent::PairClaimed, CircleEvent::RequestFailed,
                                CircleEvent::Notice>;

// Must name the same three kinds as the std::visit branch in pump_ui_events, which filters the
// circle's events by type.
bool is_meadow_event(const DuoEvent& event) {
  return std::holds_alternative<DuoEvent::Play>(event.value) ||
         std::holds_alternative<DuoEvent::Online>(event.value) ||
         std::holds_alternative<DuoEvent::RosterChanged>(event.value);
}

// The shared flock's scene, when one was chosen.
std::optional<std::uint8_t> flock_mode(const std::shared_ptr<grazeling_core::simulation::Flock>& flock) {
  if (!flock) return std::nullopt;
  // Stamp and mode are read under one lock so that they belong together; the result is copied out
  // before the lock is released.
  std::lock_guard lock(flock->mutex);
  // A stamp of 0 means no choice was made, so whatever number mode holds then must not count as a
  // scene.
  if (flock->record.mode_stamp == 0) return std::nullopt;
  return flock->record.mode;
}

// Borrows the cell itself, so the caller must not be holding it.
void copy_code(UiPorts& ports, const std::string& code) {
  app_state_cell().with([&](AppState& state) { ports.copy_to_clipboard(state, code); });
}

void show_code_box(UiPorts& ports, const std::string& code, std::string_view content,
                   std::string copy_label) {
  const std::vector<std::string> buttons = {std::move(copy_label), tr("完成", "Done")};
  // Index 0 is the copy button and also the default; another answer leaves the clipboard alone.
  // The borrow for copying starts only after the box has closed.
  if (ports.message_box(false, code, content, buttons, 0) == 0) copy_code(ports, code);
}

void handle_link_event(UiPorts& ports, DuoEvent& event) {
  if (std::holds_alternative<DuoEvent::Play>(event.value) ||
      std::holds_alternative<DuoEvent::Online>(event.value)) {
    // Stays false both when the record is borrowed and when the host is busy, so one check covers
    // the two reasons to put the event back.
    bool done = false;
    app_state_cell().with([&](AppState& state) {
      if (!ports.host_free(state)) return;
      done = true;
      if (const auto* play = std::get_if<DuoEvent::Play>(&event.value)) {
        ports.deliver_play(state, *play);
      } else {
        ports.apply_member_names(state, std::get<DuoEvent::Online>(event.value).ids,
                                 ports.wall_seconds());
      }
    });
    // The move is left until here because the lambda still reads the event. Deferred events head
    // the next pass's list, ahead of newer ones.
    if (!done) defer_link_event(std::move(event));
  } else if (const auto* roster = std::get_if<DuoEvent::RosterChanged>(&event.value)) {
    app_state_cell().with([&](AppState& state) {
      ports.send_host_command(
          state, host::command::SetView{std::make_shared<const grazeling_core::Roster>(roster->roster)});
    });
    // Runs after the borrow has ended and needs no app state; it is skipped while the window's own
    // state is in use.
    if (ports.main_window_free()) ports.sync_main_view(roster->roster);
  } else if (const auto* paired = std::get_if<DuoEvent::Paired>(&event.value)) {
    // A code means pairing has just begun and the digits must be shown; no code means it is
    // finished, which forces the start-at-sign-in offer.
    if (paired->code) {
      show_code_box(ports, *paired->code,
                    tr("让伙伴在共享牧场输入这六位数字。五分钟内有效，仅可使用一次。",
                       "Enter these digits on the other PC within five minutes. Single use."),
                    tr("复制配对码", "Copy Code"));
    } else {
      ports.offer_start_at_signin(true);
    }
  } else if (const auto* failed = std::get_if<DuoEvent::RequestFailed>(&event.value)) {
    ports.message_box(true, failed->text, "", {}, 0);
  }
}

void set_circle_request(std::uint8_t value) {
  app_state_cell().with([&](AppState& state) { state.circle_request = value; });
}

void handle_circle_event(UiPorts& ports, CircleOnly& event) {
  if (const auto* invite = std::get_if<CircleEvent::InviteCode>(&event)) {
    // Cleared before the box opens, so a request number stored while the box is up is not wiped
    // afterwards.
    set_circle_request(kNoCircleRequest);
    show_code_box(ports, invite->code,
                  tr("让对方在 Grazeling 的「共享牧场」里选「输入六位码加入」，输入这六位数字。五分钟内有效，"
                     "只能用一次。Mac 和 Windows 都能加入；每多一个人就再生成一个码。",
                     "On the other computer, choose \u201cEnter a Six-Digit Code\u201d under "
                     "Grazeling's Shared Pasture and type these digits within five minutes. Single "
                     "use; Macs and Windows PCs alike. Make a new code for each person."),
                  tr("复制邀请码", "Copy Code"));
  } else if (std::holds_alternative<CircleEvent::Joined>(event)) {
    set_circle_request(kNoCircleRequest);
    ports.message_box(false, tr("已加入共享牧场", "Joined"),
                      tr("大家的羊会陆续出现在草地上，头上别着各自颜色的小花。",
                         "Everyone's sheep will turn up in the meadow, each with a flower of its "
                         "own colour."),
                      {}, 0);
  } else if (auto* claimed = std::get_if<CircleEvent::PairClaimed>(&event)) {
    app_state_cell().with([&](AppState& state) {
      // Cleared ahead of the early return, so a signed-in user's request ends as well.
      state.circle_request = kNoCircleRequest;
      if (state.account.session.has_value() || !state.duo) return;  // with an account the panel pairs
      state.duo->set_pairing(std::move(claimed->pairing));
      // This pass has already chosen its active link, so the new pairing takes effect through
      // wanted_link in a later one.
      ports.post_ui_event(state);
    });
  } else if (const auto* failed = std::get_if<CircleEvent::RequestFailed>(&event)) {
    // Read and cleared in one borrow, so an error answers a request only once. With request 1 and
    // two errors, the first is headed "Couldn't join" and the second finds kNoCircleRequest and
    // shows its bare text.
    std::uint8_t request = kNoCircleRequest;
    app_state_cell().with([&](AppState& state) {
      request = state.circle_request;
      state.circle_request = kNoCircleRequest;
    });
    if (request == 0) {
      ports.message_box(true, tr("没能生成邀请码", "Couldn't make a code"), failed->text, {}, 0);
    } else if (request == 1) {
      ports.message_box(true, tr("没能加入", "Couldn't join"), failed->text, {}, 0);
    } else {
      ports.message_box(true, failed->text, "", {}, 0);
    }
  } else if (const auto* notice = std::get_if<CircleEvent::Notice>(&event)) {
    ports.message_box(false, notice->text, "", {}, 0);
  }
}

void handle_window_action(UiPorts& ports, MainWindowAction action) {
  // Values below kMoodCount are mood indexes themselves, so the named actions must lie at or above
  // it or this branch would swallow them.
  if (action < grazeling_core::kMoodCount) {
    set_my_mood(action);
  } else if (action == kActionBackToDesktop) {
    app_state_cell().with([&](AppState& state) {
      // Leaves only the lambda: the tooltip, the offer and the closing of the window below happen
      // whether or not the app was paused.
      if (!state.settings || !state.settings->paused()) return;
      state.settings->set("paused", false);
      ports.send_host_command(state, host::command::PrefsChanged{});
    });
    ports.refresh_tray_tooltip();
    ports.offer_start_at_signin(false);
    if (ports.main_window_exists()) ports.destroy_main_window();
  } else if (action == kActionKinfold) {
    ports.open_kinfold();
  } else if (action == kActionDestroyed) {
    app_state_cell().with([&](AppState& state) {
      if (state.quitting || !state.settings || state.settings->tip_seen(kTrayTip)) return;
      // Marked as seen before the balloon, so a second kActionDestroyed in the same batch stops at
      // the check above.
      state.settings->set(settings::tip_key(kTrayTip), true);
      ports.show_balloon(state, tr("Grazeling 还在桌面上", "Grazeling is still on your desktop"),
                         tr("关窗后仍在后台运行。点击托盘图标（可能在 ^ 里）重新打开，右键可退出。",
                            "Still running in the background. Click the tray icon (possibly under "
                            "^) to reopen, or right-click to quit."));
    });
  }
}

}  // namespace

// A stored pairing outranks the session: signed in with a pairing gives 1, signed in with only a
// pasture gives 0. A null duo or circle counts as not linked.
std::uint8_t wanted_link(const AppState& state) {
  if (state.duo && state.duo->has_pairing()) return 1;
  if (!state.account.session.has_value() && state.circle && state.circle->in_pasture()) return 2;
  return 0;
}

void pump_ui_events() {
  UiPorts* ports_ptr = ui_ports();
  // Returns before a queue is taken, so work that arrives before the ports are installed stays
  // queued.
  if (!ports_ptr) return;
  UiPorts& ports = *ports_ptr;
  auto& cell = app_state_cell();

  // 1-3: the deferred events, then both links' ticks; the pasture pauses while the pair is in
  // use or the user is signed in.
  std::vector<DuoEvent> events = take(deferred_link_events());
  std::vector<DuoEvent> duo_events;
  std::vector<CircleEvent> circle_events;
  cell.with([&](AppState& state) {
    if (state.duo) duo_events = state.duo->tick();
  });
  cell.with([&](AppState& state) {
    if (!state.circle) return;
    const bool hold = state.account.session.has_value() || (state.duo && state.duo->has_pairing());
    // Written only when it differs, and before the tick, so the tick already runs under the new
    // pause state.
    if (hold != state.circle->pause(PastureFlag::Pair)) set_pasture_hold(*state.circle, hold);
    circle_events = state.circle->tick();
  });

  // 4: a change of link first shows the new link's members, so the meadows never mix two.
  std::uint8_t active = 0;
  // On a change the new roster and names go behind the deferred events but ahead of this pass's
  // ticks. Link 0 gets an empty name set, which clears the old names.
  cell.with([&](AppState& state) {
    const std::uint8_t wanted = wanted_link(state);
    if (wanted != state.active_link) {
      state.active_link = wanted;
      const LinkSettings* link = link_for(state, wanted);
      events.push_back(DuoEvent{DuoEvent::RosterChanged{active_roster(state, wanted)}});
      events.push_back(DuoEvent{DuoEvent::Online{link ? link->member_names() : std::set<std::string>{}}});
    }
    // Copied even without a change, since the later steps filter and send by it.
    active = state.active_link;
  });

  // 5, 6: only the active link's meadow events go on.
  for (auto& event : duo_events) {
    if (active == 1 || !is_meadow_event(event)) events.push_back(std::move(event));
  }
  std::vector<CircleOnly> circle_only;
  for (auto& event : circle_events) {
    // Play, names and rosters are rewrapped as DuoEvents, so one handler serves both links.
    // Changed matches neither branch and ends here; a new kind of event must be added to
    // CircleOnly or named in a branch to compile.
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, CircleEvent::Play> ||
                        std::is_same_v<E, CircleEvent::Online> ||
                        std::is_same_v<E, CircleEvent::RosterChanged>) {
            if (active == 2) events.push_back(DuoEvent{std::move(e)});
          } else if constexpr (!std::is_same_v<E, CircleEvent::Changed>) {
            circle_only.emplace_back(std::move(e));
          }
        },
        event.value);
  }

  // 7: the shared wallpaper shows on this side without changing the stored theme.
  cell.with([&](AppState& state) {
    const LinkSettings* link = link_for(state, active);
    if (!link || !state.settings) return;
    const auto mode = flock_mode(link->shared_flock());
    if (!mode) return;
    const auto scene = scene_id_for(*mode);
    // Compared with the stored theme, which is only read. Mode 3 is "snow-dusk": under the theme
    // "golden" it is sent to the host, under "snow-dusk" nothing is.
    if (scene && *scene != state.settings->theme()) {
      ports.send_host_command(state, host::command::SetScene{std::string(*scene)});
    }
  });

  // 8: the meadows' play events leave on the active link.
  cell.with([&](AppState& state) {
    // Taken before the link is looked up, so with no active link the events are dropped instead of
    // reaching a link joined later.
    auto outgoing = take(outgoing_play_events());
    if (ports.main_window_exists() && ports.host_free(state)) {
      for (auto& event : ports.take_meadow_play(state)) outgoing.push_back(std::move(event));
    }
    LinkSettings* link = link_for(state, active);
    if (!link) return;
    for (auto& event : outgoing) link->send_command(std::move(event));
  });

  // 9, 10: the events in order, each box shown with no cell held.
  for (auto& event : events) handle_link_event(ports, event);
  // Circle-only events wait for the whole link list, so their boxes come last whatever the order
  // of arrival.
  for (auto& event : circle_only) handle_circle_event(ports, event);

  // 11: the queued UI events wait while the record is in use.
  if (cell.free()) {
    // Taken only once the cell is known to be free, so a pass during a borrow leaves the queue
    // whole.
    for (auto& event : take(ui_events())) {
      if (std::holds_alternative<UiEvent::Refresh>(event.value)) {
        ports.refresh_tray_tooltip();
        if (ports.main_window_exists() && ports.main_window_free()) {
          ports.repaint_main_window_fallback();
        }
      } else if (const auto* mood = std::get_if<UiEvent::SetMood>(&event.value)) {
        set_my_mood(mood->mood);
      } else {
        // std::get throws if a further kind of UiEvent reaches this last branch unhandled.
        nudge_member(std::get<UiEvent::Nudge>(event.value).member);
      }
    }
  }

  // 12: the bar's snapshot.
  if (ports.main_window_exists()) {
    if (auto snapshot = build_hud_snapshot(); snapshot && ports.main_window_free()) {
      ports.refresh_main_window(std::move(*snapshot));
    }
    cell.with([&](AppState& state) {
      ports.send_host_command(state, host::command::MainWindowShown{});
    });
  }

  // 13: the main window's actions.
  auto actions = take(window_actions());
  // Collected before the first action runs, because an action may destroy the window; the queued
  // ones go first.
  for (auto action : ports.take_main_window_actions()) actions.push_back(action);
  for (auto action : actions) handle_window_action(ports, action);
}

}  // namespace grazeling::win::ui
