/*
 * Creates a presentation surface on a Win32 window through Dawn and runs its cycle of frames. A
 * Surface shares ownership of the instance state, because that holds both the function table and
 * the mutex it needs up to its release. The order of use is create_surface, a capabilities query,
 * configure, then current_texture and present for each frame. configure records the accepted
 * usage, and current_texture writes that into the description of the frames it hands out. Enum
 * values cross to and from Dawn through switches, so neither side's numbering matters to the
 * other.
 */
#include "render/gpu/surface.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "render/gpu/dawn_enums.h"
#include "render/gpu/instance.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

WGPUPresentMode to_dawn(PresentMode mode) {
  switch (mode) {
    case PresentMode::Fifo: return WGPUPresentMode_Fifo;
    case PresentMode::FifoRelaxed: return WGPUPresentMode_FifoRelaxed;
    case PresentMode::Immediate: return WGPUPresentMode_Immediate;
    case PresentMode::Mailbox: return WGPUPresentMode_Mailbox;
  }
  // Reached only by a value that is no enumerator. The switch has no default, so a compiler can
  // warn when an enumerator is added without a case.
  return WGPUPresentMode_Fifo;
}

std::optional<PresentMode> present_mode_from_dawn(WGPUPresentMode mode) {
  switch (mode) {
    case WGPUPresentMode_Fifo: return PresentMode::Fifo;
    case WGPUPresentMode_FifoRelaxed: return PresentMode::FifoRelaxed;
    case WGPUPresentMode_Immediate: return PresentMode::Immediate;
    case WGPUPresentMode_Mailbox: return PresentMode::Mailbox;
    // A mode without a counterpart gives nothing, and capabilities_for then leaves it out of its
    // list.
    default: return std::nullopt;
  }
}

WGPUCompositeAlphaMode to_dawn(CompositeAlphaMode mode) {
  switch (mode) {
    case CompositeAlphaMode::Auto: return WGPUCompositeAlphaMode_Auto;
    case CompositeAlphaMode::Opaque: return WGPUCompositeAlphaMode_Opaque;
    case CompositeAlphaMode::PreMultiplied: return WGPUCompositeAlphaMode_Premultiplied;
    // The two vocabularies differ here: PostMultiplied is what Dawn calls Unpremultiplied.
    // alpha_mode_from_dawn must keep the inverse pairing.
    case CompositeAlphaMode::PostMultiplied: return WGPUCompositeAlphaMode_Unpremultiplied;
    case CompositeAlphaMode::Inherit: return WGPUCompositeAlphaMode_Inherit;
  }
  return WGPUCompositeAlphaMode_Auto;
}

std::optional<CompositeAlphaMode> alpha_mode_from_dawn(WGPUCompositeAlphaMode mode) {
  switch (mode) {
    case WGPUCompositeAlphaMode_Auto: return CompositeAlphaMode::Auto;
    case WGPUCompositeAlphaMode_Opaque: return CompositeAlphaMode::Opaque;
    case WGPUCompositeAlphaMode_Premultiplied: return CompositeAlphaMode::PreMultiplied;
    case WGPUCompositeAlphaMode_Unpremultiplied: return CompositeAlphaMode::PostMultiplied;
    case WGPUCompositeAlphaMode_Inherit: return CompositeAlphaMode::Inherit;
    default: return std::nullopt;
  }
}

SurfaceTextureStatus status_from_dawn(WGPUSurfaceGetCurrentTextureStatus status) {
  switch (status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal: return SurfaceTextureStatus::Good;
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
      return SurfaceTextureStatus::Suboptimal;
    case WGPUSurfaceGetCurrentTextureStatus_Timeout: return SurfaceTextureStatus::Timeout;
    case WGPUSurfaceGetCurrentTextureStatus_Outdated: return SurfaceTextureStatus::Outdated;
    case WGPUSurfaceGetCurrentTextureStatus_Lost: return SurfaceTextureStatus::Lost;
    // Dawn's error status and values without a case end up here; current_texture hands out no
    // texture for them.
    default: return SurfaceTextureStatus::Other;
  }
}

// Joins the names of the set bits in the table's order, whatever order they were combined in.
// RenderAttachment | CopySrc (0x11) gives "COPY_SRC | RENDER_ATTACHMENT". Bits without a table
// entry add no text.
std::string usage_text(TextureUsage usage) {
  constexpr std::pair<TextureUsage, const char*> kNames[] = {
      {TextureUsage::CopySrc, "COPY_SRC"},
      {TextureUsage::CopyDst, "COPY_DST"},
      {TextureUsage::TextureBinding, "TEXTURE_BINDING"},
      {TextureUsage::StorageBinding, "STORAGE_BINDING"},
      {TextureUsage::RenderAttachment, "RENDER_ATTACHMENT"},
  };
  std::string out;
  for (auto [bit, name] : kNames) {
    if (!has(usage, bit)) continue;
    if (!out.empty()) out += " | ";
    out += name;
  }
  return out.empty() ? "(empty)" : out;
}

// Name can be a function or a lambda, as long as its result can be appended to a string. An empty
// vector gives "[]".
template <class T, class Name>
std::string list_text(const std::vector<T>& items, Name name) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += name(items[i]);
  }
  return out + "]";
}

}  // namespace

std::string_view present_mode_name(PresentMode mode) {
  switch (mode) {
    case PresentMode::Fifo: return "Fifo";
    case PresentMode::FifoRelaxed: return "FifoRelaxed";
    case PresentMode::Immediate: return "Immediate";
    case PresentMode::Mailbox: return "Mailbox";
  }
  return "?";
}

std::string_view alpha_mode_name(CompositeAlphaMode mode) {
  switch (mode) {
    case CompositeAlphaMode::Auto: return "Auto";
    case CompositeAlphaMode::Opaque: return "Opaque";
    case CompositeAlphaMode::PreMultiplied: return "PreMultiplied";
    case CompositeAlphaMode::PostMultiplied: return "PostMultiplied";
    case CompositeAlphaMode::Inherit: return "Inherit";
  }
  return "?";
}

std::string_view surface_status_name(SurfaceTextureStatus status) {
  switch (status) {
    case SurfaceTextureStatus::Good: return "Good";
    case SurfaceTextureStatus::Suboptimal: return "Suboptimal";
    case SurfaceTextureStatus::Timeout: return "Timeout";
    case SurfaceTextureStatus::Outdated: return "Outdated";
    case SurfaceTextureStatus::Lost: return "Lost";
    case SurfaceTextureStatus::Other: return "Other";
  }
  return "?";
}

std::string debug_text(const SurfaceCapabilities& c) {
  // Doubled braces print as single ones in fmt. The formats need a lambda because webgpu_name is
  // overloaded for TextureFormat and Feature, so its bare name could not deduce the template
  // argument.
  return fmt::format(
      "SurfaceCapabilities {{ formats: {}, present_modes: {}, alpha_modes: {}, usages: {} }}",
      list_text(c.formats, [](TextureFormat f) { return webgpu_name(f); }), list_text(c.present_modes, present_mode_name),
      list_text(c.alpha_modes, alpha_mode_name), usage_text(c.usages));
}

// A null window handle is refused before Dawn is called, while a null result from Dawn comes back
// as an internal error. Only hwnd is checked.
std::expected<Surface, GpuError> Instance::create_surface(const NativeWindow& window) const {
  if (window.hwnd == nullptr) {
    return std::unexpected(GpuError{GpuErrorKind::Validation, "no window"});
  }
  WGPUSurfaceSourceWindowsHWND source = WGPU_SURFACE_SOURCE_WINDOWS_HWND_INIT;
  source.hinstance = window.hinstance;
  source.hwnd = window.hwnd;
  WGPUSurfaceDescriptor desc = WGPU_SURFACE_DESCRIPTOR_INIT;
  // The base descriptor has no field for a window; Dawn finds the handles by following this chain.
  // Both structs are locals and must stay in scope until the call below returns.
  desc.nextInChain = &source.chain;
  desc.label = dawn::view("grazeling-surface");
  WGPUSurface raw = nullptr;
  {
    detail::Lock lock(state_->mutex);
    raw = state_->procs->InstanceCreateSurface(state_->instance, &desc);
  }
  if (raw == nullptr) {
    return std::unexpected(GpuError{GpuErrorKind::Internal, "wgpuInstanceCreateSurface failed"});
  }
  return Surface(state_, raw);
}

Surface::Surface(Surface&& other) noexcept
    : instance_(std::move(other.instance_)),
      raw_(std::exchange(other.raw_, nullptr)),
      usage_(other.usage_) {}

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this != &other) {
    if (raw_ != nullptr) {
      // The old surface is released through its own instance, so this must come before instance_
      // is replaced. The lock also has to end first, since dropping the last reference to the
      // state would destroy the mutex it holds.
      detail::Lock lock(instance_->mutex);
      instance_->procs->SurfaceRelease(raw_);
    }
    instance_ = std::move(other.instance_);
    raw_ = std::exchange(other.raw_, nullptr);
    usage_ = other.usage_;
  }
  return *this;
}

// A moved-from Surface has a null raw_ and returns before touching instance_, which the move left
// empty. Otherwise the lock ends with the body, before the member instance_ is destroyed, so the
// mutex is still there to unlock.
Surface::~Surface() {
  if (raw_ == nullptr) return;
  detail::Lock lock(instance_->mutex);
  instance_->procs->SurfaceRelease(raw_);
  raw_ = nullptr;
}

std::optional<SurfaceCapabilities> Surface::capabilities_for(void* raw_adapter) const {
  const dawn::Procs& p = *instance_->procs;
  WGPUSurfaceCapabilities raw = WGPU_SURFACE_CAPABILITIES_INIT;
  detail::Lock lock(instance_->mutex);
  if (p.SurfaceGetCapabilities(raw_, static_cast<WGPUAdapter>(raw_adapter), &raw) !=
      WGPUStatus_Success) {
    return std::nullopt;
  }
  SurfaceCapabilities caps;
  // A plain cast is enough because TextureUsage uses WebGPU's bit values. Unlike the lists below,
  // the bits are not filtered.
  caps.usages = static_cast<TextureUsage>(raw.usages);
  for (std::size_t i = 0; i < raw.formatCount; ++i) {
    // Keeps Dawn's order and skips what does not translate: three reported formats with one
    // unknown give a list of two.
    if (auto f = dawn::texture_format_from_dawn(raw.formats[i])) caps.formats.push_back(*f);
  }
  for (std::size_t i = 0; i < raw.presentModeCount; ++i) {
    if (auto m = present_mode_from_dawn(raw.presentModes[i])) caps.present_modes.push_back(*m);
  }
  for (std::size_t i = 0; i < raw.alphaModeCount; ++i) {
    if (auto m = alpha_mode_from_dawn(raw.alphaModes[i])) caps.alpha_modes.push_back(*m);
  }
  // Dawn allocated the arrays in raw. They are freed only after their contents have been copied
  // into caps, and must not be read afterwards.
  p.SurfaceCapabilitiesFreeMembers(raw);
  return caps;
}

std::optional<SurfaceCapabilities> Surface::capabilities(const Adapter& adapter) const {
  return capabilities_for(adapter.raw_);
}

std::optional<SurfaceCapabilities> Surface::capabilities(const Device& device) const {
  return capabilities_for(device.state()->adapter);
}

std::expected<void, GpuError> Surface::configure(Device& device,
                                                 const SurfaceConfiguration& config) {
  detail::DeviceState& d = *device.state();
  // raw.viewFormats points into this vector, so it has to outlive the SurfaceConfigure call. With
  // no view formats the count is 0.
  std::vector<WGPUTextureFormat> views;
  for (TextureFormat f : config.view_formats) views.push_back(dawn::to_dawn(f));
  WGPUSurfaceConfiguration raw = WGPU_SURFACE_CONFIGURATION_INIT;
  raw.device = d.device;
  raw.format = dawn::to_dawn(config.format);
  raw.usage = bits(config.usage);
  raw.width = config.width;
  raw.height = config.height;
  raw.viewFormatCount = views.size();
  raw.viewFormats = views.data();
  raw.alphaMode = to_dawn(config.alpha_mode);
  raw.presentMode = to_dawn(config.present_mode);
  auto error = d.capture([&] { d.p().SurfaceConfigure(raw_, &raw); }, /*internal=*/true);
  if (error) return std::unexpected(*error);
  // Set only after Dawn has accepted the configuration; a refused one leaves the earlier usage in
  // place.
  usage_ = config.usage;
  return {};
}

void Surface::unconfigure() {
  detail::Lock lock(instance_->mutex);
  instance_->procs->SurfaceUnconfigure(raw_);
}

SurfaceTexture Surface::current_texture(Device& device) {
  detail::DeviceState& d = *device.state();
  WGPUSurfaceTexture raw = WGPU_SURFACE_TEXTURE_INIT;
  TextureDesc desc;
  {
    // Covers the fetch and the queries on the new texture. It ends with this block, before a
    // Texture is built or destroyed.
    detail::Lock lock(d.mutex());
    d.p().SurfaceGetCurrentTexture(raw_, &raw);
    if (raw.texture != nullptr) {
      // The size is asked of the texture itself, not taken from the configuration. A format
      // unknown to this layer is described as Bgra8Unorm.
      desc.size = {d.p().TextureGetWidth(raw.texture), d.p().TextureGetHeight(raw.texture), 1};
      desc.format = dawn::texture_format_from_dawn(d.p().TextureGetFormat(raw.texture))
                        .value_or(TextureFormat::Bgra8Unorm);
      desc.usage = usage_;
    }
  }
  SurfaceTexture out;
  out.status = status_from_dawn(raw.status);
  if (raw.texture != nullptr) {
    // The handle goes into a Texture whatever the status is. Only Good and Suboptimal move it to
    // the caller; otherwise the local ends here and out.texture stays empty.
    Texture texture(device.state(), raw.texture, std::move(desc));
    if (out.status == SurfaceTextureStatus::Good || out.status == SurfaceTextureStatus::Suboptimal) {
      out.texture = std::move(texture);
    }
  }
  return out;
}

// Comes after current_texture and after submitting the work that draws the frame. No result is
// passed on to the caller.
void Surface::present() {
  detail::Lock lock(instance_->mutex);
  // The binary's wgpuSurfacePresent returns nothing, whatever the header declares.
  instance_->procs->SurfacePresent(raw_);
}

}  // namespace grazeling_render::gpu
