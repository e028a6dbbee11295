#pragma once
// A meadow for the ring's tests: one held object, a pick answer, and a log of what the
// ring asked it to do.
#include <optional>
#include <string>
#include <vector>

#include "app/ring_layout/ring_scene.h"

namespace grazeling::ring_layout {

class FakeRingScene final : public RingScene {
 public:
  // Holds a sheep with this box (view pixels) and id.
  FakeRingScene& hold_sheep(SceneBox box, std::uint64_t id = 7, bool member = false) {
    box_ = box;
    member_ = member;
    held_ = {kTagSheep, id};
    return *this;
  }
  FakeRingScene& answer_pick(SceneTag tag) {
    pick_ = tag;
    return *this;
  }
  void release() { box_.reset(); held_.tag = kTagNothing; }

  std::optional<SceneBox> dragged_box() const override {
    if (held_.tag != kTagSheep) return std::nullopt;
    return box_;
  }
  bool dragged_member() const override { return held_.tag == kTagSheep && member_; }
  SceneTag held() const override { return held_; }
  void clear_hold() override {
    calls.push_back("clear_hold");
    release();
  }
  void send_back() override {
    calls.push_back("send_back");
    release();
  }
  void apply_choice(RingSlot slot) override {
    calls.push_back("apply_choice " + std::to_string(slot));
    release();
  }
  void cancel_hold() override {
    calls.push_back("cancel_hold");
    release();
  }
  SceneTag pick(float, float) const override { return pick_; }

  std::vector<std::string> calls;

 private:
  std::optional<SceneBox> box_;
  bool member_ = false;
  SceneTag held_;
  SceneTag pick_;
};

}  // namespace grazeling::ring_layout
