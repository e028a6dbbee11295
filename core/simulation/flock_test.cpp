/*
 * Checks the operations that change a flock: creating it, stamping, placing sheep, setting entries
 * and modes, clearing, and going live or pausing. The fixture supplies a fresh flock f for room
 * "abc" with instance id 7 and counts change callbacks in wakes, so the first local change carries
 * stamp(1). Most tests make a few changes and then read the record together with the revision,
 * because a refused or repeated change must leave both alone. Expected stamps depend on the order
 * of the calls, as each accepted change takes the next counter.
 */
#include "core/simulation/flock.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/simulation/flock_record.h"
#include "core/simulation/testing/flock_fixture.h"

namespace grazeling_core::simulation {
namespace {

using testing::FlockTest;
using testing::stamp;

TEST(FlockSeed, FromTheRoomName) {
  EXPECT_EQ(flock_seed("abc"), testing::kAbcSeed);
  // The empty name hashes to 0x5dcb669dc12e2e8a before the finaliser.
  std::uint64_t z = 0x5dcb669dc12e2e8aull;
  // The splitmix64 steps are written out, so the expected value does not come from the code under
  // test. The unsigned products wrap modulo 2^64.
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  EXPECT_EQ(flock_seed(""), z ^ (z >> 31));
}

TEST(NewFlock, InstanceIdFromFourLittleEndianBytesNeverZero) {
  // The first byte is the lowest, so 78 56 34 12 gives 0x12345678. Four zero bytes would give 0
  // and are replaced by 1.
  grazeling_core::testing::FixedRandom bytes({0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(new_flock("r", std::nullopt, bytes)->instance_id, 0x12345678u);
  grazeling_core::testing::FixedRandom zeros(std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(new_flock("r", std::nullopt, zeros)->instance_id, 1u);
}

TEST_F(FlockTest, StartsEmptyAndNotLive) {
  EXPECT_EQ(f.seed, testing::kAbcSeed);
  EXPECT_EQ(f.instance_id, 7u);
  EXPECT_EQ(f.record, FlockRecord{});
  EXPECT_FALSE(f.live);
  EXPECT_FALSE(f.pending_send);
  EXPECT_EQ(f.revision, 0u);
  EXPECT_FALSE(f.clock_offset_valid);
}

TEST_F(FlockTest, NextStampCountsAboveTheHighestStamp) {
  EXPECT_EQ(next_stamp(f), stamp(1));
  FlockRecord saved;
  // Mode stamp, entry stamps and placed ids are all candidates. The highest counter here is 5,
  // from slot 4, so the next stamp has counter 6 and the flock's own instance 7 rather than the
  // peer's.
  saved.mode_stamp = stamp(2, 99);
  saved.entries[4] = FlockEntry{.stamp = stamp(5, 3)};
  saved.entries[stamp(3)] = FlockEntry{.stamp = stamp(3), .position = FlockPosition{0, -600}};
  grazeling_core::testing::FixedRandom seven({7, 0, 0, 0});
  const auto loaded = new_flock("abc", saved, seven);
  EXPECT_EQ(loaded->record, saved);
  EXPECT_EQ(next_stamp(*loaded), stamp(6));
}

TEST(FlockStamps, StayReadableAfterMergingAPeerAtTheStampEdge) {
  struct Case {
    std::uint32_t instance;
    std::uint64_t peer_counter;
    std::uint64_t expected;  // the next stamp after the merge
  };
  // The counter stops at 0x7FFFFFFF instead of carrying into the top bit. With an instance of all
  // ones that counter would give 2^63 - 1, one more than the format allows, so the last case
  // expects the maximum stamp itself.
  const Case cases[] = {
      {7, 0x7FFFFFFDu, stamp(0x7FFFFFFEu)},
      {7, 0x7FFFFFFEu, stamp(0x7FFFFFFFu)},
      {7, 0x7FFFFFFFu, stamp(0x7FFFFFFFu)},
      {0xFFFFFFFFu, 0x7FFFFFFFu, kMaxFlockStamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer_counter);
    // Splits the instance low byte first, the order in which new_flock puts it together again.
    const std::uint8_t id[4] = {static_cast<std::uint8_t>(c.instance),
                                static_cast<std::uint8_t>(c.instance >> 8),
                                static_cast<std::uint8_t>(c.instance >> 16),
                                static_cast<std::uint8_t>(c.instance >> 24)};
    grazeling_core::testing::FixedRandom random({id[0], id[1], id[2], id[3]});
    const auto flock = new_flock("abc", std::nullopt, random);
    FlockRecord peer;
    peer.entries[2] = FlockEntry{.stamp = stamp(c.peer_counter, 9)};
    // The peer's record passes through its byte form, so the merge starts from something the
    // reader really accepts.
    const auto sent = read_flock_record(write_flock_record(peer));
    ASSERT_TRUE(sent) << "the peer's record is valid";
    merge_flock(flock->record, *sent);
    EXPECT_EQ(next_stamp(*flock), c.expected);
    // Three kinds of local change follow one another with the counter at or near its top. Their
    // stamps, and the id of the placed sheep, must all remain readable.
    set_entry(*flock, 1, 0, false);
    set_flock_mode(*flock, 1);
    EXPECT_TRUE(place_sheep(*flock, 0.0f, -10.0f));
    const auto back = read_flock_record(write_flock_record(*flock));
    ASSERT_TRUE(back) << "this copy's own record must read back";
    EXPECT_EQ(*back, flock->record);
  }
}

TEST_F(FlockTest, PlacesSheepInsideTheAreaOnly) {
  struct Case {
    const char* name;
    float x, z;
    bool placed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The edges themselves belong to the area: x from -160 to 160 and z from -70 to -6. Values that
  // are not finite are refused like those outside.
  const Case cases[] = {
      {"far right front corner", 160.0f, -6.0f, true},
      {"far left back corner", -160.0f, -70.0f, true},
      {"just beyond the right edge", 160.01f, -10.0f, false},
      {"just in front of the area", 0.0f, -5.99f, false},
      {"behind the area", 0.0f, -70.01f, false},
      {"NaN x", nan, -10.0f, false},
      {"infinite z", 0.0f, -std::numeric_limits<float>::infinity(), false},
  };
  for (const Case& c : cases) {
    // A full copy is taken before each attempt, so a refusal that had touched the record or the
    // revision would be noticed.
    const FlockRecord before = f.record;
    const std::uint64_t revision = f.revision;
    const auto id = place_sheep(f, c.x, c.z);
    EXPECT_EQ(id.has_value(), c.placed) << c.name;
    if (!c.placed) {
      EXPECT_EQ(f.record, before) << c.name;
      EXPECT_EQ(f.revision, revision) << c.name;
    }
  }
}

TEST_F(FlockTest, PlacementRoundsSinglePrecisionHalvesAwayFromZero) {
  // Both values are exact in binary, so the halves are real: 0.125 becomes 12.5 and rounds to 13,
  // and -6.125 becomes -612.5 and rounds to -613.
  const auto id = place_sheep(f, 0.125f, -6.125f);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, stamp(1));
  const FlockEntry& e = f.record.entries.at(*id);
  EXPECT_EQ(e.stamp, *id);
  EXPECT_EQ(e.position, (FlockPosition{13, -613}));
  EXPECT_FALSE(e.gone);
  EXPECT_FALSE(e.state);
  // The local change epilogue.
  EXPECT_EQ(f.revision, 1u);
  EXPECT_EQ(f.pending_send, 0.0);
  EXPECT_EQ(wakes, 1);
  // The negative half goes to -13, away from zero, while -1000.4 is no half and rounds to -1000.
  EXPECT_EQ(place_sheep(f, -0.125f, -10.004f).value(), stamp(2));
  EXPECT_EQ(f.record.entries.at(stamp(2)).position, (FlockPosition{-13, -1000}));
}

TEST_F(FlockTest, NineteenthPlacedSheepPrunesTheOldest) {
  // The slots are stamped before the placed sheep and so are older than all of them. They still
  // remain, because only placed sheep count towards the 18.
  set_entry(f, 0, 1, false);
  set_entry(f, 55, 2, false);
  std::vector<std::uint64_t> ids;
  // Ids rise with each placement, so ids.front() is both the lowest and the oldest.
  for (int i = 0; i < 19; ++i) ids.push_back(place_sheep(f, static_cast<float>(i), -20.0f).value());
  EXPECT_EQ(f.record.entries.size(), 2u + 18u);
  EXPECT_FALSE(f.record.entries.contains(ids.front()));
  EXPECT_TRUE(f.record.entries.contains(ids[1]));
  EXPECT_TRUE(f.record.entries.contains(ids.back()));
  EXPECT_TRUE(f.record.entries.contains(0));
  EXPECT_TRUE(f.record.entries.contains(55));
}

TEST_F(FlockTest, SetEntryRules) {
  set_entry(f, 3, 1, false);
  ASSERT_TRUE(f.record.entries.contains(3));
  EXPECT_EQ(f.record.entries.at(3), (FlockEntry{.stamp = stamp(1), .state = 1}));
  EXPECT_EQ(wakes, 1);

  set_entry(f, 56, 1, false);  // no placed sheep by this path
  EXPECT_FALSE(f.record.entries.contains(56));
  EXPECT_EQ(f.revision, 1u);

  // Going away takes a new stamp and drops the state. The attempt to revive the sheep after it
  // neither stamps the entry nor raises the revision.
  set_entry(f, 3, kNoSheepState, true);
  EXPECT_EQ(f.record.entries.at(3), (FlockEntry{.stamp = stamp(2), .gone = true}));
  set_entry(f, 3, 2, false);  // gone is final
  EXPECT_EQ(f.record.entries.at(3), (FlockEntry{.stamp = stamp(2), .gone = true}));
  EXPECT_EQ(f.revision, 2u);

  // A placed sheep keeps its position when its state changes.
  const std::uint64_t placed = place_sheep(f, 1.0f, -10.0f).value();
  // The placement used stamp(3), so this change gets stamp(4) while the id stays stamp(3).
  set_entry(f, placed, 4, false);
  EXPECT_EQ(f.record.entries.at(placed),
            (FlockEntry{.stamp = stamp(4), .position = FlockPosition{100, -1000}, .state = 4}));
  // A state byte above "none" is refused.
  set_entry(f, 7, 6, false);
  EXPECT_FALSE(f.record.entries.contains(7));
}

TEST_F(FlockTest, ModeIsStampedOncePerChoice) {
  set_flock_mode(f, 2);
  // The repeated choice takes no new stamp; otherwise it could override a peer's choice made in
  // between.
  set_flock_mode(f, 2);
  EXPECT_EQ(f.record.mode, 2);
  EXPECT_EQ(f.record.mode_stamp, stamp(1));
  EXPECT_EQ(f.revision, 1u);
  set_flock_mode(f, 4);
  EXPECT_EQ(f.record.mode, 2);
  EXPECT_EQ(f.revision, 1u);
}

TEST_F(FlockTest, ModeZeroOnAFreshFlockTakesEffect) {
  // The fresh flock already has mode 0, but its mode stamp of 0 means that nothing was chosen. The
  // choice must therefore be stamped even though the value stays the same.
  set_flock_mode(f, 0);
  EXPECT_EQ(f.record.mode, 0);
  EXPECT_EQ(f.record.mode_stamp, stamp(1));
  EXPECT_EQ(wakes, 1);
}

TEST_F(FlockTest, GoLiveProposesAModeOnlyWhenNoneIsChosen) {
  go_live(f, 1);
  EXPECT_TRUE(f.live);
  EXPECT_EQ(f.live_count, 1u);
  EXPECT_EQ(f.record.mode, 1);
  EXPECT_EQ(f.record.mode_stamp, stamp(1));
  EXPECT_EQ(f.revision, 1u);
  EXPECT_EQ(f.pending_send, 0.0);
  EXPECT_EQ(wakes, 1);
  // Emptied so that the next call can be seen to do nothing: a flock that is already live neither
  // counts again nor asks for another send.
  f.pending_send.reset();
  go_live(f, 3);  // already live
  EXPECT_EQ(f.live_count, 1u);
  EXPECT_FALSE(f.pending_send);

  // Ends the live state, so the following go_live counts as a second connection. The mode chosen
  // earlier then outranks the new proposal of 3.
  flush_pulses(f, false);
  f.pending_send.reset();
  go_live(f, 3);  // a mode is chosen: only the record is marked for sending
  EXPECT_EQ(f.record.mode, 1);
  EXPECT_EQ(f.revision, 1u);
  EXPECT_EQ(f.live_count, 2u);
  EXPECT_EQ(f.pending_send, 0.0);
}

TEST_F(FlockTest, GoLiveIgnoresAnOutOfRangeProposal) {
  // The proposal is dropped but the flock still goes live and marks its record for sending.
  go_live(f, 4);
  EXPECT_TRUE(f.live);
  EXPECT_EQ(f.record.mode_stamp, 0u);
  EXPECT_EQ(f.revision, 0u);
  EXPECT_EQ(f.pending_send, 0.0);
}

TEST_F(FlockTest, ClearKeepsTheModeAndDropsEveryEntry) {
  set_flock_mode(f, 3);
  set_entry(f, 1, 0, false);
  place_sheep(f, 0.0f, -10.0f);
  clear_flock(f);
  EXPECT_TRUE(f.record.entries.empty());
  // The three changes before took counters 1 to 3, so the clear gets 4 and lies above all the
  // entries it removed. A peer's copy with the older clear stamp can then no longer bring them
  // back.
  EXPECT_EQ(f.record.clear_stamp, stamp(4));
  EXPECT_EQ(f.record.mode, 3);
  EXPECT_EQ(f.record.mode_stamp, stamp(1));
  EXPECT_EQ(f.revision, 4u);
}

TEST_F(FlockTest, FlushPulsesEndsTheLiveStateAndKeepsTheRecord) {
  go_live(f, 0);
  f.incoming.push_back(PulseEvent{});
  f.outgoing.push_back({1, 2, 3});
  f.recent_nonces.push_back(Uuid{});
  f.clock_offset = 2.5;
  f.clock_offset_valid = true;
  // Copied after go_live has stamped a mode, so the comparison below is made with a record that is
  // not empty.
  const FlockRecord record = f.record;
  flush_pulses(f, true);
  EXPECT_FALSE(f.live);
  EXPECT_EQ(f.pause_count, 1u);
  EXPECT_TRUE(f.incoming.empty());
  EXPECT_TRUE(f.outgoing.empty());
  // The queues are emptied but the nonces stay. The clock offset also keeps its value and is only
  // marked as not valid.
  EXPECT_EQ(f.recent_nonces.size(), 1u);
  EXPECT_EQ(f.clock_offset, 2.5);
  EXPECT_FALSE(f.clock_offset_valid);
  EXPECT_EQ(f.record, record);
  EXPECT_EQ(f.pending_send, 0.0);
  flush_pulses(f, false);
  EXPECT_EQ(f.pause_count, 1u);
}

TEST_F(FlockTest, ReplacingTheCallbackReleasesTheOldOne) {
  auto token = std::make_shared<int>(0);
  set_change_callback(f, [token] {});
  // One reference is held by the local token and one by the copy inside the stored callback. A
  // count of 1 after the replacement shows that the flock kept nothing of the old callback.
  EXPECT_EQ(token.use_count(), 2);
  set_change_callback(f, nullptr);
  EXPECT_EQ(token.use_count(), 1);
  set_entry(f, 1, 1, false);  // no callback installed: nothing to call
  EXPECT_EQ(f.revision, 1u);
}

}  // namespace
}  // namespace grazeling_core::simulation
