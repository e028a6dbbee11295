/*
 * Pins down the text rules that need no window: the font family picked for a size, the estimated
 * size of a text, and the width an item is laid out in. The first two tests walk tables of cases,
 * with SCOPED_TRACE naming the case that fails. The third changes one item step by step, so the
 * order of its assignments matters.
 */
#include "app/win/ui/text.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

TEST(TextFamilies, SizesPickTheirFamily) {
  const TextFamilies variable = text_families(true);
  const TextFamilies plain = text_families(false);
  struct Case {
    const char* name;
    float size;
    std::wstring_view with_variable;
  };
  // 16.0 tests the boundary itself: the display family starts there, not above it.
  const Case cases[] = {
      {"a 17.0 title uses the display family", 17.0f, kVariableDisplayFamily},
      {"16.0 is already a display size", 16.0f, kVariableDisplayFamily},
      {"a 13.0 text uses the text family", 13.0f, kVariableTextFamily},
      {"a 12.5 text uses the text family", 12.5f, kVariableTextFamily},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(family_for_size(variable, c.size), c.with_variable);
    EXPECT_EQ(family_for_size(plain, c.size), kPlainFamily) << "without the variable family";
  }
}

TEST(TextFallback, SizesCountScalarValuesNotBytes) {
  struct Case {
    const char* name;
    std::string_view text;
    float size;
    float width;
  };
  // The escapes spell out UTF-8 bytes. The third text has 5 bytes but 3 scalar values, so it is 3
  // * 20 * 0.55 = 33 wide; the fourth has 3 + 4 bytes but 2 values, so 13.2.
  const Case cases[] = {
      {"empty text", "", 10.0f, 0.0f},
      {"ASCII", "Calm", 10.0f, 4 * 10.0f * 0.55f},
      {"two-byte letters count once", "\xC3\xA9t\xC3\xA9", 20.0f, 3 * 20.0f * 0.55f},
      {"Chinese and an emoji", "\xE5\xA5\xBD\xF0\x9F\x90\x91", 12.0f, 2 * 12.0f * 0.55f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextSize size = fallback_text_size(c.text, c.size);
    EXPECT_FLOAT_EQ(size.width, c.width);
    EXPECT_FLOAT_EQ(size.height, c.size * 1.3f);
  }
  EXPECT_FLOAT_EQ(failed_layout_size(15.0f).width, 0.0f);
  EXPECT_FLOAT_EQ(failed_layout_size(15.0f).height, 19.5f);
}

TEST(TextLayoutWidth, TrimmedItemsUseTheirMaximumOthersTheRoomLeft) {
  TextItem item;
  item.x = 30.0f;
  EXPECT_FLOAT_EQ(layout_width(item, 100.0f), 70.0f);
  // The room left would be 100 - 150 = -50; the width is held at 1 instead.
  item.x = 150.0f;
  EXPECT_FLOAT_EQ(layout_width(item, 100.0f), 1.0f) << "x beyond the image";
  EXPECT_TRUE(has_room(item));
  item.trim = true;
  item.max_width = 0.0f;
  EXPECT_FALSE(has_room(item)) << "trimmed to nothing";
  // x is still 150 here, so the 42 shows that a trimmed item ignores its position.
  item.max_width = 42.0f;
  EXPECT_TRUE(has_room(item));
  EXPECT_FLOAT_EQ(layout_width(item, 100.0f), 42.0f);
}

}  // namespace
}  // namespace grazeling::win::ui
