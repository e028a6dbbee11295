/*
 * Times room key derivation, sealing, opening, envelope reading and the handling of a received
 * frame. Each benchmark prepares its inputs before the loop, so only the loop body is measured,
 * and passes results to DoNotOptimize so that the compiler can't remove the work.
 */
#include <vector>

#include <benchmark/benchmark.h>

#include "core/simulation/clock.h"
#include "core/testing/fixed_random.h"
#include "net/envelope.h"
#include "net/live_session.h"
#include "net/seal.h"

namespace grazeling_net {
namespace {

constexpr std::string_view kRoomText = "circle/3F2504E0-4F89-41D3-9A0C-0305E82C3301";

void BM_DeriveRoomKeys(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(seal::derive_room_keys(kRoomText));
}
BENCHMARK(BM_DeriveRoomKeys);

void BM_SealLargestPayload(benchmark::State& state) {
  const auto keys = seal::derive_room_keys(kRoomText);
  // 1124 bytes, the most that still fits the 1536 characters open_sealed accepts.
  const std::vector<std::uint8_t> plain(seal::kMaxPayloadBytes, 0x42);
  for (auto _ : state) benchmark::DoNotOptimize(seal::seal_payload(keys, plain, seal::Nonce{}));
}
BENCHMARK(BM_SealLargestPayload);

void BM_OpenLargestPayload(benchmark::State& state) {
  const auto keys = seal::derive_room_keys(kRoomText);
  // Sealed once outside the loop, so that only opening is timed. One byte more would make
  // open_sealed stop at its length check and measure almost nothing.
  const auto text =
      *seal::seal_payload(keys, std::vector<std::uint8_t>(seal::kMaxPayloadBytes, 0x42), seal::Nonce{});
  for (auto _ : state) benchmark::DoNotOptimize(seal::open_sealed(keys, text));
}
BENCHMARK(BM_OpenLargestPayload);

void BM_ReadEnvelope(benchmark::State& state) {
  const auto keys = seal::derive_room_keys(kRoomText);
  envelope::Envelope e;
  e.event = grazeling_core::PlayEvent::make(grazeling_core::PlayEventKind::Tap, "member-a",
                                            "member-b");
  e.event.interval = 0.5;
  e.seq = 42;
  e.created = 1767139200.25;
  // Dereferenced unchecked: the benchmark relies on this small event being written successfully.
  const auto text = *envelope::write_event(keys, e, seal::Nonce{});
  for (auto _ : state) benchmark::DoNotOptimize(envelope::read_envelope(keys, text));
}
BENCHMARK(BM_ReadEnvelope);

// A pulse frame through the whole receive path: open, try as an envelope, hand over.
void BM_OnTextPayloadFrame(benchmark::State& state) {
  auto clock = std::make_shared<grazeling_core::simulation::FixedClock>(1767139200.0);
  auto random = grazeling_core::testing::FixedRandom::counting();
  auto session = live::new_link_session("a", kRoomText, nullptr, clock, random, 5);
  // The prefix is the fixed clock's time in milliseconds. The 200 bytes become 228 with nonce and
  // tag, hence 304 characters after the colon.
  const std::string frame =
      "1767139200000:" + *seal::seal_payload(session.room_keys(),
                                             std::vector<std::uint8_t>(200, 0x46), seal::Nonce{});
  live::SharedLinkStatus shared;
  for (auto _ : state) {
    // The same session and frame serve every iteration, and the time includes publish_status
    // handing its events to the callback.
    session.on_text(frame);
    session.publish_status(shared, [](live::LinkEvent e) { benchmark::DoNotOptimize(e); });
  }
}
BENCHMARK(BM_OnTextPayloadFrame);

}  // namespace
}  // namespace grazeling_net
