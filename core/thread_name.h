#pragma once
// Names the calling thread for debuggers and crash reports ("grazeling-live", ...).
#include <string_view>

namespace grazeling_core {

void name_this_thread(std::string_view name);

}  // namespace grazeling_core
