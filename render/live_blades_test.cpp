/*
 * Tests the filtering of records, their split into runs and the finished set. Small blades are
 * made by hand, turned into bytes and passed through the functions as a bake's output would be;
 * the tests that build a set use the shared test device. Expected values are written as numbers
 * where they can be worked out by hand, and otherwise recomputed from the same scene and uniform
 * functions.
 */
#include "render/live_blades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/bake_uniforms.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace scene = grazeling_core::scene;

// The default size packs two half floats of 1.0 (0x3C00 each), so a blade has a height unless a
// test says otherwise.
LiveBlade blade(float x, float z, float radius, std::uint32_t size = 0x3C003C00u) {
  LiveBlade b;
  b.rootX = x;
  b.rootY = 0.5f;
  b.rootZ = z;
  b.size = size;
  b.radius = radius;
  return b;
}

std::vector<std::byte> bytes_of(const std::vector<LiveBlade>& blades) {
  std::vector<std::byte> out(blades.size() * kLiveBladeBytes);
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), blades.data(), out.size());
  return out;
}

// Used both to build the sets and to compute what they should hold, so the two sides stay
// comparable.
const PlateSpec kSpec{1920, 1080, 64, 7};

std::optional<LiveBladeSet> build(std::vector<std::byte> bytes) {
  GpuContext* context = test_support::test_context();
  EXPECT_NE(context, nullptr);
  return build_live_blade_set(context->device(), std::move(bytes), kSpec, scene::scene_preset("golden"));
}

TEST(LiveBladeSet, OnlyWholeRecordsMakeASet) {
  std::vector<std::byte> one = bytes_of({blade(5.0f, -7.0f, 8.0f)});
  // 39 bytes here and 41 below: both leave a remainder when divided by 40, one on each side of a
  // whole record.
  EXPECT_FALSE(build(std::vector<std::byte>(one.begin(), one.end() - 1)).has_value());
  std::vector<std::byte> longer = one;
  longer.push_back(std::byte{0});
  EXPECT_FALSE(build(longer).has_value());
  EXPECT_FALSE(build({}).has_value());
  const std::optional<LiveBladeSet> set = build(one);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->count, 1u);
  EXPECT_EQ(set->records, one);
  EXPECT_EQ(set->buffer.size(), 40u);
  ASSERT_EQ(set->runs.size(), 1u);
  // Radius 8 is below 13, so the single record is a near run with three segments.
  EXPECT_EQ(set->runs[0], (LiveRun{0, 1, 3, 1.0f}));
  // One root at (5, y, -7) with a metre of margin all round.
  EXPECT_EQ(set->breeze_rect, (Vec4{4.0f, -8.0f, 2.0f, 2.0f}));
}

TEST(LiveBladeSet, NoSetPastOneStorageBindingOfTheDevice) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  const std::uint64_t limit = live_blade_bytes_limit(context->device().limits());
  ASSERT_GE(limit, kLiveBladeBytes);
  // One whole record past the limit (sets within it are made: see above).
  const std::uint64_t past = (limit / kLiveBladeBytes + 1) * kLiveBladeBytes;
  // The size is a multiple of the record size, so it passes the whole-record check and meets the
  // limit check. With a limit of 100 it would be (2 + 1) × 40 = 120.
  EXPECT_FALSE(build(std::vector<std::byte>(past)).has_value());
}

TEST(LiveBladeSet, RunsFollowTheFanRadius) {
  struct Case {
    const char* name;
    std::vector<float> radii;
    std::vector<LiveRun> runs;
  };
  const float nan = std::nanf("");
  // The first case puts radii exactly on both borders: 13 opens the middle run and 24 the far one,
  // giving a = 1 and m = 3.
  const std::vector<Case> cases = {
      {"all three", {10, 13, 20, 24, 30}, {{0, 1, 3, 1.0f}, {1, 2, 2, 1.0f}, {3, 2, 1, 1.18f}}},
      {"near only", {2, 5, 12.9f}, {{0, 3, 3, 1.0f}}},
      {"far only", {24, 31, 40}, {{0, 3, 1, 1.18f}}},
      {"no middle", {3, 25}, {{0, 1, 3, 1.0f}, {1, 1, 1, 1.18f}}},
      {"a radius that is no number is not near", {5, nan}, {{0, 1, 3, 1.0f}, {1, 1, 1, 1.18f}}},
  };
  for (const Case& c : cases) EXPECT_EQ(live_runs(c.radii), c.runs) << c.name;
}

TEST(LiveBladeSet, CarriesTheCameraTheZoneAndTheCentreOfTheFan) {
  const std::optional<LiveBladeSet> set =
      build(bytes_of({blade(-2.0f, -3.0f, 4.0f), blade(6.0f, -20.0f, 21.0f)}));
  ASSERT_TRUE(set.has_value());
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(kSpec), preset);
  // The arguments must equal those in build_live_blade_set, or the live values would differ for no
  // fault of the set.
  const BakeUniforms u = bake_uniforms(kSpec, preset, look, false, 0);
  EXPECT_EQ(set->live, u.live);
  // Roots span x from -2 to 6 and z from -20 to -3. With the margin the corner is (-3, -21), the
  // width 7 + 3 = 10 and the depth -2 + 21 = 19.
  EXPECT_EQ(set->breeze_rect, (Vec4{-3.0f, -21.0f, 10.0f, 19.0f}));
  const float k = 1.0f / std::hypot(look.forward.x, look.forward.z);
  // 0.7 is written out instead of read from u.misc.y, so a change of that uniform shows here.
  EXPECT_FLOAT_EQ(set->centre.x, look.eye.x - 0.7f * look.forward.x * k);
  EXPECT_FLOAT_EQ(set->centre.y, look.eye.z - 0.7f * look.forward.z * k);
  // view_proj = proj × view: the eye's forward point lands in the middle of the picture.
  const grazeling_core::Vec3 ahead = look.eye + look.forward * 10.0f;
  float clip[4] = {};
  const float p[4] = {ahead.x, ahead.y, ahead.z, 1.0f};
  // Matrix times point, summed column by column as the matrix is stored.
  for (int j = 0; j < 4; ++j) {
    const Vec4& c = set->view_proj.cols[j];
    clip[0] += c.x * p[j], clip[1] += c.y * p[j], clip[2] += c.z * p[j], clip[3] += c.w * p[j];
  }
  // After division by w, zero is the middle of the picture on both axes.
  EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-5f);
  EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-5f);
  // A positive w means the point is in front of the camera; the two ratios alone would not tell.
  EXPECT_GT(clip[3], 0.0f);
}

TEST(LiveRecords, KeepsTheLiveOnesInOrder) {
  // Only the low 16 bits of size count as height. The second and fourth blades have bits set in
  // the upper half alone, so they go the same way as the all-zero third.
  const std::vector<LiveBlade> all = {blade(1, -1, 5), blade(2, -2, 6, 0x3C000000u),
                                      blade(3, -3, 7, 0u), blade(4, -4, 8, 0x00010000u)};
  const std::vector<std::byte> bytes = bytes_of(all);
  // The middle record of zeros in its height bits is left out; that splits nothing.
  EXPECT_EQ(keep_live_records(bytes, 4), bytes_of({all[0]}));
  // 0x0001 is the smallest half above zero, 2^-24, and must still count as a height.
  const std::vector<LiveBlade> tall = {blade(1, -1, 5), blade(3, -3, 7, 0u), blade(2, -2, 6, 0x00000001u)};
  EXPECT_EQ(keep_live_records(bytes_of(tall), 3), bytes_of({tall[0], tall[2]}));
  // n past the records, or a partial record at the end, stops at the last whole record.
  const std::vector<std::byte> whole = bytes_of(tall);
  // 117 bytes hold two whole records. The second has no height and the third is cut short, so just
  // the first remains.
  const std::vector<std::byte> partial(whole.begin(), whole.end() - 3);
  EXPECT_EQ(keep_live_records(partial, 100), bytes_of({tall[0]}));
  // The limit counts records read, not records kept.
  EXPECT_EQ(keep_live_records(bytes_of(tall), 1), bytes_of({tall[0]}));
  EXPECT_TRUE(keep_live_records({}, 5).empty());
}

}  // namespace
}  // namespace grazeling_render
