#pragma once
// The system side of the UI pass, the commands and the tray menu: the host, the main window,
// the dialogs, the clipboard, the tray and the clocks. Start-up installs the Windows ports;
// tests install recording ones, so every decision of the pass runs natively.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/win/host/host_status.h"
#include "app/win/host/events.h"
#include "app/win/ui/dialog_template.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/hud_snapshot.h"
#include "core/play_event.h"
#include "core/roster.h"
#include "net/controller_events.h"

namespace grazeling::win::ui {

struct AppState;

class UiPorts {
 public:
  virtual ~UiPorts() = default;

  // The host: a command pushed and one host run; the run alone; its status.
  virtual void send_host_command(AppState& state, host::HostCommand command) = 0;
  virtual void run_host(AppState& state) = 0;
  virtual host::HostStatus host_status(AppState& state) = 0;
  // False while the host controller is in use further up the stack.
  virtual bool host_free(AppState& state) = 0;

  // The meadows (every screen's, then the main view's while its state is free): the play
  // events they made, after bringing their member names up to date (one host run); a peer's
  // play event, with the host's stored roster (one host run); the member names (one host
  // run); the main view's members.
  virtual std::vector<grazeling_core::PlayEvent> take_meadow_play(AppState& state) = 0;
  virtual void deliver_play(AppState& state, const grazeling_net::live::PlayReceived& play) = 0;
  virtual void apply_member_names(AppState& state, const std::set<std::string>& names,
                                  double now) = 0;
  virtual void sync_main_view(const grazeling_core::Roster& roster) = 0;

  // The main window.
  virtual bool main_window_exists() = 0;
  // Its state is not borrowed.
  virtual bool main_window_free() = 0;
  virtual void create_or_restore_main_window(HudSnapshot snapshot) = 0;
  virtual void refresh_main_window(HudSnapshot snapshot) = 0;
  // Repaints the window's fallback drawing when it has no GPU view.
  virtual void repaint_main_window_fallback() = 0;
  // Drops the bar's cached text and counts now as an interaction.
  virtual void touch_main_window_bar() = 0;
  virtual std::vector<MainWindowAction> take_main_window_actions() = 0;
  virtual void destroy_main_window() = 0;

  // Dialogs, owned by the main window when there is one.
  virtual std::size_t message_box(bool warning, std::string_view heading,
                                  std::string_view content, std::span<const std::string> buttons,
                                  std::size_t default_index) = 0;
  virtual EntryResult entry_dialog(std::string_view heading,
                                   const std::optional<std::string>& prompt,
                                   std::string_view initial, std::string_view ok_text,
                                   std::size_t max_length, bool code) = 0;

  // The rest of the system.
  virtual void copy_to_clipboard(AppState& state, std::string_view text) = 0;
  virtual void refresh_tray_tooltip() = 0;
  virtual void show_balloon(AppState& state, std::string_view title, std::string_view text) = 0;
  virtual void offer_start_at_signin(bool force) = 0;
  // The Start at Login command's work, ending with its failure box when the value could not
  // be changed.
  virtual void toggle_start_at_login() = 0;
  virtual void open_kinfold() = 0;
  virtual void post_quit() = 0;
  virtual void post_ui_event(AppState& state) = 0;
  // Seconds since 1970 (0 before), and the system tick in milliseconds.
  virtual double wall_seconds() = 0;
  virtual std::uint64_t tick_ms() = 0;
};

// The UI thread's ports; null until start-up installs them.
void set_ui_ports(std::shared_ptr<UiPorts> ports);
UiPorts* ui_ports();

}  // namespace grazeling::win::ui
