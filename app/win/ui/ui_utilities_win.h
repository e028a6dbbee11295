#pragma once
// The interface's small Windows operations.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace grazeling::win::ui {

// The performance counter in seconds from an arbitrary start; 0 when it cannot be read.
double now_seconds();
// The UTF-16 form of a text with one terminating zero, for a Windows call.
std::wstring to_wide(std::string_view text);
// True when the clipboard now holds the text.
bool copy_to_clipboard(HWND owner, std::string_view text);
// Seconds since the user's last input; 0 when the system cannot say.
std::uint32_t idle_seconds();

}  // namespace grazeling::win::ui
