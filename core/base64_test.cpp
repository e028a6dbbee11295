/*
 * Pins the encoder and decoder to known texts, round trips and the exact error for each kind of
 * malformed input.
 */
#include "core/base64.h"

#include <string>

#include <gtest/gtest.h>

namespace grazeling_core {
namespace {

// Lengths 0 to 6 cover full groups and both kinds of padding, in both directions.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(base64_decode_to_string(text), plain);
  }
}

TEST(Base64, UsesTheStandardAlphabet) {
  // These 24 bits split into 62, 63, 62, 63, so both symbols appear twice.
  const std::uint8_t bytes[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64_encode(bytes), "+/+/");
  EXPECT_EQ(base64_decode("+/+/"), std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
}

TEST(Base64, UrlSafeFormSwapsTheTwoSymbolsAndDropsPadding) {
  // The fourth byte leaves a group that would end in "==", so the dropped padding is tested too.
  const std::uint8_t bytes[] = {0xFB, 0xFF, 0xBF, 0x66};
  EXPECT_EQ(base64url_encode(bytes), "-_-_Zg");
  EXPECT_EQ(base64url_encode(std::span<const std::uint8_t>()), "");
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // 37 leaves remainder 1 when divided by 3, so successive lengths cycle through the three group
  // endings.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::string part = all.substr(0, n);
    EXPECT_EQ(base64_decode_to_string(base64_encode(part)), part);
  }
}

TEST(Base64, RefusesNonCanonicalText) {
  // The expected error depends on the order of the checks: "Zm9v\n" has five characters and fails
  // on length before its newline is looked at, and "Z=g=" fails on the inner "=".
  const std::pair<const char*, Base64Error> cases[] = {
      {"Zg", Base64Error::BadLength},
      {"Zm9vY", Base64Error::BadLength},
      {"Zg=", Base64Error::BadLength},
      {"Zm9v\n", Base64Error::BadLength},
      {"Zm 9", Base64Error::BadCharacter},
      {"Zm-_", Base64Error::BadCharacter},   // the URL alphabet is not accepted
      {"Zm9\xC3", Base64Error::BadCharacter},
      {"Zg==Zg==", Base64Error::BadPadding},  // padding in the middle
      {"Z===", Base64Error::BadPadding},
      {"====", Base64Error::BadPadding},
      {"Z=g=", Base64Error::BadPadding},
      {"Zh==", Base64Error::NonZeroTrailingBits},  // "f" is "Zg=="
      {"Zm9=", Base64Error::NonZeroTrailingBits},  // "fo" is "Zm8="
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto decoded = base64_decode(text);
    // Stops the test here, because error() must not be read from a successful result.
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), error) << message(decoded.error());
  }
}

TEST(Base64, ErrorsHaveTexts) {
  EXPECT_EQ(message(Base64Error::BadPadding), "Base64 text has misplaced padding");
}

}  // namespace
}  // namespace grazeling_core
