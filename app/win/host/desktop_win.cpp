/*
 * Carries out the WindowTree operations on real windows through Win32. Handles pass through as
 * opaque pointers and class names are widened from UTF-8 on the way in. The tree object keeps no
 * state, so each answer reflects the windows at the moment of the call, and a handle may be stale
 * by the next one.
 */
#include "app/win/host/desktop_win.h"

#include <windows.h>

#include "core/win/wide.h"

namespace grazeling::win::host {
namespace {

HWND hwnd(WindowHandle w) { return static_cast<HWND>(w); }

class SystemWindowTree final : public WindowTree {
 public:
  WindowHandle find_child(WindowHandle parent, WindowHandle after,
                          std::string_view class_name) const override {
    std::wstring name = grazeling_core::win::wide_from_utf8(class_name);
    // A null parent searches the top-level windows, and a null `after` starts at the first child.
    // The null title matches any title.
    return ::FindWindowExW(hwnd(parent), hwnd(after), name.c_str(), nullptr);
  }

  std::pair<WindowHandle, WindowHandle> find_holder(std::string_view child_class) const override {
    // The enumeration callback cannot capture, so the search state travels through its LPARAM.
    // EnumWindows returns only after the last callback, so a local object lives long enough.
    struct Search {
      std::wstring child_class;
      HWND holder = nullptr;
      HWND child = nullptr;
    } search{grazeling_core::win::wide_from_utf8(child_class)};
    // The first top-level window with such a child stops the enumeration.
    ::EnumWindows(
        [](HWND window, LPARAM raw) -> BOOL {
          auto* s = reinterpret_cast<Search*>(raw);
          HWND child = ::FindWindowExW(window, nullptr, s->child_class.c_str(), nullptr);
          if (child == nullptr) return TRUE;
          s->holder = window;
          s->child = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    // Both handles stay null when no window matches.
    return {search.holder, search.child};
  }

  std::uint32_t ex_style(WindowHandle w) const override {
    return static_cast<std::uint32_t>(::GetWindowLongPtrW(hwnd(w), GWL_EXSTYLE));
  }
  bool is_window(WindowHandle w) const override { return w != nullptr && ::IsWindow(hwnd(w)); }
  bool is_visible(WindowHandle w) const override { return ::IsWindowVisible(hwnd(w)) != FALSE; }
  // GetParent answers with the owner for pop-ups; the parent in the window tree is wanted.
  WindowHandle parent_of(WindowHandle w) const override {
    return ::GetAncestor(hwnd(w), GA_PARENT);
  }
  WindowHandle next_below(WindowHandle w) const override {
    return ::GetWindow(hwnd(w), GW_HWNDNEXT);
  }

  void ask_to_split(WindowHandle progman, std::uintptr_t wparam, std::intptr_t lparam) override {
    // The reply is not used. The wait ends after 1000 ms, so a hung Progman cannot block the
    // caller for good, and the caller has to look at the tree again to see whether anything
    // changed.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(hwnd(progman), kSplitDesktopMessage, wparam, lparam, SMTO_NORMAL, 1000,
                          &ignored);
  }

  bool set_parent(WindowHandle w, WindowHandle parent) override {
    // SetParent returns the previous parent, and null on failure.
    return ::SetParent(hwnd(w), hwnd(parent)) != nullptr;
  }

  bool place(WindowHandle w, WindowHandle insert_after, ScreenRect rect, bool show) override {
    // SetWindowPos takes a child's position in its parent's client coordinates, so the window must
    // already have its final parent here. With the parent's client origin at (100, 100), the
    // screen rectangle 110, 120, 160, 150 becomes position (10, 20) and size 50 by 30.
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::MapWindowPoints(nullptr, ::GetAncestor(hwnd(w), GA_PARENT), corners, 2);
    // Without `show` the visibility is left as it is; a visible window is not hidden.
    UINT flags = SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0);
    return ::SetWindowPos(hwnd(w), insert_after != nullptr ? hwnd(insert_after) : HWND_TOP,
                          corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                          corners[1].y - corners[0].y, flags) != FALSE;
  }

  void move_to_bottom(WindowHandle w) override {
    ::SetWindowPos(hwnd(w), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  }
};

}  // namespace

WindowTree& system_window_tree() {
  static SystemWindowTree tree;
  return tree;
}

}  // namespace grazeling::win::host
