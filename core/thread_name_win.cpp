#include <windows.h>

#include "core/thread_name.h"
#include "core/win/wide.h"

namespace grazeling_core {

void name_this_thread(std::string_view name) {
  // Looked up at run time: older systems and the headers we build with may lack it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description) set_description(::GetCurrentThread(), win::wide_from_utf8(name).c_str());
}

}  // namespace grazeling_core
