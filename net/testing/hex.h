/*
 * Converts between bytes and hexadecimal or plain text for tests, throwing on malformed hex so
 * that a mistyped fixture can't pass unnoticed.
 */
#pragma once
// Hexadecimal fixtures for the protocol tests.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grazeling_net::testing {

// Whitespace and ':' between digit pairs are ignored, so vectors can be pasted as printed.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  // Holds the first digit of a pair, or -1 between pairs. For "4f" it holds 4 until f arrives, and
  // 4 * 16 + 15 = 79 is stored.
  int high = -1;
  for (char c : hex) {
    // Only these three characters are skipped; a tab throws.
    if (c == ' ' || c == '\n' || c == ':') continue;
    const int d = digit(c);
    if (d < 0) throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  // A digit left without its partner, as in "abc", is an error.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

template <typename Range>
std::string to_hex(const Range& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    // Two lower-case digits per byte, so 0x0a gives "0a".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace grazeling_net::testing
