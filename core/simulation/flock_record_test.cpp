/*
 * Pins down the byte form of a flock record and the rules for merging two of them. RecordBytes
 * assembles input by hand and checks nothing, so it can build broken records and stays independent
 * of the writer under test. The format tests compare exact bytes, text and digests, then walk the
 * accepted edges and the rejected values just beyond them. The merge tests work on records in
 * memory and cover clear stamps, modes, single entries, pruning and convergence. A fuzz loop at
 * the end feeds mutated records to the reader and writes the accepted ones back.
 */
#include "core/simulation/flock_record.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/simulation/testing/flock_fixture.h"
#include "core/testing/mutate.h"

namespace grazeling_core::simulation {
namespace {

using testing::stamp;
using Bytes = std::vector<std::uint8_t>;

// Builds record bytes field by field.
struct RecordBytes {
  Bytes b;
  // Starts with a full header of 20 bytes, so an entry appended next begins at offset 20. The
  // defaults match a fresh record.
  explicit RecordBytes(std::uint64_t clear = 0, std::uint64_t mode_stamp = 0, std::uint8_t mode = 0) {
    b = {'F', 'L', 1};
    u64(clear);
    u64(mode_stamp);
    b.push_back(mode);
  }
  // Writes the low byte first: stamp(1) becomes 07 00 00 00 01 00 00 00, with the instance in the
  // low half and the counter in the high half.
  RecordBytes& u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  RecordBytes& i16(std::int16_t v) {
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    return *this;
  }
  // Adds 10 bytes. The id is not limited, so 56 or 254 can be written to provoke a refusal.
  RecordBytes& slot(std::uint8_t id, std::uint64_t s, std::uint8_t code = 0) {
    b.push_back(id);
    u64(s);
    b.push_back(code);
    return *this;
  }
  // Adds 22 bytes, with the marker and the position in front of the same stamp and code that a
  // slot has.
  RecordBytes& placed(std::uint64_t id, std::int16_t x, std::int16_t z, std::uint64_t s,
                      std::uint8_t code = 0) {
    b.push_back(0xFF);
    u64(id);
    i16(x);
    i16(z);
    u64(s);
    b.push_back(code);
    return *this;
  }
  // Appends bytes as they are, for entries that break off part way.
  RecordBytes& raw(std::initializer_list<std::uint8_t> more) {
    b.insert(b.end(), more);
    return *this;
  }
};

FlockRecord example_record() {
  FlockRecord r;
  r.mode_stamp = stamp(1);
  r.mode = 2;
  r.entries[3] = FlockEntry{.stamp = stamp(2), .state = 1};
  return r;
}

TEST(FlockRecord, WorkedExampleBytesTextAndDigest) {
  // 20 header bytes and one slot entry of 10. The last byte is 2 because state 1 is stored one
  // higher.
  const Bytes expected = {0x46, 0x4C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0, 0, 0, 0x01,
                          0,    0,    0,    0x02, 0x03, 0x07, 0, 0, 0, 0x02, 0, 0, 0, 0x02};
  const Bytes written = write_flock_record(example_record());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(base64_encode(written), "RkwBAAAAAAAAAAAHAAAAAQAAAAIDBwAAAAIAAAAC");
  // The digest is a fixed number because peers compare it: a change to the byte order, the Base64
  // text or the hash would make equal flocks look different.
  EXPECT_EQ(flock_digest(example_record(), testing::kAbcSeed), 0x7ac76b7012e1b44eull);
  EXPECT_EQ(read_flock_record(written), example_record());
}

TEST(FlockRecord, FreshFlockTextAndDigest) {
  const Bytes written = write_flock_record(FlockRecord{});
  EXPECT_EQ(written.size(), 20u);
  EXPECT_EQ(base64_encode(written), "RkwBAAAAAAAAAAAAAAAAAAAAAAA=");
  EXPECT_EQ(read_flock_record(written), FlockRecord{});  // a header alone is a valid record
  EXPECT_EQ(flock_digest(FlockRecord{}, testing::kAbcSeed), 0xb2166452d0eb8783ull);
}

// The record is the same in both rooms and only the name differs, so the unequal digests come from
// the seed.
TEST(FlockRecord, DigestOfAFlockUsesItsSeed) {
  grazeling_core::testing::FixedRandom random({7, 0, 0, 0});
  const auto flock = new_flock("abc", example_record(), random);
  EXPECT_EQ(flock_digest(*flock), 0x7ac76b7012e1b44eull);
  const auto other_room = new_flock("abd", example_record(), random);
  EXPECT_NE(flock_digest(*other_room), 0x7ac76b7012e1b44eull);
}

TEST(FlockRecord, GoneEntriesUseCode255AndLoseTheirState) {
  FlockRecord r;
  // A gone entry that still holds a state does not survive a round trip unchanged: 255 has no room
  // for the state, and the entry reads back without one.
  r.entries[5] = FlockEntry{.stamp = stamp(1), .gone = true, .state = 2};
  const Bytes written = write_flock_record(r);
  EXPECT_EQ(written.back(), 255);
  EXPECT_EQ(read_flock_record(written)->entries.at(5), (FlockEntry{.stamp = stamp(1), .gone = true}));
}

TEST(FlockRecord, AcceptsTheEdgesOfEveryRange) {
  // With the clear stamp at stamp(2), an id of stamp(3) passes, and an entry stamp equal to its
  // own id passes too. Placed entries come before slots here, because the reader accepts them in
  // whatever order they arrive.
  const std::uint64_t clear = stamp(2);
  const Bytes bytes = RecordBytes(clear, 0x7FFFFFFFFFFFFFFEull, 3)
                          .placed(stamp(3), 16000, -600, stamp(3), 5)
                          .placed(stamp(4), -16000, -7000, 0x7FFFFFFFFFFFFFFEull, 255)
                          .slot(55, stamp(3), 1)
                          .slot(0, stamp(9), 0)
                          .b;
  const auto r = read_flock_record(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entries.size(), 4u);
  EXPECT_EQ(r->entries.at(stamp(3)).position, (FlockPosition{16000, -600}));
  // Code 5 reads as state 4 and code 1 as state 0, while code 0 leaves the state unset. State 0
  // and no state are therefore different things.
  EXPECT_EQ(r->entries.at(stamp(3)).state, 4);
  EXPECT_EQ(r->entries.at(55).state, 0);
  EXPECT_FALSE(r->entries.at(0).state);
  EXPECT_TRUE(r->entries.at(stamp(4)).gone);
}

TEST(FlockRecord, RejectsEveryBrokenRule) {
  const std::uint64_t clear = stamp(2);
  // Returns a new builder on each call, so one case cannot leave bytes behind for the next. The
  // base is a valid header with a clear stamp, which entries have to exceed.
  auto base = [&] { return RecordBytes(clear, stamp(1), 1); };
  RecordBytes eighteen = base();
  for (std::uint64_t i = 0; i < 18; ++i) eighteen.placed(stamp(10 + i), 0, -1000, stamp(10 + i));
  RecordBytes nineteen = eighteen;
  nineteen.placed(stamp(40), 0, -1000, stamp(40));
  // Shows that 18 placed entries are accepted, so the refusal of the record with 19 comes from the
  // added one.
  ASSERT_TRUE(read_flock_record(eighteen.b));
  Bytes long_record(1125, 0);
  long_record[0] = 'F';
  long_record[1] = 'L';
  long_record[2] = 1;

  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes nineteen_bytes = RecordBytes().b;
  nineteen_bytes.pop_back();
  // Most cases sit one step outside a limit. The 5 stray bytes begin like an entry for slot 1 and
  // leave 4 of the 9 bytes that a stamp and code need. The placed stamp one below its id is still
  // above the clear stamp, so only the comparison with the id refuses it.
  const Case cases[] = {
      {"19 bytes", nineteen_bytes},
      {"1125 bytes", long_record},
      {"wrong tag", [] { auto b = RecordBytes().b; b[1] = 'P'; return b; }()},
      {"version 2", [] { auto b = RecordBytes().b; b[2] = 2; return b; }()},
      {"clear stamp 2^63 - 1", RecordBytes(0x7FFFFFFFFFFFFFFFull).b},
      {"mode stamp 2^63 - 1", RecordBytes(0, 0x7FFFFFFFFFFFFFFFull).b},
      {"mode 4", RecordBytes(0, 1, 4).b},
      {"placed id 2^32 - 1", base().placed(0xFFFFFFFFull, 0, -1000, stamp(3)).b},
      {"placed id equal to the clear stamp", base().placed(clear, 0, -1000, stamp(3)).b},
      {"placed stamp one below its id", base().placed(stamp(3), 0, -1000, stamp(3) - 1).b},
      {"x 16001", base().placed(stamp(3), 16001, -1000, stamp(3)).b},
      {"x -16001", base().placed(stamp(3), -16001, -1000, stamp(3)).b},
      {"z -599", base().placed(stamp(3), 0, -599, stamp(3)).b},
      {"z -7001", base().placed(stamp(3), 0, -7001, stamp(3)).b},
      {"a 19th placed entry", nineteen.b},
      {"slot byte 56", base().slot(56, stamp(3)).b},
      {"slot byte 254", base().slot(254, stamp(3)).b},
      {"state code 6", base().slot(1, stamp(3), 6).b},
      {"state code 254", base().slot(1, stamp(3), 254).b},
      {"a repeated slot id", base().slot(1, stamp(3)).slot(1, stamp(4)).b},
      {"a repeated placed id",
       base().placed(stamp(3), 0, -1000, stamp(3)).placed(stamp(3), 0, -1000, stamp(4)).b},
      {"entry stamp equal to the clear stamp", base().slot(1, clear).b},
      {"entry stamp 2^63 - 1", base().slot(1, 0x7FFFFFFFFFFFFFFFull).b},
      {"5 stray bytes", base().slot(1, stamp(3)).raw({1, 2, 3, 4, 5}).b},
      {"a placed entry cut inside its position", base().raw({0xFF, 0, 0, 0, 0, 3, 0, 0, 0, 0}).b},
      {"a placed entry cut inside its stamp",
       [&] { auto b = base().placed(stamp(3), 0, -1000, stamp(3)).b; b.resize(b.size() - 2); return b; }()},
      {"a lone marker", base().raw({0xFF}).b},
  };
  for (const Case& c : cases) EXPECT_EQ(read_flock_record(c.bytes), std::nullopt) << c.name;
}

TEST(FlockRecord, WritesEntriesInIdOrderWhateverOrderWasRead) {
  const Bytes shuffled = RecordBytes(0, stamp(1), 1)
                             .placed(stamp(9), 5, -700, stamp(9), 2)
                             .slot(40, stamp(3))
                             .placed(stamp(4), -5, -800, stamp(5), 255)
                             .slot(2, stamp(2), 3)
                             .b;
  const auto read = read_flock_record(shuffled);
  ASSERT_TRUE(read);
  const Bytes written = write_flock_record(*read);
  EXPECT_NE(written, shuffled);
  EXPECT_EQ(written.size(), shuffled.size());
  // Slot entries are 10 bytes long, so they start at 20 and 30 and the first placed entry starts
  // at 40. Placed ids are larger than slot ids and therefore sort last.
  EXPECT_EQ(written[20], 2);   // slot 2 first
  EXPECT_EQ(written[30], 40);  // then slot 40
  EXPECT_EQ(written[40], 0xFF);
  EXPECT_EQ(read_flock_record(written), read);
}

FlockEntry slot_entry(std::uint64_t s, bool gone = false) { return FlockEntry{.stamp = s, .gone = gone}; }

// The received entry has stamp(8), later than the local clear stamp(5), and is still left out: the
// clear stamp of its record decides, not its own stamp. The mode has a separate stamp and gets
// through.
TEST(MergeFlock, OlderClearStampBringsOnlyANewerMode) {
  FlockRecord local;
  local.clear_stamp = stamp(5);
  local.mode_stamp = stamp(1);
  local.entries[1] = slot_entry(stamp(6));
  FlockRecord received;
  received.clear_stamp = stamp(4);
  received.mode_stamp = stamp(7, 9);
  received.mode = 3;
  received.entries[2] = slot_entry(stamp(8));
  merge_flock(local, received);
  EXPECT_EQ(local.mode, 3);
  EXPECT_EQ(local.mode_stamp, stamp(7, 9));
  EXPECT_EQ(local.clear_stamp, stamp(5));
  EXPECT_EQ(local.entries.size(), 1u);
}

TEST(MergeFlock, NewerClearStampReplacesAllEntries) {
  FlockRecord local;
  local.entries[1] = slot_entry(stamp(6));
  // This entry is stamped after the received clear at stamp(7, 2) and is dropped all the same,
  // because a newer clear replaces the entries as a whole.
  local.entries[2] = slot_entry(stamp(9));
  local.mode_stamp = stamp(9);
  local.mode = 1;
  FlockRecord received;
  received.clear_stamp = stamp(7, 2);
  received.entries[3] = slot_entry(stamp(8, 2));
  merge_flock(local, received);
  EXPECT_EQ(local.clear_stamp, stamp(7, 2));
  EXPECT_EQ(local.entries.size(), 1u);
  EXPECT_TRUE(local.entries.contains(3));
  EXPECT_EQ(local.mode, 1);  // the local mode stamp is newer
}

TEST(MergeFlock, EntryRules) {
  struct Case {
    const char* name;
    FlockEntry local, received, expected;
  };
  const FlockEntry happy_old{.stamp = stamp(2), .state = 1};
  const FlockEntry tired_new{.stamp = stamp(3), .state = 3};
  // It has the same stamp as happy_old but another state, so the test can tell which side was kept
  // on a tie.
  const FlockEntry tired_same{.stamp = stamp(2), .state = 3};
  const FlockEntry gone_old = slot_entry(stamp(1), true);
  const FlockEntry gone_new = slot_entry(stamp(4), true);
  const Case cases[] = {
      {"higher received stamp wins", happy_old, tired_new, tired_new},
      {"lower received stamp loses", tired_new, happy_old, tired_new},
      {"equal stamps keep the local entry", happy_old, tired_same, happy_old},
      {"a received gone entry with a smaller stamp still wins", tired_new, gone_old, gone_old},
      {"a live entry never replaces a local gone one", gone_old, tired_new, gone_old},
      {"both gone: the higher stamp", gone_old, gone_new, gone_new},
  };
  for (const Case& c : cases) {
    // Both records keep a clear stamp of 0, so neither side's entries are discarded and the
    // comparison for slot 7 alone decides.
    FlockRecord local, received;
    local.entries[7] = c.local;
    received.entries[7] = c.received;
    merge_flock(local, received);
    EXPECT_EQ(local.entries.at(7), c.expected) << c.name;
  }
}

TEST(MergeFlock, InsertsMissingEntriesPrunesAndIsIdempotent) {
  FlockRecord local;
  // 10 placed sheep here and 10 received make 20. The limit of 18 removes the two lowest ids,
  // stamp(10) and stamp(11), and the received slot entry does not count towards it.
  for (std::uint64_t i = 0; i < 10; ++i) {
    local.entries[stamp(10 + i)] = FlockEntry{.stamp = stamp(10 + i), .position = FlockPosition{0, -700}};
  }
  FlockRecord received;
  received.entries[4] = slot_entry(stamp(3));
  for (std::uint64_t i = 0; i < 10; ++i) {
    received.entries[stamp(30 + i, 2)] =
        FlockEntry{.stamp = stamp(30 + i, 2), .position = FlockPosition{1, -800}};
  }
  merge_flock(local, received);
  EXPECT_EQ(local.entries.size(), 1u + 18u);
  EXPECT_TRUE(local.entries.contains(4));
  EXPECT_FALSE(local.entries.contains(stamp(10)));
  EXPECT_FALSE(local.entries.contains(stamp(11)));
  EXPECT_TRUE(local.entries.contains(stamp(12)));
  const FlockRecord once = local;
  // Merging the same record again must change nothing, including the pruning, since a peer may
  // receive one record several times.
  merge_flock(local, received);
  EXPECT_EQ(local, once);
  merge_flock(local, once);
  EXPECT_EQ(local, once);
}

TEST(MergeFlock, TwoCopiesConvergeWhicheverMergesFirst) {
  FlockRecord a, b;
  a.entries[1] = FlockEntry{.stamp = stamp(2, 1), .state = 0};
  a.entries[2] = slot_entry(stamp(3, 1), true);
  a.mode_stamp = stamp(1, 1);
  b.entries[1] = FlockEntry{.stamp = stamp(2, 2), .state = 4};
  b.entries[2] = FlockEntry{.stamp = stamp(5, 2), .state = 2};
  b.mode_stamp = stamp(1, 2);
  b.mode = 2;
  // Each copy merges the other's original state and not the merged result, as when two peers
  // exchange records at the same moment.
  FlockRecord ab = a, ba = b;
  merge_flock(ab, b);
  merge_flock(ba, a);
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.entries.at(1).state, 4);  // same counter, higher instance
  // The gone entry at stamp(3, 1) beats the live one at stamp(5, 2) from both directions, which is
  // needed for the two copies to end up equal.
  EXPECT_TRUE(ab.entries.at(2).gone);
}

TEST(FlockRecordFuzz, MutatedRecordsNeverCrashAndReadOnlyValidOnes) {
  const Bytes seeds[] = {
      write_flock_record(example_record()),
      RecordBytes(stamp(2), stamp(1), 1)
          .placed(stamp(3), 16000, -600, stamp(3), 5)
          .slot(55, stamp(3), 255)
          .placed(stamp(4), -1, -7000, stamp(6), 0)
          .b,
      write_flock_record(FlockRecord{}),
  };
  // The fixed seed gives the same sequence of inputs on each run, so a failure can be repeated.
  grazeling_core::testing::Mutator mutator(0x5eed'0002);
  int accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    const Bytes& seed = seeds[mutator.below(std::size(seeds))];
    std::string text(seed.begin(), seed.end());
    // Each sixteenth input is a valid tag followed by 120 random bytes; the others are mutations
    // of a valid seed, which get further into the reader.
    text = i % 16 == 15 ? "FL\x01" + mutator.random_bytes(120) : mutator.mutate(text);
    const auto read = read_flock_record(text);
    if (!read) continue;
    ++accepted;
    // Whatever is accepted is a record that writes back to bytes reading as itself.
    ASSERT_EQ(read_flock_record(write_flock_record(*read)), read);
    // A full record has 20 header bytes, 56 slots of 10 and 18 placed sheep of 22: 20 + 560 + 396
    // = 976.
    ASSERT_LE(write_flock_record(*read).size(), 976u);
  }
  // Guards against a loop in which nearly all inputs are refused and the checks above hardly run.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace grazeling_core::simulation
