/*
 * Leads from an instance to an adapter to a device, each step returning a value or a GpuError.
 * Dawn answers adapter and device requests through callbacks, so each request fills an answer on
 * the stack, and the function waits until its done flag is set before reading the rest. Calls on
 * an adapter run under the instance's lock, which is let go before a wait. Ownership moves along
 * the chain: an Adapter owns its raw handle until request_device hands it to the new DeviceState,
 * which the Device then shares.
 */
#include "render/gpu/instance.h"

#include <tuple>

#include "render/gpu/dawn_enums.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

// Filled by the request's callback. The status starts as an error and the handle as null, so
// success is seen only if the callback reported it.
struct AdapterAnswer {
  std::atomic<bool> done{false};
  WGPURequestAdapterStatus status = WGPURequestAdapterStatus_Error;
  WGPUAdapter adapter = nullptr;
  std::string message;
};

struct DeviceAnswer {
  std::atomic<bool> done{false};
  WGPURequestDeviceStatus status = WGPURequestDeviceStatus_Error;
  WGPUDevice device = nullptr;
  std::string message;
};

// Expects the caller to hold the instance's lock, as it calls Dawn without taking it. If Dawn
// gives no information, only the back end is filled in, from the request.
AdapterInfo read_info(const dawn::Procs& p, WGPUAdapter adapter, Backend requested) {
  WGPUAdapterInfo raw = WGPU_ADAPTER_INFO_INIT;
  AdapterInfo info;
  if (p.AdapterGetInfo(adapter, &raw) == WGPUStatus_Success) {
    info.name = dawn::text(raw.device);
    info.vendor = dawn::text(raw.vendor);
    info.description = dawn::text(raw.description);
    // A back end number the layer doesn't know falls back to the one that was asked for.
    info.backend = dawn::backend_from_dawn(raw.backendType).value_or(requested);
    info.type = dawn::adapter_type_from_dawn(raw.adapterType);
    info.vendor_id = raw.vendorID;
    info.device_id = raw.deviceID;
    // The strings belong to Dawn until this call, so they are copied into info first.
    p.AdapterInfoFreeMembers(raw);
  } else {
    info.backend = requested;
  }
  return info;
}

void on_uncaptured_error(WGPUDevice const*, WGPUErrorType type, WGPUStringView message,
                         void* userdata, void*) {
  // userdata is the DeviceState that request_device registered.
  static_cast<detail::DeviceState*>(userdata)->report_uncaptured(type, dawn::text(message));
}

void on_device_lost(WGPUDevice const*, WGPUDeviceLostReason reason, WGPUStringView message,
                    void*, void* sink_reference) {
  // Called once per device, whatever ended it: this call owns the sink reference it was given.
  const std::unique_ptr<std::shared_ptr<detail::LostSink>> sink(
      static_cast<std::shared_ptr<detail::LostSink>*>(sink_reference));
  // A dropped instance and a failed request are no device's end worth telling.
  if (reason == WGPUDeviceLostReason_Unknown) {
    (*sink)->report(GpuError{GpuErrorKind::DeviceLost, dawn::text(message)});
  } else if (reason == WGPUDeviceLostReason_Destroyed) {
    (*sink)->report(GpuError{GpuErrorKind::DeviceDestroyed, dawn::text(message)});
  }
}

}  // namespace

// The back end set is only stored here; Dawn is not told of it, and request_adapter and
// enumerate_adapters apply it.
std::expected<Instance, GpuError> Instance::create(BackendSet backends) {
  auto procs = dawn::procs();
  if (!procs) return std::unexpected(procs.error());
  auto state = std::make_shared<detail::InstanceState>();
  state->procs = *procs;
  state->backends = backends;
  // No descriptor: the binary reads an older WGPUInstanceDescriptor layout than the header's.
  state->instance = state->procs->CreateInstance(nullptr);
  if (state->instance == nullptr) {
    return std::unexpected(GpuError{GpuErrorKind::Internal, "wgpuCreateInstance failed"});
  }
  return Instance(std::move(state));
}

BackendSet Instance::backends() const { return state_->backends; }

std::expected<Adapter, GpuError> Instance::request_adapter(const AdapterRequest& request) const {
  std::string backend(backend_name(request.backend));
  // Checked before Dawn is asked, because the Dawn instance itself was made without any limit on
  // back ends.
  if (!state_->backends.contains(request.backend)) {
    return std::unexpected(GpuError{GpuErrorKind::BackendNotEnabled, backend});
  }
  WGPURequestAdapterOptions options = WGPU_REQUEST_ADAPTER_OPTIONS_INIT;
  options.featureLevel = WGPUFeatureLevel_Core;
  options.powerPreference = dawn::to_dawn(request.power);
  options.forceFallbackAdapter = request.force_fallback ? 1u : 0u;
  options.backendType = dawn::to_dawn(request.backend);

  AdapterAnswer answer;
  WGPURequestAdapterCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter,
                         WGPUStringView message, void* userdata, void*) {
    auto* out = static_cast<AdapterAnswer*>(userdata);
    out->status = status;
    out->adapter = adapter;
    out->message = dawn::text(message);
    // Stored after the other fields with release order, so that whoever sees it with acquire order
    // can read them.
    out->done.store(true, std::memory_order_release);
  };
  callback.userdata1 = &answer;
  {
    detail::Lock lock(state_->mutex);
    state_->procs->InstanceRequestAdapter(state_->instance, &options, callback);
  }
  state_->wait(answer.done);
  if (answer.status != WGPURequestAdapterStatus_Success || answer.adapter == nullptr) {
    // A handle that came with a failed status is still owned here and has to be given back.
    if (answer.adapter != nullptr) {
      detail::Lock lock(state_->mutex);
      state_->procs->AdapterRelease(answer.adapter);
    }
    // The detail starts with the back end's name: "Vulkan" alone, or "Vulkan: " and Dawn's message
    // if there is one.
    return std::unexpected(GpuError{
        GpuErrorKind::NoAdapter,
        backend + (answer.message.empty() ? std::string() : ": " + answer.message)});
  }
  AdapterInfo info;
  {
    detail::Lock lock(state_->mutex);
    info = read_info(*state_->procs, answer.adapter, request.backend);
  }
  return Adapter(state_, answer.adapter, std::move(info));
}

// Finds adapters by asking repeatedly: up to three requests for each enabled back end, keeping
// each distinct answer once, in the order of kOrder. Failed requests are skipped, so the result
// may be empty.
std::vector<Adapter> Instance::enumerate_adapters() const {
  constexpr Backend kOrder[] = {Backend::Dx12,          Backend::Vulkan, Backend::Metal,
                                Backend::BrowserWebGpu, Backend::Gl,     Backend::Noop};
  // The Vulkan here is a placeholder, overwritten in the loop; what differs is the power
  // preference and, in the last, forcing a fallback adapter.
  constexpr AdapterRequest kKinds[] = {
      {Backend::Vulkan, PowerPreference::HighPerformance, false},
      {Backend::Vulkan, PowerPreference::LowPower, false},
      {Backend::Vulkan, PowerPreference::Default, true},
  };
  std::vector<Adapter> found;
  for (Backend backend : kOrder) {
    if (!state_->backends.contains(backend)) continue;
    // Copied, not referenced, so that the back end can be changed without touching the constant
    // table.
    for (AdapterRequest request : kKinds) {
      request.backend = backend;
      auto adapter = request_adapter(request);
      if (!adapter) continue;
      auto key = [](const AdapterInfo& i) {
        return std::tie(i.backend, i.vendor_id, i.device_id, i.name, i.type);
      };
      bool seen = false;
      // With a single GPU, the high-performance and low-power requests can return the same
      // adapter; the second then matches on all five fields and is released when adapter goes out
      // of scope.
      for (const Adapter& a : found) seen = seen || key(a.info()) == key(adapter->info());
      if (!seen) found.push_back(std::move(*adapter));
    }
  }
  return found;
}

Adapter::Adapter(Adapter&& other) noexcept
    : instance_(std::move(other.instance_)),
      raw_(std::exchange(other.raw_, nullptr)),
      info_(std::move(other.info_)) {}

Adapter& Adapter::operator=(Adapter&& other) noexcept {
  if (this != &other) {
    // The handle held so far is released through its own instance, so this comes before instance_
    // is replaced.
    if (raw_ != nullptr) {
      detail::Lock lock(instance_->mutex);
      instance_->procs->AdapterRelease(raw_);
    }
    instance_ = std::move(other.instance_);
    raw_ = std::exchange(other.raw_, nullptr);
    info_ = std::move(other.info_);
  }
  return *this;
}

Adapter::~Adapter() {
  // True for an adapter that was moved from or used up by request_device; its instance_ may be
  // null too, so it must not be touched.
  if (raw_ == nullptr) return;
  detail::Lock lock(instance_->mutex);
  instance_->procs->AdapterRelease(raw_);
}

DeviceLimits Adapter::limits() const {
  WGPULimits raw = WGPU_LIMITS_INIT;
  detail::Lock lock(instance_->mutex);
  instance_->procs->AdapterGetLimits(raw_, &raw);
  return dawn::limits_from_dawn(raw);
}

std::vector<Feature> Adapter::features() const {
  WGPUSupportedFeatures raw = {};
  std::vector<Feature> out;
  detail::Lock lock(instance_->mutex);
  instance_->procs->AdapterGetFeatures(raw_, &raw);
  for (std::size_t i = 0; i < raw.featureCount; ++i) {
    // Features without a counterpart in the layer are left out, so the list can be shorter than
    // Dawn's.
    if (auto f = dawn::feature_from_dawn(raw.features[i])) out.push_back(*f);
  }
  // raw.features points to memory that Dawn allocated, so it is freed only after the loop has read
  // it.
  instance_->procs->SupportedFeaturesFreeMembers(raw);
  return out;
}

bool Adapter::has_feature(Feature feature) const {
  detail::Lock lock(instance_->mutex);
  return instance_->procs->AdapterHasFeature(raw_, dawn::to_dawn(feature)) != 0;
}

// Uses up the adapter, even on failure: its handle passes to the new state at once, so another
// attempt needs a new adapter from the instance.
std::expected<Device, GpuError> Adapter::request_device(std::string_view label,
                                                        const DeviceRequest& request) && {
  auto state = std::make_shared<detail::DeviceState>();
  state->instance = instance_;
  state->adapter = std::exchange(raw_, nullptr);
  const dawn::Procs& p = state->p();

  // The initial values mean "not requested", so a request for the 2D limit alone leaves the others
  // at Dawn's defaults.
  WGPULimits limits = WGPU_LIMITS_INIT;
  bool any_limit = false;
  if (request.max_texture_dimension_1d) {
    limits.maxTextureDimension1D = *request.max_texture_dimension_1d;
    any_limit = true;
  }
  if (request.max_texture_dimension_2d) {
    limits.maxTextureDimension2D = *request.max_texture_dimension_2d;
    any_limit = true;
  }
  if (request.max_texture_dimension_3d) {
    limits.maxTextureDimension3D = *request.max_texture_dimension_3d;
    any_limit = true;
  }
  std::vector<WGPUFeatureName> features;
  for (Feature f : request.features) features.push_back(dawn::to_dawn(f));

  WGPUDeviceDescriptor desc = WGPU_DEVICE_DESCRIPTOR_INIT;
  desc.label = dawn::view(label);
  desc.requiredFeatureCount = features.size();
  desc.requiredFeatures = features.data();
  // With no limit asked for, a null pointer requests the defaults for all of them.
  desc.requiredLimits = any_limit ? &limits : nullptr;
  desc.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowProcessEvents;
  desc.deviceLostCallbackInfo.callback = on_device_lost;
  // A separate heap reference, which on_device_lost deletes. It keeps the sink alive for that
  // callback without keeping the DeviceState alive.
  desc.deviceLostCallbackInfo.userdata2 = new std::shared_ptr<detail::LostSink>(state->lost_sink);
  desc.uncapturedErrorCallbackInfo.callback = on_uncaptured_error;
  // A plain pointer, so the state must stay at this address; moving the Device moves only its
  // shared_ptr.
  desc.uncapturedErrorCallbackInfo.userdata1 = state.get();

  DeviceAnswer answer;
  WGPURequestDeviceCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = [](WGPURequestDeviceStatus status, WGPUDevice device,
                         WGPUStringView message, void* userdata, void*) {
    auto* out = static_cast<DeviceAnswer*>(userdata);
    out->status = status;
    out->device = device;
    out->message = dawn::text(message);
    out->done.store(true, std::memory_order_release);
  };
  callback.userdata1 = &answer;
  {
    detail::Lock lock(state->mutex());
    p.AdapterRequestDevice(state->adapter, &desc, callback);
  }
  // desc, limits and features were needed only for the call above, but answer must last until the
  // callback has run.
  state->instance->wait(answer.done);
  if (answer.status != WGPURequestDeviceStatus_Success || answer.device == nullptr) {
    if (answer.device != nullptr) {
      detail::Lock lock(state->mutex());
      p.DeviceRelease(answer.device);
    }
    // A refusal, or a success without a device, becomes DeviceUnavailable with Dawn's message as
    // the detail.
    return std::unexpected(GpuError{GpuErrorKind::DeviceUnavailable, answer.message});
  }
  {
    detail::Lock lock(state->mutex());
    // Set only after success, so a failed request leaves the state without a device or queue.
    state->device = answer.device;
    state->queue = p.DeviceGetQueue(answer.device);
  }
  return Device(std::move(state), std::string(label));
}

}  // namespace grazeling_render::gpu
