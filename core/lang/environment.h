#pragma once
// Reading the process environment, kept behind a function type so callers can be handed a fake.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace grazeling_core::lang {

// The value of an environment variable as UTF-8; nothing when it is unset or not valid Unicode.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The real environment of this process.
std::optional<std::string> read_process_environment(std::string_view name);

// The value of an environment variable taken unchanged as a path (on Windows from its UTF-16
// text, so folders that are not valid UTF-8 work); nothing when it is unset.
using EnvironmentPathReader =
    std::function<std::optional<std::filesystem::path>(std::string_view name)>;
std::optional<std::filesystem::path> read_process_environment_path(std::string_view name);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// UTF-16 of UTF-8 text; every byte that starts no well-formed sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view bytes);

}  // namespace grazeling_core::lang
