/*
 * Opens the main window from the host's status and wraps its handle in an object that owns it. The
 * frame callback is installed only once the window exists; the wrapper then reads the frame count
 * and resizes.
 */
#include "app/win/ui/main_window_preview_win.h"

#include "app/win/ui/main_window_win.h"
#include "app/win/ui/text_system.h"

namespace grazeling::win::ui {

namespace {

class MainWindowPreview final : public host::PreviewWindow {
 public:
  explicit MainWindowPreview(HWND window) : window_(window) {}
  ~MainWindowPreview() override {
    // If the cell holds another window by now, that one stays open.
    if (main_window_hwnd() == window_) destroy_main_window();
  }

  // Reads 0 while the state is in use, too.
  std::uint64_t presented_frames() override { return main_window_frames_drawn().value_or(0); }
  bool resize(std::int32_t width, std::int32_t height) override {
    return SetWindowPos(window_, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
  }

 private:
  HWND window_;
};

}  // namespace

std::unique_ptr<host::PreviewWindow> open_preview_window(host::HostController& host) {
  const host::HostStatus status = host.host_status();
  MainWindowSnapshot snapshot;
  snapshot.desktop_scene = status.desktop_scene;
  snapshot.bake_progress = status.bake_progress;
  create_or_restore(std::move(snapshot), new_text_system());
  HWND window = main_window_hwnd();
  if (!window) return nullptr;
  install_main_window_tick(host);
  return std::make_unique<MainWindowPreview>(window);
}

}  // namespace grazeling::win::ui
