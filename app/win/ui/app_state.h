#pragma once
// The UI thread's application record, in its thread-local cell: operations take it for the
// length of one call; one that finds the cell empty (before start-up finished, after shutdown
// began) or already borrowed does nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "app/win/host/messages.h"
#include "app/win/ui/kinfold.h"
#include "app/win/ui/links.h"
#include "app/win/ui/tray.h"
#include "net/duo.h"

namespace grazeling::settings {
class SettingsStore;
}  // namespace grazeling::settings
namespace grazeling::win::host {
class HostController;
}  // namespace grazeling::win::host

namespace grazeling::win::ui {

inline constexpr std::uint8_t kNoCircleRequest = 2;

struct AppState {
  TrayIcon tray;
  std::unique_ptr<PairLink> duo;
  std::unique_ptr<PastureLink> circle;
  AccountState account;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<host::HostController> host;
  host::WindowHandle hwnd = nullptr;
  std::uint32_t taskbar_created = 0;
  std::uint32_t show_window = 0;
  bool quitting = false;
  std::uint8_t active_link = 0;  // 0 none, 1 the pair, 2 the shared pasture
  std::uint8_t circle_request = kNoCircleRequest;
};

class AppStateCell {
 public:
  void store(AppState state) { state_ = std::move(state); }
  // Leaves the cell empty. Taking it while borrowed is a programming error.
  std::optional<AppState> take();

  // Runs f with the state when it is there and free; gives whether it ran.
  template <class F>
  bool with(F&& f) {
    if (borrowed_ || !state_) return false;
    borrowed_ = true;
    Release release{borrowed_};
    std::forward<F>(f)(*state_);
    return true;
  }

  bool free() const { return !borrowed_ && state_.has_value(); }
  bool borrowed() const { return borrowed_; }

 private:
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  };
  std::optional<AppState> state_;
  bool borrowed_ = false;
};

AppStateCell& app_state_cell();

// Posts WM_UI_EVENT to the state's window when the cell holds a state and is not borrowed.
void request_ui_pass();

// Keeps the event for the next pass and asks for one.
void defer_link_event(grazeling_net::duo::DuoEvent event);

}  // namespace grazeling::win::ui
