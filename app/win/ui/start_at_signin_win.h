#pragma once
// The Run value "Grazeling" under the current user, through which Windows starts the program
// at sign-in with "--login", and the one-time offer to write it.
#include <expected>
#include <optional>
#include <string>

namespace grazeling::win::ui {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Grazeling";

// The value's text (at most 1024 UTF-16 units, invalid units replaced); nothing when it is
// missing, not a text, or unreadable. `name` is for tests.
std::optional<std::string> read_run_value(const wchar_t* name = kRunValueName);

// Writes the value with this program's path, or deletes it (a missing value is no failure).
// The error is the text to show.
std::expected<void, std::string> set_start_at_signin(bool on, const wchar_t* name = kRunValueName);
// The same with a given path to write, for tests.
std::expected<void, std::string> write_run_value(const std::string& program, const wchar_t* name);

// The offer, on the UI thread with the application record.
void offer_start_at_signin(bool force);

// The Start at Login command's work: marks the offer as made, then switches the value on when
// it is not present and off when it is, showing a failure to the user (the command then asks
// for the UI pass).
void toggle_start_at_login();

}  // namespace grazeling::win::ui
