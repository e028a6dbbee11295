/*
 * Ties a real window to a C++ object's lifetime, for tests that need a window handle. The first
 * object registers the window class, and later ones reuse it.
 */
#pragma once
// For Windows tests: a plain top-level window of this process, destroyed with its owner.
#include <windows.h>

namespace grazeling_core::win::testing {

class TestWindow {
 public:
  TestWindow(int width, int height, bool visible = true) {
    // A static local runs the registration once per process; registering the same name again would
    // fail.
    static const ATOM kClass = [] {
      WNDCLASSEXW wc = {sizeof(wc)};
      wc.lpfnWndProc = ::DefWindowProcW;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.lpszClassName = L"GrazelingTestWindow";
      return ::RegisterClassExW(&wc);
    }();
    (void)kClass;
    hwnd_ = ::CreateWindowExW(0, L"GrazelingTestWindow", L"test", WS_POPUP | (visible ? WS_VISIBLE : 0),
                              0, 0, width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                              nullptr);
  }
  ~TestWindow() {
    // Windows destroys a window only from the thread that created it, so the object must end on
    // that thread.
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace grazeling_core::win::testing
