/*
 * Follows pulses from JSON text through "FP" frames into a flock's queues, and flock records
 * through "FL" frames into a merge. The plain tests cover writing and strict reading; the fixture
 * tests drive one flock `f` and count how often its owner is woken. A flock has to go live before
 * it sends frames or accepts pulse frames, so tests of either call go_live first. Times are passed
 * in as arguments, which lets each test place events to the millisecond without waiting. The last
 * test feeds mutated frames and uses the two readers to decide which of them had to leave the
 * flock unchanged.
 */
#include "core/simulation/pulse.h"

#include <limits>

#include <gtest/gtest.h>

#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"
#include "core/simulation/testing/flock_fixture.h"
#include "core/testing/mutate.h"

namespace grazeling_core::simulation {
namespace {

using testing::FlockSnapshot;
using testing::FlockTest;
using testing::stamp;

// Doubles of this size are 2^-22 s apart, about 0.24 microseconds. That is why sums built on kNow
// are compared with a tolerance where rounding could show.
constexpr double kNow = 1'800'000'000.0;

// Differs only in the last byte, so two pulses count as repeats exactly when their n is equal. The
// leading 0xAB puts letters in the text form, which lets the tests see upper case written and
// lower case accepted; n = 200 ends in C8.
Uuid nonce(std::uint8_t n) {
  Uuid id{};
  id[15] = n;
  id[0] = 0xAB;
  return id;
}

// The default generation 0 matches a fixture flock that has not been cleared, so these pulses are
// queued unless a test passes another generation.
Pulse hop_pulse(std::uint8_t n, std::uint64_t generation = 0) {
  return Pulse{.kind = PulseKind::Hop, .generation = generation, .key = 3, .nonce = nonce(n)};
}

// All values but 0.1 are exact in binary. 0.1 must come back as the same float after being written
// as text, because the tests compare casts with ==.
Cast sample_cast() {
  return Cast{.id = nonce(200), .point = {12.5f, -20.0f}, .origin = {0.1f, 0.5f}, .radius = 2.0f,
              .scale = 0.75f};
}

// Covers shapes that the fixture's own record may lack: a mode, an entry with only a state, and a
// placed sheep already gone. It serves as a seed for the fuzz test.
FlockRecord example_like() {
  FlockRecord r;
  r.mode_stamp = stamp(1, 3);
  r.mode = 3;
  r.entries[0] = FlockEntry{.stamp = stamp(2, 3), .state = 4};
  r.entries[stamp(3, 3)] =
      FlockEntry{.stamp = stamp(4, 3), .position = FlockPosition{-200, -3000}, .gone = true};
  return r;
}

std::string frame(std::string_view json) { return std::string("FP\x01", 3) + std::string(json); }

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Compares whole strings, so a change in key order, spacing or number format fails here. stamp(2)
// appears as 8589934599, which is 2 * 2^32 + 7.
TEST(PulseJson, WritesKeysInOrderAndLeavesOutAMissingCast) {
  Pulse p = hop_pulse(1, stamp(2));
  p.detail = -1;
  EXPECT_EQ(pulse_json(p), R"({"kind":"hop","generation":8589934599,"key":3,"detail":-1,)"
                           R"("nonce":"AB000000-0000-0000-0000-000000000001"})");
  p.kind = PulseKind::Cast;
  p.detail = 0;
  p.cast = sample_cast();
  // JSON has no NaN, so the writer must put null there and still produce valid text.
  p.cast->scale = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(pulse_json(p),
            R"({"kind":"cast","generation":8589934599,"key":3,"detail":0,"cast":{"id":)"
            R"("AB000000-0000-0000-0000-0000000000C8","point":[12.5,-20.0],"origin":[0.1,0.5],)"
            R"("radius":2.0,"scale":null},"nonce":"AB000000-0000-0000-0000-000000000001"})");
}

// The extremes of both integer types must survive the round trip. Going through a double would
// turn UINT64_MAX into 2^64, which no longer fits.
TEST(PulseJson, ReadsObjectAndArrayForms) {
  Pulse p{.kind = PulseKind::Cast, .generation = UINT64_MAX, .key = 9, .detail = INT64_MIN,
          .cast = sample_cast(), .nonce = nonce(5)};
  EXPECT_EQ(read_pulse_text(pulse_json(p)), p);
  // In the array form the nested cast is positional too. Whole numbers such as -20 and 2 are
  // accepted for floats, and the nonce may be 32 lower-case hex digits without hyphens.
  const auto array = read_pulse_text(
      R"(["cast",1,2,-3,["AB000000-0000-0000-0000-0000000000C8",[12.5,-20],[0.1,0.5],2,0.75],)"
      R"("ab000000000000000000000000000005"])");
  ASSERT_TRUE(array.has_value()) << array.error().message();
  EXPECT_EQ(array->cast, sample_cast());
  EXPECT_EQ(array->detail, -3);
  EXPECT_EQ(array->nonce, nonce(5));
}

// The reader is lenient only about unknown keys and an absent or null cast. A repeated key is
// refused even when both values agree, integers must be written without a fraction, and the range
// cases sit exactly one past the limit: 2^64 for generation and 2^63 for detail.
TEST(PulseJson, ReaderCases) {
  const std::string n = R"("nonce":"AB000000-0000-0000-0000-000000000001")";
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {"no cast", R"({"kind":"pet","generation":0,"key":0,"detail":0,)" + n + "}", true},
      {"cast null", R"({"kind":"hop","generation":0,"key":0,"detail":0,"cast":null,)" + n + "}", true},
      {"extra key", R"({"kind":"hop","generation":0,"key":0,"detail":0,"x":[{}],)" + n + "}", true},
      {"capital kind", R"({"kind":"Hop","generation":0,"key":0,"detail":0,)" + n + "}", false},
      {"unknown kind", R"({"kind":"jump","generation":0,"key":0,"detail":0,)" + n + "}", false},
      {"repeated key", R"({"kind":"hop","kind":"hop","generation":0,"key":0,"detail":0,)" + n + "}", false},
      {"missing detail", R"({"kind":"hop","generation":0,"key":0,)" + n + "}", false},
      {"missing nonce", R"({"kind":"hop","generation":0,"key":0,"detail":0})", false},
      {"negative generation", R"({"kind":"hop","generation":-1,"key":0,"detail":0,)" + n + "}", false},
      {"float key", R"({"kind":"hop","generation":0,"key":1.0,"detail":0,)" + n + "}", false},
      {"generation above 2^64", R"({"kind":"hop","generation":18446744073709551616,"key":0,"detail":0,)" + n + "}", false},
      {"detail above i64", R"({"kind":"hop","generation":0,"key":0,"detail":9223372036854775808,)" + n + "}", false},
      {"nonce not a UUID", R"({"kind":"hop","generation":0,"key":0,"detail":0,"nonce":"x"})", false},
      {"cast missing a key",
       R"({"kind":"cast","generation":0,"key":0,"detail":0,"cast":{"id":"AB000000-0000-0000-0000-000000000001","point":[1,-7],"origin":[0,0],"radius":2},)" + n + "}",
       false},
      {"cast point of three numbers",
       R"({"kind":"cast","generation":0,"key":0,"detail":0,"cast":{"id":"AB000000-0000-0000-0000-000000000001","point":[1,-7,0],"origin":[0,0],"radius":2,"scale":1},)" + n + "}",
       false},
      {"cast number as a string",
       R"({"kind":"cast","generation":0,"key":0,"detail":0,"cast":{"id":"AB000000-0000-0000-0000-000000000001","point":[1,-7],"origin":[0,0],"radius":"2","scale":1},)" + n + "}",
       false},
      {"five-element array", R"(["hop",0,0,0,null])", false},
      {"text after the value", R"({"kind":"hop","generation":0,"key":0,"detail":0,)" + n + "} x", false},
  };
  for (const Case& c : cases) {
    const auto read = read_pulse_text(c.text);
    EXPECT_EQ(read.has_value(), c.readable)
        << c.name << ": " << (read ? std::string("read") : read.error().message());
  }
  // The array form has no optional tail: all six elements must be present, with null standing for
  // no cast.
  EXPECT_EQ(read_pulse_text(R"(["hop"])").error().message(),
            "invalid length 1, expected struct Pulse with 6 elements");
  // An error inside a nested value is prefixed with the key that holds it.
  EXPECT_EQ(read_pulse_text(
                R"(["cast",0,0,0,[1],"AB000000-0000-0000-0000-000000000001"])").error().message(),
            "cast: invalid length 1, expected struct Cast with 5 elements");
}

// The window is measured from the last pulse that was sent, not the last one written. The
// held-back hop and pet at 0.05 therefore do not extend it.
TEST_F(FlockTest, RateRuleForHopsPetsAndPlucks) {
  go_live(f, 0);
  // Counting from here keeps wakes during set-up out of the result.
  const int wakes_before = wakes;
  write_pulse_frame(f, PulseKind::Pluck, 1, 2, std::nullopt, kNow);
  write_pulse_frame(f, PulseKind::Hop, 5, 0, std::nullopt, kNow + 0.05);
  write_pulse_frame(f, PulseKind::Pet, 0, 0, std::nullopt, kNow + 0.05);
  EXPECT_EQ(f.outgoing.size(), 1u);
  EXPECT_EQ(f.incoming.size(), 3u);  // every one echoed
  write_pulse_frame(f, PulseKind::Cast, 2, 0, sample_cast(), kNow + 0.06);
  EXPECT_EQ(f.outgoing.size(), 2u);  // a cast is never held back...
  write_pulse_frame(f, PulseKind::Hop, 5, 0, std::nullopt, kNow + 0.10);
  EXPECT_EQ(f.outgoing.size(), 2u);  // ...but resets the window
  // Exactly one interval after the cast at 0.06. Rounded to the spacing at kNow, the gap is 335545
  // steps of 2^-22 against 335544.32 for 0.08 s, so the hop is just late enough to be sent.
  write_pulse_frame(f, PulseKind::Hop, 5, 0, std::nullopt, kNow + 0.14);
  EXPECT_EQ(f.outgoing.size(), 3u);
  write_pulse_frame(f, PulseKind::Check, 77, 0, std::nullopt, kNow + 0.141);
  EXPECT_EQ(f.outgoing.size(), 4u);  // a check is sent whatever the timing
  EXPECT_EQ(f.incoming.size(), 6u);  // and is not echoed
  // The check at 0.141 was sent but left this time alone, so checks do not delay gestures.
  EXPECT_EQ(f.last_pulse_sent, kNow + 0.14);
  // One wake for each frame queued; the three held-back pulses cause none.
  EXPECT_EQ(wakes - wakes_before, 4);
}

// The flock is cleared before the pulse is written, so the frame must carry the clear_stamp the
// record holds at that moment.
TEST_F(FlockTest, FramesCarryTheVersionAndThePulse) {
  set_flock_mode(f, 1);
  clear_flock(f);
  go_live(f, 0);
  write_pulse_frame(f, PulseKind::Cast, 4, 0, sample_cast(), kNow);
  ASSERT_EQ(f.outgoing.size(), 1u);
  const std::string bytes = text_of(f.outgoing.front());
  ASSERT_TRUE(bytes.starts_with(std::string("FP\x01", 3)));
  const auto pulse = read_pulse_text(std::string_view(bytes).substr(3));
  ASSERT_TRUE(pulse.has_value()) << pulse.error().message();
  EXPECT_EQ(pulse->kind, PulseKind::Cast);
  EXPECT_EQ(pulse->generation, f.record.clear_stamp);
  EXPECT_EQ(pulse->cast, sample_cast());
  // The version of a UUID is the upper half of byte 6.
  EXPECT_EQ(pulse->nonce[6] >> 4, 4);  // a version-4 nonce
  // The echo is the same pulse as the one sent, nonce included. A copy that comes back over the
  // link is thus recognised as a repeat.
  EXPECT_EQ(f.incoming.back().pulse, *pulse);
  EXPECT_EQ(f.incoming.back().time, kNow);  // shared clock: offset 0
}

// A check written while not live has no effect on either queue, since it is neither echoed nor
// sent.
TEST_F(FlockTest, NotLiveEchoesButSendsNothing) {
  f.clock_offset = 1.5;
  write_pulse_frame(f, PulseKind::Hop, 1, 0, std::nullopt, kNow);
  write_pulse_frame(f, PulseKind::Check, 1, 0, std::nullopt, kNow);
  EXPECT_TRUE(f.outgoing.empty());
  ASSERT_EQ(f.incoming.size(), 1u);
  // The local wall clock is turned into shared time by adding clock_offset.
  EXPECT_EQ(f.incoming.front().time, kNow + 1.5);
  EXPECT_EQ(f.incoming.front().seq, 1u);
  // An echo that is not sent does not start the rate window.
  EXPECT_EQ(f.last_pulse_sent, 0.0);
  EXPECT_EQ(wakes, 0);
}

TEST_F(FlockTest, FullOutgoingQueueDropsTheNewFrameSilently) {
  go_live(f, 0);
  // Checks fill the queue because the rate rule does not hold them back and they leave no echo, so
  // `incoming` stays empty until the cast.
  for (int i = 0; i < 32; ++i) write_pulse_frame(f, PulseKind::Check, 1, 0, std::nullopt, kNow);
  ASSERT_EQ(f.outgoing.size(), 32u);
  const int wakes_before = wakes;
  write_pulse_frame(f, PulseKind::Cast, 1, 0, sample_cast(), kNow);
  EXPECT_EQ(f.outgoing.size(), 32u);
  EXPECT_EQ(wakes, wakes_before);
  EXPECT_EQ(f.incoming.size(), 1u);  // the echo still happens
}

// Each accepted pulse raises pulse_seq by one and a repeat does not, so the counter shows which
// calls got through.
TEST_F(FlockTest, NonceRingForgetsTheOldestAfterSixtyFour) {
  accept_pulse(f, hop_pulse(0), kNow, kNow);
  accept_pulse(f, hop_pulse(0), kNow, kNow);
  EXPECT_EQ(f.pulse_seq, 1u);
  for (std::uint8_t n = 1; n < 64; ++n) accept_pulse(f, hop_pulse(n), kNow, kNow);
  EXPECT_EQ(f.recent_nonces.size(), 64u);
  // Being seen again does not renew a nonce's place: 0 stays the oldest and is the one pushed out
  // by 64.
  accept_pulse(f, hop_pulse(0), kNow, kNow);  // still remembered
  EXPECT_EQ(f.pulse_seq, 64u);
  accept_pulse(f, hop_pulse(64), kNow, kNow);  // the 65th pushes out the first
  accept_pulse(f, hop_pulse(0), kNow, kNow);
  // 64 pulses so far, then nonce 64 as the 65th and the forgotten nonce 0 as the 66th. The queue
  // keeps the last 32 of them, numbers 35 to 66.
  EXPECT_EQ(f.pulse_seq, 66u);
  EXPECT_EQ(f.incoming.size(), 32u);  // oldest dropped first
  EXPECT_EQ(f.incoming.front().seq, 35u);
  EXPECT_EQ(f.incoming.back().seq, 66u);
}

// The nonce is stored before the generation is compared, so a second copy is dropped as a repeat
// whatever the flock's generation is by then.
TEST_F(FlockTest, OtherGenerationsAreIgnoredButRemembered) {
  accept_pulse(f, hop_pulse(1, stamp(9)), kNow, kNow);
  EXPECT_TRUE(f.incoming.empty());
  EXPECT_EQ(f.recent_nonces.size(), 1u);
}

// The check carries a foreign generation on purpose: digests are compared regardless of it,
// because copies that differ may also differ in their clear_stamp.
TEST_F(FlockTest, ChecksCompareDigestsOnly) {
  Pulse check{.kind = PulseKind::Check, .generation = stamp(9), .key = flock_digest(f),
              .nonce = nonce(1)};
  accept_pulse(f, check, kNow, kNow);
  EXPECT_FALSE(f.pending_send);
  EXPECT_TRUE(f.incoming.empty());
  // Flipping one bit guarantees a digest unlike the flock's own. The fresh nonce below is needed
  // too, or the check would be dropped as a repeat before any comparison.
  check.key ^= 1;
  check.nonce = nonce(2);
  accept_pulse(f, check, kNow, kNow);
  ASSERT_TRUE(f.pending_send);
  EXPECT_DOUBLE_EQ(*f.pending_send, kNow + 0.1 + 7.0 / 1000.0);
  EXPECT_TRUE(f.incoming.empty());
  check.nonce = nonce(3);
  accept_pulse(f, check, kNow + 5, kNow + 5);  // a send is already pending
  // The first due time stands. If each check moved it, a steady stream of them could put the reply
  // off without end.
  EXPECT_DOUBLE_EQ(*f.pending_send, kNow + 0.107);
}

// False tells the caller that the payload is not a flock frame and is still unhandled. A frame of
// another version falls in that group.
TEST_F(FlockTest, ReadFrameRecognisesOnlyVersionOneFlockFrames) {
  go_live(f, 0);
  const std::string hop = pulse_json(hop_pulse(1));
  EXPECT_FALSE(read_frame(f, std::string_view("FP"), kNow, kNow));
  EXPECT_FALSE(read_frame(f, std::string("FP\x02", 3) + hop, kNow, kNow));
  EXPECT_FALSE(read_frame(f, std::string_view("{\"kind\":1}"), kNow, kNow));
  EXPECT_FALSE(read_frame(f, std::string("FX\x01", 3), kNow, kNow));
  EXPECT_TRUE(f.incoming.empty());
  EXPECT_TRUE(read_frame(f, frame(hop), kNow + 0.5, kNow));
  ASSERT_EQ(f.incoming.size(), 1u);
  // The event keeps the `time` argument, not `now`.
  EXPECT_EQ(f.incoming.front().time, kNow + 0.5);
}

TEST_F(FlockTest, MalformedPulseFramesAreConsumedAndChangeNothing) {
  go_live(f, 0);
  const std::string good = pulse_json(hop_pulse(1));
  // Cut-off JSON, trailing text, an invalid pulse and a header with nothing after it.
  const std::string bad[] = {frame("{"), frame(good + " x"), frame(R"({"kind":"Hop"})"),
                             std::string("FP\x01", 3)};
  const FlockSnapshot before = FlockSnapshot::of(f);
  for (const std::string& b : bad) {
    EXPECT_TRUE(read_frame(f, b, kNow, kNow));
    EXPECT_EQ(FlockSnapshot::of(f), before);
  }
  std::string no_cast = good;
  // The second bad frame held this same nonce. The pulse still gets in, so a rejected frame does
  // not use up its nonce.
  EXPECT_TRUE(read_frame(f, frame(no_cast), kNow, kNow));
  EXPECT_FALSE(f.incoming.back().pulse.cast);
}

// Because the nonce is not stored, the same pulse can still be accepted once the flock is live.
TEST_F(FlockTest, PulseFramesAreDroppedWhileNotLive) {
  EXPECT_TRUE(read_frame(f, frame(pulse_json(hop_pulse(1))), kNow, kNow));
  EXPECT_TRUE(f.incoming.empty());
  EXPECT_TRUE(f.recent_nonces.empty());  // not even remembered
}

TEST_F(FlockTest, RecordFramesMergeAndScheduleReplies) {
  // Records are taken while not live too, and never wake the owner from here.
  set_flock_mode(f, 2);
  set_entry(f, 3, 1, false);
  // Stands for a reply already scheduled; an equal record must cancel it.
  f.pending_send = 0.0;
  const int wakes_before = wakes;

  // Equal to the local record: the sender has it all.
  EXPECT_TRUE(read_frame(f, write_flock_record(f.record), kNow, kNow));
  EXPECT_FALSE(f.pending_send);
  EXPECT_EQ(f.revision, 2u);

  // Older than the local record: nothing changes, and the sender needs ours.
  FlockRecord older = f.record;
  // Without entry 3 the incoming record lacks something the local one has. The merge adds nothing,
  // but a reply is due after 0.1 s + 7 ms.
  older.entries.erase(3);
  EXPECT_TRUE(read_frame(f, write_flock_record(older), kNow, kNow));
  EXPECT_EQ(f.revision, 2u);
  EXPECT_DOUBLE_EQ(f.pending_send.value(), kNow + 0.107);

  // One that adds an entry counts one revision; after the merge both copies hold the same.
  f.pending_send.reset();
  FlockRecord newer = f.record;
  newer.entries[9] = FlockEntry{.stamp = stamp(5, 3), .state = 0};
  EXPECT_TRUE(read_frame(f, write_flock_record(newer), kNow, kNow));
  EXPECT_EQ(f.revision, 3u);
  EXPECT_TRUE(f.record.entries.contains(9));
  EXPECT_FALSE(f.pending_send);  // after the merge the two are equal
  EXPECT_EQ(wakes, wakes_before);

  // A record that does not decode is consumed and changes nothing.
  const FlockSnapshot before = FlockSnapshot::of(f);
  std::vector<std::uint8_t> broken = write_flock_record(f.record);
  // One byte too many is enough to make the whole record invalid.
  broken.push_back(1);
  EXPECT_TRUE(read_frame(f, broken, kNow, kNow));
  EXPECT_EQ(FlockSnapshot::of(f), before);
}

// The samples run in order on one flock, each starting from the offset the previous one left. The
// estimate is remote + round_trip / 2 - local, so the first accepted sample gives 10 + 0.1 = 10.1.
// The next estimate, 10.6, is 0.5 away and moves it to 10.2; then 12.0 is 1.8 away and replaces
// it.
TEST_F(FlockTest, ClockOffsetSamples) {
  struct Sample {
    const char* name;
    double remote, round_trip, local;
    bool taken;
    double offset_after;
  };
  const Sample samples[] = {
      {"round trip of 3 s", kNow + 10, 3.0, kNow, false, 0.0},
      {"negative round trip", kNow + 10, -0.1, kNow, false, 0.0},
      {"a reading a day away", kNow + 86400, 0.1, kNow, false, 0.0},
      {"NaN reading", std::numeric_limits<double>::quiet_NaN(), 0.1, kNow, false, 0.0},
      {"first estimate taken whole", kNow + 10, 0.2, kNow, true, 10.1},
      {"within 1 s moves a fifth of the way", kNow + 10.5, 0.2, kNow, true, 10.1 + 0.2 * 0.5},
      {"1.5 s away replaces it", kNow + 12, 0.0, kNow, true, 12.0},
  };
  for (const Sample& s : samples) {
    update_clock_offset(f, s.remote, s.round_trip, s.local);
    // Comparing validity with `taken` works only because the refused samples all come before the
    // first accepted one.
    EXPECT_EQ(f.clock_offset_valid, s.taken) << s.name;
    EXPECT_NEAR(f.clock_offset, s.offset_after, 1e-6) << s.name;
  }
  // 12.5 is within 1 s of 12.0, so smoothing would give 12.1. After the flush the next sample is
  // taken whole, like a first one.
  flush_pulses(f, false);
  update_clock_offset(f, kNow + 12.5, 0.0, kNow);
  EXPECT_NEAR(f.clock_offset, 12.5, 1e-6);  // replaced, not smoothed
}

TEST_F(FlockTest, FuzzedFramesNeverCrashAndRejectedOnesChangeNothing) {
  go_live(f, 0);
  set_entry(f, 4, 2, false);
  place_sheep(f, 3.0f, -12.0f);
  Pulse cast{.kind = PulseKind::Cast, .generation = 0, .key = 1, .cast = sample_cast(),
             .nonce = nonce(9)};
  const std::string seeds[] = {
      frame(pulse_json(hop_pulse(1))), frame(pulse_json(cast)),
      frame(R"(["pluck",0,1,2,null,"AB000000-0000-0000-0000-000000000007"])"),
      text_of(write_flock_record(f.record)), text_of(write_flock_record(example_like()))};
  grazeling_core::testing::Mutator mutator(0x5eed'0003);
  for (int i = 0; i < 60000; ++i) {
    std::string input = mutator.mutate(seeds[mutator.below(std::size(seeds))]);
    // One input in eight is a valid header followed by random bytes, alternating between pulse and
    // record, so both readers also see bodies unrelated to any seed.
    if (i % 8 == 7) input = std::string(i % 16 == 7 ? "FP\x01" : "FL\x01", 3) + mutator.random_bytes(60);
    // Keep the queues from filling so that accepted pulses stay visible.
    if (f.recent_nonces.size() > 48) f.recent_nonces.clear();
    // Taken after the nonces may have been cleared, so that the test's own change is not blamed on
    // read_frame.
    const FlockSnapshot before = FlockSnapshot::of(f);
    const bool consumed = read_frame(f, input, kNow, kNow);
    const bool is_pulse = input.size() >= 3 && input.compare(0, 3, "FP\x01", 3) == 0;
    const bool is_record = input.size() >= 3 && input.compare(0, 3, "FL\x01", 3) == 0;
    // Three header bytes alone decide whether a frame is consumed; the state of the body must not
    // matter.
    ASSERT_EQ(consumed, is_pulse || is_record);
    // The readers are called directly to tell valid bodies from invalid ones. Valid input may
    // change the flock or not, so nothing more is asserted for it.
    const bool valid = is_pulse ? read_pulse_text(std::string_view(input).substr(3)).has_value()
                                : is_record && read_flock_record(input).has_value();
    if (!valid) {
      ASSERT_EQ(FlockSnapshot::of(f), before) << i;
    }
  }
}

}  // namespace
}  // namespace grazeling_core::simulation
