#include "app/win/host/window_poster.h"

namespace grazeling::win::host {
namespace {

// This system has no windows to post to: every post is refused.
class NoWindows final : public MessagePoster {
 public:
  bool post(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override { return false; }
};

}  // namespace

std::shared_ptr<MessagePoster> window_poster() {
  static const std::shared_ptr<MessagePoster> poster = std::make_shared<NoWindows>();
  return poster;
}

}  // namespace grazeling::win::host
