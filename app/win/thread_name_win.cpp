#include "app/win/thread_name.h"

#include <windows.h>

namespace grazeling::win {

void name_this_thread(const wchar_t* name) {
  // Looked up at run time: the mingw headers do not declare it, and older systems lack it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) set(::GetCurrentThread(), name);
}

}  // namespace grazeling::win
