#pragma once
// Conversions between the system's UTF-16 and the program's UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace grazeling_core::win {

// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf8_from_wide(std::wstring_view wide);
// The same, with each unpaired surrogate replaced by U+FFFD.
std::string utf8_from_wide_lossy(std::wstring_view wide);
// Invalid sequences become U+FFFD.
std::wstring wide_from_utf8(std::string_view utf8);

// The system's text for a last-error code, without the trailing line break.
std::string system_error_text(unsigned long code);

}  // namespace grazeling_core::win
