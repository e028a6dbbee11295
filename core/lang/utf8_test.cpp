/*
 * Checks the strict decoder through both of its callers, with sequences on either side of the
 * encoding's limits.
 */
#include <gtest/gtest.h>

#include "core/lang/environment.h"

namespace grazeling_core::lang {
namespace {

TEST(IsValidUtf8, Cases) {
  struct Case {
    const char* name;
    std::string_view bytes;
    bool valid;
  };
  // F4 8F BF BF decodes to 0x10FFFF and passes, while F4 90 80 80 decodes to 0x110000 and fails.
  // ED A0 80 would be 0xD800, the first surrogate.
  const Case cases[] = {
      {"ASCII", "de_DE.UTF-8", true},
      {"empty", "", true},
      {"two, three and four byte forms", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x90\x91", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a lone continuation byte", "\x80", false},
      {"a cut-off sequence", "\xE4\xB8", false},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"an encoded surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a Latin-1 byte", "caf\xE9", false},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(Utf16FromUtf8, ConvertsAndReplacesInvalidBytes) {
  EXPECT_EQ(utf16_from_utf8(""), u"");
  EXPECT_EQ(utf16_from_utf8("Sheep"), u"Sheep");
  EXPECT_EQ(utf16_from_utf8("\xC3\xA9\xE4\xB8\xAD"), u"\u00E9\u4E2D");
  EXPECT_EQ(utf16_from_utf8("\xF0\x9F\x90\x91"), u"\U0001F411") << "a surrogate pair";
  // E9 announces three bytes but two remain, so it alone is replaced and the "!" survives.
  EXPECT_EQ(utf16_from_utf8("caf\xE9!"), u"caf\uFFFD!");
  // Once ED is refused, A0 and 80 are each tried as a lead and refused too.
  EXPECT_EQ(utf16_from_utf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD") << "an encoded surrogate";
}

}  // namespace
}  // namespace grazeling_core::lang
