/*
 * Reads environment variables and the temporary folder on Windows. Text goes through the core
 * library's reader, while paths are read here as wide strings, so that a value that is not valid
 * Unicode still arrives unchanged.
 */
#include <windows.h>

#include <system_error>

#include "app/env.h"
#include "core/win/wide.h"
#include "core/lang/environment.h"

namespace grazeling::env {
namespace {

std::optional<std::wstring> read_variable(std::string_view name) {
  const std::wstring wide_name = grazeling_core::win::wide_from_utf8(name);
  std::wstring value(64, L'\0');
  // Another thread may lengthen the value between two calls, so this repeats until it fits: a
  // value of 100 characters first gives 101, then 100.
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    // The call gives 0 for an unset variable and for an empty one; clearing the last error
    // beforehand lets the two be told apart.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();  // set to the empty text
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

class WindowsEnvironment final : public Environment {
 public:
  std::optional<std::string> text(std::string_view name) const override {
    return grazeling_core::lang::read_process_environment(name);
  }
  std::optional<std::filesystem::path> path(std::string_view name) const override {
    auto value = read_variable(name);
    if (!value) return std::nullopt;
    return std::filesystem::path(std::move(*value));
  }
  std::filesystem::path temp_folder() const override {
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
  }
};

}  // namespace

const Environment& system_environment() {
  static const WindowsEnvironment environment;
  return environment;
}

}  // namespace grazeling::env
