/*
 * Opens libraries through LoadLibraryW and finds the program's folder, converting between the
 * UTF-8 used by callers and the wide strings of Windows.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "core/win/wide.h"
#include "render/gpu/library.h"

namespace grazeling_render::gpu {
namespace {

std::string system_message(DWORD code) {
  return grazeling_core::win::system_error_text(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::string& path) {
  HMODULE module = LoadLibraryW(grazeling_core::win::wide_from_utf8(path).c_str());
  if (module == nullptr) return std::unexpected(system_message(GetLastError()));
  return DynamicLibrary(module);
}

void* DynamicLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string executable_directory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // On truncation the call returns the full buffer size, so only a smaller count proves the path
    // fits; otherwise the buffer doubles, 260 to 520 and on, and the call repeats.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      // A failed conversion becomes an empty path, which yields an empty folder.
      const std::string path =
          grazeling_core::win::utf8_from_wide(std::wstring_view(buffer.data(), n)).value_or("");
      std::size_t slash = path.find_last_of("\\/");
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace grazeling_render::gpu
