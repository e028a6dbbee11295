/*
 * Drives follow_shared_path frame by frame on a small meadow and checks where the sheep ends up.
 * Slot sheep in state 3 have a fixed path point, so the drop, the direct snap and the limited
 * catch-up can each be seen alone. Member sheep are tested by setting shared_time to a chosen
 * moment of a chosen period, which needs the same phase q that the walk itself uses.
 */
#include "core/simulation/shared_paths.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/simulation/members.h"
#include "core/simulation/shared.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling_core::simulation {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::small_meadow;

constexpr float kDt = 1.0f / 120.0f;

FlockSlot slot_at(GroundPoint centre, float offset) {
  return FlockSlot{.id = 2, .centre = centre, .seed = 5, .offset = offset, .roam = 0.8f, .flag = false};
}

TEST(SharedPaths, RebuiltSheepDropInAfterTheirTime) {
  // The drop lasts 0.73 + 0.23 * quirk, so with the entrance at 2.0 the landings fall at 2.73 and
  // 2.96.
  for (const auto& [quirk, lands] : {std::pair{0.0f, 0.73}, std::pair{1.0f, 0.96}}) {
    Simulation m = small_meadow();
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.75f));
    m.sheep[i].slot = slot_at(m.sheep[i].pos, 0.3f);
    m.sheep[i].state_code = 3;  // tired: it stands still
    m.sheep[i].quirk = quirk;
    m.sheep[i].entrance = 2.0;
    m.scene_time = 1.9;
    follow_shared_path(m, i, kDt);
    EXPECT_EQ(m.sheep[i].hop, 0.0f);  // still waiting
    double landed = 0.0;
    float start_hop = 0.0f;
    // The limit of 4.0 ends the loop even if the sheep never lands.
    while (m.sheep[i].entrance && m.scene_time < 4.0) {
      m.scene_time += kDt;
      follow_shared_path(m, i, kDt);
      // Hop stays 0 while waiting, so this keeps the first height of the fall, when hardly any of
      // it has been lost; the 5 % tolerance below covers that loss.
      if (start_hop == 0.0f) start_hop = m.sheep[i].hop;
      landed = m.scene_time;
    }
    // Landing shows on the first frame at or past the end of the drop, hence a tolerance of one
    // frame.
    EXPECT_NEAR(landed, 2.0 + lands, kDt) << quirk;
    EXPECT_EQ(m.sheep[i].hop_speed, 1.05f);
    EXPECT_EQ(m.sheep[i].squash, 0.73f);
    // It starts 12 % of the view height above the top edge.
    const testing::OnScreen s = testing::on_screen(m, m.sheep[i].pos);
    EXPECT_NEAR(start_hop, (0.12f * 1080.0f + s.point.y) / s.k, 0.05f * start_hop) << quirk;
  }
}

TEST(SharedPaths, ATiredSheepStandsAtItsCentreFacingItsOffset) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.75f));
  const GroundPoint centre = m.sheep[i].pos;
  m.sheep[i].slot = slot_at(centre, 0.25f);
  m.sheep[i].state_code = 3;
  m.sheep[i].pos.x += 0.5f;  // without a pending turn it steps straight back
  m.shared_time = 1234.0;
  follow_shared_path(m, i, kDt);
  EXPECT_EQ(m.sheep[i].pos, centre);
  EXPECT_FLOAT_EQ(m.sheep[i].heading, 0.75f);
  EXPECT_EQ(m.sheep[i].state, SheepState::Idle);
}

TEST(SharedPaths, APushedSheepTurnsFirstThenCatchesUp) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.75f));
  const GroundPoint centre = m.sheep[i].pos;
  m.sheep[i].slot = slot_at(centre, 0.25f);
  m.sheep[i].state_code = 3;
  m.sheep[i].pos.x += 3.0f;
  m.sheep[i].heading = 0.0f;  // facing away from the path
  // This flag selects the limited turn and catch-up; without it the first call would put the sheep
  // straight on its centre.
  m.sheep[i].turn_pending = true;
  float last_heading = 0.0f;
  GroundPoint last = m.sheep[i].pos;
  // At most 600 frames, or 5 s, are allowed for turning round and walking back the 3 units.
  for (int n = 0; n < 600 && m.sheep[i].turn_pending; ++n) {
    follow_shared_path(m, i, kDt);
    // The limits per frame are 4 / 120 = 0.033 radians and 1.8 / 120 = 0.015 units, plus a little
    // for rounding.
    EXPECT_LE(std::fabs(m.sheep[i].heading - last_heading), 4.0f * kDt + 1e-5f);
    EXPECT_LE(distance(m.sheep[i].pos, last), 1.8f * kDt + 1e-5f);
    last_heading = m.sheep[i].heading;
    last = m.sheep[i].pos;
  }
  EXPECT_FALSE(m.sheep[i].turn_pending);
  EXPECT_LT(distance(m.sheep[i].pos, centre), 0.02f);
}

class MemberWalk : public ::testing::Test {
 protected:
  MemberWalk() {
    CircleMember row;
    row.id = "ann";
    row.updated = 2.0e6;  // fresh at every time the tests use
    m.roster.push_back(row);
    i = add_sheep(m, ground_at(m, 0.5f, 0.75f));
    m.sheep[i].owner = "ann";
    // Must be the same draw as in member_sample, or time_in would land in the wrong part of a
    // period.
    q = static_cast<double>(draw(name_hash("ann") + kGamma));
  }
  // Shared time `since` seconds into period n.
  double time_in(std::int64_t n, double since) const { return static_cast<double>(n) * 34.0 - q * 34.0 + since; }

  Simulation m = small_meadow();
  std::size_t i = 0;
  double q = 0.0;
};

TEST_F(MemberWalk, FromThePreviousSpotToTheCurrentAtWalkingPace) {
  const std::int64_t n = 30000;
  m.shared_time = time_in(n, 1.0);
  follow_shared_path(m, i, kDt);
  const GroundPoint prev = members::home_spot("ann", false, n - 1, true);
  const GroundPoint spot = members::home_spot("ann", false, n, true);
  const float len = distance(prev, spot);
  // Keeps the arrival check inside period n: 15 units take 33.3 s, and the extra 0.5 s still ends
  // before 34.
  ASSERT_LT(len, 15.0f);
  EXPECT_NEAR(distance(m.sheep[i].pos, prev), 0.45f, 1e-3);
  EXPECT_EQ(m.sheep[i].state, SheepState::Walking);
  m.shared_time = time_in(n, len / 0.45 + 0.5);
  follow_shared_path(m, i, kDt);
  EXPECT_EQ(m.sheep[i].pos, spot);
  EXPECT_EQ(m.sheep[i].state, SheepState::Idle);
  EXPECT_NEAR(m.sheep[i].heading, 1.4f, 1e-6);  // every other owner's resting direction
}

TEST_F(MemberWalk, ALegLongerThanAPeriodIsCutShort) {
  const std::int64_t n = 30000;
  const GroundPoint spot = members::home_spot("ann", false, n, true);
  // The previous spot lies 20 units away: more than 0.45 * 34 = 15.3 can be walked.
  m.previous_spots["ann"] = PreviousSpot{0, n - 1, {spot.x - 20.0f, spot.z}};
  // By 33.9 s the sheep has walked 15.255 of the 20 units, so 4.745 remain.
  m.shared_time = time_in(n, 33.9);
  follow_shared_path(m, i, kDt);
  EXPECT_EQ(m.sheep[i].state, SheepState::Walking);
  EXPECT_NEAR(distance(m.sheep[i].pos, spot), 20.0f - 0.45f * 33.9f, 1e-2);
  // The next period starts its leg from the spot of the period just ended.
  m.shared_time = time_in(n + 1, 0.0001);
  // The planted entry is for period n - 1 and no longer matches, so the start is computed anew as
  // the home spot of period n.
  follow_shared_path(m, i, kDt);
  EXPECT_LT(distance(m.sheep[i].pos, spot), 0.01f);
}

}  // namespace
}  // namespace grazeling_core::simulation
