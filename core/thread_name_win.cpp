#include <windows.h>

#include "core/thread_name.h"
#include "core/win/wide.h"

namespace grazeling_core {

void name_this_thread(std::string_view name) {
  ::SetThreadDescription(::GetCurrentThread(), win::wide_from_utf8(name).c_str());
}

}  // namespace grazeling_core
