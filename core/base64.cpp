/*
 * Encodes bytes to Base64 and decodes it strictly, with one shared encoder and one decoder
 * template behind the public functions. Encoding packs three bytes into 24 bits and cuts them into
 * four 6-bit indexes. Decoding checks length, padding and alphabet before it builds output, then
 * checks the leftover bits, so a failure never yields partial bytes.
 */
#include "core/base64.h"

#include <array>

namespace grazeling_core {

std::string_view message(Base64Error e) {
  switch (e) {
    case Base64Error::BadLength:
      return "Base64 text length is not a multiple of 4";
    case Base64Error::BadCharacter:
      return "Base64 text holds a character outside its alphabet";
    case Base64Error::BadPadding:
      return "Base64 text has misplaced padding";
    case Base64Error::NonZeroTrailingBits:
      return "Base64 text is not canonical: unused bits are set";
  }
  // Reached only by a value outside the enumeration.
  return "invalid Base64 text";
}

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Valid entries are 0 to 63, so this cannot be mistaken for one.
constexpr std::uint8_t kInvalid = 0xFF;

// Inverts the alphabet at compile time: "A" maps to 0 and "/" to 63, while "=", "-" and "_" stay
// invalid.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

std::string encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // "foo" is 0x666F6F, which splits into 25, 38, 61 and 47: "Zm9v".
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                            data[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = size - i;
  // The missing low bits are zero, as the decoder demands. "f" gives 25 and 32, so "Zg==".
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

template <typename Out>
std::expected<Out, Base64Error> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(Base64Error::BadLength);
  std::size_t padding = 0;
  // A non-empty text has at least four characters here, so looking at the last but one is in
  // range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_chars = text.size() - padding;
  // At most two "=" were set aside, so one met here is misplaced: "Z===" fails at its second
  // character.
  for (std::size_t i = 0; i < data_chars; ++i) {
    if (text[i] == '=') return std::unexpected(Base64Error::BadPadding);
    // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
    if (kDecode[static_cast<std::uint8_t>(text[i])] == kInvalid) {
      return std::unexpected(Base64Error::BadCharacter);
    }
  }
  Out out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < data_chars; ++i) {
    // Cleared after every fourth character, so it never holds more than 24 bits.
    acc = (acc << 6) | kDecode[static_cast<std::uint8_t>(text[i])];
    if (i % 4 == 3) {
      out.push_back(static_cast<char>((acc >> 16) & 0xFF));
      out.push_back(static_cast<char>((acc >> 8) & 0xFF));
      out.push_back(static_cast<char>(acc & 0xFF));
      acc = 0;
    }
  }
  if (padding == 1) {  // three characters: 18 bits, two bytes and two unused bits
    // In "Zm9=" the "9" is 61, whose low two bits are 01, so the text is refused; "Zm8=" ends in
    // 00.
    if ((acc & 0x3) != 0) return std::unexpected(Base64Error::NonZeroTrailingBits);
    out.push_back(static_cast<char>((acc >> 10) & 0xFF));
    out.push_back(static_cast<char>((acc >> 2) & 0xFF));
  } else if (padding == 2) {  // two characters: 12 bits, one byte and four unused bits
    if ((acc & 0xF) != 0) return std::unexpected(Base64Error::NonZeroTrailingBits);
    // "Zg==" leaves 0x660, and dropping the four zero bits gives 0x66, "f".
    out.push_back(static_cast<char>((acc >> 4) & 0xFF));
  }
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes.data(), bytes.size());
}

std::string base64_encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out = encode(bytes.data(), bytes.size());
  while (!out.empty() && out.back() == '=') out.pop_back();
  // The result differs from the standard form, and base64_decode refuses "-" and "_".
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text) {
  return decode<std::vector<std::uint8_t>>(text);
}

std::expected<std::string, Base64Error> base64_decode_to_string(std::string_view text) {
  return decode<std::string>(text);
}

}  // namespace grazeling_core
