#include <windows.h>

#include <string>

#include "core/lang/environment.h"
#include "core/win/wide.h"

namespace grazeling_core::lang {

namespace {

// The variable's UTF-16 text; nothing when it is unset.
std::optional<std::wstring> read_wide(std::string_view name) {
  const std::wstring wide_name = win::wide_from_utf8(name);
  // The value can change between the size query and the read; retry until it fits.
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    if (got == 0) {
      if (GetLastError() == ERROR_SUCCESS) return std::wstring();  // set but empty
      return std::nullopt;
    }
    if (got < value.size()) {
      value.resize(got);
      return value;
    }
    value.resize(got);
  }
}

}  // namespace

std::optional<std::string> read_process_environment(std::string_view name) {
  std::optional<std::wstring> value = read_wide(name);
  if (!value) return std::nullopt;
  // An unpaired surrogate makes the value "not valid Unicode": no value.
  return win::utf8_from_wide(*value);
}

std::optional<std::filesystem::path> read_process_environment_path(std::string_view name) {
  std::optional<std::wstring> value = read_wide(name);
  if (!value) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

}  // namespace grazeling_core::lang
