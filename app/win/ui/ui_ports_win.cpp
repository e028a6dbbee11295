/*
 * Implements the UiPorts interface with the Windows window, dialog, tray and clock functions,
 * mostly by forwarding each call. Host work follows one path: a command is queued as a host event
 * and the pump is run, and the meadow methods change the simulations and then run the same pump.
 * The roster from the latest view command is remembered here because delivering play needs it
 * later. The tray tooltip's refresh is a free function, so it also works without a ports object.
 */
#include "app/win/ui/ui_ports_win.h"

#include <windows.h>

#include "app/settings/settings_store.h"
#include "app/win/ui/kinfold.h"
#include "app/win/host/controller.h"
#include "app/win/host/events.h"
#include "app/win/ui/app_seams.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/dialogs.h"
#include "app/win/ui/main_window_win.h"
#include "app/win/ui/meadow_play.h"
#include "app/win/ui/text_system.h"
#include "app/win/ui/start_at_signin_win.h"
#include "app/win/ui/status_texts.h"
#include "app/win/ui/tray_win.h"
#include "app/win/ui/ui_utilities_win.h"

namespace grazeling::win::ui {

namespace {

// 100 ns intervals from 1601 to 1970.
constexpr std::uint64_t kUnixEpochIn100ns = 116444736000000000ull;

// Apart from the remembered roster it holds no state; host, settings, tray and window handle come
// from the AppState passed in. Members often share a name with a free function, and the "ui::"
// prefix then picks the free one; without it the lookup would stop at the member.
class WindowsUiPorts final : public UiPorts {
 public:
  // The roster must be taken out before the command is moved into the event queue. A SetView
  // without a roster leaves the remembered one in place.
  void send_host_command(AppState& state, host::HostCommand command) override {
    if (const auto* view = std::get_if<host::command::SetView>(&command); view && view->roster) {
      shown_roster_ = view->roster;
    }
    host::push_host_event(host::event::Command{std::move(command)});
    run_host(state);
  }
  // Does nothing without a host, so the methods that end with this call need no check of their
  // own.
  void run_host(AppState& state) override {
    if (state.host) state.host->run_pump();
  }
  // Without a host the caller gets a default-constructed status rather than an error.
  host::HostStatus host_status(AppState& state) override {
    return state.host ? state.host->host_status() : host::HostStatus{};
  }
  // The host's pump may be entered from inside its own dispatch (it then only marks another
  // pass), so the controller is never out of reach here.
  bool host_free(AppState&) override { return true; }

  // The events are collected before the pump runs, and returned after it.
  std::vector<grazeling_core::PlayEvent> take_meadow_play(AppState& state) override {
    auto events = ui::take_meadow_play(screen_meadows(state));
    run_host(state);
    return events;
  }
  void deliver_play(AppState& state, const grazeling_net::live::PlayReceived& play) override {
    // Before a roster has been seen, an empty one stands in, so the pointer is never dereferenced
    // while null.
    deliver_meadow_play(screen_meadows(state), play,
                        shown_roster_ ? *shown_roster_ : grazeling_core::Roster{});
    run_host(state);
  }
  void apply_member_names(AppState& state, const std::set<std::string>& names,
                          double) override {
    apply_meadow_names(screen_meadows(state), names);
    run_host(state);
  }
  void sync_main_view(const grazeling_core::Roster& roster) override {
    ui::sync_main_view(roster);
  }

  bool main_window_exists() override { return main_window_hwnd() != nullptr; }
  bool main_window_free() override { return main_window_state_free(); }
  // A new text system is made for every call and handed over with the snapshot.
  void create_or_restore_main_window(HudSnapshot snapshot) override {
    create_or_restore(std::move(snapshot), new_text_system());
  }
  void refresh_main_window(HudSnapshot snapshot) override {
    ui::refresh_main_window(std::move(snapshot));
  }
  void repaint_main_window_fallback() override { ui::repaint_main_window_fallback(); }
  void touch_main_window_bar() override { ui::touch_main_window_bar(); }
  std::vector<MainWindowAction> take_main_window_actions() override {
    return ui::take_main_window_actions();
  }
  void destroy_main_window() override { ui::destroy_main_window(); }

  std::size_t message_box(bool warning, std::string_view heading, std::string_view content,
                          std::span<const std::string> buttons,
                          std::size_t default_index) override {
    return ui::message_box(main_window_handle(), warning, heading, content, buttons,
                           default_index);
  }
  EntryResult entry_dialog(std::string_view heading, const std::optional<std::string>& prompt,
                           std::string_view initial, std::string_view ok_text,
                           std::size_t max_length, bool code) override {
    return ui::entry_dialog(main_window_handle(), heading, prompt, initial, ok_text, max_length,
                            code, false);
  }

  void copy_to_clipboard(AppState& state, std::string_view text) override {
    ui::copy_to_clipboard(static_cast<HWND>(state.hwnd), text);
  }
  // The prefix matters here: the bare name would call this member again without end.
  void refresh_tray_tooltip() override { ui::refresh_tray_tooltip(); }
  void show_balloon(AppState& state, std::string_view title, std::string_view text) override {
    ui::show_balloon(state.tray, title, text);
  }
  void offer_start_at_signin(bool force) override { ui::offer_start_at_signin(force); }
  void toggle_start_at_login() override { ui::toggle_start_at_login(); }
  void open_kinfold() override { open_kinfold_panel(); }
  // WM_QUIT goes to the calling thread's queue, so this has to run on the thread whose message
  // loop should end.
  void post_quit() override { PostQuitMessage(0); }
  void post_ui_event(AppState& state) override { ui::post_ui_event(state.hwnd); }
  double wall_seconds() override {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // FILETIME comes as two 32-bit halves; the high one is widened before the shift so that its
    // bits are not lost.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The test comes first because the unsigned subtraction would wrap for a clock set before
    // 1970. A count 15,000,000 above the epoch constant gives 1.5 seconds.
    return ticks < kUnixEpochIn100ns ? 0.0 : static_cast<double>(ticks - kUnixEpochIn100ns) / 1e7;
  }
  // Counts from system start, so setting the clock does not move it, unlike wall_seconds.
  std::uint64_t tick_ms() override { return GetTickCount64(); }

 private:
  // Gathers pointers to the simulations inside the host's screens; without a host the list is
  // empty. It is built anew for each operation, as the pointers hold only while those screens stay
  // in place.
  static ScreenMeadows screen_meadows(AppState& state) {
    ScreenMeadows meadows;
    if (!state.host) return meadows;
    // The reference is needed: a copy would leave pointers to a loop variable.
    for (auto& screen : state.host->screens()) meadows.push_back(&screen.simulation);
    return meadows;
  }
  // The roster last handed to the host, which the meadows show.
  std::shared_ptr<const grazeling_core::Roster> shown_roster_;
};

}  // namespace

// Each call makes a separate object with its own remembered roster, so users that must see the
// same roster have to share one pointer.
std::shared_ptr<UiPorts> windows_ui_ports() { return std::make_shared<WindowsUiPorts>(); }

void refresh_tray_tooltip() {
  app_state_cell().with([](AppState& state) {
    if (!state.host) return;
    const auto status = state.host->host_status();
    // Missing settings count as not paused.
    const bool paused = state.settings && state.settings->paused();
    set_tray_tooltip(state.tray, status_line(status.bake_progress, paused, status.drawing));
  });
}

}  // namespace grazeling::win::ui
