/*
 * Compares the strict and the lossy conversion on the same broken text.
 */
#include "core/win/wide.h"

#include <gtest/gtest.h>

namespace grazeling_core::win {
namespace {

TEST(WideText, LossyConversionReplacesOnlyUnpairedSurrogates) {
  // A high surrogate followed by "!" has no partner, so it alone becomes U+FFFD.
  const std::wstring lone = std::wstring(L"Bo") + wchar_t{0xD83D} + L"!";
  EXPECT_FALSE(utf8_from_wide(lone).has_value());
  EXPECT_EQ(utf8_from_wide_lossy(lone), "Bo\xEF\xBF\xBD!");
  EXPECT_EQ(utf8_from_wide_lossy(L"\u00E9\U0001F411"), "\xC3\xA9\xF0\x9F\x90\x91");
  EXPECT_EQ(utf8_from_wide_lossy(L""), "");
}

}  // namespace
}  // namespace grazeling_core::win
