/*
 * Drives build_frame with small hand-built meadows and compares the returned frame records with
 * numbers worked out from the same inputs. Most tests start from small_meadow, add just the
 * clouds, sheep, loose pieces or guests they need, set the clocks by hand, and then read the
 * uniforms, instance lists, cloud keys and draw runs. Expected sizes are in pixels: 10.8 px per
 * cloud unit on a 1920 by 1080 screen, times the scale passed as the second argument. Setting a
 * flock link switches several rules at once, so linked and unlinked meadows are tested apart. The
 * last tests check limits, repeatability and the empty case on whole meadows.
 */
#include "core/simulation/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/simulation/clouds.h"
#include "core/simulation/flock.h"
#include "core/simulation/member_palette.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/testing/fixed_random.h"

namespace grazeling_core::simulation::drawing {
namespace {

using shader_types::CloudInstance;
using shader_types::DrawRun;
using shader_types::FrameData;
using shader_types::SheepInstance;
using shader_types::SpriteInstance;
using testing::add_sheep;
using testing::ground_at;
using testing::small_meadow;

constexpr float kTol = 1e-4f;

// EXPECT_NEAR does not stop the test, so one call reports every component that is off. A tolerance
// of zero asks for exact equality, which the tests use where a value should be passed through
// unchanged.
void expect_vec(const Vec4& got, const Vec4& want, const std::string& what, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol) << what << ".x";
  EXPECT_NEAR(got.y, want.y, tol) << what << ".y";
  EXPECT_NEAR(got.z, want.z, tol) << what << ".z";
  EXPECT_NEAR(got.w, want.w, tol) << what << ".w";
}

// Compares raw memory, which is stricter than comparing floats: 0.0 and -0.0 count as different.
// The empty test comes before memcmp because data() of an empty vector may be null, and memcmp
// must not be given a null pointer even for zero bytes.
template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Glow records are not compared with each other; both lists have to be empty, so two frames that
// carry glows never count as the same. The remaining float records go through memcmp and the rest
// through their own operator==.
bool same_frames(const FrameData& a, const FrameData& b) {
  return std::memcmp(&a.uniforms, &b.uniforms, sizeof a.uniforms) == 0 && a.behind == b.behind &&
         a.ground == b.ground && a.darkening == b.darkening && same_bytes(a.puffs, b.puffs) &&
         same_bytes(a.clouds, b.clouds) && a.cloud_keys == b.cloud_keys && same_bytes(a.sheep, b.sheep) &&
         a.glows.empty() && b.glows.empty() && same_bytes(a.sprites, b.sprites) && a.order == b.order;
}

// The instance fields the builder always leaves at zero.
void expect_no_roll_and_no_fourth_snow(const FrameData& f) {
  // An empty sheep list passes without checking anything, so the callers test the number of sheep
  // first.
  for (const SheepInstance& s : f.sheep) {
    EXPECT_EQ(s.depth.z, 0.0f);
    EXPECT_EQ(s.snow.w, 0.0f);
  }
}

// A flock link for the meadow; the frame clock becomes the shared time.
void link(Simulation& m) {
  // The generator is built once and lives for the whole test run, so what it has already handed
  // out depends on the tests that ran before. The expectations rely only on a flock being present,
  // not on its contents.
  static grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::counting(1);
  m.flock = new_flock("abc", std::nullopt, random);
}

// Takes a fresh id from the meadow, because loose pieces and cloud keys refer to clouds by id.
// With one known puff of radius 2 at the cloud's own origin, the expected boxes and shadows can be
// worked out by hand.
Cloud one_puff_cloud(Simulation& m, float x, float y) {
  Cloud c;
  c.id = ++m.next_id;
  c.x = x;
  c.y = y;
  c.size = 20.0f;
  c.phase = 0.25f;
  c.puffs.push_back({0.0f, 0.0f, 2.0f, 2.0f, 2.0f, 0.0f, 0.1f});
  return c;
}

// Size 2 at scale 1 gives every piece a radius of 2 * 10.8 = 21.6 px at frame scale 1. The wobble
// and merge fields keep their defaults, and tests that depend on them set them afterwards.
Tuft tuft_of(TuftState state, Vec2 pos, std::uint64_t cloud = 0) {
  Tuft t;
  t.state = state;
  t.pos = pos;
  t.cloud = cloud;
  t.size = 2.0f;
  t.scale = 1.0f;
  t.phase = 0.4f;
  return t;
}

TEST(BuildFrame, ClocksWindCursorAndLights) {
  Simulation m = small_meadow();
  m.scene_time = 5000.0;
  m.pointer_ground = {1.5f, -12.0f};
  m.pointer_speed = 0.4f;
  const FrameData f = build_frame(m, 2.0f);
  const auto& u = f.uniforms;
  // 1 / 3840 is about 0.00026, close to the default tolerance of 0.0001, so a wrong reciprocal
  // could slip through without the tighter bound. The same goes for the small last component of
  // the gust below.
  expect_vec(u.viewport, {3840.0f, 2160.0f, 1.0f / 3840.0f, 1.0f / 2160.0f}, "viewport", 1e-9f);
  // The first clock wraps at 4096: 5000 - 4096 = 904, compared exactly. For the last two, 5500
  // less 875 turns of 2 pi leaves 2.2129, and 8500 less 1352 turns leaves 5.1335.
  EXPECT_EQ(u.time.x, 904.0f);
  // 60 wraps to 0; 5500 and 8500 less whole turns.
  expect_vec(u.time, {904.0f, 0.0f, 2.2128562f, 5.1334647f}, "time");
  expect_vec(u.gust, {0.55225327f, 0.30613587f, 0.23539983f, 4.3979795e-05f}, "gust", 1e-6f);
  // The first two components form a unit vector: 0.9404 squared plus 0.3401 squared is 1.
  expect_vec(u.wind, {0.94037628f, 0.34013611f, 1.0f, 2.4f}, "wind", 1e-7f);
  expect_vec(u.cursor, {1.5f, -12.0f, 1.15f, 0.4f}, "cursor", 0.0f);
  expect_vec(u.shadowTint, {m.preset.shadow_tint.x, m.preset.shadow_tint.y, m.preset.shadow_tint.z,
                            m.preset.shadow_strength}, "shadowTint", 0.0f);
  expect_vec(u.lightWarm, {m.preset.light_warm.x, m.preset.light_warm.y, m.preset.light_warm.z, 1.0f},
             "lightWarm", 0.0f);
  expect_vec(u.bounce, {m.preset.bounce.x, m.preset.bounce.y, m.preset.bounce.z, 1.0f}, "bounce", 0.0f);
  EXPECT_EQ(u.counts.y, m.horizon);

  // A meadow that has run for days keeps exact phases: the wrap is taken in double.
  m.scene_time = 4096.0 * 1000.0 + 0.5;
  // 1000 whole wraps of 4096 drop out and leave exactly 0.5.
  EXPECT_EQ(build_frame(m, 1.0f).uniforms.time.x, 0.5f);

  // With a flock link the clocks follow the shared time.
  link(m);
  m.shared_time = 5000.0;
  // The scene time still stands at 4096000.5 here, so 904 can only have come from the shared time.
  EXPECT_EQ(build_frame(m, 1.0f).uniforms.time.x, 904.0f);
}

// Builds each scene's sun vector from the sun direction's parts along the camera's right and up
// axes plus a fixed height, then checks that the frame holds it normalised.
TEST(BuildFrame, SunHeightBySceneAndPastureFlag) {
  struct Case {
    const char* id;
    float height;
  };
  const Case cases[] = {{"day", 0.55f}, {"golden", 0.04f}, {"meadow-dusk", 0.04f}, {"first-snow", 0.04f},
                        {"snow-dusk", 0.04f}};
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    m.preset = scene::scene_preset(c.id);
    // The look has to be rebuilt after the preset changes, since its right and up axes are what
    // the sun direction is projected on below.
    m.look = scene::scene_look(16.0f / 9.0f, m.preset);
    const Vec4 sun = build_frame(m, 1.0f).uniforms.sunScreen;
    const float a = dot(m.preset.sun_dir, m.look.right);
    const float b = dot(m.preset.sun_dir, m.look.up);
    // Normalising scales all three parts alike, so sun.z / hypot(sun.x, sun.y) equals height /
    // hypot(a, b). Multiplying by hypot(a, b) gives the height back without knowing the length
    // that was divided out.
    EXPECT_NEAR(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z, 1.0f, 1e-6f) << c.id;
    // The unnormalised height, recovered from the ratio to the screen part.
    EXPECT_NEAR(sun.z / std::hypot(sun.x, sun.y) * std::hypot(a, b), c.height, 1e-5f) << c.id;
    EXPECT_NEAR(sun.x / sun.y, a / b, 1e-5f) << c.id;
    EXPECT_EQ(sun.w, 1.0f) << c.id;
    // The flag is a number, and 2 switches the last component off just as a 1 would be expected
    // to; the frame holds only 0 or 1.
    m.preset.non_pasture = 2;
    EXPECT_EQ(build_frame(m, 1.0f).uniforms.sunScreen.w, 0.0f) << c.id;
  }
}

TEST(BuildFrame, CloudShadows) {
  Simulation m = small_meadow();
  FrameData f = build_frame(m, 1.0f);
  EXPECT_EQ(f.uniforms.counts.x, 0.0f);
  // Unused slots must be exactly zero, not left over from anything else.
  for (const Vec4& s : f.uniforms.cloudShadow) expect_vec(s, {}, "no shadow", 0.0f);

  // One puff of radius 2 centred on the origin, at the middle of the screen.
  m.clouds.push_back(one_puff_cloud(m, 960.0f, 150.0f));
  m.clouds.back().ripeness = 0.5f;
  f = build_frame(m, 1.0f);
  const float tan_x = m.look.tan_half_fov_x;
  // The puff is 4 units wide, so half its width is taken to pixels, then to a share of the screen,
  // then to ground width at distance 20. That comes to 0.4275 * tan_x, so the floor of 1 in the
  // next expectation decides the result unless tan_x is above about 2.34.
  const float half_width = 4.0f * 0.5f * 10.8f / 1920.0f * 2.0f * tan_x * 20.0f * 0.95f;
  EXPECT_EQ(f.uniforms.counts.x, 1.0f);
  // The last component scales with ripeness: 4 / 90 * 0.5 is about 0.022. Screen x 960 is the
  // centre, which is why the shadow's ground x is 0.
  expect_vec(f.uniforms.cloudShadow[0], {0.0f, -20.0f, 1.0f / std::max(half_width, 1.0f), 4.0f / 90.0f * 0.5f},
             "shadow", 1e-6f);

  // Twelve clouds now compete for eight shadow slots. The check on y also proves that each slot
  // was filled, because an unused one would hold 0.
  for (int i = 0; i < 11; ++i) m.clouds.push_back(make_cloud(m, 160.0f * static_cast<float>(i), 1.0f));
  f = build_frame(m, 1.0f);
  EXPECT_EQ(f.uniforms.counts.x, 8.0f);
  for (int i = 0; i < 8; ++i) EXPECT_LT(f.uniforms.cloudShadow[i].y, -14.0f) << i;
}

// The greeting ripple takes the slot right after the guests' presses and shares their limit of 24.
// With 30 guests the limit is already used up and the ripple is left out; with a link the guests
// do not count, so it lands in slot 0.
TEST(BuildFrame, GreetingRipple) {
  struct Case {
    const char* name;
    const char* scene;
    int guests;
    bool linked;
    float want_count;
    bool want_ripple;
  };
  const Case cases[] = {
      {"alone on the meadow", "golden", 0, false, 1.0f, true},
      {"after the guests' presses", "golden", 3, false, 4.0f, true},
      {"dropped at 24 presses", "golden", 30, false, 24.0f, false},
      {"never in first snow", "first-snow", 0, false, 0.0f, false},
      {"never in snow dusk", "snow-dusk", 0, false, 0.0f, false},
      {"linked: no guest presses, still the ripple", "golden", 3, true, 1.0f, true},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    m.preset = scene::scene_preset(c.scene);
    for (int i = 0; i < c.guests; ++i) {
      guests::Guest g;
      g.id = static_cast<std::uint64_t>(i + 1);
      g.centre = {static_cast<float>(i), -10.0f};
      g.radius = 0.5f;
      g.extent = 0.5f;
      m.guests.list.push_back(g);
    }
    if (c.linked) link(m);
    m.scene_time = 100.0;
    m.shared_time = 7.0;  // the ripple runs on the scene time even when linked
    // The flash started at 99.5 and the scene time is 100, so the ripple is 0.5 s old. Reading the
    // shared time of 7 instead would give a negative age.
    m.greeting_flash = GreetingFlash{{2.0f, -8.0f}, 99.5};
    // Binding the reference to a member of the returned frame keeps the whole temporary frame
    // alive until the end of the loop body.
    const auto& u = build_frame(m, 1.0f).uniforms;
    EXPECT_EQ(u.pressCount.x, c.want_count) << c.name;
    // This has to come before the slot index is worked out: a count of 0 less one would wrap to a
    // huge unsigned index, and at 24 the last slot belongs to a guest.
    if (!c.want_ripple) continue;
    const auto i = static_cast<std::size_t>(c.want_count) - 1;
    // The ripple lasts 1.55 s, so t is about 0.323. The ring is then at 4.6 * 0.323 + 0.24 =
    // 1.724, and the smoothstep fade leaves 0.755 * 0.34 = 0.257 of strength.
    const float t = 0.5f / 1.55f;
    expect_vec(u.press[i], {2.0f, -8.0f, 1.85185182f, 2.08333349f}, c.name);
    expect_vec(u.pressLook[i], {0.0f, 4.6f * t + 0.24f, (1.0f - (3.0f - 2.0f * t) * t * t) * 1.0f * 0.34f, 0.0f},
               c.name);
    expect_vec(u.pressLean[i], {}, c.name, 0.0f);
  }
}

TEST(BuildFrame, OneCloudRecord) {
  Simulation m = small_meadow();
  m.clouds.push_back(one_puff_cloud(m, 100.0f, 200.0f));
  const FrameData f = build_frame(m, 1.0f);
  const float S = 10.8f;
  // The floor of 2.4 units gives r = 25.92 px, although the puff itself is drawn at 21.6 px. The
  // softness 0.39 * r is then 10.11 px and the padding 23.74 px.
  const float r = 2.4f * S;  // the mean radius 2 is below the floor
  const float pad = 1.4f * 0.39f * r + 0.37f * r;
  ASSERT_EQ(f.puffs.size(), 1u);
  expect_vec(f.puffs[0].a, {100.0f, 200.0f, 2.0f * S, 0.1f}, "puff");
  ASSERT_EQ(f.clouds.size(), 1u);
  const CloudInstance& c = f.clouds[0];
  // Left, top and right grow from the puff's edge by the padding, giving about 54.7, 154.7 and
  // 145.3. The bottom is measured from the cloud's own y instead: 200 + 4.15 + 15.16 = 219.3, a
  // little above the puff's lower edge at 221.6.
  expect_vec(c.rect, {100.0f - 2.0f * S - pad, 200.0f - 2.0f * S - pad, 100.0f + 2.0f * S + pad,
                      200.0f + 0.16f * r + 1.5f * 0.39f * r}, "rect");
  // The first component is the index of the cloud's first puff in the shared puff list, the second
  // the number of body puffs, and the third the number of extra puffs from a piece being pulled
  // out.
  expect_vec(c.shape, {0.0f, 1.0f, 0.0f, 200.0f}, "shape", 0.0f);
  expect_vec(c.look, {0.39f * r, 1.0f, 0.25f, r}, "look");
  expect_vec(c.anim, {0.35f, 1.0f, 0.0f, 0.24f * r}, "anim");
  expect_vec(c.origin, {100.0f, 200.0f, 2.0f * S, 0.0f}, "origin");
  EXPECT_EQ(f.behind, 1u);
  ASSERT_EQ(f.cloud_keys.size(), 1u);
  EXPECT_EQ(f.cloud_keys[0].cloud, m.clouds[0].id);
}

// A key stands for the drawn picture of a cloud, not for its place: moving the cloud keeps the
// key, while its glow, its puffs or the frame scale change it.
TEST(BuildFrame, CloudKeysFollowThePicture) {
  Simulation m = small_meadow();
  m.clouds.push_back(make_cloud(m, 500.0f, 1.0f));
  const std::uint64_t key = build_frame(m, 1.0f).cloud_keys.at(0).key;
  EXPECT_EQ(build_frame(m, 1.0f).cloud_keys.at(0).key, key);
  // The cloud drifting along does not redraw its picture.
  m.clouds[0].x += 37.0f;
  EXPECT_EQ(build_frame(m, 1.0f).cloud_keys.at(0).key, key);

  // Each change is made on its own copy of the meadow, so a differing key has just one possible
  // cause.
  Simulation glowing = m;
  // nextafter gives the smallest float above zero, so any glow at all must change the key, however
  // faint.
  glowing.clouds[0].glow = std::nextafter(0.0f, 1.0f);
  EXPECT_NE(build_frame(glowing, 1.0f).cloud_keys.at(0).key, key);
  Simulation plucked = m;
  plucked.clouds[0].puffs[2].radius *= 0.9f;
  EXPECT_NE(build_frame(plucked, 1.0f).cloud_keys.at(0).key, key);
  EXPECT_NE(build_frame(m, 2.0f).cloud_keys.at(0).key, key);
}

// Untouched clouds come first in list order, then the cloud with a piece being pulled out of it,
// then the loose pieces and the released fleece. That makes 3 + 1 + 1 + 1 = 6 records, and only
// the four real clouds have keys.
TEST(BuildFrame, CloudOrderAndPieces) {
  Simulation m = small_meadow();
  for (int i = 0; i < 3; ++i) m.clouds.push_back(make_cloud(m, 200.0f + 600.0f * static_cast<float>(i), 1.0f));
  Cloud bare;
  bare.id = ++m.next_id;
  bare.x = 1700.0f;
  bare.y = 100.0f;
  m.clouds.push_back(bare);
  // A piece being pulled out of the second cloud, and a loose piece at rest.
  Tuft pulled = tuft_of(TuftTugged{}, {800.0f, 400.0f}, m.clouds[1].id);
  pulled.attach = {1.0f, 2.0f};
  pulled.wobble = 1.0f;
  m.tufts.push_back(pulled);
  m.tufts.push_back(tuft_of(TuftCarried{}, {300.0f, 500.0f}));
  m.poofs.push_back(Poof{{900.0f, 700.0f}, {900.0f, 720.0f}, ground_at(m, 0.5f, 0.7f), 1.5f, 0.1f, 0.3f, 0.6f, 2.0f});

  const FrameData f = build_frame(m, 1.0f);
  ASSERT_EQ(f.clouds.size(), 6u);
  EXPECT_EQ(f.behind, 3u);
  ASSERT_EQ(f.cloud_keys.size(), 4u);
  const std::uint64_t want_order[] = {m.clouds[0].id, m.clouds[2].id, bare.id, m.clouds[1].id};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.cloud_keys[i].cloud, want_order[i]) << i;

  // The bare cloud: no body, R = 2.4 S.
  const CloudInstance& empty = f.clouds[2];
  EXPECT_EQ(empty.shape.y, 0.0f);
  EXPECT_NEAR(empty.look.w, 2.4f * 10.8f, kTol);

  // The pulled cloud: its body, three neck puffs and the tugged piece.
  const CloudInstance& pulling = f.clouds[3];
  EXPECT_EQ(pulling.shape.y, static_cast<float>(m.clouds[1].puffs.size()));
  EXPECT_EQ(pulling.shape.z, 4.0f);
  // Puffs of one cloud lie together, body first and extras after it, so first index plus body
  // count is where the neck begins. The last puff component tells them apart: 0.2 for the neck,
  // 0.5 for the tugged piece.
  const auto neck = static_cast<std::size_t>(pulling.shape.x + pulling.shape.y);
  for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(f.puffs[neck + j].a.w, 0.2f) << j;
  expect_vec(f.puffs[neck + 3].a, {800.0f, 400.0f, 2.0f * 10.8f, 0.5f}, "tugged piece");
  // The box must stretch to the right edge of the pulled piece, 821.6 px, or the piece would be
  // cut off.
  EXPECT_GE(pulling.rect.z, 800.0f + 21.6f);

  // The loose piece at rest: its second puff lies on its first, at 0.82 U.
  const CloudInstance& loose = f.clouds[4];
  const auto first = static_cast<std::size_t>(loose.shape.x);
  const float U = 2.0f * 10.8f;
  expect_vec(f.puffs[first].a, {300.0f, 500.0f, U, 0.3f}, "loose piece");
  // The trailing puff has a radius of 0.82 * 21.6 = 17.7 px. Its last component has the opposite
  // sign of the leading puff's, which tells the two apart.
  expect_vec(f.puffs[first + 1].a, {300.0f, 500.0f, 0.82f * U, -0.3f}, "its trail");
  EXPECT_EQ(loose.origin.w, 0.0f);

  // The released fleece: five puffs, its start point, and a box that reaches it.
  const CloudInstance& fleece = f.clouds[5];
  // For a fleece the third and fourth shape components hold its start point, unlike in a cloud
  // record, where the third counts extra puffs. An origin.w of 1 marks the difference.
  EXPECT_EQ(fleece.shape.y, 5.0f);
  EXPECT_EQ(fleece.shape.z, 900.0f);
  EXPECT_EQ(fleece.shape.w, 720.0f);
  EXPECT_EQ(fleece.origin.w, 1.0f);
  EXPECT_EQ(static_cast<std::size_t>(fleece.shape.x) + 5, f.puffs.size());
  // The margin around the start point is 0.25 * 1.5 * 10.8 = 4.05 px, so the box must cover at
  // least 715.95 to 724.05 from top to bottom.
  EXPECT_LE(fleece.rect.y, 720.0f - 0.25f * 1.5f * 10.8f);
  EXPECT_GE(fleece.rect.w, 720.0f + 0.25f * 1.5f * 10.8f);

  // Once the piece tears off (wobble gone) the cloud is an untouched one again.
  m.tufts[0].wobble = 0.005f;
  // The piece is still in its tugged state and 0.005 is above zero, so a small cutoff on the
  // wobble decides this, not the state.
  EXPECT_EQ(build_frame(m, 1.0f).behind, 4u);
}

TEST(BuildFrame, LinkedMeadowLeavesOutFarClouds) {
  Simulation m = small_meadow();
  link(m);
  // The margin is 48 * 10.8 = 518.4 px on either side. The clouds stand at -519.4, -517.4 and
  // 2439.4, so only the second is within it.
  const float s = 10.8f;
  for (float x : {-48.0f * s - 1.0f, -48.0f * s + 1.0f, 1920.0f + 48.0f * s + 1.0f}) {
    m.clouds.push_back(make_cloud(m, x, 1.0f));
  }
  const FrameData f = build_frame(m, 1.0f);
  EXPECT_EQ(f.behind, 1u);
  EXPECT_EQ(f.cloud_keys.at(0).cloud, m.clouds[1].id);
  // Shadows still come from the first clouds of the list.
  EXPECT_EQ(f.uniforms.counts.x, 3.0f);
}

// ---- Sheep ----

float base_ppm(const Simulation& m, GroundPoint p, float k) {
  // Pixels per ground unit at the depth of p: the screen's width in pixels over the ground width
  // the camera sees there. At depth 10 with a tangent of 0.5 and k = 1, that is 1920 / 10 = 192.
  return k * 1920.0f / (2.0f * testing::depth_of(m.look, p) * m.look.tan_half_fov_x);
}

TEST(BuildFrame, SheepSortFarToNearAndKeepListOrderAtEqualDepth) {
  Simulation m = small_meadow();
  const GroundPoint near_spot = ground_at(m, 0.5f, 0.85f);
  const GroundPoint far_spot = ground_at(m, 0.5f, 0.62f);
  add_sheep(m, near_spot);
  add_sheep(m, far_spot);
  add_sheep(m, near_spot);
  // The quirk is copied to state.w, so it serves as a name tag that shows where each sheep ended
  // up after sorting.
  for (std::size_t i = 0; i < 3; ++i) m.sheep[i].quirk = 0.1f * static_cast<float>(i + 1);
  const FrameData f = build_frame(m, 1.0f);
  ASSERT_EQ(f.sheep.size(), 3u);
  EXPECT_FLOAT_EQ(f.sheep[0].state.w, 0.2f);
  EXPECT_FLOAT_EQ(f.sheep[1].state.w, 0.1f);
  EXPECT_FLOAT_EQ(f.sheep[2].state.w, 0.3f);
  // With no sprites there is nothing to interleave with the sheep, so the list of draw runs stays
  // empty.
  EXPECT_TRUE(f.order.empty());
  expect_no_roll_and_no_fourth_snow(f);

  // A worked instance: the nearer sheep at k = 2.
  const FrameData doubled = build_frame(m, 2.0f);
  // The far sheep comes first and the two near ones follow in list order, so index 2 is the third
  // sheep, with quirk 0.3.
  const auto& s = doubled.sheep[2];
  const testing::OnScreen seen = testing::on_screen(m, near_spot);
  EXPECT_NEAR(s.place.x, 2.0f * seen.point.x, 1e-3f);
  EXPECT_NEAR(s.place.y, 2.0f * seen.point.y, 1e-3f);
  EXPECT_NEAR(s.place.z, base_ppm(m, near_spot, 2.0f), 1e-3f);
  expect_vec(s.state, {0.0f, 1.0f, 1.0f, 0.3f}, "state");
  expect_vec(s.extra, {0.115f, 0.48f, 0.0f, 0.0f}, "extra");
  expect_vec(s.tint, {1.0f, 1.0f, 1.0f, 0.0f}, "tint");
  EXPECT_GT(s.depth.x, s.depth.y);
  EXPECT_GT(s.depth.x, 0.0f);
  EXPECT_LT(s.depth.x, 1.0f);
}

TEST(BuildFrame, SheepScaleWithALocalOutfit) {
  Simulation m = small_meadow();
  const GroundPoint spot = ground_at(m, 0.5f, 0.75f);
  // All eight stand on one spot, so they share one scale, and the stable order keeps f.sheep[i]
  // matched to m.sheep[i].
  for (int i = 0; i < 8; ++i) add_sheep(m, spot);
  m.sheep[6].slot = FlockSlot{};
  m.sheep[6].slot->flag = true;
  const float ppm = base_ppm(m, spot, 1.0f);

  FrameData f = build_frame(m, 1.0f);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(f.sheep[i].place.z, i == 6 ? 0.69f * ppm : ppm, 1e-3f) << "no outfit, sheep " << i;
  }
  m.my_outfit = Outfit{};
  f = build_frame(m, 1.0f);
  // Sheep 1, 3 and 5 shrink once there is a local outfit, and sheep 6 stays small through its own
  // flag. Sheep 7 keeps its full size although its index is odd.
  const float want[] = {1.0f, 0.69f, 1.0f, 0.69f, 1.0f, 0.69f, 0.69f, 1.0f};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(f.sheep[i].place.z, want[i] * ppm, 1e-3f) << "sheep " << i;
}

TEST(BuildFrame, UnlinkedMeadowDressesOnlyItsFirstSheep) {
  Simulation m = small_meadow();
  const GroundPoint spot = ground_at(m, 0.5f, 0.75f);
  add_sheep(m, spot);
  add_sheep(m, spot);
  m.sheep[0].owner = "someone";  // whoever owns it
  m.sheep[0].appearance = {0.1f, 0.2f, 0.3f};
  // The outfit is dye 1, flower colour 2 and a third flag that shows up as 1 in snow.z. The owner
  // and appearance set above must have no influence.
  m.my_outfit = Outfit{1, 2, true};
  const FrameData f = build_frame(m, 1.0f);
  ASSERT_EQ(f.sheep.size(), 2u);
  EXPECT_EQ(f.sheep[0].snow.z, 1.0f);
  expect_vec(f.sheep[0].tint, {1.0f, 0.77f, 0.45f, 0.0f}, "dyed apricot");
  EXPECT_EQ(f.sheep[1].snow.z, 0.0f);
  expect_vec(f.sheep[1].tint, {1.0f, 1.0f, 1.0f, 0.0f}, "undyed");
  // Only the first sheep wears a flower: the outfit's yellow, lit by the scene.
  ASSERT_EQ(f.sprites.size(), 6u);
  // Flower colours are multiplied, channel by channel, by 65 % of the warm light plus 35 % of the
  // cool light.
  const Vec3 light = m.preset.light_warm * 0.65f + m.preset.light_cool * 0.35f;
  const Vec3 yellow = kMemberPalette[2];
  expect_vec(f.sprites[0].color, {yellow.x * light.x, yellow.y * light.y, yellow.z * light.z, 1.0f}, "petal");
  expect_vec(f.sprites[5].color, {0.98f * light.x, 0.82f * light.y, 0.30f * light.z, 1.0f}, "centre");
  // A run is a kind and a half-open range: kind 0 for sheep 0 to 2, then kind 1 for sprites 0 to
  // 6. Flowers are drawn after the sheep, so they lie on top of them.
  EXPECT_EQ(f.order, (std::vector<DrawRun>{{0, 0, 2}, {1, 0, 6}}));
  expect_no_roll_and_no_fourth_snow(f);
}

TEST(BuildFrame, LinkedMeadowDressesMembersFromTheRoster) {
  Simulation m = small_meadow();
  link(m);
  m.my_outfit = Outfit{1, 2, true};  // a linked meadow's own sheep wear nothing
  const GroundPoint spot = ground_at(m, 0.5f, 0.75f);
  struct Member {
    const char* id;
    std::optional<Outfit> outfit;
  };
  // The rows cover the three ways a flower is chosen: no outfit falls back to the member's own
  // colour, an outfit without a flower colour shows none, and one with a flower colour uses that.
  const Member members[] = {
      {"no-outfit", std::nullopt}, {"no-flower", Outfit{3, std::nullopt, false}}, {"blue", Outfit{0, 1, true}}};
  for (const Member& member : members) {
    add_sheep(m, spot);
    m.sheep.back().owner = member.id;
    m.sheep.back().appearance = kMemberPalette[4];
    m.sheep.back().mood_look = {0.0f, 1.0f, 0.93f, 0.74f};
    CircleMember row;
    row.id = member.id;
    row.outfit = member.outfit;
    m.roster.push_back(row);
  }
  add_sheep(m, spot);  // the meadow's own sheep
  m.sheep.back().state_code = kNoStateCode;
  m.sheep.back().mood_look = {0.0f, 0.5f, 0.5f, 0.5f};
  // This copy of the first sheep keeps its appearance, which the flower falls back to when no
  // roster row matches the owner.
  m.sheep.push_back(m.sheep[0]);  // a member's sheep with no roster row
  m.sheep.back().owner = "gone";

  const FrameData f = build_frame(m, 1.0f);
  ASSERT_EQ(f.sheep.size(), 5u);
  expect_vec(f.sheep[0].tint, {1.0f, 0.93f, 0.74f, 0.0f}, "mood tint");
  // Mood and dye multiply per channel: the mood's 1, 0.93, 0.74 times lilac's 0.70, 0.59, 1 gives
  // 0.70, 0.549, 0.74.
  expect_vec(f.sheep[1].tint, {0.70f, 0.93f * 0.59f, 0.74f, 0.0f}, "mood and lilac");
  EXPECT_EQ(f.sheep[1].snow.z, 0.0f);
  EXPECT_EQ(f.sheep[2].snow.z, 1.0f);
  expect_vec(f.sheep[3].tint, {1.0f, 1.0f, 1.0f, 0.0f}, "own sheep without a state code");
  EXPECT_EQ(f.sheep[3].snow.z, 0.0f);

  // Flowers: the member colour, none, the outfit's blue, none for the own sheep, and the
  // member colour again for the sheep without a row.
  ASSERT_EQ(f.sprites.size(), 18u);
  const Vec3 light = m.preset.light_warm * 0.65f + m.preset.light_cool * 0.35f;
  const Vec3 want[] = {kMemberPalette[4], kMemberPalette[1], kMemberPalette[4]};
  // Three flowers of six sprites each are packed without gaps, so 6 * i is the i-th flower drawn
  // and not the flower of sheep i. They belong to sheep 0, 2 and 4.
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3 c = want[i];
    expect_vec(f.sprites[6 * i].color, {c.x * light.x, c.y * light.y, c.z * light.z, 1.0f}, "flower");
  }
  expect_no_roll_and_no_fourth_snow(f);
}

TEST(BuildFrame, FlowersAndHeartsNeedABornSheep) {
  struct Case {
    const char* name;
    float born;
    bool leaving;
    float tau;
    std::size_t want_sprites;
  };
  // A flower is six sprites and a heart two. Both limits leave out their end points: born has to
  // be above 0.3, and tau strictly between 0 and 2.6.
  const Case cases[] = {
      {"born 0.3: no flower, no heart", 0.3f, false, 0.5f, 0},
      {"born just past 0.3: flower and heart", 0.31f, false, 0.5f, 8},
      {"leaving: neither", 1.0f, true, 0.5f, 0},
      {"heart not yet at tau 0", 1.0f, false, 0.0f, 6},
      {"heart gone at 2.6 s", 1.0f, false, 2.6f, 6},
      {"heart still there at 2.5 s", 1.0f, false, 2.5f, 8},
      {"no heart for a missed time ahead", 1.0f, false, -0.5f, 6},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    add_sheep(m, ground_at(m, 0.5f, 0.75f));
    Sheep& s = m.sheep[0];
    s.owner = "member";
    s.born = c.born;
    s.leaving = c.leaving;
    m.clock_override = 1000.0;
    m.scene_time = 50.0;
    // The current time is the overridden clock plus the scene time, 1000 + 50 = 1050, so tau is
    // the heart's age. A negative tau puts the missed moment in the future.
    s.missed_at = 1050.0 - static_cast<double>(c.tau);
    const FrameData f = build_frame(m, 1.0f);
    EXPECT_EQ(f.sprites.size(), c.want_sprites) << c.name;
  }
}

TEST(BuildFrame, FlowerAndHeartShapes) {
  Simulation m = small_meadow();
  add_sheep(m, ground_at(m, 0.5f, 0.75f));
  Sheep& s = m.sheep[0];
  s.owner = "member";
  s.appearance = {1.0f, 1.0f, 1.0f};
  s.quirk = 0.5f;
  s.heading = 0.0f;
  // With both lights white the mix is 0.65 + 0.35 = 1, so lighting leaves the colours as they are.
  m.preset.light_warm = {1.0f, 1.0f, 1.0f};
  m.preset.light_cool = {1.0f, 1.0f, 1.0f};
  m.clock_override = 1000.0;
  m.scene_time = 50.0;
  s.missed_at = 1050.0 - 0.5;
  const FrameData f = build_frame(m, 1.0f);
  ASSERT_EQ(f.sprites.size(), 8u);
  const SheepInstance& sheep = f.sheep[0];
  const float q = sheep.place.z;
  const float x = sheep.place.x;
  const float y = sheep.place.y;

  // The flower's centre sits above the back, its petals around it.
  const float p = std::max(0.068f * q, 2.8f);
  const Vec2 c{x + q * 0.13f, y - q * 0.79f};
  expect_vec(f.sprites[5].pos, {c.x, c.y, 0.52f * p, 0.48f * p}, "centre", 1e-3f);
  // The quirk turns the whole flower; at 0.5 the first petal points almost straight left. Each
  // further petal turns by 1.2566, a fifth of a full circle, and the factor 0.82 flattens the ring
  // vertically.
  const float theta = 6.283f * 0.5f;
  expect_vec(f.sprites[0].pos, {c.x + 0.95f * p * std::cos(theta), c.y + 0.95f * 0.82f * p * std::sin(theta),
                                0.95f * p, 0.62f * p}, "first petal", 1e-3f);
  const float soft = std::max(0.35f * sheep.place.w, 0.6f);
  expect_vec(f.sprites[1].shape, {5.0f, 0.63f, theta + 1.2566f, soft}, "second petal", 1e-5f);

  // At tau = 0.5 the heart is fully grown and fully opaque.
  const float u = std::max(5.0f, 0.13f * q);
  // The heart rises with age: at 0.5 s it stands 1.05 + 0.16 = 1.21 sheep units above the sheep's
  // place. Its halves sit 0.37 * u to either side and tilt by opposite angles.
  const float up = (1.05f + 0.32f * 0.5f) * q;
  const float x0 = x + q * (0.25f + 0.05f * std::sin(1.2f));
  expect_vec(f.sprites[6].pos, {x0 - 0.37f * u, y - up, 0.62f * u, 0.38f * u}, "left half", 1e-3f);
  expect_vec(f.sprites[7].pos, {x0 + 0.37f * u, y - up, 0.62f * u, 0.38f * u}, "right half", 1e-3f);
  expect_vec(f.sprites[6].color, {0.96f, 0.36f, 0.48f, 1.0f}, "heart colour");
  EXPECT_EQ(f.sprites[6].shape.z, 0.93f);
  EXPECT_EQ(f.sprites[7].shape.z, -0.93f);
}

TEST(BuildFrame, SheepThatAreNotThereGetNothing) {
  Simulation m = small_meadow();
  add_sheep(m, ground_at(m, 0.5f, 0.75f));
  m.sheep[0].owner = "member";
  m.scene_time = 10.0;
  m.sheep[0].entrance = 10.5;
  FrameData f = build_frame(m, 1.0f);
  EXPECT_TRUE(f.sheep.empty());
  EXPECT_TRUE(f.sprites.empty());
  // The entrance time itself already counts as present, so the comparison includes equality.
  m.sheep[0].entrance = 10.0;
  EXPECT_EQ(build_frame(m, 1.0f).sheep.size(), 1u);

  // Clearing the entrance leaves the position behind the camera as the only reason for the sheep
  // to be dropped.
  m.sheep[0].entrance.reset();
  m.sheep[0].pos = {m.look.eye.x, m.look.eye.z + 1.0f};  // behind the camera
  f = build_frame(m, 1.0f);
  EXPECT_TRUE(f.sheep.empty());
  EXPECT_TRUE(f.sprites.empty());
}

TEST(BuildFrame, PartnerSpanBlinkAndListen) {
  Simulation m = small_meadow();
  const GroundPoint a = ground_at(m, 0.4f, 0.75f);
  const GroundPoint b = ground_at(m, 0.55f, 0.7f);
  add_sheep(m, a);
  add_sheep(m, b);
  add_sheep(m, b);
  m.sheep[0].owner = "a";
  // Two sheep have the owner "b". The first is leaving and must be passed over, so the span has to
  // reach the second, one unit further right.
  m.sheep[0].partner = "b";
  m.sheep[1].owner = "b";
  m.sheep[1].leaving = true;  // a leaving sheep is no partner
  m.sheep[2].owner = "b";
  m.sheep[2].pos = {b.x + 1.0f, b.z};
  m.scene_time = 3.9;  // with quirk 0 the blink's phase is 0.1, mid-blink
  const FrameData f = build_frame(m, 1.0f);
  // Sheep are sorted by depth, so the one with a partner is found by its non-zero span instead of
  // by index.
  const SheepInstance* first = nullptr;
  for (const SheepInstance& s : f.sheep) {
    if (s.ground.x != 0.0f) first = &s;
  }
  ASSERT_NE(first, nullptr);
  const testing::OnScreen ra = testing::on_screen(m, a);
  const testing::OnScreen rb = testing::on_screen(m, m.sheep[2].pos);
  const float q = first->place.z;
  // The horizontal span is an absolute value, while the vertical one keeps its sign. Both are
  // divided by the sheep's scale, which makes them independent of the screen size.
  EXPECT_NEAR(first->ground.x, std::fabs(ra.point.x - rb.point.x) / q, 1e-4f);
  EXPECT_NEAR(first->ground.y, (ra.point.y - rb.point.y) / q, 1e-4f);
  EXPECT_NEAR(first->ground.z, 1.0f, 1e-4f);
  EXPECT_NEAR(first->ground.w, std::sin(1.36 * 3.9), 1e-6f);

  // Both times fall in the cycle that began at 3.8 s, so only the phase within it differs: 0.1 is
  // mid-blink, 0.3 is past it.
  m.scene_time = 4.1;  // 0.3 into the cycle: eyes open
  for (const SheepInstance& s : build_frame(m, 1.0f).sheep) EXPECT_EQ(s.ground.z, 0.0f);
}

// ---- Sprites and order ----

TEST(BuildFrame, PieceShadows) {
  struct Case {
    const char* name;
    Tuft tuft;
    bool non_pasture;
    std::size_t want;
  };
  Simulation m = small_meadow();
  Tuft torn = tuft_of(TuftCarried{}, {960.0f, 300.0f});
  torn.merge = true;
  Tuft untorn = torn;
  untorn.merge = false;
  Tuft falling = torn;
  // A falling piece carries its landing point on the ground. The variant below puts that point
  // behind the camera, where it cannot be projected and so casts no shadow.
  falling.state = TuftFalling{terrain::point_on_terrain(0.0f, -20.0f), 1.0f, 0.5f, {960.0f, 300.0f}};
  Tuft falling_behind = torn;
  falling_behind.state = TuftFalling{{m.look.eye.x, 0.0f, m.look.eye.z + 5.0f}, 1.0f, 0.5f, {960.0f, 300.0f}};
  const Case cases[] = {
      {"a torn piece", torn, false, 1},
      {"an untorn piece", untorn, false, 0},
      {"falling in view", falling, false, 1},
      {"falling behind the camera", falling_behind, false, 0},
      {"a torn piece off the pasture", torn, true, 0},
  };
  for (const Case& c : cases) {
    Simulation meadow = m;
    meadow.tufts.push_back(c.tuft);
    meadow.preset.non_pasture = c.non_pasture ? 1 : 0;
    const FrameData f = build_frame(meadow, 1.0f);
    EXPECT_EQ(f.sprites.size(), c.want) << c.name;
    if (c.want == 0) {
      EXPECT_TRUE(f.order.empty()) << c.name;
      continue;
    }
    // The shadow's run comes before the sheep's run, which is listed even when empty, so shadows
    // lie under the sheep.
    EXPECT_EQ(f.order, (std::vector<DrawRun>{{1, 0, 1}, {0, 0, 0}})) << c.name;
    EXPECT_EQ(f.sprites[0].shape.x, 6.0f) << c.name;
  }

  // A worked shadow: the piece at rest, high above its clamped shadow point.
  m.tufts.push_back(torn);
  // Both caps apply here: the gap is 729 - 27 - 300 = 402 px, which makes f = 1, b = 21.6 + 23.76
  // = 45.36 and o = 29.16. The shade's strength is then 0.74 - 0.32 = 0.42. Only the final
  // positions and sizes are doubled for scale 2.
  const SpriteInstance p = build_frame(m, 2.0f).sprites.at(0);
  const float U = 2.0f * 10.8f;
  const float sy = 0.675f * 1080.0f;
  const float gap = sy - 1.25f * U - 300.0f;
  const float f = smoothstep(std::min(gap / 270.0f, 1.0f));
  const float b = U + std::min(0.25f * gap, 1.1f * U);
  const float o = std::min(0.9f * gap, 1.35f * U);
  const float sun_x = build_frame(m, 1.0f).uniforms.sunScreen.x;
  expect_vec(p.pos, {(960.0f - (0.35f * U + o) * sun_x) * 2.0f, sy * 2.0f, 2.08f * b * 2.0f, (0.56f + 0.14f * f) * b * 2.0f},
             "shadow", 1e-3f);
  expect_vec(p.color, {0.003f, 0.002f, 0.009f, 0.74f - 0.32f * f}, "shade");
}

TEST(BuildFrame, GuestPetalsOnlyWithoutALink) {
  Simulation m = small_meadow();
  guests::Petal petal;
  petal.pos = {100.0f, 200.0f};
  petal.variety = 6;  // wraps to the yellow of the palette
  petal.size = 4.0f;
  petal.seed = 0.25f;
  petal.rotation = 1.0f;
  petal.life = 2.0f;
  petal.age = 0.03f;
  m.guests.petals.push_back(petal);
  const FrameData f = build_frame(m, 2.0f);
  ASSERT_EQ(f.sprites.size(), 1u);
  const Vec3 light = m.preset.light_warm * 0.65f + m.preset.light_cool * 0.35f;
  // Tumbling is shown by squashing the height: |sin(5.165)| is about 0.90, so flip is about 0.93
  // and the petal is about 4.6 px high against a width of 8.
  const float flip = 0.35f + 0.65f * std::fabs(std::sin(5.0f + 5.5f * 0.03f));
  expect_vec(f.sprites[0].pos, {200.0f, 400.0f, 8.0f, flip * 0.62f * 8.0f}, "petal", 1e-4f);
  expect_vec(f.sprites[0].color, {0.95f * light.x, 0.78f * light.y, 0.20f * light.z, 0.5f}, "petal colour");
  expect_vec(f.sprites[0].shape, {5.0f, 0.25f, 1.0f, 0.9f}, "petal shape");
  // Petals come in a run after the sheep, where piece shadows come before them.
  EXPECT_EQ(f.order, (std::vector<DrawRun>{{0, 0, 0}, {1, 0, 1}}));

  link(m);
  EXPECT_TRUE(build_frame(m, 2.0f).sprites.empty());
}

TEST(BuildFrame, SnowflakesAreTheSameEveryFrame) {
  Simulation m = small_meadow(1);
  m.preset = scene::scene_preset("first-snow");
  m.scene_time = 12.0;
  const FrameData a = build_frame(m, 1.0f);
  // Changing the meadow's own random state must not move a flake; each frame derives them afresh
  // from a fixed state and the scene time.
  m.rng = 987654321;
  const FrameData b = build_frame(m, 1.0f);
  EXPECT_TRUE(same_bytes(a.sprites, b.sprites));
  EXPECT_GT(a.sprites.size(), 100u);
  EXPECT_LE(a.sprites.size(), 320u);
  // Flakes outside the left and right edges by more than their radius are left out, while the fall
  // wraps, so y stays on the screen. ASSERT stops at the first bad flake instead of reporting
  // hundreds.
  for (const SpriteInstance& p : a.sprites) {
    ASSERT_GE(p.pos.x, -p.pos.z);
    ASSERT_LE(p.pos.x, 1920.0f + p.pos.z);
    ASSERT_GE(p.pos.y, 0.0f);
    ASSERT_LE(p.pos.y, 1080.0f);
    ASSERT_EQ(p.shape.x, 6.0f);
  }
  // The first flake, by hand: draws 1..4 after the state 20814.
  std::uint64_t state = 20814;
  // Each draw advances the state, so the four must be taken in this order, in separate statements;
  // as arguments of one call their order would not be fixed.
  const float u1 = next_random(state);
  const float u2 = next_random(state);
  const float u3 = next_random(state);
  const float u4 = next_random(state);
  // Speed is in screen heights per second, from 0.034 to 0.108, so in 12 s a flake falls between
  // 0.41 and 1.30 heights and may wrap once or more with its start offset. Below a speed of about
  // 0.049 the radius floor of 0.85 px applies.
  const float speed = 0.034f + 0.074f * u1;
  const double phase = std::fmod(0.65 * 12.0, 6.283185307179586);
  const float x = 960.0f + (4.0f * u2 - 2.0f + 0.022f * static_cast<float>(std::sin(6.0 * u3 + phase))) * 1080.0f;
  const double fall = speed * 12.0;
  const float drop = static_cast<float>(fall - std::floor(fall)) + u4;
  const float r = std::max(0.016f * speed * 1080.0f, 0.85f);
  // If this flake lies off the screen it has no sprite, and the first record then belongs to a
  // later flake.
  if (x >= -r && x <= 1920.0f + r) {
    expect_vec(a.sprites[0].pos, {x, 1080.0f * (drop - std::floor(drop)), r, r}, "first flake", 1e-3f);
  }
  // Later the flakes have fallen.
  m.scene_time = 12.5;
  EXPECT_FALSE(same_bytes(a.sprites, build_frame(m, 1.0f).sprites));

  m.preset = scene::scene_preset("snow-dusk");
  EXPECT_FALSE(build_frame(m, 1.0f).sprites.empty());
  m.preset = scene::scene_preset("meadow-dusk");
  EXPECT_TRUE(build_frame(m, 1.0f).sprites.empty());
}

// ---- Whole meadows ----

Simulation crowded_meadow() {
  Simulation m = new_simulation(1920.0f, 1080.0f, scene::scene_preset("golden"), 3);
  // A fixed clock is needed for the repeatability check: with a running one, the age of the heart
  // would differ between two builds.
  m.clock = std::make_shared<FixedClock>(1.0e9);
  for (int i = 0; m.sheep.size() < 36; ++i) {
    add_sheep(m, ground_at(m, 0.1f + 0.02f * static_cast<float>(i), 0.6f + 0.01f * static_cast<float>(i % 30)));
  }
  // Six members' sheep with flowers, one of them showing its heart.
  for (std::size_t i = 30; i < 36; ++i) m.sheep[i].owner = "member" + std::to_string(i);
  m.sheep[30].missed_at = 1.0e9 - 1.0;
  while (m.clouds.size() < 12) m.clouds.push_back(make_cloud(m, 160.0f * static_cast<float>(m.clouds.size()), 1.0f));
  std::vector<Vec2> points;
  for (int i = 0; i < 30; ++i) points.push_back({60.0f * static_cast<float>(i) + 30.0f, 700.0f + 8.0f * static_cast<float>(i)});
  guests::add_guests(m.guests, points);
  guests::track_cursor(m.guests, 500.0f, 800.0f);
  guests::update_guests(m.guests, 0.016f);
  for (int i = 0; i < 30; ++i) {
    guests::Guest g;
    g.id = 100 + static_cast<std::uint64_t>(i);
    g.centre = {static_cast<float>(i) - 15.0f, -12.0f};
    g.radius = 0.4f;
    g.extent = 0.4f;
    // These are added on top of the guests made from the points, so there are more than 24 presses
    // and the greeting flash set below finds no free slot.
    m.guests.list.push_back(g);
  }
  const TuftState states[] = {TuftTugged{}, TuftCarried{}, TuftReturning{m.clouds[2].id},
                              TuftFalling{terrain::point_on_terrain(1.0f, -15.0f), 1.0f, 0.3f, {400.0f, 300.0f}},
                              TuftFading{0.2f}};
  // One piece per state, all tied to the second cloud. Only the tugged one wobbles and is
  // unmerged, so it alone joins its cloud's record.
  for (const TuftState& state : states) {
    Tuft t = tuft_of(state, {300.0f, 350.0f}, m.clouds[1].id);
    t.wobble = std::holds_alternative<TuftTugged>(state) ? 1.0f : 0.0f;
    t.merge = !std::holds_alternative<TuftTugged>(state);
    m.tufts.push_back(t);
  }
  m.greeting_flash = GreetingFlash{{0.0f, -10.0f}, m.scene_time};
  return m;
}

TEST(BuildFrame, CrowdedMeadowKeepsTheUniformLimits) {
  const Simulation m = crowded_meadow();
  const FrameData f = build_frame(m, 1.0f);
  EXPECT_EQ(f.uniforms.counts.x, 8.0f);
  EXPECT_EQ(f.uniforms.pressCount.x, 24.0f);
  EXPECT_EQ(f.sheep.size(), 36u);
  EXPECT_EQ(f.cloud_keys.size(), 12u);
  EXPECT_EQ(f.behind, 11u);
  // Twelve clouds plus the carried, returning, falling and fading pieces. The tugged piece is part
  // of the second cloud, which is why only 11 clouds count as untouched.
  EXPECT_EQ(f.clouds.size(), 12u + 4u);
  EXPECT_EQ(f.ground, 0u);
  EXPECT_FALSE(f.darkening.has_value());
  EXPECT_TRUE(f.glows.empty());
  // The three runs are sprites under the sheep, the sheep, and sprites over them. The last run
  // must end at the last sprite, or some would never be drawn.
  ASSERT_EQ(f.order.size(), 3u);
  EXPECT_EQ(f.order[0].kind, 1u);
  EXPECT_EQ(f.order[2].end, f.sprites.size());
  expect_no_roll_and_no_fourth_snow(f);
  // Two calls on an unchanged meadow give equal records.
  EXPECT_TRUE(same_frames(f, build_frame(m, 1.0f)));
}

TEST(BuildFrame, EmptyMeadowStillGivesFullUniforms) {
  const Simulation m = small_meadow();
  const FrameData f = build_frame(m, 1.0f);
  EXPECT_EQ(f.uniforms.counts.x, 0.0f);
  EXPECT_EQ(f.uniforms.pressCount.x, 0.0f);
  EXPECT_EQ(f.uniforms.viewport.x, 1920.0f);
  EXPECT_EQ(f.uniforms.wind.w, 2.4f);
  EXPECT_EQ(f.uniforms.lightCool.w, 1.0f);
  EXPECT_TRUE(f.puffs.empty() && f.clouds.empty() && f.cloud_keys.empty() && f.sheep.empty() &&
              f.sprites.empty() && f.order.empty());
  EXPECT_EQ(f.behind, 0u);
  const Vec4 zero{};
  // Uniforms that nothing fills must still be exactly zero, because the block is always passed on
  // whole.
  for (const Vec4& v : f.uniforms.glowSpot) EXPECT_EQ(v, zero);
  EXPECT_EQ(f.uniforms.live, zero);
  EXPECT_EQ(f.uniforms.glowLight, zero);
}

}  // namespace
}  // namespace grazeling_core::simulation::drawing
