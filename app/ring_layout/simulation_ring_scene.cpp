/*
 * Answers the ring's questions straight from the meadow's fields and passes its commands to the
 * simulation, so meadow and ring share one hold. The only state kept here is the last id that
 * clear_hold let go. The meadow is held by reference and must outlive the adapter.
 */
#include "app/ring_layout/simulation_ring_scene.h"

#include <algorithm>

#include "core/simulation/members.h"
#include "core/simulation/pointer.h"
#include "core/simulation/view_queries.h"

namespace grazeling::ring_layout {
namespace {

namespace sim = grazeling_core::simulation;

// The cast works only while the numbers of HoverKind match the kTag constants.
SceneTag tag_of(sim::Hover hover) { return {static_cast<std::uint64_t>(hover.kind), hover.id}; }

}  // namespace

std::optional<SceneBox> SimulationRingScene::dragged_box() const {
  if (!meadow_.picked_sheep) return std::nullopt;
  const std::optional<sim::Box> box = sim::cloud_bounds(meadow_, sim::HoverKind::Sheep, *meadow_.picked_sheep);
  if (!box) return std::nullopt;
  return SceneBox{(box->left + box->right) / 2.0f, (box->top + box->bottom) / 2.0f,
                  (box->right - box->left) / 2.0f, (box->bottom - box->top) / 2.0f};
}

bool SimulationRingScene::dragged_member() const { return sim::members::selected_is_member(meadow_); }

SceneTag SimulationRingScene::held() const {
  // The order decides when several fields are set: a pick hides a pull, and both hide a plain
  // press.
  if (meadow_.picked_sheep) return {kTagSheep, *meadow_.picked_sheep};
  if (meadow_.pull) {
    const auto tuft = std::ranges::find(meadow_.tufts, *meadow_.pull, &sim::Tuft::serial);
    // A pull whose tuft is gone still counts as a cloud, with id 0.
    return {kTagCloud, tuft != meadow_.tufts.end() ? tuft->cloud : 0};
  }
  if (meadow_.held_sheep || meadow_.carried) return {kTagOther, 0};
  return {kTagNothing, last_id_};
}

void SimulationRingScene::clear_hold() {
  // Must come before the reset, which loses the id.
  if (meadow_.picked_sheep) last_id_ = *meadow_.picked_sheep;
  meadow_.picked_sheep.reset();
  meadow_.held_sheep.reset();
  meadow_.hold_time = 0.0f;
}

void SimulationRingScene::send_back() { sim::members::send_picked_back(meadow_); }

void SimulationRingScene::apply_choice(RingSlot slot) {
  // Slots past the moods, such as kNoSlot, are ignored and the hold stays.
  if (slot >= grazeling_core::kMoodCount) return;
  sim::members::apply_sheep_action(meadow_, static_cast<grazeling_core::Mood>(slot));
}

void SimulationRingScene::cancel_hold() { sim::pointer_cancel(meadow_); }

SceneTag SimulationRingScene::pick(float x, float y) const { return tag_of(sim::pick_at(meadow_, x, y)); }

}  // namespace grazeling::ring_layout
