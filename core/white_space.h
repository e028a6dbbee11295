#pragma once
// UTF-8 text measured in Unicode scalar values: white space and trimming by Unicode's
// White_Space property, as names and codes typed by the user are cleaned.
#include <cstddef>
#include <string>
#include <string_view>

namespace grazeling_core {

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// Decodes the code point that starts at text[at]; returns its length in bytes, 0 when the
// bytes there are not a well-formed sequence.
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& out);

// Appends the code point's UTF-8 bytes; c must be a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

// The text without white space at either end; stops at a malformed sequence.
std::string_view trim_white_space(std::string_view text);

}  // namespace grazeling_core
