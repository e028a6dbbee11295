/*
 * Checks the JSON text of a play event in both directions: the exact bytes written, a table of
 * accepted and refused texts, full round trips and mutated input. The tests start from an event
 * made by tap() or a text made by base_text(), both carrying kToken, so expected strings can be
 * spelled out whole. Writer and reader are then run against each other, since text the writer
 * produces has to read back as the same event.
 */
#include "core/play_event_json.h"

#include <limits>

#include <gtest/gtest.h>

#include "core/strict_json.h"
#include "core/testing/fixed_random.h"
#include "core/testing/mutate.h"

namespace grazeling_core {
namespace {

// The token of a UUID made from the bytes 00 to 0F: the version bits turn byte 6 from 06 into 46,
// and the variant bits turn byte 8 from 08 into 88.
constexpr std::string_view kToken = "00010203-0405-4607-8809-0A0B0C0D0E0F";

// 0.5 and -1.0 are exact in binary but 0.1f is not, so the expected texts also show that force is
// written with a float's shortest digits, not those of the float widened to double.
PlayEvent tap() {
  testing::FixedRandom random = testing::FixedRandom::counting();
  PlayEvent e = PlayEvent::make(PlayEventKind::Tap, "ann", "bob", random);
  e.x = 0.5f;
  e.y = -1.0f;
  e.force = 0.1f;
  return e;
}

TEST(PlayEventJson, WritesTheEightKeysWhenNothingOptionalIsSet) {
  EXPECT_EQ(play_event_json(tap()),
            R"({"kind":"tap","from":"ann","to":"bob","token":")" + std::string(kToken) +
                R"(","x":0.5,"y":-1.0,"force":0.1,"stroking":false})");
}

TEST(PlayEventJson, WritesOptionalKeysInOrderAndANonFiniteIntervalAsNull) {
  PlayEvent e = tap();
  e.stroking = true;
  e.interval = 0.25;
  e.mood = Mood::Missing;
  // The field tap_id travels under the key "touch", between mood and reply.
  e.tap_id = "000102030405460788090a0b";
  e.reply = "ff";
  EXPECT_EQ(play_event_json(e),
            R"({"kind":"tap","from":"ann","to":"bob","token":")" + std::string(kToken) +
                R"(","x":0.5,"y":-1.0,"force":0.1,"stroking":true,"interval":0.25,)"
                R"("mood":"missing","touch":"000102030405460788090a0b","reply":"ff"})");
  // The interval is set, though not finite, so its key stays and holds null; the three reset
  // fields lose their keys altogether. An infinite interval therefore does not survive a round
  // trip.
  e.interval = std::numeric_limits<double>::infinity();
  e.mood.reset();
  e.tap_id.reset();
  e.reply.reset();
  const std::string text = play_event_json(e);
  EXPECT_TRUE(text.ends_with(R"("stroking":true,"interval":null})")) << text;
  // null reads back as no interval.
  EXPECT_EQ(read_play_event_text(text)->interval, std::nullopt);
}

TEST(PlayEventJson, RoundTrips) {
  PlayEvent e = tap();
  e.kind = PlayEventKind::Mood;
  e.to = e.from;
  e.mood = Mood::Busy;
  // A third has no finite binary or decimal form, so equality holds only if enough digits are
  // written to restore the same float and the same double.
  e.x = 1.0f / 3.0f;
  e.interval = 1.0 / 3.0;
  const auto back = read_play_event_text(play_event_json(e));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, e);
}

// The tail goes in just before the closing brace, so it must begin with a comma. It cannot replace
// a key: naming one that is already there makes a duplicate, which the strict parser refuses.
std::string base_text(std::string_view overrides_tail = "") {
  return std::string(R"({"kind":"down","from":"ann","to":"bob","token":")") +
         std::string(kToken) + R"(","x":0,"y":0.25,"force":1,"stroking":false)" +
         std::string(overrides_tail) + "}";
}

TEST(PlayEventJson, ReaderCases) {
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  };
  // Most rows change one thing in an otherwise readable text. Null is accepted for the four
  // optional keys but not for x. The token may be hyphenless, lower-case or in braces, while kind
  // and mood words must match in case.
  const Case cases[] = {
      {"plain", base_text(), true},
      {"unknown key holding an array", base_text(R"(,"extra":[1,{"a":null}])"), true},
      {"optional keys null", base_text(R"(,"interval":null,"mood":null,"touch":null,"reply":null)"),
       true},
      {"mood word", base_text(R"(,"mood":"tired")"), true},
      {"mood with a capital letter", base_text(R"(,"mood":"Tired")"), false},
      {"interval as an integer", base_text(R"(,"interval":1)"), true},
      {"interval as a string", base_text(R"(,"interval":"1")"), false},
      {"touch as a number", base_text(R"(,"touch":5)"), false},
      {"a repeated key", base_text(R"(,"x":0)"), false},
      {"kind hello with a capital H",
       R"({"kind":"Hello","from":"a","to":"a","token":"00010203040546078809)"
       R"(0A0B0C0D0E0F","x":0,"y":0,"force":0,"stroking":false})",
       false},
      {"kind as one-key object",
       R"({"kind":{"tap":null},"from":"a","to":"b","token":"00010203040546078809)"
       R"(0a0b0c0d0e0f","x":0,"y":0,"force":0,"stroking":false})",
       true},
      {"kind as a number",
       R"({"kind":5,"from":"a","to":"b","token":")" + std::string(kToken) +
           R"(","x":0,"y":0,"force":0,"stroking":false})",
       false},
      {"token in braces",
       R"({"kind":"tap","from":"a","to":"b","token":"{)" + std::string(kToken) +
           R"(}","x":0,"y":0,"force":0,"stroking":false})",
       true},
      {"token not a UUID",
       R"({"kind":"tap","from":"a","to":"b","token":"0001","x":0,"y":0,"force":0,"stroking":false})",
       false},
      {"stroking missing",
       R"({"kind":"tap","from":"a","to":"b","token":")" + std::string(kToken) +
           R"(","x":0,"y":0,"force":0})",
       false},
      {"x null",
       R"({"kind":"tap","from":"a","to":"b","token":")" + std::string(kToken) +
           R"(","x":null,"y":0,"force":0,"stroking":false})",
       false},
      {"stroking as 0",
       R"({"kind":"tap","from":"a","to":"b","token":")" + std::string(kToken) +
           R"(","x":0,"y":0,"force":0,"stroking":0})",
       false},
      {"an array", "[1,2,3]", false},
      {"text after the object", base_text() + " 1", false},
  };
  for (const Case& c : cases) {
    const auto read = read_play_event_text(c.text);
    EXPECT_EQ(read.has_value(), c.readable)
        << c.name << ": " << (read ? std::string("read") : read.error().message());
  }
}

TEST(PlayEventJson, ReadsValuesAsWritten) {
  // Removes the six characters of "x":0, so that the x in the tail is the only one. The position
  // found in the plain text also holds for the longer one, because the tail comes after it.
  const auto e = read_play_event_text(base_text(R"(,"mood":{"happy":null},"x":-0.75)").replace(
      base_text().find(R"("x":0,)"), 6, ""));
  ASSERT_TRUE(e.has_value()) << e.error().message();
  EXPECT_EQ(e->kind, PlayEventKind::Down);
  EXPECT_EQ(uuid_text(e->token), kToken);
  EXPECT_EQ(e->x, -0.75f);
  EXPECT_EQ(e->y, 0.25f);
  EXPECT_EQ(e->force, 1.0f);
  EXPECT_EQ(e->mood, Mood::Happy);
  // Offset 9 is the first letter of the kind, after {"kind":" and its quotes, and 4 is the length
  // of "down".
  const auto launch = read_play_event_text(base_text().replace(9, 4, "launch"));
  ASSERT_TRUE(launch.has_value()) << launch.error().message();
  EXPECT_EQ(launch->kind, PlayEventKind::Launch);
}

TEST(PlayEventJson, ErrorTextsNameTheRecord) {
  EXPECT_EQ(read_play_event_text("[]").error().message(),
            "invalid type: sequence, expected struct PlayEvent");
  // With kind present, from is the first required key that is absent, and the error names that
  // one.
  EXPECT_EQ(read_play_event_text(R"({"kind":"down"})").error().message(), "missing field `from`");
}

TEST(PlayEventJson, FuzzedInputNeverCrashesTheReader) {
  PlayEvent full = tap();
  full.interval = 0.5;
  full.mood = Mood::Calm;
  full.tap_id = "abc";
  full.reply = "def";
  const std::string seeds[] = {play_event_json(tap()), play_event_json(full), base_text()};
  testing::Mutator mutator(0x5eed'0001);
  int accepted = 0;
  for (int i = 0; i < 150000; ++i) {
    // Every tenth round, 15000 of the 150000, feeds raw random bytes; the others mutate one of the
    // three seed texts, which stay close enough to the format to get past the parser at times.
    const std::string input = i % 10 == 9 ? mutator.random_bytes(64)
                                          : mutator.mutate(seeds[mutator.below(std::size(seeds))]);
    const auto read = read_play_event_text(input);
    if (read) {
      ++accepted;
      // Whatever was accepted writes back to text that reads as the same event.
      const auto again = read_play_event_text(play_event_json(*read));
      // Stops the test here, as the comparisons below dereference the second result.
      ASSERT_TRUE(again.has_value()) << input;
      EXPECT_EQ(again->kind, read->kind);
      EXPECT_EQ(again->from, read->from);
      EXPECT_EQ(again->token, read->token);
    }
  }
  // Without an accepted input the checks inside the loop would never run and the test would pass
  // without testing them.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace grazeling_core
