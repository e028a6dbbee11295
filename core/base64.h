#pragma once
// Standard Base64 (the "+" and "/" alphabet, padded with "="). The decoder accepts only the
// one canonical text of each byte string, so two peers never disagree on what a text means.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grazeling_core {

enum class Base64Error : std::uint8_t {
  BadLength,          // not a multiple of four characters
  BadCharacter,       // a character outside the alphabet (whitespace included)
  BadPadding,         // "=" anywhere but the last one or two places, or three of them
  NonZeroTrailingBits,// the bits below the last full byte are not zero
};

std::string_view message(Base64Error e);

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
// The URL-safe alphabet of RFC 4648 ("-" and "_"), without padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text);
// The same, for callers that hold byte strings in std::string.
std::expected<std::string, Base64Error> base64_decode_to_string(std::string_view text);

}  // namespace grazeling_core
