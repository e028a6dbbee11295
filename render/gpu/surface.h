#pragma once
// A presentation surface on a window: its capabilities for an adapter, its configuration and
// the texture of each frame. The window arrives as opaque handles, so nothing here needs a
// platform header.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/error.h"
#include "render/gpu/resources.h"
#include "render/gpu/types.h"

struct WGPUSurfaceImpl;

namespace grazeling_render::gpu {

class Adapter;
class Device;

// A Windows window: its HWND and the HINSTANCE of the module that made it.
struct NativeWindow {
  void* hwnd = nullptr;
  void* hinstance = nullptr;
};

enum class PresentMode : std::uint8_t { Fifo, FifoRelaxed, Immediate, Mailbox };
enum class CompositeAlphaMode : std::uint8_t {
  Auto, Opaque, PreMultiplied, PostMultiplied, Inherit,
};
std::string_view present_mode_name(PresentMode mode);
std::string_view alpha_mode_name(CompositeAlphaMode mode);

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;  // only formats the layer knows; others are dropped
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
  TextureUsage usages = TextureUsage::None;

  friend bool operator==(const SurfaceCapabilities&, const SurfaceCapabilities&) = default;
};
// "SurfaceCapabilities { formats: [bgra8unorm, ...], present_modes: [Fifo], ... }".
std::string debug_text(const SurfaceCapabilities& capabilities);

struct SurfaceConfiguration {
  TextureUsage usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Bgra8UnormSrgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  // Dawn's configuration has no such field (its swap chains keep one frame in flight); kept so
  // the record says what the program asks for.
  std::uint32_t desired_maximum_frame_latency = 1;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Opaque;
  std::vector<TextureFormat> view_formats;

  friend bool operator==(const SurfaceConfiguration&, const SurfaceConfiguration&) = default;
};

enum class SurfaceTextureStatus : std::uint8_t { Good, Suboptimal, Timeout, Outdated, Lost, Other };
std::string_view surface_status_name(SurfaceTextureStatus status);

struct SurfaceTexture {
  SurfaceTextureStatus status = SurfaceTextureStatus::Other;
  Texture texture;  // empty unless the status is Good or Suboptimal
};

// Whether a frame of a surface configured with a plain format may be viewed through its sRGB
// twin. Dawn reports no such capability. Measured on lavapipe under Wine: Dawn accepts the view
// format in the configuration, but a frame at the window's own size refuses the view (only
// frames that Dawn blits from a texture of another size allow it). So it is never relied on.
inline constexpr bool kSurfaceViewFormats = false;

class Surface {
 public:
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  ~Surface();

  // Nothing when the adapter cannot present to this surface.
  std::optional<SurfaceCapabilities> capabilities(const Adapter& adapter) const;
  // The same for the adapter the device was requested from.
  std::optional<SurfaceCapabilities> capabilities(const Device& device) const;
  bool supported_by(const Adapter& adapter) const { return capabilities(adapter).has_value(); }
  bool supported_by(const Device& device) const { return capabilities(device).has_value(); }

  // The texture of each frame then has the configuration's usage.
  // Errors of the configuration come back in the order validation, internal, out of memory.
  std::expected<void, GpuError> configure(Device& device, const SurfaceConfiguration& config);
  void unconfigure();
  SurfaceTexture current_texture(Device& device);
  void present();

 private:
  friend class Instance;
  Surface(std::shared_ptr<detail::InstanceState> instance, WGPUSurfaceImpl* raw)
      : instance_(std::move(instance)), raw_(raw) {}
  std::optional<SurfaceCapabilities> capabilities_for(void* raw_adapter) const;

  std::shared_ptr<detail::InstanceState> instance_;
  WGPUSurfaceImpl* raw_ = nullptr;
  TextureUsage usage_ = TextureUsage::RenderAttachment;  // of the frames, once configured
};

}  // namespace grazeling_render::gpu
