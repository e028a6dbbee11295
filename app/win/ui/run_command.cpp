/*
 * Carries out one UI command against the shared AppState record and the UiPorts interface.
 * run_command decodes the word, sends some commands to the account panel when a session exists,
 * and otherwise lets run_decoded act and then asks for a UI pass. The record is read and written
 * inside short app_state_cell().with calls, while dialogs and message boxes run between them on
 * values copied out beforehand. A with call that finds the record in use skips its callback, so
 * whatever follows one must cope with its results still being unset.
 */
#include "app/win/ui/run_command.h"

#include <memory>
#include <mutex>

#include "app/settings/settings_store.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/app_state_ops.h"
#include "app/win/ui/hud_snapshot.h"
#include "app/win/ui/ui_actions.h"
#include "app/win/ui/ui_ports.h"
#include "core/lang/lang.h"
#include "core/simulation/flock.h"

namespace grazeling::win::ui {

namespace {

using grazeling_core::lang::tr;
using Kind = UiCommandKind;

// The active link's shared flock, when it has one.
std::shared_ptr<grazeling_core::simulation::Flock> active_flock(const AppState& state) {
  // Null stands both for no active link and for a link without a shared flock; callers handle the
  // two alike.
  const LinkSettings* link = link_for(state, state.active_link);
  return link ? link->shared_flock() : nullptr;
}

// The new value of a stored boolean: the opposite of a stored one, else `absent`.
bool flipped(const settings::SettingsStore& settings, std::string_view key, bool absent) {
  const auto value = settings.get(key);
  // `absent` is the value to store, not the default being flipped: a missing "paused" becomes
  // true, a missing "interactive" false. A stored value of another type, such as the text "yes",
  // counts as missing.
  return value && value->is_boolean() ? !value->get<bool>() : absent;
}

void toggle_setting(UiPorts& ports, std::string_view key, bool absent) {
  app_state_cell().with([&](AppState& state) {
    // Without settings nothing is stored, and the host is not told of a change.
    if (!state.settings) return;
    state.settings->set(key, flipped(*state.settings, key, absent));
    ports.send_host_command(state, host::command::PrefsChanged{});
  });
}

void set_look(UiPorts& ports, UiCommand word, const grazeling_core::Outfit& look) {
  // Carries the roster out of the callback; it stays empty if the callback is skipped, and the
  // window is then left alone.
  std::optional<grazeling_core::Roster> roster;
  app_state_cell().with([&](AppState& state) {
    if (state.settings) state.settings->set("look", look_json(word));
    // Each link rebuilds its roster and publishes my record once for the new outfit.
    if (state.duo) state.duo->set_outfit(look);
    if (state.circle) state.circle->set_outfit(look);
    // Read only after both links have taken the outfit, so that the host and the main window get a
    // roster built with the new look.
    roster = active_roster(state, state.active_link);
    ports.send_host_command(
        state, host::command::SetView{std::make_shared<const grazeling_core::Roster>(*roster)});
  });
  // Done after the record is released, and only for a window that exists and is free.
  if (roster && ports.main_window_exists() && ports.main_window_free()) {
    ports.sync_main_view(*roster);
  }
}

void set_scene(UiPorts& ports, std::uint8_t scene) {
  const auto id = scene_id_for(scene);
  // An unknown scene number, such as 4, leaves before any link, flock or host hears of it.
  if (!id) return;
  app_state_cell().with([&](AppState& state) {
    if (auto flock = active_flock(state)) {
      // The flock has a mutex of its own besides the state cell. The lock ends with this block, so
      // the links and the host are called without it.
      std::lock_guard lock(flock->mutex);
      grazeling_core::simulation::set_flock_mode(*flock, scene);
    }
    // Both links get the choice, whichever is active; only the active link's flock changes mode.
    if (state.duo) state.duo->set_scene_choice(scene);
    if (state.circle) state.circle->set_scene_choice(scene);
    ports.send_host_command(state, host::command::SetScene{std::string(*id)});
  });
}

// A shared flock is cleared in place and no host command is sent; without one, the host resets its
// own scenes.
void new_flock(UiPorts& ports) {
  app_state_cell().with([&](AppState& state) {
    if (auto flock = active_flock(state)) {
      std::lock_guard lock(flock->mutex);
      grazeling_core::simulation::clear_flock(*flock);
    } else {
      ports.send_host_command(state, host::command::ResetScenes{});
    }
  });
}

void enter_code(UiPorts& ports) {
  const auto answer = ports.entry_dialog(
      tr("输入对方给你的六位码", "Enter the six-digit code you were given"),
      tr("双人牧场的配对码和多人牧场的邀请码都可以。", "A pair's code or a shared pasture's code."), "",
      tr("加入", "Join"), 6, true);
  // Cancelling ends the command without a message.
  if (answer.kind != EntryKind::Text) return;
  // Spaces and dashes are dropped, so "12 34-56" joins as 123456, while "12a456" gets the
  // six-digit warning.
  if (const auto code = clean_entered_code(answer.text)) {
    // join_with_code returns the text of a refusal, which is shown unchanged, or nothing when the
    // join went ahead.
    if (const auto error = join_with_code(*code)) ports.message_box(true, *error, "", {}, 0);
  } else {
    ports.message_box(true, tr("请输入六位数字", "Enter six digits"), "", {}, 0);
  }
}

void change_name(UiPorts& ports) {
  // Copied out first so the record is not held while the dialog is open. It stays empty when there
  // is no circle.
  std::string current;
  app_state_cell().with([&](AppState& state) {
    if (state.circle) current = state.circle->name();
  });
  const auto answer = ports.entry_dialog(tr("别人看到的你的名字", "Your name, as the others see it"),
                                         std::nullopt, current, tr("好", "OK"), kNameLimit, false);
  if (answer.kind != EntryKind::Text) return;
  // A blank entry cleans to nothing and leaves the old name in place.
  if (const auto name = clean_entered_name(answer.text)) rename_me(*name);
}

void confirm_unpair(UiPorts& ports) {
  const std::vector<std::string> buttons = {tr("解除配对", "Unpair"), tr("取消", "Cancel")};
  // The answer is a button index: only 0, the first button, unpairs. Closing the box counts as
  // Cancel.
  if (ports.message_box(true, tr("解除本机配对？", "Unpair this PC?"),
                        tr("再次连接需要新的配对码。", "A new code will be needed to reconnect."),
                        buttons, 0) == 0) {
    unpair();
  }
}

void confirm_leave(UiPorts& ports) {
  // Ownership chooses the wording only; both answers lead to the same leave_pasture call.
  bool owner = false;
  app_state_cell().with([&](AppState& state) {
    owner = state.circle && state.circle->in_pasture() && state.circle->owner();
  });
  const std::vector<std::string> buttons = {
      owner ? tr("解散", "End It") : tr("离开", "Leave"), tr("取消", "Cancel")};
  const bool agreed =
      owner ? ports.message_box(true, tr("解散这片共享牧场？", "End this shared pasture?"),
                                tr("所有人的羊都会离开，大家需要重新邀请才能再见面。",
                                   "Everyone's sheep will leave; you would need a new invitation "
                                   "to meet again."),
                                buttons, 0) == 0
            : ports.message_box(true, tr("离开这片共享牧场？", "Leave this shared pasture?"),
                                tr("你的羊会从大家的草地上离开。之后可以用新的邀请码再回来。",
                                   "Your sheep leaves everyone's meadow. A new code brings you "
                                   "back later."),
                                buttons, 0) == 0;
  if (agreed) leave_pasture();
}

void run_decoded(UiPorts& ports, UiCommand word, const DecodedCommand& command) {
  auto& cell = app_state_cell();
  switch (command.kind) {
    case Kind::OpenWindow:
      open_main_window();
      break;
    case Kind::TogglePause:
      toggle_setting(ports, "paused", true);
      // The bar and the tooltip are refreshed after the setting is written and outside the
      // callback, so the tooltip call comes even when the record was in use.
      if (ports.main_window_exists() && ports.main_window_free()) ports.touch_main_window_bar();
      ports.refresh_tray_tooltip();
      break;
    case Kind::ToggleInteraction:
      toggle_setting(ports, "interactive", false);
      break;
    case Kind::SetFrameRate:
      // An argument without a quality name changes nothing: 2 stores "smooth", 3 is ignored.
      if (const auto quality = quality_name(command.argument)) {
        cell.with([&](AppState& state) {
          if (state.settings) state.settings->set("quality", std::string(*quality));
          ports.send_host_command(state, host::command::PrefsChanged{});
        });
      }
      break;
    case Kind::NewFlock:
      new_flock(ports);
      break;
    case Kind::SetScene:
      set_scene(ports, command.argument);
      break;
    case Kind::SetLook:
      set_look(ports, word, command.look);
      break;
    case Kind::ToggleStartAtLogin:
      ports.toggle_start_at_login();
      break;
    case Kind::OpenKinfold:
      ports.open_kinfold();
      break;
    case Kind::ShowAbout:
      ports.message_box(false, "Grazeling",
                        tr("把云拽下来，就是一只羊。", "Pull down a cloud and it becomes a sheep.") +
                            "\n\n" + tr("版本", "Version") + " " + std::string(kVersion),
                        {}, 0);
      break;
    case Kind::Quit:
      // Set before the quit is posted, so code that handles the quit can already see it.
      cell.with([](AppState& state) { state.quitting = true; });
      ports.post_quit();
      break;
    case Kind::StartPair:
      cell.with([](AppState& state) {
        if (state.duo) state.duo->request_pairing();
      });
      break;
    case Kind::EnterCode:
      enter_code(ports);
      break;
    case Kind::CopyCode:
      cell.with([&](AppState& state) {
        if (!state.duo) return;
        // Nothing is copied unless the pair has a current code to give.
        if (const auto code = state.duo->partner_text()) ports.copy_to_clipboard(state, *code);
      });
      break;
    case Kind::Unpair:
      confirm_unpair(ports);
      break;
    case Kind::SetMood:
      set_my_mood(command.argument);
      break;
    case Kind::StartSharedPasture:
    case Kind::InviteSomeone:
      cell.with([](AppState& state) {
        // Both commands share this path, and membership at this moment decides between them:
        // starting a pasture while already in one sends an invitation.
        state.circle_request = 0;
        if (!state.circle) return;
        if (state.circle->in_pasture()) {
          state.circle->invite();
        } else {
          state.circle->create();
        }
      });
      break;
    case Kind::Nudge:
      // The index refers to the menu as last built, so it is checked against the list. The id is
      // copied, leaving no reference into a list that a later menu may refill.
      if (command.argument < menu_member_ids().size()) {
        const std::string member = menu_member_ids()[command.argument];
        nudge_member(member);
      }
      break;
    case Kind::ChangeName:
      change_name(ports);
      break;
    case Kind::LeaveSharedPasture:
      confirm_leave(ports);
      break;
  }
}

}  // namespace

std::vector<std::string>& menu_member_ids() {
  // Each thread has its own list, so filling it on one thread and reading it on another would find
  // it empty.
  thread_local std::vector<std::string> ids;
  return ids;
}

void run_command(UiCommand word) {
  UiPorts* ports = ui_ports();
  const auto command = decode_ui_command(word);
  // An undecodable word, such as 23, ends here and asks for no pass.
  if (!ports || !command) return;
  // Decided under the record but acted on after its release, so the panel opens without holding
  // it.
  bool to_panel = false;
  app_state_cell().with([&](AppState& state) {
    to_panel = state.account.session.has_value() && opens_panel_when_signed_in(command->kind);
  });
  if (to_panel) {
    // The panel path returns before the request below and asks for no UI pass.
    ports->open_kinfold();
    return;
  }
  run_decoded(*ports, word, *command);
  request_ui_pass();
}

}  // namespace grazeling::win::ui
