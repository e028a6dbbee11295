/*
 * Turns the press in meadow.carried into queued play events. Each call measures the pointer's
 * offset from the press origin in units of hold.scale, decides whether the press counts as a
 * stroke and derives the force from its age. While the press lasts, the result goes back into the
 * hold and is sent at a limited rate. On release the hold is cleared and finish queues the closing
 * event.
 */
#include "core/simulation/hold.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/simulation/play_scene.h"
#include "core/uuid.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kStrokeSideways = 0.13f;  // held-sheep widths
constexpr float kStrokeSlope = 0.8f;
constexpr float kSidewaysGain = 1.65f;
constexpr float kForceDelayS = 0.16f;
constexpr float kForceRiseS = 1.4f;
constexpr double kTapShorterThanS = 0.32;
constexpr double kReplyWithinS = 10.0;
constexpr double kMoveEveryS = 0.05;
constexpr double kRestEveryS = 0.19;
constexpr std::size_t kTapIdChars = 20;

// Turns the finished press into its "tap" or "rub".
void finish(Simulation& meadow, PlayEvent e, bool stroking, double elapsed) {
  const double now = meadow.scene_time;
  // The negated test also sends a NaN elapsed time to the rub branch. A rub clears last_tap_to, so
  // the next tap carries no interval.
  if (stroking || !(elapsed < kTapShorterThanS)) {
    e.kind = PlayEventKind::Rub;
    meadow.last_tap_to.reset();
    queue_play_event(meadow, e);
    return;
  }
  e.kind = PlayEventKind::Tap;
  // Must run before last_tap_at is overwritten below, or the interval would be zero.
  if (meadow.last_tap_to == e.to) e.interval = std::min(now - meadow.last_tap_at, kMaxTapIntervalS);
  meadow.last_tap_to = e.to;
  meadow.last_tap_at = now;
  e.tap_id = uuid_simple_lower(e.token).substr(0, kTapIdChars);
  const std::size_t own = sheep_of_member(meadow, e.from);
  if (own != kNoSheep) {
    const Sheep& s = meadow.sheep[own];
    if (s.tapped_by == e.to && now - s.tapped_at < kReplyWithinS) e.reply = s.tapped_id;
  }
  queue_play_event(meadow, e);
}

}  // namespace

void end_hold(Simulation& meadow, std::optional<Vec2> pointer, bool release) {
  if (!meadow.carried) return;
  Hold& hold = *meadow.carried;
  bool stroking = hold.stroking;
  float x = hold.event.x;
  float y = hold.event.y;
  bool moved = hold.moved;
  if (pointer) {
    const float dx = (pointer->x - hold.origin.x) / hold.scale;
    const float dy = (pointer->y - hold.origin.y) / hold.scale;
    // Once set, stroking stays set for the whole press. An offset of 0.2 across and 0.3 down is no
    // stroke, since 0.2 is not above 0.24.
    if (std::fabs(dx) > kStrokeSideways && std::fabs(dx) > kStrokeSlope * std::fabs(dy)) stroking = true;
    x = std::clamp(dx * kSidewaysGain, -1.0f, 1.0f);
    y = std::clamp(dy, -1.0f, 1.0f);
    moved = true;
  }
  const double now = meadow.scene_time;
  const double elapsed = now - hold.started;
  // No force for the first 0.16 s, half at 0.86 s, full from 1.56 s.
  const float force =
      stroking ? 0.0f : std::min(std::max(static_cast<float>(elapsed) - kForceDelayS, 0.0f) / kForceRiseS, 1.0f);

  if (release) {
    PlayEvent e = hold.event;
    e.x = x;
    e.y = y;
    e.force = force;
    e.stroking = stroking;
    meadow.carried.reset();
    finish(meadow, std::move(e), stroking, elapsed);
    return;
  }

  hold.event.kind = PlayEventKind::Move;
  hold.event.x = x;
  hold.event.y = y;
  hold.event.force = force;
  hold.event.stroking = stroking;
  hold.stroking = stroking;
  if (now - hold.last_sent < (moved ? kMoveEveryS : kRestEveryS)) {
    // Remembers movement that was held back, so the next call uses the shorter interval even if
    // the pointer rests by then.
    hold.moved = moved;
    return;
  }
  hold.last_sent = now;
  hold.moved = false;
  const PlayEvent e = hold.event;
  queue_play_event(meadow, e);
}

}  // namespace grazeling_core::simulation
