/*
 * Decodes UTF-8 strictly, one scalar at a time, for two callers: the validity check stops at the
 * first bad position, while the UTF-16 conversion substitutes U+FFFD and carries on. Both loops
 * depend on the decoder moving the index only when it succeeds.
 */
#include <cstdint>
#include <optional>

#include "core/lang/environment.h"

namespace grazeling_core::lang {
namespace {

// The scalar value whose well-formed encoding starts at bytes[i], moving i past it; nothing
// (and i unmoved) when no well-formed sequence starts there.
std::optional<char32_t> next_scalar(std::string_view bytes, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(bytes[i]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // The smallest value that needs this length. A lower result is an overlong form: C0 AF decodes
  // to 0x2F, below 0x80, and is refused.
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  i += length;
  return static_cast<char32_t>(code);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!next_scalar(bytes, i)) return false;
  }
  return true;
}

std::u16string utf16_from_utf8(std::string_view bytes) {
  std::u16string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::optional<char32_t> code = next_scalar(bytes, i);
    if (!code) {
      out.push_back(u'\xFFFD');
      // Skips a single byte, so a valid character right after a bad one is still found.
      ++i;
    } else if (*code >= 0x10000) {
      // U+1F411 less 0x10000 is 0xF411: its upper bits, 0x3D, give 0xD83D and its low ten, 0x11,
      // give 0xDC11.
      out.push_back(static_cast<char16_t>(0xD800 + ((*code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((*code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(*code));
    }
  }
  return out;
}

}  // namespace grazeling_core::lang
