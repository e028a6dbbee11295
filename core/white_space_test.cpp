/*
 * Round-trips code points of each UTF-8 length and checks trimming at both ends.
 */
#include "core/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace grazeling_core {
namespace {

TEST(Utf8, EachCodePointLengthEncodesAndDecodesBack) {
  struct Case {
    const char* name;
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {"one byte", U'A', "A"},
      {"two bytes", U'\u00E9', "\xC3\xA9"},
      {"three bytes", U'\u4E2D', "\xE4\xB8\xAD"},
      {"the last of three bytes", U'\uFFFD', "\xEF\xBF\xBD"},
      {"four bytes", U'\U0001F411', "\xF0\x9F\x90\x91"},
  };
  for (const Case& c : cases) {
    // The leading "x" shows that encoding appends, and makes decoding start at an offset other
    // than 0.
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes) << c.name;
    char32_t back = 0;
    EXPECT_EQ(decode_utf8(out, 1, back), c.bytes.size()) << c.name;
    EXPECT_EQ(back, c.code_point) << c.name;
  }
}

TEST(WhiteSpace, TrimmingStopsAtTheFirstOtherCharacter) {
  // Mixes plain spaces with a three-byte and a two-byte one, so both loops must step by whole code
  // points.
  EXPECT_EQ(trim_white_space("\u3000 name\u00A0 "), "name");
  EXPECT_EQ(trim_white_space(" \t"), "");
}

}  // namespace
}  // namespace grazeling_core
