/*
 * Checks the naming rules against exact values where the input is fixed, and by length and
 * alphabet where it is random or hashed.
 */
#include "net/circle_names.h"

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/testing/fixed_random.h"

namespace grazeling_net::circle {
namespace {

TEST(KeepKey, IsTheLetterAnd24HexDigitsOfTheDigest) {
  // SHA-256("abc") begins ba7816bf 8f01cfea 414140de.
  EXPECT_EQ(keep_key('n', "abc"), "nba7816bf8f01cfea414140de");
  // An empty path, one with slashes and one with a non-ASCII letter: whatever the path holds, the
  // key has the same length and plain characters.
  for (const std::string_view path :
       {std::string_view(""), std::string_view("5d1c/m/p-0123456789ab"),
        std::string_view("caf\xc3\xa9/n/p-a/p-b")}) {
    const std::string key = keep_key('m', path);
    ASSERT_EQ(key.size(), 25u) << path;
    EXPECT_EQ(key[0], 'm');
    for (const char c : key) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << key;
  }
}

TEST(CutName, KeepsTheFirstFortyScalarValues) {
  std::string umlauts;
  for (int i = 0; i < 45; ++i) umlauts += "\xc3\xbc";
  // Each letter takes two bytes, so 40 of the 45 make 80 bytes; a cut by bytes would stop at 20
  // letters.
  EXPECT_EQ(cut_name(umlauts), umlauts.substr(0, 80));
  EXPECT_EQ(cut_name(std::string(45, 'a')), std::string(40, 'a'));
  EXPECT_EQ(cut_name("Ana"), "Ana");
  EXPECT_EQ(cut_name(""), "");
}

TEST(RandomUuidText, IsPDashAndTwelveLowerHexDigitsOfAVersion4Uuid) {
  auto random = grazeling_core::testing::FixedRandom::counting(0xa0);
  // The source counts up from 0xa0, so the first six bytes a0 to a5 become the twelve digits.
  EXPECT_EQ(random_uuid_text(random), "p-a0a1a2a3a4a5");
  // This id comes from the system's random source, so just its shape can be checked: two
  // characters and twelve digits make 14.
  const std::string id = random_uuid_text();
  ASSERT_EQ(id.size(), 14u);
  EXPECT_TRUE(id.starts_with("p-"));
  for (const char c : id.substr(2)) EXPECT_TRUE((c >= 'a' && c <= 'f') || (c >= '0' && c <= '9'));
}

TEST(NamesContain, AnswersFromTheSharedSet) {
  MemberIdSet set;
  set.ids = {"p-a", "p-b"};
  EXPECT_TRUE(names_contain(set, "p-b"));
  EXPECT_FALSE(names_contain(set, "p-c"));
  EXPECT_FALSE(names_contain(set, ""));
}

TEST(CircleStatusText, TellsTheLinksStateFirstMatchWinning) {
  // The expected texts are the English ones, so the language is chosen before any status is asked
  // for.
  grazeling_core::lang::choose_language({"en"});
  // The first value is the last error and the final one is the ready flag; a default status has
  // neither, which reads as still connecting.
  const live::LinkStatus ready{std::nullopt, {}, 0.02, true};
  const live::LinkStatus fresh{};
  const live::LinkStatus failed{std::string("timed out"), {}, 0.0, false};
  const struct {
    const char* name;
    bool in_pasture;
    live::LinkStatus status;
    bool paused;
    std::string expected;
  } cases[] = {
      {"outside a pasture", false, ready, false, ""},
      {"ready wins over paused", true, ready, true, "Connected"},
      {"paused", true, fresh, true, "Paused"},
      {"no error yet", true, fresh, false, "Connecting…"},
      {"after an error", true, failed, false, "Reconnecting…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(circle_status_text(c.in_pasture, c.status, c.paused), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace grazeling_net::circle
