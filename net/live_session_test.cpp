/*
 * Drives a LinkSession without a socket: the fixture writes relay frames with the session's own
 * room keys and gives them to on_text, and the tests read the results from the outbox, the pending
 * events and the shared status. The clock is set by hand and the random bytes are fixed, so that
 * times, sequence numbers and limits can be checked to the exact value. A test that calls
 * become_ready starts with an empty outbox and no pending events, so later counts cover its own
 * steps.
 */
#include "net/live_session.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <span>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/simulation/pulse.h"
#include "core/testing/fixed_random.h"
#include "net/pasture.h"

namespace grazeling_net::live {
namespace {

using envelope::Envelope;
using grazeling_core::Mood;
using grazeling_core::simulation::FixedClock;
using grazeling_core::testing::FixedRandom;

constexpr std::string_view kRoomText = "circle/3F2504E0-4F89-41D3-9A0C-0305E82C3301";
// Whole seconds, so that adding a step such as 0.25 stays exact in a double and can be compared
// with EXPECT_EQ.
constexpr double kT0 = 1767139200.0;

// The number sits in the last two bytes, so 257 ends in 01 01. Bytes 6 and 8 carry the version 4
// and variant marks of a UUID.
Uuid session_number(std::uint16_t n) {
  Uuid id{};
  id[0] = 0xA0;
  id[14] = static_cast<std::uint8_t>(n >> 8);
  id[15] = static_cast<std::uint8_t>(n);
  id[6] = 0x40;
  id[8] = 0x80;
  return id;
}

const Uuid kBoSession = session_number(1);

// Fields are initialised in the order written: session takes clock, random and a test over
// members, so these have to stay above it. The test looks into members on each call, which lets a
// case change the room midway.
class LinkSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kT0);
  FixedRandom random = FixedRandom::counting(1);
  std::set<std::string, std::less<>> members{"bo", "cy"};
  int member_calls = 0;
  LinkSession session = new_link_session(
      "ana", kRoomText,
      [this](std::string_view name) {
        ++member_calls;
        return members.contains(name);
      },
      clock, random, static_cast<std::uint8_t>(Mood::Happy));
  std::uint8_t nonce_byte = 0;

  seal::Nonce next_nonce() {
    seal::Nonce n{};
    n[0] = 0xEE;
    n[1] = ++nonce_byte;
    return n;
  }

  // Sealed with the session's own room keys, so on_text can open it like a frame from a peer;
  // relay_ms goes in front as milliseconds.
  std::string frame(const Envelope& e, double relay_ms = kT0 * 1000.0) {
    return fmt::format("{}:{}", relay_ms, *envelope::write_event(session.room_keys(), e, next_nonce()));
  }

  std::string payload_frame(std::string_view bytes, double relay_ms = kT0 * 1000.0) {
    return fmt::format("{}:{}", relay_ms, *seal::seal_payload(session.room_keys(), bytes, next_nonce()));
  }

  // An envelope from a peer, written `offset` seconds ahead of our clock.
  Envelope peer(PlayEventKind kind, std::string from, std::string to, std::uint64_t seq,
                double offset = 0.0, Uuid from_session = kBoSession) {
    Envelope e;
    e.event = PlayEvent::make(kind, from, to, random);
    e.session = from_session;
    e.seq = seq;
    e.created = clock->now() + offset;
    return e;
  }

  Envelope hello_from_bo(std::uint64_t seq = 1, double offset = 0.0) {
    return peer(PlayEventKind::Hello, "bo", "bo", seq, offset);
  }

  PlayEvent tap(std::string to = "bo") { return PlayEvent::make(PlayEventKind::Tap, "ana", to, random); }

  // The hello and its Status are thrown away, but the hello has already used a sequence number.
  void become_ready() {
    session.on_text("ready");
    session.outbox().clear();
    drain();
  }

  // Also brings `shared` up to date, since publish_status stores the status before it hands the
  // events over.
  std::vector<LinkEvent> drain() {
    std::vector<LinkEvent> got;
    session.publish_status(shared, [&got](LinkEvent e) { got.push_back(std::move(e)); });
    return got;
  }

  Envelope outbox_envelope(std::size_t index) {
    auto e = envelope::read_envelope(session.room_keys(), session.outbox().at(index));
    EXPECT_TRUE(e);
    return e.value_or(Envelope{});
  }

  std::size_t event_count() const { return session.events().size(); }
  const LinkEvent& last_event() const { return session.events().back(); }

  SharedLinkStatus shared;
};

TEST_F(LinkSessionTest, ReadyQueuesOneHelloAndReportsReady) {
  // Two losses leave a retry count of 2 and a stored error, so the checks below show that "ready"
  // clears both. The drain drops their Status events.
  session.retry_delay("refused", 0.0);
  session.retry_delay(std::nullopt, 0.0);
  drain();
  session.on_text("ready");
  EXPECT_TRUE(session.ready());
  EXPECT_EQ(session.retry_count(), 0u);
  EXPECT_FALSE(session.last_error());
  ASSERT_EQ(session.outbox().size(), 1u);
  const Envelope hello = outbox_envelope(0);
  EXPECT_EQ(hello.event.kind, PlayEventKind::Hello);
  EXPECT_EQ(hello.event.from, "ana");
  EXPECT_EQ(hello.event.to, "ana");
  EXPECT_EQ(hello.event.mood, Mood::Happy);
  EXPECT_EQ(hello.session, session.session_id());
  EXPECT_EQ(hello.seq, 1u);
  EXPECT_EQ(hello.created, kT0);
  ASSERT_TRUE(hello.features);
  EXPECT_EQ(hello.features->app, "1.3.0");
  EXPECT_EQ(hello.features->low, 1u);
  EXPECT_EQ(hello.features->high, 1u);
  EXPECT_EQ(hello.features->supports, (std::vector<std::string>{"flock1", "ack", "nuzzle"}));
  EXPECT_FALSE(hello.features->reply_to);
  EXPECT_FALSE(hello.features->test);
  const auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (LinkEvent{LinkEvent::Status{LinkStatus{std::nullopt, {}, 0.0, true}}}));
  EXPECT_EQ(shared.load(), (LinkStatus{std::nullopt, {}, 0.0, true}));
}

TEST_F(LinkSessionTest, FramesWithoutAFiniteTimePrefixAreIgnored) {
  become_ready();
  const std::string hello = frame(hello_from_bo());
  // The sealed part of a valid hello is reused behind bad prefixes, so that there the prefix alone
  // causes the rejection.
  const std::string sealed = hello.substr(hello.find(':') + 1);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"ready with a blank", "ready "},
      {"Ready capitalised", "Ready"},
      {"no colon", sealed},
      {"letters before the colon", "abc:" + sealed},
      {"empty time", ":" + sealed},
      {"infinite time", "inf:" + sealed},
      {"not a number", "nan:" + sealed},
      {"overflowing time", "1e400:" + sealed},
      {"blank after the number", "1000 :" + sealed},
      {"a sealed text of another room",
       "1000:" + *seal::seal_payload(seal::derive_room_keys("duo/x"), std::string_view("hi"), next_nonce())},
      {"an oversized text", "1000:" + std::string(1540, 'A')},
  };
  for (const auto& [name, text] : cases) {
    session.on_text(text);
    EXPECT_EQ(event_count(), 0u) << name;
  }
  EXPECT_TRUE(session.ready());
  // The same hello is accepted at last, so the rejected tries did not use up its sequence number.
  // 12.5 ms become 0.0125 s.
  session.on_text("12.5:" + sealed);
  ASSERT_EQ(event_count(), 2u);  // a new peer's Status, then the event
  EXPECT_EQ(std::get<LinkEvent::Event>(last_event().value).relay_time, 0.0125);
}

TEST_F(LinkSessionTest, QueueEventRefusesWhileNotReadyForeignSendersAndInvalidEvents) {
  EXPECT_EQ(session.queue_event(tap()), QueueResult::Refused);
  become_ready();
  PlayEvent foreign = PlayEvent::make(PlayEventKind::Tap, "bo", "cy", random);
  PlayEvent invalid = tap();
  // An unchanged tap() is accepted below, so the new x is what gets this one refused.
  invalid.x = 2.0f;
  PlayEvent to_self = tap("ana");
  EXPECT_EQ(session.queue_event(foreign), QueueResult::Refused);
  EXPECT_EQ(session.queue_event(invalid), QueueResult::Refused);
  EXPECT_EQ(session.queue_event(to_self), QueueResult::Refused);
  EXPECT_TRUE(session.outbox().empty());
  EXPECT_EQ(session.queue_event(tap()), QueueResult::Queued);
  const Envelope sent = outbox_envelope(0);
  EXPECT_FALSE(sent.features);
  EXPECT_EQ(sent.seq, session.seq());
}

TEST_F(LinkSessionTest, OnePastureTickHandsAFullFlockQueueOverWithoutOverflow) {
  namespace sim = grazeling_core::simulation;
  become_ready();
  pasture::FlockStore store;
  pasture::open_flock(store, "room", nullptr);
  {
    std::lock_guard lock(store.flock->mutex);
    sim::go_live(*store.flock, 0);
    // Hops far enough apart to be sent, more than the queue keeps.
    for (std::uint64_t key = 1; key <= 2 * sim::kMaxOutgoingFrames; ++key) {
      sim::write_pulse_frame(*store.flock, sim::PulseKind::Hop, key, 0, std::nullopt,
                             kT0 + static_cast<double>(key));
    }
    ASSERT_EQ(store.flock->outgoing.size(), sim::kMaxOutgoingFrames);
  }
  std::vector<QueueResult> results;
  const pasture::Publish publish = [&](std::vector<std::uint8_t> payload, std::optional<Keep> keep) {
    results.push_back(session.queue_payload(payload, keep));
  };
  pasture::save_flock(store, &publish, true, true, kT0 + 1000.0, [] {});
  // More payloads than frames arrive because the pass publishes more than the flock's queue; the
  // 16 places that kOutboxLimit has above kMaxOutgoingFrames leave room for them.
  EXPECT_GT(results.size(), sim::kMaxOutgoingFrames);
  EXPECT_TRUE(std::ranges::all_of(results, [](QueueResult r) { return r == QueueResult::Queued; }));
  EXPECT_FALSE(session.take_overflow());
  EXPECT_TRUE(store.flock->outgoing.empty());
}

TEST_F(LinkSessionTest, MovesGiveWayAtSevenAndAFullOutboxOverflows) {
  become_ready();
  const PlayEvent move = PlayEvent::make(PlayEventKind::Move, "ana", "bo", random);
  // The move check is size > 6: the seventh frame may be a move, the eighth may not. A refused
  // move leaves the overflow flag alone.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(session.queue_event(tap()), QueueResult::Queued);
  EXPECT_EQ(session.queue_event(move), QueueResult::Queued);  // six were waiting
  EXPECT_EQ(session.queue_event(move), QueueResult::Refused);  // seven are waiting
  EXPECT_FALSE(session.overflow());
  while (session.outbox().size() < kOutboxLimit) {
    ASSERT_EQ(session.queue_event(tap()), QueueResult::Queued);
  }
  EXPECT_FALSE(session.overflow());
  EXPECT_EQ(session.queue_event(tap()), QueueResult::Full);
  EXPECT_EQ(session.outbox().size(), kOutboxLimit);
  EXPECT_TRUE(session.take_overflow());
  EXPECT_FALSE(session.take_overflow());
  EXPECT_EQ(session.queue_payload(std::vector<std::uint8_t>{1}, std::nullopt), QueueResult::Full);
  EXPECT_TRUE(session.take_overflow());
  // queue_drop returns nothing, so the flag is the one sign that the drop found no room.
  session.queue_drop("flock1");
  EXPECT_TRUE(session.take_overflow());
}

TEST_F(LinkSessionTest, PayloadsAndTheirKeepLimits) {
  const std::vector<std::uint8_t> bytes = {'F', 'L', 1, 0, 0};
  become_ready();
  struct Case {
    const char* name;
    std::optional<Keep> keep;
    QueueResult result;
  };
  const std::vector<Case> cases = {
      {"no keep", std::nullopt, QueueResult::Queued},
      {"thirty days", Keep{"flock1", 2592000}, QueueResult::Queued},
      {"one second", Keep{"m0a1", 1}, QueueResult::Queued},
      {"a second too long", Keep{"flock1", 2592001}, QueueResult::Refused},
      {"zero seconds", Keep{"flock1", 0}, QueueResult::Refused},
      {"40-character key", Keep{std::string(40, 'k'), 60}, QueueResult::Queued},
      {"41-character key", Keep{std::string(41, 'k'), 60}, QueueResult::Refused},
      {"upper-case key", Keep{"Flock1", 60}, QueueResult::Refused},
      {"empty key", Keep{"", 60}, QueueResult::Refused},
      {"key with a colon", Keep{"a:b", 60}, QueueResult::Refused},
  };
  for (const auto& c : cases) {
    const std::size_t before = session.outbox().size();
    EXPECT_EQ(session.queue_payload(bytes, c.keep), c.result) << c.name;
    if (c.result != QueueResult::Queued) {
      EXPECT_EQ(session.outbox().size(), before) << c.name;
      continue;
    }
    std::string_view text = session.outbox().back();
    if (c.keep) {
      // The prefix is plain text in front of the sealed payload; once it is cut off, the rest
      // opens to the same bytes.
      const std::string prefix = fmt::format("keep:{}:{}:", c.keep->key, c.keep->seconds);
      ASSERT_TRUE(text.starts_with(prefix)) << c.name;
      text.remove_prefix(prefix.size());
    }
    EXPECT_EQ(seal::open_sealed(session.room_keys(), text), bytes) << c.name;
  }
  // 1124 bytes is the longest payload whose sealed text still fits kMaxSealedChars; one byte more
  // is refused.
  EXPECT_EQ(session.queue_payload(std::vector<std::uint8_t>(1124, 1), std::nullopt), QueueResult::Queued);
  EXPECT_EQ(session.queue_payload(std::vector<std::uint8_t>(1125, 1), std::nullopt), QueueResult::Refused);
}

TEST_F(LinkSessionTest, WhatIsQueuedBeforeReadyWaitsForItBehindTheHello) {
  const auto text = [](int n) { return std::vector<std::uint8_t>{'r', static_cast<std::uint8_t>(n)}; };
  const auto opened = [&](std::string_view sealed) {
    // For "keep:m0a1:60:" and a sealed text, the search from 5 finds the colon at 9, the next one
    // is at 12, and 13 characters are cut off.
    if (sealed.starts_with("keep:")) sealed.remove_prefix(sealed.find(':', sealed.find(':', 5) + 1) + 1);
    return seal::open_sealed(session.room_keys(), sealed).value_or(std::vector<std::uint8_t>{});
  };
  // Connected once, then lost: a reconnecting link is not ready either.
  become_ready();
  session.retry_delay("reset by peer", 0.0);
  EXPECT_EQ(session.queue_payload(text(1), Keep{"m0a1", 60}), QueueResult::Queued);
  EXPECT_EQ(session.queue_payload(text(2), std::nullopt), QueueResult::Queued);
  // Payload 1 is erased and 3 is appended at the back, so the order becomes 2, 3, drop and not 3,
  // 2, drop.
  EXPECT_EQ(session.queue_payload(text(3), Keep{"m0a1", 60}), QueueResult::Queued);  // replaces 1
  session.queue_drop("m0b2");
  session.queue_drop("Bad");
  EXPECT_TRUE(session.outbox().empty());
  ASSERT_EQ(session.waiting().size(), 3u);
  EXPECT_FALSE(session.all_written());

  session.on_text("ready");
  ASSERT_EQ(session.outbox().size(), 4u);
  EXPECT_EQ(outbox_envelope(0).event.kind, PlayEventKind::Hello);
  EXPECT_EQ(opened(session.outbox()[1]), text(2));
  EXPECT_TRUE(session.outbox()[2].starts_with("keep:m0a1:60:"));
  EXPECT_EQ(opened(session.outbox()[2]), text(3));
  EXPECT_EQ(session.outbox()[3], "drop:m0b2");
  EXPECT_TRUE(session.waiting().empty());
  session.outbox().clear();
  EXPECT_TRUE(session.all_written());

  // Bounded: beyond the limit the oldest goes.
  session.retry_delay("reset by peer", 0.0);
  // 19 payloads, numbered 0 to 18, pass through 16 places: 0, 1 and 2 fall out, leaving 3 in front
  // and 18 at the back.
  for (int n = 0; n < static_cast<int>(kWaitingLimit) + 3; ++n) {
    EXPECT_EQ(session.queue_payload(text(n), std::nullopt), QueueResult::Queued);
  }
  ASSERT_EQ(session.waiting().size(), kWaitingLimit);
  EXPECT_EQ(opened(session.waiting().front()), text(3));
  EXPECT_EQ(opened(session.waiting().back()), text(static_cast<int>(kWaitingLimit) + 2));
  session.on_text("ready");
  // The 16 waiting texts and the hello. Their move into the outbox skips the limit check, and the
  // static_assert on kWaitingLimit + 1 is what guarantees the room.
  EXPECT_EQ(session.outbox().size(), kWaitingLimit + 1);
  EXPECT_FALSE(session.take_overflow());
}

// Good for ids (16 bytes), out of entropy for nonces (12 bytes).
class NoNonces final : public grazeling_core::RandomSource {
 public:
  std::expected<void, grazeling_core::RandomError> fill(std::span<std::uint8_t> out) override {
    // Tells the two requests apart by length, so constructing the session and making an event
    // still work while sealing fails.
    if (out.size() == seal::Nonce{}.size()) return std::unexpected(grazeling_core::RandomError{"dry"});
    std::fill(out.begin(), out.end(), std::uint8_t{7});
    return {};
  }
};

TEST_F(LinkSessionTest, WithoutRandomBytesNothingIsSealed) {
  NoNonces dry;
  LinkSession s = new_link_session("ana", kRoomText, nullptr, clock, dry, grazeling_core::kNoMood);
  s.on_text("ready");  // its hello cannot be sealed
  // ready() follows the relay's word and does not depend on the hello getting out.
  EXPECT_TRUE(s.ready());
  EXPECT_TRUE(s.outbox().empty());
  // The tap is made with the fixture's random source, so the event itself is valid and the missing
  // nonce is what stops it.
  EXPECT_EQ(s.queue_event(tap()), QueueResult::Refused);
  EXPECT_EQ(s.queue_payload(std::vector<std::uint8_t>{1}, std::nullopt), QueueResult::Refused);
  EXPECT_FALSE(s.build_envelope(tap()));
  EXPECT_TRUE(s.outbox().empty());
}

TEST_F(LinkSessionTest, DropsNeedAKey) {
  become_ready();
  // A capital letter, 41 characters and an empty key: queue_drop ignores them without a result to
  // check, so the outbox is looked at instead.
  session.queue_drop("Flock1");
  session.queue_drop(std::string(41, 'a'));
  session.queue_drop("");
  EXPECT_TRUE(session.outbox().empty());
  session.queue_drop("info");
  ASSERT_EQ(session.outbox().size(), 1u);
  EXPECT_EQ(session.outbox().front(), "drop:info");
}

TEST_F(LinkSessionTest, RepeatsAndOldSequenceNumbersAreDropped) {
  become_ready();
  // An unseen session counts from 0, so number 0 is already old.
  session.on_text(frame(hello_from_bo(0)));
  EXPECT_EQ(event_count(), 0u);
  session.on_text(frame(hello_from_bo(7)));
  EXPECT_EQ(event_count(), 2u);
  drain();
  session.outbox().clear();
  const Envelope tap7 = peer(PlayEventKind::Tap, "bo", "ana", 7);
  const Envelope tap5 = peer(PlayEventKind::Tap, "bo", "ana", 5);
  const Envelope tap8 = peer(PlayEventKind::Tap, "bo", "ana", 8);
  session.on_text(frame(tap7));
  session.on_text(frame(tap5));
  EXPECT_EQ(event_count(), 0u);
  session.on_text(frame(tap8));
  ASSERT_EQ(event_count(), 1u);
  EXPECT_EQ(last_event(), (LinkEvent{LinkEvent::Event{tap8.event, kT0, false}}));
  // Sealed again under a new nonce, so the text differs and the sequence number alone gives the
  // repeat away.
  const std::string again = frame(tap8);
  session.on_text(again);
  EXPECT_EQ(event_count(), 1u);
}

TEST_F(LinkSessionTest, OwnEchoesNeedNoMemberTestAndOthersMayNotUseMyName) {
  // With nobody in the room, acceptance of the echo has to rest on the session id.
  members.clear();
  become_ready();
  ASSERT_TRUE(session.queue_own_event(PlayEventKind::Mood) == QueueResult::Queued);
  // The prefix is kT0 plus 250 ms, and the clock moves by the same quarter second, so relay time,
  // last echo and latency come out exact.
  const std::string echo = "1767139200250:" + session.outbox().back();
  clock->advance(0.25);
  session.on_text(echo);
  ASSERT_EQ(event_count(), 1u);
  const auto& e = std::get<LinkEvent::Event>(last_event().value);
  EXPECT_TRUE(e.own);
  EXPECT_EQ(e.event.kind, PlayEventKind::Mood);
  EXPECT_EQ(e.relay_time, kT0 + 0.25);
  EXPECT_EQ(session.last_echo(), kT0 + 0.25);
  EXPECT_EQ(session.latency(), 0.25);
  EXPECT_EQ(member_calls, 0);
  EXPECT_TRUE(session.status().peers.empty());

  members = {"bo"};
  // These carry bo's session id with the name "ana": a different session may not speak as me, even
  // when the addressee is a member.
  session.on_text(frame(peer(PlayEventKind::Hello, "ana", "ana", 1)));
  session.on_text(frame(peer(PlayEventKind::Tap, "ana", "bo", 2)));
  EXPECT_EQ(event_count(), 1u);
}

TEST_F(LinkSessionTest, SenderAndAddresseeMustBelongToTheRoom) {
  become_ready();
  // Neither end of this hello is a member; in the next frame the sender is one and the addressee
  // is not.
  session.on_text(frame(peer(PlayEventKind::Hello, "eve", "eve", 1, 0.0, session_number(9))));
  session.on_text(frame(peer(PlayEventKind::Tap, "bo", "eve", 1)));
  EXPECT_EQ(event_count(), 0u);
  // An event between two other members is reported too. The two results are bo's Status and the
  // event.
  session.on_text(frame(peer(PlayEventKind::Tap, "bo", "cy", 2)));
  ASSERT_EQ(event_count(), 2u);
  EXPECT_EQ(std::get<LinkEvent::Event>(last_event().value).event.to, "cy");
}

TEST_F(LinkSessionTest, ClockSkewIsMeasuredAtTheFirstGreeting) {
  become_ready();
  struct Step {
    const char* name;
    PlayEventKind kind;
    double offset;
    bool accepted;
  };
  // The sequence number rises with each step, so a refusal is down to the clock and not to a
  // repeat. The day-ahead hello is refused before its offset is recorded, which leaves the 100 s
  // hello to set the record.
  const std::vector<Step> steps = {
      {"a day ahead is refused even on a hello", PlayEventKind::Hello, 86400.0, false},
      {"first hello records 100 s", PlayEventKind::Hello, 100.0, true},
      {"11.9 s beyond the record", PlayEventKind::Tap, 111.9, true},
      {"12 s beyond the record", PlayEventKind::Tap, 112.0, false},
      {"12 s before the record", PlayEventKind::Tap, 88.0, false},
      {"a second hello does not move the record", PlayEventKind::Welcome, 110.0, true},
      {"13 s from the first record", PlayEventKind::Tap, 113.0, false},
      {"near the first record", PlayEventKind::Tap, 101.0, true},
  };
  std::uint64_t seq = 0;
  // If the welcome at 110 s had moved the record, the tap at 113 s would drift 3 s and pass;
  // against 100 s it drifts 13 s.
  for (const auto& s : steps) {
    const std::size_t before = event_count();
    const bool greeting = s.kind == PlayEventKind::Hello || s.kind == PlayEventKind::Welcome;
    Envelope e = greeting ? peer(s.kind, "bo", "bo", ++seq, s.offset)
                          : peer(s.kind, "bo", "ana", ++seq, s.offset);
    session.on_text(frame(e));
    EXPECT_EQ(event_count() > before, s.accepted) << s.name;
  }
  // A session that never greeted is held to the local clock.
  const Uuid cy = session_number(2);
  // With no record the expected offset is 0, so the 12 s limit applies to the offset itself, ahead
  // or behind.
  const std::vector<std::pair<double, bool>> unrecorded = {{11.9, true}, {12.0, false}, {-12.0, false}, {-11.9, true}};
  for (const auto& [offset, accepted] : unrecorded) {
    const std::size_t before = event_count();
    session.on_text(frame(peer(PlayEventKind::Tap, "cy", "ana", ++seq, offset, cy)));
    EXPECT_EQ(event_count() > before, accepted) << offset;
  }
}

TEST_F(LinkSessionTest, PeersComeWithTheirFirstEventAndLeaveWithBye) {
  become_ready();
  session.on_text(frame(peer(PlayEventKind::Tap, "bo", "ana", 1)));
  auto events = drain();
  // The Status comes first, so the controller knows the peer before it sees the event.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<LinkEvent::Status>(events[0].value).status.peers, (std::set<std::string>{"bo"}));
  session.on_text(frame(peer(PlayEventKind::Tap, "bo", "ana", 2)));
  EXPECT_EQ(drain().size(), 1u);
  session.on_text(frame(peer(PlayEventKind::Bye, "bo", "bo", 3)));
  events = drain();
  // A bye updates the peer list first and is still passed on as an event.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::get<LinkEvent::Status>(events[0].value).status.peers.empty());
  EXPECT_EQ(std::get<LinkEvent::Event>(events[1].value).event.kind, PlayEventKind::Bye);
  EXPECT_TRUE(shared.load().peers.empty());
}

TEST_F(LinkSessionTest, OneWelcomePerHelloAndHeartbeatsCarryNoReply) {
  become_ready();
  const Envelope hello = hello_from_bo();
  session.on_text(frame(hello));
  ASSERT_EQ(session.outbox().size(), 1u);
  const Envelope welcome = outbox_envelope(0);
  EXPECT_EQ(welcome.event.kind, PlayEventKind::Welcome);
  EXPECT_EQ(welcome.event.mood, Mood::Happy);
  ASSERT_TRUE(welcome.features && welcome.features->reply_to);
  EXPECT_EQ(*welcome.features->reply_to, hello.event.token);
  // A welcome is not answered; otherwise two peers would welcome each other without end.
  session.on_text(frame(peer(PlayEventKind::Welcome, "bo", "bo", 2)));
  EXPECT_EQ(session.outbox().size(), 1u);

  // last_echo_ is still 0, which against kT0 would count as a dead link; this call starts the
  // count from now.
  session.note_connect_attempt();
  ASSERT_TRUE(session.check_liveness());
  ASSERT_EQ(session.outbox().size(), 2u);
  const Envelope heartbeat = outbox_envelope(1);
  EXPECT_EQ(heartbeat.event.kind, PlayEventKind::Welcome);
  ASSERT_TRUE(heartbeat.features);
  // The token went out with the reply above, so the heartbeat has none to repeat.
  EXPECT_FALSE(heartbeat.features->reply_to);
}

TEST_F(LinkSessionTest, OnlyATestMoodWithAMoodIsAnswered) {
  become_ready();
  Envelope plain = peer(PlayEventKind::Mood, "bo", "bo", 1);
  plain.event.mood = Mood::Busy;
  session.on_text(frame(plain));
  EXPECT_TRUE(session.outbox().empty());
  // Has the test flag but no mood; a reply needs both.
  Envelope moodless = peer(PlayEventKind::Mood, "bo", "bo", 2);
  moodless.features = envelope::Features{};
  moodless.features->test = true;
  session.on_text(frame(moodless));
  EXPECT_TRUE(session.outbox().empty());
  Envelope test = moodless;
  // The copy would otherwise repeat number 2 and be dropped as a duplicate.
  test.seq = 3;
  test.event.mood = Mood::Calm;
  session.on_text(frame(test));
  ASSERT_EQ(session.outbox().size(), 1u);
  EXPECT_EQ(outbox_envelope(0).features->reply_to, test.event.token);
}

TEST_F(LinkSessionTest, LivenessNeedsAnEchoWithin34SecondsAndForgetsQuietPeers) {
  EXPECT_FALSE(session.check_liveness());
  become_ready();
  session.note_connect_attempt();
  session.on_text(frame(peer(PlayEventKind::Tap, "bo", "ana", 1)));
  clock->advance(1.0);
  session.on_text(frame(peer(PlayEventKind::Tap, "cy", "ana", 1, 0.0, session_number(2))));
  drain();
  clock->advance(33.0);  // 34 s since the attempt, 34 s since bo
  // Both limits are just kept: an echo 34 s old is not over 34 s, and bo's silence of 34 s is
  // under 35 s.
  EXPECT_TRUE(session.check_liveness());
  EXPECT_EQ(session.outbox().size(), 1u);
  EXPECT_TRUE(session.events().empty());
  session.outbox().clear();
  // Plays the relay's echo: the envelope bears the own session id, so last_echo_ moves to this
  // moment, 34 s after the attempt.
  session.on_text("1000:" + *session.build_envelope(PlayEvent::make(PlayEventKind::Welcome, "ana", "ana", random)));
  clock->advance(1.0);  // bo quiet for 35 s, cy for 34 s
  EXPECT_TRUE(session.check_liveness());
  ASSERT_EQ(session.events().size(), 2u);
  EXPECT_EQ(std::get<LinkEvent::Status>(session.events()[1].value).status.peers,
            (std::set<std::string>{"cy"}));
  // Now 35.01 s after the echo, beyond the 34 s limit.
  clock->advance(34.01);
  EXPECT_FALSE(session.check_liveness());
}

TEST_F(LinkSessionTest, BackOffDoublesToSixtySecondsAndReadyResetsIt) {
  const std::vector<double> expected = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (double delay : expected) EXPECT_EQ(session.retry_delay(std::nullopt, 0.0), delay);
  EXPECT_EQ(session.last_error(), "connection lost");
  EXPECT_EQ(session.retry_delay("handshake failed", 0.5), 60.2);
  EXPECT_EQ(session.last_error(), "handshake failed");
  // Jitter is held between 0 and 1 before it is scaled by 0.4 s: 7.0 counts as 1, while -3.0 and
  // NaN count as 0.
  EXPECT_EQ(session.retry_delay(std::nullopt, 7.0), 60.4);
  EXPECT_EQ(session.retry_delay(std::nullopt, -3.0), 60.0);
  EXPECT_EQ(session.retry_delay(std::nullopt, std::nan("")), 60.0);
  session.on_text("ready");
  EXPECT_EQ(session.retry_delay(std::nullopt, 0.999), 1.0 + 0.999 * 0.4);
}

TEST_F(LinkSessionTest, JitterComesFromEightRandomBytes) {
  FixedRandom zeros({0});
  FixedRandom ones({0xff});
  FixedRandom broken = FixedRandom::failing("no entropy");
  EXPECT_EQ(retry_jitter(zeros), 0.0);
  // With all bits set, 53 of them are kept, giving (2^53 - 1) * 2^-53.
  EXPECT_EQ(retry_jitter(ones), 1.0 - 0x1p-53);
  EXPECT_EQ(retry_jitter(broken), kFallbackJitter);
  // Read as 2^63, shifted to 2^52 and multiplied by 2^-53, this is 0.5; in the other byte order
  // the bit would be shifted out.
  FixedRandom high({0, 0, 0, 0, 0, 0, 0, 0x80});  // little-endian: the top bit
  EXPECT_EQ(retry_jitter(high), 0.5);
}

TEST_F(LinkSessionTest, ALossForgetsTheConnectionButNotTheRoom) {
  become_ready();
  session.on_text(frame(hello_from_bo(4)));
  const Uuid id = session.session_id();
  // The hello and the welcome to bo have been numbered, so this is 2 and the next hello carries 3.
  const std::uint64_t seq = session.seq();
  drain();
  session.retry_delay("reset by peer", 0.0);
  EXPECT_FALSE(session.ready());
  EXPECT_TRUE(session.outbox().empty());
  EXPECT_TRUE(session.status().peers.empty());
  const auto events = drain();
  // One Status, carrying the error that retry_delay stored before it reset the link.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (LinkEvent{LinkEvent::Status{LinkStatus{"reset by peer", {}, 0.0, false}}}));
  session.on_text("ready");
  EXPECT_EQ(session.session_id(), id);
  EXPECT_EQ(outbox_envelope(0).seq, seq + 1);
  drain();
  // Number 4 of bo's session is still remembered after the loss, so the hello counts as a repeat.
  session.on_text(frame(hello_from_bo(4)));  // the same sequence number again
  EXPECT_TRUE(session.events().empty());
}

TEST_F(LinkSessionTest, PublishStatusHandsEventsOverInOrderAndStoresOnlyChanges) {
  become_ready();
  EXPECT_FALSE(shared.store(session.status()));
  session.on_text(frame(hello_from_bo()));
  // Opens under the room keys but does not parse as an envelope, so the raw bytes are reported,
  // with 1767139201000 ms read as kT0 + 1 s.
  session.on_text(payload_frame("FP\x01pulse", 1767139201000.0));
  std::vector<LinkEvent> got;
  session.publish_status(shared, [&got](LinkEvent e) { got.push_back(std::move(e)); });
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<LinkEvent::Status>(got[0].value));
  EXPECT_TRUE(std::holds_alternative<LinkEvent::Event>(got[1].value));
  const auto& payload = std::get<LinkEvent::Payload>(got[2].value);
  EXPECT_EQ(payload.bytes, (std::vector<std::uint8_t>{'F', 'P', 1, 'p', 'u', 'l', 's', 'e'}));
  EXPECT_EQ(payload.relay_time, kT0 + 1.0);
  EXPECT_TRUE(session.events().empty());
  EXPECT_EQ(shared.load().peers, (std::set<std::string>{"bo"}));
  EXPECT_FALSE(shared.store(session.status()));
}

TEST_F(LinkSessionTest, TheDuplicateTablesEmptyBeyond256Sessions) {
  become_ready();
  // The tables are emptied when an envelope that passed the earlier checks finds more than 256
  // entries. The 257th session finds 256 and is added, so 257 are remembered after this loop.
  for (std::uint16_t n = 1; n <= 257; ++n) {
    session.on_text(frame(peer(PlayEventKind::Tap, "bo", "ana", 1, 0.0, session_number(n))));
  }
  EXPECT_EQ(event_count(), 258u);  // bo's Status once, then 257 events
  drain();
  const Envelope replay = peer(PlayEventKind::Tap, "bo", "ana", 1, 0.0, session_number(1));
  session.on_text(frame(replay));
  EXPECT_EQ(event_count(), 0u);
  // Session 258 finds 257 entries, clears them and records itself. Session 1 is then unknown, so
  // its number 1 passes again: two events.
  session.on_text(frame(peer(PlayEventKind::Tap, "bo", "ana", 1, 0.0, session_number(258))));
  session.on_text(frame(replay));
  EXPECT_EQ(event_count(), 2u);
}

TEST_F(LinkSessionTest, RelayEndpoint) {
  const RelayEndpoint e = relay_endpoint();
  EXPECT_EQ(e.path, "/pair");
  EXPECT_EQ(e.version, "/v2");
  EXPECT_EQ(e.port, 443);
  EXPECT_FALSE(e.host.empty());
}

// What a rejected frame must leave alone.
struct Snapshot {
  LinkStatus status;
  std::deque<std::string> outbox;
  std::uint64_t seq;
  double last_echo;
  double latency;
  bool overflow;
  std::size_t events;
  bool operator==(const Snapshot&) const = default;
};

TEST_F(LinkSessionTest, FuzzedFramesNeverEndTheLinkAndRejectedOnesChangeNothing) {
  become_ready();
  auto snapshot = [this] {
    return Snapshot{session.status(),  session.outbox(),   session.seq(),     session.last_echo(),
                    session.latency(), session.overflow(), session.events().size()};
  };
  // A fixed start value makes the run repeat exactly. It must not be 0, since shifts and xors of 0
  // stay 0.
  std::uint64_t state = 0xa4093822299f31d0ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  static constexpr std::string_view kAlphabet = "0123456789:.-eE+ABCDabcd/=rydn";
  std::uint64_t seq = 0;
  int accepted = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string text;
    switch (next() % 4) {
      case 0: text = frame(peer(PlayEventKind::Tap, "bo", "ana", ++seq)); break;
      case 1: text = frame(hello_from_bo(++seq)); break;
      case 2: text = payload_frame("FL\x01xyz"); break;
      default: text = "ready"; break;
    }
    // With 0, 1 or 2 edits, some frames stay well formed, which the accepted count at the end
    // needs.
    const int edits = static_cast<int>(next() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text[at] = kAlphabet[next() % kAlphabet.size()]; break;
        case 1: text.erase(at, 1 + next() % 4); break;
        default: text[at] = static_cast<char>(next() & 0xff); break;
      }
    }
    if (i % 10 == 0) {
      text.resize(next() % 48);
      for (char& c : text) c = static_cast<char>(next() & 0xff);
    }
    const Snapshot before = snapshot();
    session.on_text(text);
    // No new event marks a rejection, and the snapshot must then match. A plain "ready" pushes a
    // Status and so counts as accepted.
    if (session.events().size() == before.events) {
      EXPECT_EQ(snapshot(), before) << text;
    } else {
      ++accepted;
    }
    ASSERT_TRUE(session.ready()) << text;
    // Welcomes and the hello after each "ready" pile up here; emptying the outbox keeps
    // queue_event from running into kOutboxLimit.
    if (session.outbox().size() > 10) session.outbox().clear();
    if (i % 50 == 0) drain();
    session.take_overflow();
  }
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace grazeling_net::live
