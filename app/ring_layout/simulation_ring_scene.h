#pragma once
// The ring's view of one meadow. The meadow keeps its hold in fields of its own; this is
// where they are read as the ring's hold:
//
//   ring's hold            meadow
//   sheep, with its id     `picked_sheep` (a press on an own sheep held long enough)
//   cloud, with its id     `pull`: the cloud of the tuft being pulled
//   other, without an id   `held_sheep` (a press not yet a pick) or `carried` (a hold on
//                          a member's sheep)
//   none                   none of these
//   sent-back flag         the sheep's `leaving`
//   idle pointer           `hover` nothing
//
// The meadow forgets the id once the pick ends; the adapter remembers the last one it let
// go, so `held` after `clear_hold` still names it.
#include <cstdint>

#include "app/ring_layout/ring_scene.h"
#include "core/simulation/simulation.h"

namespace grazeling::ring_layout {

class SimulationRingScene final : public RingScene {
 public:
  explicit SimulationRingScene(grazeling_core::simulation::Simulation& meadow) : meadow_(meadow) {}

  std::optional<SceneBox> dragged_box() const override;
  bool dragged_member() const override;
  SceneTag held() const override;
  void clear_hold() override;
  void send_back() override;
  void apply_choice(RingSlot slot) override;
  void cancel_hold() override;
  SceneTag pick(float x, float y) const override;

 private:
  grazeling_core::simulation::Simulation& meadow_;
  std::uint64_t last_id_ = 0;
};

}  // namespace grazeling::ring_layout
