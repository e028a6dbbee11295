#pragma once
// The poster of the real program: PostMessageW.
#include <memory>

#include "app/win/host/messages.h"

namespace grazeling::win::host {

std::shared_ptr<MessagePoster> window_poster();

}  // namespace grazeling::win::host
