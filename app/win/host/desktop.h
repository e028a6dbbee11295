#pragma once
// Where the meadow windows go on the desktop: behind the icons, in front of the wallpaper.
// Explorer's desktop windows are read through a small window-tree interface, so the layouts
// are decided over any tree.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/win/host/events.h"

namespace grazeling::win::host {

enum class DesktopLayout : std::uint8_t { Classic = 0, Raised = 1, Unsplit = 2 };
// "Classic", "Raised", "Unsplit".
std::string_view layout_name(DesktopLayout layout);

struct DesktopAttachment {
  bool below_def_view = false;
  WindowHandle insert_after = nullptr;
  bool has_worker = false;
  WindowHandle worker = nullptr;
  WindowHandle progman = nullptr;
  WindowHandle def_view = nullptr;
  WindowHandle list_view = nullptr;
  WindowHandle parent = nullptr;      // of the meadow windows
  WindowHandle icons_host = nullptr;  // holds def_view; owns the ring and the proxies
  DesktopLayout layout = DesktopLayout::Unsplit;
  friend bool operator==(const DesktopAttachment&, const DesktopAttachment&) = default;
};

// What the attachment needs to know of, and do to, the window tree.
class WindowTree {
 public:
  virtual ~WindowTree() = default;
  // FindWindowExW: the first window of the class among `parent`'s children (top-level ones
  // when null) after `after` (from the first when null).
  virtual WindowHandle find_child(WindowHandle parent, WindowHandle after,
                                  std::string_view class_name) const = 0;
  // The first top-level window with a child of the class, and that child.
  virtual std::pair<WindowHandle, WindowHandle> find_holder(std::string_view child_class) const = 0;
  virtual std::uint32_t ex_style(WindowHandle window) const = 0;
  virtual bool is_window(WindowHandle window) const = 0;
  virtual bool is_visible(WindowHandle window) const = 0;
  virtual WindowHandle parent_of(WindowHandle window) const = 0;
  // The window below this one among its siblings (GW_HWNDNEXT).
  virtual WindowHandle next_below(WindowHandle window) const = 0;
  // 0x052C to Progman (SendMessageTimeoutW, 1000 ms); the answer is not used.
  virtual void ask_to_split(WindowHandle progman, std::uintptr_t wparam, std::intptr_t lparam) = 0;
  virtual bool set_parent(WindowHandle window, WindowHandle parent) = 0;
  // SetWindowPos at the rectangle given in screen coordinates (mapped into the parent's client
  // area), after `insert_after` (null: the top).
  virtual bool place(WindowHandle window, WindowHandle insert_after, ScreenRect screen_rect,
                     bool show) = 0;
  virtual void move_to_bottom(WindowHandle window) = 0;
};

inline constexpr std::uint32_t kWsExNoRedirectionBitmap = 0x00200000;
inline constexpr std::uint32_t kSplitDesktopMessage = 0x052C;
// How far below a meadow window Progman's WorkerW may lie before it is moved to the bottom.
inline constexpr int kWorkerSearchDepth = 64;

std::optional<DesktopAttachment> classify_desktop(const WindowTree& tree, WindowHandle progman);

struct DesktopSearch {
  bool progman_found = false;
  std::optional<DesktopAttachment> attachment;
};
// Finds Progman, asks it to split the desktop (13, 1) and classifies; when nothing is found or
// the layout is Unsplit, asks again with (0, 0), and that second answer stands. Logs the
// outcome when Progman exists.
DesktopSearch search_desktop(WindowTree& tree);

// Whether the windows of an attachment still stand as they were found.
bool attachment_valid(const WindowTree& tree, const DesktopAttachment& attachment);

// 1, 2, 4, 8, 16, then 30 s.
double next_retry_delay(double delay_s);

// Makes `window` a child of the attachment's parent covering `rect`; keeps Progman's WorkerW
// below it. False when the window could not be re-parented or placed.
bool place_in_desktop(WindowTree& tree, WindowHandle window, const DesktopAttachment& attachment,
                      ScreenRect rect, bool show);

}  // namespace grazeling::win::host
