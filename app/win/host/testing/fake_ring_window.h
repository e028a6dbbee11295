/*
 * Stands in for the ring's window without drawing anything. Calls that ask for an action append
 * their name to one list, so a test can check their order, while public fields set beforehand
 * decide what ensure_window and render answer.
 */
#pragma once
// For tests: a ring window that records what the host asks of it.
#include <string>
#include <vector>

#include "app/win/host/ring_window.h"

namespace grazeling::win::host::testing {

class FakeRingWindow final : public RingWindow {
 public:
  void reset(std::shared_ptr<grazeling_render::GpuContext>) override { calls.push_back("reset"); }
  std::expected<void, std::uint32_t> ensure_window(const RingWindowConfig& c) override {
    calls.push_back("ensure_window");
    // Kept even when the call then fails, so a test can see which configuration was asked for.
    config = c;
    if (ensure_error != 0) return std::unexpected(ensure_error);
    return {};
  }
  bool render(const ring_layout::RingLayout&) override {
    calls.push_back("render");
    return render_result;
  }
  void set_interactive(bool on) override {
    calls.push_back(on ? "set_interactive true" : "set_interactive false");
    interactive = on;
  }
  void grab_backdrop(const ring_layout::RingLayout&, grazeling_render::gpu::CommandEncoder&,
                     const grazeling_render::gpu::Texture&, float) override {
    calls.push_back("grab_backdrop");
  }
  void hide() override { calls.push_back("hide"); }
  // Leaves no entry in calls; each slot measures the same, whatever its text.
  ring_layout::LabelSize label_size(ring_layout::RingSlot) override { return {60.0, 15.0}; }

  std::vector<std::string> calls;
  RingWindowConfig config;
  bool interactive = false;
  bool render_result = true;
  std::uint32_t ensure_error = 0;  // not 0: ensure_window fails with it
};

}  // namespace grazeling::win::host::testing
