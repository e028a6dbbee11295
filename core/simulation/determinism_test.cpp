// Equal seeds and inputs must give equal meadows, bit for bit, in every build: peers of
// one pasture derive shared clouds and spots independently, and a meadow replays the
// same way on Linux and on Windows.
#include <gtest/gtest.h>

#include "core/simulation/clouds.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/testing/digest.h"

namespace grazeling_core::simulation {
namespace {

using testing::Digest;

std::uint64_t digest(const Simulation& m) {
  Digest d;
  d.add(m.rng);
  d.add(m.next_id);
  d.add(m.horizon);
  d.add(m.look.eye);
  d.add(m.look.proj);
  for (const Cloud& c : m.clouds) {
    d.add(c.id);
    for (float v : {c.x, c.y, c.speed, c.phase, c.size, c.glow, c.ripeness, c.push}) d.add(v);
    for (const Puff& p : c.puffs) d.add(p);
  }
  for (const Sheep& s : m.sheep) {
    d.add(s.id);
    d.add(s.pos);
    for (float v : {s.heading, s.timer, s.quirk}) d.add(v);
  }
  return d.value();
}

std::uint64_t run(std::uint64_t seed, float width, float height, const char* scene) {
  Simulation m = new_simulation(width, height, scene::scene_preset(scene), seed);
  // Long enough for clouds to leave on the left and be rebuilt, and for puffs to spring.
  for (int i = 0; i < 3000; ++i) {
    if (i == 100 && !m.clouds.empty()) pluck_puff(m.clouds[0], 1);
    step_clouds(m, 0.05f);
  }
  return digest(m);
}

TEST(Determinism, EqualSeedsGiveEqualMeadows) {
  EXPECT_EQ(run(42, 1920.0f, 1080.0f, "golden"), run(42, 1920.0f, 1080.0f, "golden"));
  EXPECT_EQ(run(7, 800.0f, 600.0f, "day"), run(7, 800.0f, 600.0f, "day"));
  EXPECT_NE(run(42, 1920.0f, 1080.0f, "golden"), run(43, 1920.0f, 1080.0f, "golden"));
  EXPECT_NE(run(42, 1920.0f, 1080.0f, "golden"), run(42, 1920.0f, 1080.0f, "day"));
}

TEST(Determinism, SameBitsInBothBuilds) {
  // Recorded from the native build; the Windows build under Wine must give the same
  // digests. A change here means meadows no longer agree across builds or versions.
  EXPECT_EQ(run(42, 1920.0f, 1080.0f, "golden"), 0xd20d25edde910dd4ull);
  EXPECT_EQ(run(7, 800.0f, 600.0f, "day"), 0x5f8c4052e0f04888ull);
}

}  // namespace
}  // namespace grazeling_core::simulation
