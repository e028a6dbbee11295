/*
 * Makes version-4 UUIDs from sixteen random bytes and turns them into text and back. Both printers
 * share one digit writer. The parser goes by the text's length: it picks a layout, strips braces
 * or prefix, and leaves the characters to one digit reader. No state is kept between calls.
 */
#include "core/uuid.h"

namespace grazeling_core {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr std::string_view kUrnPrefix = "urn:uuid:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds `a` alone, so `b` must already be lower case, as kUrnPrefix is.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// 32 hex digits, with hyphens exactly at 8, 13, 18 and 23 when `hyphenated`.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphenated) {
  Uuid id{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    // The first digit of a pair fills the high half: "a7" stores 0xA0, then ORs in 7. The index
    // stays below 16 because parse_uuid passes 32 characters, or 36 of which four must be hyphens.
    id[nibble / 2] = static_cast<std::uint8_t>(id[nibble / 2] | (v << (nibble % 2 == 0 ? 4 : 0)));
    ++nibble;
  }
  if (nibble != 32) return std::nullopt;
  return id;
}

std::string to_text(const Uuid& id, const char* digits, bool hyphenated) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < id.size(); ++i) {
    // These count bytes, not characters: a hyphen before byte 4 follows eight digits.
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
    out.push_back(digits[id[i] >> 4]);
    out.push_back(digits[id[i] & 0xF]);
  }
  return out;
}

}  // namespace

Uuid new_uuid_v4(RandomSource& source) {
  Uuid id;
  fill_random_or_die(source, id, "could not retrieve random bytes for uuid");
  // The high half is replaced and the low half stays random: 0xFF becomes 0x4F.
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
  // The top two bits become 10, so 0xFF turns into 0xBF and 0x00 into 0x80.
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
  return id;
}

Uuid new_uuid_v4() { return new_uuid_v4(os_random_source()); }

std::string uuid_text(const Uuid& id) { return to_text(id, kUpperHex, true); }

std::string uuid_simple_lower(const Uuid& id) { return to_text(id, kLowerHex, false); }

std::optional<Uuid> parse_uuid(std::string_view text) {
  switch (text.size()) {
    case 32:
      return parse_digits(text, false);
    case 36:
      return parse_digits(text, true);
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return parse_digits(text.substr(1, 36), true);
    case 45:
      if (!equals_ignoring_ascii_case(text.substr(0, kUrnPrefix.size()), kUrnPrefix)) {
        return std::nullopt;
      }
      return parse_digits(text.substr(kUrnPrefix.size()), true);
    default:
      return std::nullopt;
  }
}

}  // namespace grazeling_core
