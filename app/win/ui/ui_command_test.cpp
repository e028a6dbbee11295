/*
 * Checks command words in both directions, the outfit packing, which kinds lead to the account
 * panel, the argument tables, and the cleaning of typed codes and names. Most tests are tables or
 * loops over the kinds, so a new kind at the end of the enumeration also needs the loop bounds
 * moved.
 */
#include "app/win/ui/ui_command.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace grazeling::win::ui {
namespace {

using K = UiCommandKind;

// The low byte is the code and the next byte the argument: 0x0411 is code 17 with argument 4, and
// 0x0114 code 20 with argument 1. A look reports its second byte as the argument even when the
// flag says there is no flower, as in the first row.
TEST(UiCommandTest, DecodeTable) {
  const struct {
    const char* name;
    UiCommand word;
    std::optional<K> kind;
    std::uint8_t argument;
  } cases[] = {
      {"low byte 0 is a look without a flower", 0x03010200, K::SetLook, 0x02},
      {"low byte 1 is a look with a flower", 0x00000401, K::SetLook, 0x04},
      {"2 opens the window", 2, K::OpenWindow, 0},
      {"3 pauses", 3, K::TogglePause, 0},
      {"5 carries the rate", 0x0205, K::SetFrameRate, 2},
      {"7 carries the scene", 0x0307, K::SetScene, 3},
      {"8 is sent by no menu and decodes as a look", 8, K::SetLook, 0},
      {"12 quits", 12, K::Quit, 0},
      {"17 carries the mood", 0x0411, K::SetMood, 4},
      {"20 carries the member index", 0x0114, K::Nudge, 1},
      {"22 leaves", 22, K::LeaveSharedPasture, 0},
      {"23 is no command", 23, std::nullopt, 0},
      {"24 is no command", 24, std::nullopt, 0},
      {"255 with an argument is no command", 0x07ff, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_ui_command(c.word);
    ASSERT_EQ(decoded.has_value(), c.kind.has_value()) << c.name;
    if (!decoded) continue;
    EXPECT_EQ(decoded->kind, *c.kind) << c.name;
    EXPECT_EQ(decoded->argument, c.argument) << c.name;
  }
}

TEST(UiCommandTest, EveryKindRoundTripsThroughItsWord) {
  for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(K::LeaveSharedPasture); ++k) {
    const auto kind = static_cast<K>(k);
    // Outfits are packed by look_command instead and have a test of their own.
    if (kind == K::SetLook) continue;
    // An argument other than 0 shows that the second byte survives and doesn't disturb the code.
    const auto decoded = decode_ui_command(ui_command(kind, 9));
    ASSERT_TRUE(decoded) << int(k);
    EXPECT_EQ(decoded->kind, kind);
    EXPECT_EQ(decoded->argument, 9);
  }
}

TEST(UiCommandTest, LookWordCarriesTheOutfit) {
  const grazeling_core::Outfit with_flower{3, 5, true};
  const grazeling_core::Outfit without_flower{2, std::nullopt, false};
  // The words are 0x03010501 and 0x02000000, so both values of the flower flag are decoded.
  for (const auto& outfit : {with_flower, without_flower}) {
    const auto decoded = decode_ui_command(look_command(outfit));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, K::SetLook);
    EXPECT_EQ(decoded->look, outfit);
  }
  EXPECT_EQ(look_json(look_command(with_flower)),
            (nlohmann::json{{"wool", 3}, {"flower", 5}, {"scarf", true}}));
  // Flag 0 writes no "flower", whatever the flower byte holds.
  EXPECT_EQ(look_json(0x02000400), (nlohmann::json{{"wool", 2}, {"scarf", false}}));
}

// Walks through the kinds by number, so one that is redirected by mistake fails as surely as one
// that is left out.
TEST(UiCommandTest, SignedInTheSevenPairAndPastureCommandsOpenThePanel) {
  const K redirected[] = {K::StartPair,          K::EnterCode,     K::CopyCode,
                          K::Unpair,             K::StartSharedPasture, K::InviteSomeone,
                          K::LeaveSharedPasture};
  std::size_t count = 0;
  for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(K::LeaveSharedPasture); ++k) {
    const auto kind = static_cast<K>(k);
    const bool expected = std::find(std::begin(redirected), std::end(redirected), kind) !=
                          std::end(redirected);
    EXPECT_EQ(opens_panel_when_signed_in(kind), expected) << int(k);
    // A true result adds 1, which gives the number of redirected kinds.
    count += opens_panel_when_signed_in(kind);
  }
  EXPECT_EQ(count, 7u);
  // These have numbers 15, 18 and 19, in the gaps between the redirected kinds, where a mask
  // shifted by one bit would show.
  for (const auto kind : {K::SetMood, K::Nudge, K::ChangeName}) {
    EXPECT_FALSE(opens_panel_when_signed_in(kind));
  }
}

// The first index past the end of each table gives nothing rather than a default.
TEST(UiCommandTest, ArgumentTables) {
  EXPECT_EQ(quality_name(0), "saver");
  EXPECT_EQ(quality_name(2), "smooth");
  EXPECT_EQ(quality_name(3), std::nullopt);
  EXPECT_EQ(scene_id_for(0), "golden");
  EXPECT_EQ(scene_id_for(3), "snow-dusk");
  EXPECT_EQ(scene_id_for(4), std::nullopt);
}

// The rows cover separators inside and around the digits, too few and too many digits, a letter,
// and digits outside ASCII.
TEST(UiCommandTest, EnteredCodes) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"123456", "123456"},
      {"12 34-56", "123456"},
      {" 123-456\t", "123456"},
      {"12345", std::nullopt},
      {"12345-", std::nullopt},  // the hyphen is removed before the count
      {"12a456", std::nullopt},
      {"1234567", std::nullopt},
      {"１２３４５６", std::nullopt},  // full-width digits are not ASCII
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_entered_code(c.text), c.expected) << c.text;
}

TEST(UiCommandTest, EnteredNames) {
  // 30 scalar values, some of them two and three bytes long.
  const std::string thirty = "Åsa-Łucja 羊羊羊 abcdefghijklmnop";
  const auto cut = clean_entered_name(thirty);
  ASSERT_TRUE(cut);
  // The first 14 scalar values run up to the second space and ten letters fill the 24. That is 32
  // bytes, so a limit counted in bytes would cut earlier.
  EXPECT_EQ(*cut, "Åsa-Łucja 羊羊羊 abcdefghij");
  EXPECT_EQ(clean_entered_name("  Mo  "), "Mo");
  // Trimming leaves nothing, and that counts as no name, just like empty input.
  EXPECT_EQ(clean_entered_name("   "), std::nullopt);
  EXPECT_EQ(clean_entered_name(""), std::nullopt);
}

}  // namespace
}  // namespace grazeling::win::ui
