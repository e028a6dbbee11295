/*
 * Checks the texts and menu entries against literal strings and numbers, mostly in English. The
 * limits get the closest look: values on and just beyond the offline age, the nudge's minute, hour
 * and day, and percentages that are NaN or too large. The menu tests then take the entries apart
 * by kind and compare their commands bit by bit.
 */
#include "app/win/ui/status_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/lang/lang.h"

namespace grazeling::win::ui {
namespace {

class StatusTextsTest : public ::testing::Test {
 protected:
  // The chosen language outlasts a test, so each one sets English before it compares texts.
  void SetUp() override { grazeling_core::lang::choose_language({"en"}); }
};

// std::get throws when the entry is of another kind, so a wrong menu order fails the test here
// instead of comparing the wrong fields.
const TrayMenuItem::Label& label(const TrayMenuItem& item) {
  return std::get<TrayMenuItem::Label>(item.value);
}
const TrayMenuItem::Item& entry(const TrayMenuItem& item) {
  return std::get<TrayMenuItem::Item>(item.value);
}
const TrayMenuItem::Submenu& submenu(const TrayMenuItem& item) {
  return std::get<TrayMenuItem::Submenu>(item.value);
}

TEST_F(StatusTextsTest, StatusLine) {
  // The product is cut toward zero: 0.999 gives 99.9 and shows 99. 1e30 becomes 1e32, still finite
  // as a float but far above int32, and shows the largest int32.
  const struct {
    const char* name;
    std::optional<float> progress;
    bool paused;
    bool showing;
    std::string expected;
  } cases[] = {
      {"0.999 shows 99", 0.999f, false, true, "Growing the meadow… 99%"},
      {"exactly 1 shows 100", 1.0f, false, true, "Growing the meadow… 100%"},
      {"half", 0.5f, false, false, "Growing the meadow… 50%"},
      {"NaN gives 0", std::nanf(""), false, true, "Growing the meadow… 0%"},
      {"too large saturates", 1e30f, false, true, "Growing the meadow… 2147483647%"},
      {"negative keeps its sign", -0.25f, false, true, "Growing the meadow… -25%"},
      {"a bake beats Paused", 0.1f, true, true, "Growing the meadow… 10%"},
      {"paused", std::nullopt, true, true, "Paused"},
      {"showing", std::nullopt, false, true, "Out grazing"},
      {"covered", std::nullopt, false, false, "Desktop is covered — resting"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_line(c.progress, c.paused, c.showing), c.expected) << c.name;
  }
}

TEST_F(StatusTextsTest, StatusLineInChinese) {
  grazeling_core::lang::choose_language({"zh-CN"});
  EXPECT_EQ(status_line(0.5f, false, false), "正在生成草地… 50%");
  EXPECT_EQ(status_line(std::nullopt, false, true), "正在放牧");
  grazeling_core::lang::choose_language({"en"});
}

TEST_F(StatusTextsTest, MemberLinesPresenceAndLocalTime) {
  const double now = 1'000'000.0;
  // Ann is exactly 1500 seconds old and keeps her presence; Bo is half a second older and goes
  // offline. My own line has a local time so the test can show that it is left out.
  const std::vector<MemberLine> lines = {
      {"a", "Ann", false, 1, 1, now - 1500.0, "21:40", true},
      {"b", "Bo", false, 0, 0, now - 1500.5, std::nullopt, false},
      {"me", "Me", true, 4, 2, now, "09:05", false},
  };
  std::vector<TrayMenuItem> out;
  member_block(out, lines, std::nullopt, now, 4);
  // Three member labels, the separator and the mood submenu.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(label(out[0]).text, "Ann  ·  Happy  ·  Away  ·  their time 21:40");
  EXPECT_TRUE(label(out[0]).dot);
  EXPECT_EQ(label(out[1]).text, "Bo  ·  Calm  ·  Offline") << "1500.5 s is offline";
  EXPECT_FALSE(label(out[1]).dot);
  EXPECT_EQ(label(out[2]).text, "Me (me)  ·  Busy  ·  Asleep") << "my line shows no time";
  EXPECT_TRUE(std::holds_alternative<TrayMenuItem::Separator>(out[3].value));
  const auto& mood = submenu(out[4]);
  EXPECT_EQ(mood.text, "My Mood");
  ASSERT_EQ(mood.children.size(), 5u);
  const char* names[] = {"Calm", "Happy", "Missing You", "Tired", "Busy"};
  for (std::uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(entry(mood.children[k]).text, names[k]);
    // The command is written as a number, so a changed kSetMoodCommand shows up here.
    EXPECT_EQ(entry(mood.children[k]).command, 17u | (k << 8));
    EXPECT_EQ(entry(mood.children[k]).check, k == 4 ? 2 : 0);
  }
}

TEST_F(StatusTextsTest, NudgeAges) {
  // Each step is tried on its limit and close below it: 59.9 is cut to 59 and stays "just now", 60
  // becomes a minute, and 86400 is a full day and drops the notice.
  const struct {
    double age;
    std::optional<std::string> expected;
  } cases[] = {
      {59.9, "Kim nudged you · just now"},
      {60.0, "Kim nudged you · 1 min ago"},
      {3599.0, "Kim nudged you · 59 min ago"},
      {7300.0, "Kim nudged you · 2 h ago"},
      {86399.0, "Kim nudged you · 23 h ago"},
      {86400.0, std::nullopt},
      {-5.0, "Kim nudged you · just now"},
      {std::nan(""), std::nullopt},  // not below a day
  };
  for (const auto& c : cases) {
    std::vector<TrayMenuItem> out;
    // With no member lines the nudge comes first, and the time of 0 is never used.
    member_block(out, {}, NudgeNotice{"Kim", c.age}, 0.0, 0);
    if (c.expected) {
      // The nudge, the separator and the mood submenu; without the nudge, the last two remain.
      ASSERT_EQ(out.size(), 3u) << c.age;
      EXPECT_EQ(label(out[0]).text, *c.expected) << c.age;
      EXPECT_FALSE(label(out[0]).dot);
    } else {
      EXPECT_EQ(out.size(), 2u) << c.age;
    }
  }
}

TEST_F(StatusTextsTest, MySheepMenu) {
  // Flower hidden with colour 3 left in byte 1, scarf on, wool 2.
  const std::uint32_t outfit = 0x02010300;
  const auto menu = my_sheep_menu(outfit);
  // Five wools, the separator, the flower submenu and the scarf.
  ASSERT_EQ(menu.size(), 8u);
  for (std::uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(entry(menu[k]).command, (outfit & 0x00FFFFFF) | (k << 24));
    EXPECT_EQ(entry(menu[k]).check, k == 2 ? 2 : 0);
  }
  EXPECT_EQ(entry(menu[0]).text, "Cloud");
  EXPECT_TRUE(std::holds_alternative<TrayMenuItem::Separator>(menu[5].value));
  const auto& flower = submenu(menu[6]);
  // "No Flower" and six colours, so colour k sits at index k + 1.
  ASSERT_EQ(flower.children.size(), 7u);
  EXPECT_EQ(entry(flower.children[0]).text, "No Flower");
  EXPECT_EQ(entry(flower.children[0]).check, 2) << "marked while hidden";
  // The leftover colour 3 is cleared along with the flower; scarf and wool stay.
  EXPECT_EQ(entry(flower.children[0]).command, 0x02010000u);
  for (std::uint32_t k = 0; k < 6; ++k) {
    // The leftover colour must give way to k, not be combined with it.
    EXPECT_EQ(entry(flower.children[k + 1]).command, 0x02010001u | (k << 8));
    EXPECT_EQ(entry(flower.children[k + 1]).check, 0) << "hidden: no colour is marked";
  }
  EXPECT_EQ(entry(menu[7]).text, "Scarf");
  EXPECT_EQ(entry(menu[7]).command, outfit ^ 0x10000);
  // The scarf is marked with 1, its own bit, where the one-of-many choices are marked with 2.
  EXPECT_EQ(entry(menu[7]).check, 1);

  const auto shown = my_sheep_menu(0x00000301);  // flower 3 shown, scarf off
  const auto& colours = submenu(shown[6]).children;
  EXPECT_EQ(entry(colours[0]).check, 0);
  // Colour 3 comes after "No Flower" and colours 0 to 2.
  EXPECT_EQ(entry(colours[4]).check, 2);
  EXPECT_EQ(entry(shown[7]).check, 0);
  // Only the scarf bit is added to 0x00000301.
  EXPECT_EQ(entry(shown[7]).command, 0x00010301u);
  // Byte 0 holds just the shown flag, so no colour may spill into it.
  for (const auto& c : colours) EXPECT_LE(entry(c).command & 0xFF, 1u);
}

TEST_F(StatusTextsTest, TrWithNumberReplacesEveryPlaceholder) {
  // The largest 64-bit number has 20 digits against the placeholder's three characters, so the
  // second placeholder moves before it is found.
  EXPECT_EQ(tr_with_number("{0} of {0}", "{0}/{0}", 18446744073709551615ull),
            "18446744073709551615 of 18446744073709551615");
  EXPECT_EQ(tr_with_number("no number", "无", 3), "no number");
}

}  // namespace
}  // namespace grazeling::win::ui
