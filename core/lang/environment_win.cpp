#include <windows.h>

#include <string>

#include "core/lang/environment.h"

namespace grazeling_core::lang {
namespace {

std::optional<std::wstring> widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), size);
  return wide;
}

// Fails on unpaired surrogates, which is what makes a value "not valid Unicode".
std::optional<std::string> narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                      utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::optional<std::string> read_process_environment(std::string_view name) {
  const std::optional<std::wstring> wide_name = widen(name);
  if (!wide_name) return std::nullopt;
  // The value can change between the size query and the read; retry until it fits.
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD got = GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    if (got == 0) {
      if (GetLastError() == ERROR_SUCCESS) return std::string();  // set but empty
      return std::nullopt;
    }
    if (got < value.size()) {
      value.resize(got);
      return narrow(value);
    }
    value.resize(got);
  }
}

}  // namespace grazeling_core::lang
