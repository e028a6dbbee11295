/*
 * Tests UUID creation with fixed bytes, where the whole text is known, and with the system's
 * random source, where just the marker bits and uniqueness can be checked. The parsing tests run
 * tables of accepted and refused texts and print the text that fails.
 */
#include "core/uuid.h"

#include <set>

#include <gtest/gtest.h>

#include "core/testing/fixed_random.h"

namespace grazeling_core {
namespace {

TEST(Uuid, SetsVersionFourAndTheRfcVariant) {
  // All ones prove that the marker bits are cleared where needed, all zeros that they are set.
  testing::FixedRandom all_ones(std::vector<std::uint8_t>(16, 0xFF));
  const Uuid a = new_uuid_v4(all_ones);
  EXPECT_EQ(uuid_text(a), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  testing::FixedRandom all_zero(std::vector<std::uint8_t>(16, 0x00));
  EXPECT_EQ(uuid_text(new_uuid_v4(all_zero)), "00000000-0000-4000-8000-000000000000");
}

TEST(Uuid, SystemUuidsDifferAndCarryTheBits) {
  // The set drops duplicates, so one repeated UUID would leave fewer than 64 entries.
  std::set<Uuid> seen;
  for (int i = 0; i < 64; ++i) {
    const Uuid id = new_uuid_v4();
    EXPECT_EQ(id[6] >> 4, 4);
    EXPECT_EQ(id[8] >> 6, 2);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, TextForms) {
  // The bytes run from A0 to AF. Byte 6 changes from A6 to 46, while A8 already starts with the
  // bits 10 and stays as it is.
  testing::FixedRandom counting = testing::FixedRandom::counting(0xA0);
  const Uuid id = new_uuid_v4(counting);
  EXPECT_EQ(uuid_text(id), "A0A1A2A3-A4A5-46A7-A8A9-AAABACADAEAF");
  EXPECT_EQ(uuid_simple_lower(id), "a0a1a2a3a4a546a7a8a9aaabacadaeaf");
}

TEST(Uuid, ParsesTheFourTextForms) {
  const Uuid expected = *parse_uuid("a0a1a2a3a4a546a7a8a9aaabacadaeaf");
  const char* accepted[] = {
      "A0A1A2A3A4A546A7A8A9AAABACADAEAF",
      "a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf",
      "A0a1A2a3-A4A5-46A7-A8A9-AAABACADAEAF",
      "{a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf}",
      "urn:uuid:a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf",
      "URN:UUID:A0A1A2A3-A4A5-46A7-A8A9-AAABACADAEAF",
  };
  for (const char* text : accepted) EXPECT_EQ(parse_uuid(text), expected) << text;
  EXPECT_EQ(uuid_text(expected), "A0A1A2A3-A4A5-46A7-A8A9-AAABACADAEAF");
}

TEST(Uuid, RefusesOtherTexts) {
  // Most entries have an accepted length, so they get past the switch and test the later checks.
  // The 31 digits and the URN without hyphens (41 characters) fail on length alone.
  const char* refused[] = {
      "",
      "a0a1a2a3-a4a546-a7-a8a9-aaabacadaeaf",   // misplaced hyphen
      "a0a1a2a3a-4a5-46a7-a8a9-aaabacadaeaf",   // misplaced hyphen
      "a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeag",   // not hex
      "a0a1a2a3a4a546a7a8a9aaabacadaea",        // 31 digits
      "{a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf)",  // wrong closing brace
      "(a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf}",
      "urn:uuix:a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf",
      "urn:uuid:a0a1a2a3a4a546a7a8a9aaabacadaeaf",  // URN needs the hyphenated form
      "+0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf",
      "a0a1a2a3-a4a5-46a7-a8a9-aaabacadae f",
  };
  for (const char* text : refused) EXPECT_EQ(parse_uuid(text), std::nullopt) << text;
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// The death test runs the call in a child process and matches its error output, so the stop does
// not end the test run.
TEST(UuidDeathTest, StopsWhenTheSourceFails) {
  testing::FixedRandom broken = testing::FixedRandom::failing("no entropy");
  EXPECT_DEATH(new_uuid_v4(broken), "could not retrieve random bytes for uuid: no entropy");
}
#endif

}  // namespace
}  // namespace grazeling_core
