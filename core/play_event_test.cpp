/*
 * Checks the event type itself: the numbering and names of its kinds, the token and defaults that
 * make gives, and the rules of is_valid. The helper event() supplies a fresh event with a
 * repeatable token, and the validity table alters one such event per row. The rows sit on both
 * sides of each limit, so a bound moved by one step or a changed comparison shows up as a named
 * row.
 */
#include "core/play_event.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/testing/fixed_random.h"

namespace grazeling_core {
namespace {

// A new counting source is made on each call, so all events built here share one token; tests that
// need distinct tokens call make directly.
PlayEvent event(PlayEventKind kind, std::string from = "ann", std::string to = "bob") {
  testing::FixedRandom random = testing::FixedRandom::counting();
  return PlayEvent::make(kind, from, to, random);
}

TEST(PlayEventKind, TwelveKindsInOrder) {
  EXPECT_EQ(static_cast<int>(PlayEventKind::Launch), 7);
  EXPECT_EQ(play_event_kind_from_name("launch"), PlayEventKind::Launch);
  EXPECT_EQ(play_event_kind_from_name("bye"), PlayEventKind::Bye);
  EXPECT_EQ(static_cast<int>(*play_event_kind_from_name("bye")), 11);
  EXPECT_EQ(play_event_kind_from_name("Hello"), std::nullopt);
  // Casting the index works because the kinds are numbered from 0 without gaps. Going to a name
  // and back also shows that no two kinds share a name.
  for (std::size_t i = 0; i < kPlayEventKindCount; ++i) {
    const auto k = static_cast<PlayEventKind>(i);
    EXPECT_EQ(play_event_kind_from_name(json_name(k)), k);
  }
}

TEST(PlayEvent, MakeGivesAFreshVersionFourToken) {
  testing::FixedRandom random(std::vector<std::uint8_t>(16, 0xFF));
  const PlayEvent e = PlayEvent::make(PlayEventKind::Down, "ann", "bob", random);
  // With all bits set, only the forced bits differ: byte 6 goes from FF to 4F and byte 8 from FF
  // to BF, while the other fourteen bytes stay as drawn.
  EXPECT_EQ(uuid_text(e.token), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  EXPECT_EQ(e.from, "ann");
  EXPECT_EQ(e.to, "bob");
  EXPECT_EQ(e.x, 0.0f);
  EXPECT_EQ(e.force, 0.0f);
  EXPECT_FALSE(e.stroking);
  EXPECT_FALSE(e.interval || e.mood || e.tap_id || e.reply);
  // Without a source argument two events must still get different tokens, even when kind, sender
  // and receiver are equal.
  const PlayEvent a = PlayEvent::make(PlayEventKind::Tap, "a", "b");
  const PlayEvent b = PlayEvent::make(PlayEventKind::Tap, "a", "b");
  EXPECT_NE(a.token, b.token);
  EXPECT_EQ(a.token[6] >> 4, 4);
}

TEST(PlayEvent, ValidityTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    PlayEvent e;
    bool valid;
  };
  // Takes the event by value and returns the changed copy, so each row owns its event and no
  // change leaks into another row.
  auto with = [](PlayEvent e, auto change) {
    change(e);
    return e;
  };
  // The limit on from and to counts bytes: 180 is accepted and 181 refused.
  const std::string id180(180, 'a');
  const std::string id181(181, 'a');
  // Kinds fall into two groups. Down, tap, rub and move need a receiver other than the sender,
  // while hello, welcome, mood and bye go to the sender itself. Limits are inclusive: x and y from
  // -1 to 1, force up to 1, interval up to 2, tap id and reply from 1 to 24 bytes. NaN must fail
  // in each numeric field, so a range check has to be written as "inside the range" or test for
  // NaN, since comparisons such as y > 1 are false for it.
  const Case cases[] = {
      {"down to another member", event(PlayEventKind::Down), true},
      {"down to itself", event(PlayEventKind::Down, "ann", "ann"), false},
      {"hello to another member", event(PlayEventKind::Hello), false},
      {"bye to itself", event(PlayEventKind::Bye, "ann", "ann"), true},
      {"mood to itself with a mood",
       with(event(PlayEventKind::Mood, "ann", "ann"), [](PlayEvent& e) { e.mood = Mood::Tired; }),
       true},
      {"from of 180 bytes", event(PlayEventKind::Tap, id180, "bob"), true},
      {"from of 181 bytes", event(PlayEventKind::Tap, id181, "bob"), false},
      {"to of 181 bytes", event(PlayEventKind::Tap, "ann", id181), false},
      {"welcome of 180 bytes to itself", event(PlayEventKind::Welcome, id180, id180), true},
      {"empty from", event(PlayEventKind::Rub, "", "bob"), false},
      {"empty from and to, self-addressed", event(PlayEventKind::Hello, "", ""), false},
      {"empty to", event(PlayEventKind::Rub, "ann", ""), false},
      {"to differs only in length", event(PlayEventKind::Move, "ann", "anne"), true},
      {"x exactly 1", with(event(PlayEventKind::Move), [](PlayEvent& e) { e.x = 1.0f; }), true},
      {"y exactly -1", with(event(PlayEventKind::Move), [](PlayEvent& e) { e.y = -1.0f; }), true},
      {"x just above 1",
       with(event(PlayEventKind::Move), [](PlayEvent& e) { e.x = 1.0000001f; }), false},
      {"NaN y", with(event(PlayEventKind::Move), [nan](PlayEvent& e) { e.y = nan; }), false},
      {"force exactly 1", with(event(PlayEventKind::Move), [](PlayEvent& e) { e.force = 1.0f; }),
       true},
      {"NaN force", with(event(PlayEventKind::Move), [nan](PlayEvent& e) { e.force = nan; }),
       false},
      {"negative force",
       with(event(PlayEventKind::Move), [](PlayEvent& e) { e.force = -0.001f; }), false},
      {"interval exactly 2",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.interval = 2.0; }), true},
      {"interval just above 2",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.interval = 2.0000001; }), false},
      {"negative interval",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.interval = -0.5; }), false},
      {"NaN interval",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.interval = std::nan(""); }), false},
      {"empty tap id", with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.tap_id = ""; }),
       false},
      {"tap id of 24 bytes",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.tap_id = std::string(24, 'f'); }),
       true},
      {"tap id of 25 bytes",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.tap_id = std::string(25, 'f'); }),
       false},
      {"empty reply", with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.reply = ""; }),
       false},
      {"reply of 25 bytes",
       with(event(PlayEventKind::Tap), [](PlayEvent& e) { e.reply = std::string(25, 'f'); }),
       false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row name tells
  // which one it was.
  for (const Case& c : cases) EXPECT_EQ(c.e.is_valid(), c.valid) << c.name;
}

// The loop relies on the kinds from Down to Ball being one unbroken run, all sent to another
// member. The zero position, zero force and absent optional fields that make leaves must already
// be valid, even with a receiver id of the full 180 bytes.
TEST(PlayEvent, EveryAddressedKindMadeFreshIsValid) {
  for (int k = static_cast<int>(PlayEventKind::Down); k <= static_cast<int>(PlayEventKind::Ball);
       ++k) {
    EXPECT_TRUE(event(static_cast<PlayEventKind>(k), "ann", std::string(180, 'b')).is_valid()) << k;
  }
}

}  // namespace
}  // namespace grazeling_core
