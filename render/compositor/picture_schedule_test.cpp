/*
 * Checks the picture schedule over sequences of frames with hand-chosen times and cloud keys. The
 * first fixture uses a drawer that touches no GPU, so its tests look at which sheets are asked for
 * and at the calm state. The second draws real sheets, which the blits need because they require
 * both textures. Each test steps one persistent CloudPictures through its frames, so the order of
 * the calls matters and later expectations depend on earlier frames.
 */
#include "render/compositor/picture_schedule.h"

#include <gtest/gtest.h>

#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;

// A frame at time t with `n` clouds 100, 101, ... of key values `keys` (1000, 1001, ... when
// empty), all behind the sheep unless `behind` says otherwise.
st::FrameData frame_at(float t, std::size_t n, std::vector<std::uint64_t> keys = {},
                       std::size_t behind = ~std::size_t{0}) {
  st::FrameData frame;
  frame.uniforms.viewport = {1280.0f, 720.0f, 1.0f / 1280.0f, 1.0f / 720.0f};
  frame.uniforms.time = {t, 2.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < n; ++i) {
    st::CloudInstance cloud{};
    float x = 100.0f * static_cast<float>(i);
    cloud.rect = {x, 10.0f, x + 80.0f, 50.0f};
    cloud.look = {2.0f, 0.9f, 0.5f, 10.0f};
    cloud.origin = {x + 40.0f, 30.0f, 20.0f, 0.0f};
    frame.clouds.push_back(cloud);
    frame.cloud_keys.push_back({100 + i, keys.empty() ? 1000 + i : keys[i]});
  }
  // The default behind is the largest size_t, which this clamps to n so that every cloud counts as
  // behind.
  frame.behind = std::min(behind, n);
  return frame;
}

// Calls are compared as whole sequences, so an extra draw or a swapped order also fails a test.
struct DrawCall {
  std::uint32_t sheet;
  float t;
  friend bool operator==(const DrawCall&, const DrawCall&) = default;
};

// Schedules frames with a drawer that only records its calls and fills the placements, as
// draw_sheet does but without a texture.
class ScheduleTest : public ::testing::Test {
 protected:
  // Time and placements have to be written back, because the next frame's planning reads them. The
  // texture stays empty, so make_blits returns early.
  std::vector<DrawCall> run(const st::FrameData& frame) {
    std::vector<DrawCall> calls;
    schedule_pictures(pictures_, blits_, runs_, frame, frame.behind,
                      [&](CloudPictures& p, std::uint32_t sheet, float t) {
                        calls.push_back({sheet, t});
                        PictureSheet& s = p.sheets[sheet];
                        s.time = t;
                        s.placements.clear();
                        for (std::size_t m : p.calm) {
                          s.placements[frame.cloud_keys[m].cloud] = {frame.cloud_keys[m].key};
                        }
                      });
    return calls;
  }
  CloudPictures pictures_;
  std::vector<CloudBlit> blits_;
  std::vector<PictureRun> runs_;
};

TEST_F(ScheduleTest, ANewCloudIsCalmAtOnceAndPicturedInItsFirstFrame) {
  EXPECT_EQ(run(frame_at(10.0f, 2)), (std::vector<DrawCall>{{0, 10.0f}, {1, 10.25f}}));
  EXPECT_EQ(pictures_.calm, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(pictures_.calm_map.at(100).since, 9.0f);
  EXPECT_EQ(pictures_.stored_keys, frame_at(10.0f, 2).cloud_keys);
  EXPECT_TRUE(blits_.empty()) << "no sheet has a texture";
}

TEST_F(ScheduleTest, ACloudWhoseKeyChangesEveryFrameIsNeverPictured) {
  run(frame_at(10.0f, 1, {1}));
  // Frames run from 10.1 to 10.35 with keys 2 to 7, so each one restarts the wait.
  for (int i = 2; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(run(frame_at(10.0f + 0.05f * i, 1, {static_cast<std::uint64_t>(i)})).empty());
    EXPECT_TRUE(pictures_.calm.empty());
    EXPECT_TRUE(pictures_.stored_keys.empty()) << "so the full planning runs every frame";
    EXPECT_TRUE(pictures_.sheets[0].placements.empty() && pictures_.sheets[1].placements.empty());
  }
  // Left alone for 0.2 s it rejoins the pictures.
  run(frame_at(10.40f, 1, {7}));
  EXPECT_TRUE(pictures_.calm.empty());
  // Key 7 dates from 10.35: at 10.40 it was 0.05 s old, here it is 0.21 s, just past the limit.
  run(frame_at(10.56f, 1, {7}));
  EXPECT_EQ(pictures_.calm, (std::vector<std::size_t>{0}));
}

TEST_F(ScheduleTest, CloudsFromBehindOnAreNeverPictured) {
  // With behind = 1 the planned prefix is cloud 100 alone, so the other two enter neither the calm
  // map nor the stored keys.
  run(frame_at(10.0f, 3, {}, 1));
  EXPECT_EQ(pictures_.calm, (std::vector<std::size_t>{0}));
  EXPECT_EQ(pictures_.present, (std::unordered_set<std::uint64_t>{100}));
  EXPECT_EQ(pictures_.stored_keys.size(), 1u);
}

TEST_F(ScheduleTest, ATimeJumpBackwardsShadesEveryCloudLiveFor0_2s) {
  run(frame_at(10.0f, 2));
  // The entries are dated 9.0, later than 5.0, so they restart at 5.0. The next frames are 0.1 s
  // and 0.25 s into the wait.
  run(frame_at(5.0f, 2));
  EXPECT_TRUE(pictures_.calm.empty());
  EXPECT_EQ(pictures_.calm_map.at(101).since, 5.0f);
  run(frame_at(5.1f, 2));
  EXPECT_TRUE(pictures_.calm.empty());
  run(frame_at(5.25f, 2));
  EXPECT_EQ(pictures_.calm, (std::vector<std::size_t>{0, 1}));
}

TEST_F(ScheduleTest, CloudsThatLeaveAreForgottenAndNoCloudResetsEverything) {
  run(frame_at(10.0f, 3));
  run(frame_at(10.1f, 1));
  EXPECT_EQ(pictures_.calm_map.size(), 1u);
  const std::uint64_t generation = pictures_.generation;
  // No sheet has a texture here, so it is the non-empty calm map that triggers the reset.
  run(frame_at(10.2f, 0));
  EXPECT_TRUE(pictures_.calm_map.empty());
  EXPECT_EQ(pictures_.generation, generation + 1);
  run(frame_at(10.3f, 0));
  EXPECT_EQ(pictures_.generation, generation + 1) << "nothing left to reset";
}

// With the real sheets: alternation, the quick path and the blits.
class ScheduleOnGpuTest : public ScheduleTest {
 protected:
  void SetUp() override {
    context_ = test_support::test_context();
    // A fatal failure in SetUp keeps the test body from running with a null context.
    ASSERT_NE(context_, nullptr);
  }
  std::vector<DrawCall> run_drawn(const st::FrameData& frame, bool second_sheet = true) {
    std::vector<DrawCall> calls;
    schedule_pictures(pictures_, blits_, runs_, frame, frame.behind,
                      [&](CloudPictures& p, std::uint32_t sheet, float t) {
                        calls.push_back({sheet, t});
                        // The call is recorded but the sheet stays undrawn, which leaves it
                        // without a texture.
                        if (sheet == 1 && !second_sheet) return;
                        auto drawn = draw_sheet(p, context_->device(), sheet, t, frame);
                        // A failed ASSERT leaves only this lambda, so the schedule still finishes
                        // its frame.
                        ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
                      });
    return calls;
  }
  GpuContext* context_ = nullptr;
};

TEST_F(ScheduleOnGpuTest, SheetsAlternateAndBlitsFadeFromOneToTheOther) {
  EXPECT_EQ(run_drawn(frame_at(10.0f, 2)), (std::vector<DrawCall>{{0, 10.0f}, {1, 10.25f}}));
  ASSERT_EQ(blits_.size(), 2u);
  EXPECT_EQ(runs_, (std::vector<PictureRun>{{0, 0, 2}}));
  EXPECT_EQ(blits_[0].fade.x, 0.0f);
  EXPECT_FLOAT_EQ(blits_[0].fade.y, 0.9f);

  // Steady drift inside the interval: the quick path, nothing drawn.
  EXPECT_TRUE(run_drawn(frame_at(10.1f, 2)).empty());
  // (10.1 - 10.0) / 0.25 = 0.4.
  EXPECT_NEAR(blits_[1].fade.x, 0.4f, 1e-5f);

  // Past the other sheet's time: it becomes current and the old one is drawn ahead.
  EXPECT_EQ(run_drawn(frame_at(10.3f, 2)), (std::vector<DrawCall>{{0, 10.5f}}));
  EXPECT_EQ(pictures_.current, 1u);
  // Sheet 1 at 10.25 is current: 0.05 / 0.25 = 0.2, taken from 1 because fade runs from sheet 0 to
  // sheet 1.
  EXPECT_NEAR(blits_[0].fade.x, 1.0f - 0.2f, 1e-5f);

  // After a long pause both are drawn again.
  EXPECT_EQ(run_drawn(frame_at(12.0f, 2)), (std::vector<DrawCall>{{1, 12.0f}, {0, 12.25f}}));
}

TEST_F(ScheduleOnGpuTest, ABlitFollowsItsCloudsDriftAndSkipsLiveClouds) {
  run_drawn(frame_at(10.0f, 3));
  st::FrameData drifted = frame_at(10.1f, 3);
  // The origins move while the keys stay, so the quick path keeps the placements and the drift
  // shows up in shift.
  for (st::CloudInstance& c : drifted.clouds) {
    c.origin.x += 3.0f;
    c.origin.y += 1.0f;
  }
  EXPECT_TRUE(run_drawn(drifted).empty());
  ASSERT_EQ(blits_.size(), 3u);
  for (std::uint32_t sheet = 0; sheet < 2; ++sheet) {
    const PicturePlacement& p = pictures_.sheets[sheet].placements.at(102);
    const float x = sheet == 0 ? blits_[2].shift.x : blits_[2].shift.z;
    const float y = sheet == 0 ? blits_[2].shift.y : blits_[2].shift.w;
    EXPECT_FLOAT_EQ(x, p.position.x - p.offset.x + 3.0f) << sheet;
    EXPECT_FLOAT_EQ(y, p.position.y - p.offset.y + 1.0f) << sheet;
  }

  // Cloud 1 is being handled: it is shaded live and splits the run.
  run_drawn(frame_at(10.15f, 3, {1000, 5, 1002}));
  // Clouds 0 and 2 keep their keys and use blits 0 and 1.
  EXPECT_EQ(runs_, (std::vector<PictureRun>{{0, 0, 1}, {2, 1, 1}}));
  EXPECT_EQ(blits_.size(), 2u);
}

TEST_F(ScheduleOnGpuTest, WithOnlyOneSheetNoCloudIsBlitted) {
  run_drawn(frame_at(10.0f, 2), /*second_sheet=*/false);
  EXPECT_TRUE(pictures_.sheets[0].texture);
  EXPECT_FALSE(pictures_.sheets[1].texture);
  EXPECT_TRUE(blits_.empty());
  EXPECT_TRUE(runs_.empty());
}

}  // namespace
}  // namespace grazeling_render
