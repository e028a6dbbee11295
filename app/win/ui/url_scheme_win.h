#pragma once
// The custom URL scheme "com.quorvex.grazeling" under the current user's classes, through
// which the browser hands a sign-in back to the program.
#include <optional>
#include <string>

namespace grazeling::win::ui {

inline constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\com.quorvex.grazeling";
inline constexpr wchar_t kSchemeCommandKey[] =
    L"Software\\Classes\\com.quorvex.grazeling\\shell\\open\\command";

// This program's full path; nothing when it cannot be had or is not valid Unicode.
std::optional<std::string> program_path();

// Writes the scheme when its command is missing or names a program that is gone; stops at
// the first failed write. Failures are ignored.
void register_url_scheme();

}  // namespace grazeling::win::ui
