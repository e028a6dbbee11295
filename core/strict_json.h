#pragma once
// A JSON reader for input that may come from a peer or from disk: unlike the library's DOM
// parser it refuses duplicate keys, text after the value and nesting beyond a limit.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace grazeling_core {

enum class JsonErrorKind : std::uint8_t {
  Syntax,           // not JSON (bad token, unterminated string, bad UTF-8, empty input)
  DuplicateKey,     // an object names the same key twice
  TrailingText,     // something other than whitespace follows the value
  TooDeep,          // more nested arrays and objects than the limit allows
};

struct JsonError {
  JsonErrorKind kind = JsonErrorKind::Syntax;
  std::size_t position = 0;  // byte offset in the input where the fault was seen
  std::string detail;        // the key, the literal or the lexer's own description
  // What was wrong, for logs and error values: e.g. "duplicate key \"x\" at byte 12".
  std::string message() const;
};

inline constexpr std::size_t kDefaultJsonMaxDepth = 64;

struct StrictJsonLimits {
  // Arrays and objects open at once; the top-level container counts as 1.
  std::size_t max_depth = kDefaultJsonMaxDepth;
};

// Integers within the signed or unsigned 64-bit range arrive exactly, as number_integer
// (negative) or number_unsigned (non-negative). Every other number, including an integer
// literal beyond those ranges, is a number like any other and becomes number_float: a time
// field takes any JSON number, while readers of integer fields refuse floats.
std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text,
                                                           StrictJsonLimits limits = {});
// The same, keeping the keys of every object in the order they were written.
std::expected<nlohmann::ordered_json, JsonError> parse_strict_ordered_json(
    std::string_view text, StrictJsonLimits limits = {});

}  // namespace grazeling_core
