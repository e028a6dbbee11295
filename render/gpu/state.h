#pragma once
// The shared state behind instances and devices, and the one lock that serialises every call
// into Dawn.
//
// Dawn's objects are not thread-safe unless the device has implicit synchronisation, and
// wgpuInstanceProcessEvents ticks every device of its instance. So one recursive mutex per
// instance guards every call on the instance, its devices and everything they made. Waiting
// never holds it: a wait takes the lock for one wgpuInstanceProcessEvents at a time, so the
// UI thread and the bake workers interleave their calls.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "render/gpu/dawn.h"
#include "render/gpu/error.h"
#include "render/gpu/types.h"

namespace grazeling_render::gpu::detail {

using Lock = std::lock_guard<std::recursive_mutex>;

struct InstanceState {
  const dawn::Procs* procs = nullptr;
  WGPUInstance instance = nullptr;
  BackendSet backends;
  std::recursive_mutex mutex;

  InstanceState() = default;
  InstanceState(const InstanceState&) = delete;
  InstanceState& operator=(const InstanceState&) = delete;
  ~InstanceState();

  void process_events();
  // Processes events until `done` is set by a callback (on this thread or another one).
  void wait(const std::atomic<bool>& done);
  // The same, giving up at the deadline: false when `done` was not set by then.
  bool wait_until(const std::atomic<bool>& done, std::chrono::steady_clock::time_point deadline);
};

struct ScopeOutcome {
  std::atomic<bool> done{false};
  WGPUErrorType type = WGPUErrorType_NoError;
  std::string message;
};

// Where the device-lost callback reports. The callback holds a reference of its own: Dawn
// reports a device's end once, also while its state is being destroyed or after.
struct LostSink {
  std::mutex mutex;
  std::function<void(const GpuError&)> handler;
  std::atomic<bool> lost{false};

  // A loss marks the device lost; both a loss and a destruction go to the handler.
  void report(GpuError error);
};

struct DeviceState {
  std::shared_ptr<InstanceState> instance;
  WGPUAdapter adapter = nullptr;
  WGPUDevice device = nullptr;
  WGPUQueue queue = nullptr;

  std::mutex handlers_mutex;
  std::function<void(const GpuError&)> on_error;
  std::shared_ptr<LostSink> lost_sink = std::make_shared<LostSink>();

  DeviceState() = default;
  DeviceState(const DeviceState&) = delete;
  DeviceState& operator=(const DeviceState&) = delete;
  ~DeviceState();

  const dawn::Procs& p() const { return *instance->procs; }
  std::recursive_mutex& mutex() const { return instance->mutex; }

  // Runs `body` under the lock between pushed error scopes; returns the first validation or
  // out-of-memory error that it raised (with `internal`, internal errors too, reported after
  // validation and before out of memory).
  template <class Body>
  std::optional<GpuError> capture(Body&& body, bool internal = false) {
    ScopeOutcome outcomes[3];
    std::span<ScopeOutcome> used(outcomes, internal ? 3 : 2);
    {
      Lock lock(mutex());
      push_scopes(internal);
      body();
      pop_scopes(used);
    }
    return wait_scopes(used);
  }

  void push_scopes(bool internal);
  void pop_scopes(std::span<ScopeOutcome> outcomes);
  std::optional<GpuError> wait_scopes(std::span<ScopeOutcome> outcomes);

  void report_uncaptured(WGPUErrorType type, std::string message);
};

GpuError error_from_dawn(WGPUErrorType type, std::string message);

}  // namespace grazeling_render::gpu::detail
