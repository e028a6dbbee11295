// Placing a new ring in its worst case: a sheep in the bottom corner of a 1920 x 1080 area
// right beside a control bar, where the natural ring does not fit and the coarse and fine
// searches run with arcs. Placement runs inside one frame on the UI thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/ring_layout/ring_placement.h"
#include "app/testing/fake_ring_scene.h"

namespace grazeling::ring_layout {
namespace {

constexpr double kViewHeight = 1080.0;

struct Case {
  float x;  // view pixels
  float y;
  bool member;
};

void place(benchmark::State& state, const Case& c) {
  FakeRingScene scene;
  scene.hold_sheep({c.x, c.y, 24.0f, 24.0f}, 7, c.member);
  const RingSurroundings around{
      .obstacles = {RingRect{0.0, 0.0, 1920.0, 56.0}},
      .label_size = [](RingSlot) { return LabelSize{72.0, 16.0}; },
      .area = RingRect{0.0, 0.0, 1920.0, 1080.0},
  };
  const ToRingSpace flip = [](float x, float y) { return RingPoint{x, kViewHeight - y}; };
  for (auto _ : state) {
    RingLayout layout;
    benchmark::DoNotOptimize(place_ring(layout, scene, true, flip, 1.0, around, 1.0));
    benchmark::DoNotOptimize(layout);
  }
}

void BM_PlaceRingCornerBesideBar(benchmark::State& state) { place(state, {20.0f, 1010.0f, false}); }
void BM_PlaceRingCornerBesideBarMember(benchmark::State& state) { place(state, {20.0f, 1010.0f, true}); }
void BM_PlaceRingTopCorner(benchmark::State& state) { place(state, {1900.0f, 15.0f, false}); }
void BM_PlaceRingMidScreen(benchmark::State& state) { place(state, {960.0f, 540.0f, false}); }

BENCHMARK(BM_PlaceRingCornerBesideBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceRingCornerBesideBarMember)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceRingTopCorner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceRingMidScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grazeling::ring_layout
