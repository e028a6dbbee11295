/*
 * Posts to real windows with PostMessageW, which queues the message and returns without waiting
 * for it to be handled. One poster, made on first use, serves the whole process.
 */
#include "app/win/host/window_poster.h"

#include <windows.h>

namespace grazeling::win::host {
namespace {

class WindowPoster final : public MessagePoster {
 public:
  bool post(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
            std::intptr_t lparam) override {
    return ::PostMessageW(static_cast<HWND>(window), message, wparam, lparam) != 0;
  }
};

}  // namespace

std::shared_ptr<MessagePoster> window_poster() {
  static const std::shared_ptr<MessagePoster> poster = std::make_shared<WindowPoster>();
  return poster;
}

}  // namespace grazeling::win::host
