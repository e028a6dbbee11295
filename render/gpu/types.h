#pragma once
// The GPU layer's own vocabulary: formats, usages, back ends and pipeline states, named as
// in the WebGPU standard. Dawn's numbering never leaves render/gpu.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace grazeling_render::gpu {

// Every texture format the program uses.
enum class TextureFormat : std::uint8_t {
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Rgba16Float,
  Rg16Float,
  Depth16Unorm,
  Depth32Float,
};
inline constexpr TextureFormat kAllTextureFormats[] = {
    TextureFormat::Bgra8Unorm,   TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba8Unorm,
    TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba16Float,  TextureFormat::Rg16Float,
    TextureFormat::Depth16Unorm, TextureFormat::Depth32Float,
};

// "bgra8unorm-srgb" and so on.
std::string_view webgpu_name(TextureFormat format);
std::optional<TextureFormat> texture_format_from_webgpu_name(std::string_view name);
// Bytes of one texel in a copy to or from a buffer (the depth aspect for depth formats).
std::uint32_t bytes_per_texel(TextureFormat format);
// Whether a format stores colour with the sRGB transfer.
bool is_srgb(TextureFormat format);
// The sRGB twin of an 8-bit colour format (itself when it is one, or has none). A texture may
// be copied into one of its twin's format.
TextureFormat srgb_form(TextureFormat format);

// What the WebGPU standard's format table guarantees every device for a format, without
// asking an adapter: usable as a render attachment, multisampled four times, resolvable.
struct FormatCapabilities {
  bool render_attachment = false;
  bool multisample = false;
  bool resolve = false;
  friend bool operator==(const FormatCapabilities&, const FormatCapabilities&) = default;
};
FormatCapabilities format_capabilities(TextureFormat format);

// Usage bits, with WebGPU's values.
enum class BufferUsage : std::uint32_t {
  None = 0,
  MapRead = 0x1,
  MapWrite = 0x2,
  CopySrc = 0x4,
  CopyDst = 0x8,
  Index = 0x10,
  Vertex = 0x20,
  Uniform = 0x40,
  Storage = 0x80,
  Indirect = 0x100,
};
enum class TextureUsage : std::uint32_t {
  None = 0,
  CopySrc = 0x1,
  CopyDst = 0x2,
  TextureBinding = 0x4,
  StorageBinding = 0x8,
  RenderAttachment = 0x10,
};
enum class ShaderStage : std::uint32_t { None = 0, Vertex = 0x1, Fragment = 0x2, Compute = 0x4 };
enum class MapMode : std::uint32_t { Read = 0x1, Write = 0x2 };

#define GRAZELING_GPU_FLAGS(T)                                                              \
  constexpr T operator|(T a, T b) {                                                         \
    return static_cast<T>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));   \
  }                                                                                         \
  constexpr bool has(T set, T bit) {                                                        \
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(bit)) != 0;        \
  }                                                                                         \
  constexpr std::uint32_t bits(T set) { return static_cast<std::uint32_t>(set); }
GRAZELING_GPU_FLAGS(BufferUsage)
GRAZELING_GPU_FLAGS(TextureUsage)
GRAZELING_GPU_FLAGS(ShaderStage)
#undef GRAZELING_GPU_FLAGS

// GPU back ends. The first four are the primary ones.
enum class Backend : std::uint8_t { Vulkan, Metal, Dx12, BrowserWebGpu, Gl, Noop };
// "Vulkan", "Metal", "Dx12", "BrowserWebGpu", "Gl", "Noop".
std::string_view backend_name(Backend backend);

class BackendSet {
 public:
  constexpr BackendSet() = default;
  constexpr BackendSet(std::initializer_list<Backend> list) {
    for (Backend b : list) bits_ |= bit(b);
  }
  static constexpr BackendSet primary() {
    return {Backend::Vulkan, Backend::Metal, Backend::Dx12, Backend::BrowserWebGpu};
  }
  constexpr bool contains(Backend b) const { return (bits_ & bit(b)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  friend constexpr bool operator==(BackendSet, BackendSet) = default;

 private:
  static constexpr std::uint8_t bit(Backend b) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(b));
  }
  std::uint8_t bits_ = 0;
};

enum class AdapterType : std::uint8_t { DiscreteGpu, IntegratedGpu, Cpu, Other };
// "DiscreteGpu", "IntegratedGpu", "Cpu", "Other".
std::string_view adapter_type_name(AdapterType type);

enum class PowerPreference : std::uint8_t { Default, LowPower, HighPerformance };

// Optional device features of the WebGPU standard's core block.
enum class Feature : std::uint8_t {
  DepthClipControl,
  Depth32FloatStencil8,
  TimestampQuery,
  IndirectFirstInstance,
  ShaderF16,
  Rg11b10UfloatRenderable,
  Bgra8UnormStorage,
  Float32Filterable,
  Float32Blendable,
  ClipDistances,
  DualSourceBlending,
  Subgroups,
  CoreFeaturesAndLimits,
};
std::string_view webgpu_name(Feature feature);

// Pipeline and binding states.
enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class CompareFunction : std::uint8_t {
  Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always,
};
enum class PrimitiveTopology : std::uint8_t {
  PointList, LineList, LineStrip, TriangleList, TriangleStrip,
};
enum class CullMode : std::uint8_t { None, Front, Back };
enum class BlendFactor : std::uint8_t {
  Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst, DstAlpha,
  OneMinusDstAlpha, Constant, OneMinusConstant,
};
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
enum class LoadOp : std::uint8_t { Clear, Load };
enum class StoreOp : std::uint8_t { Store, Discard };
enum class TextureSampleType : std::uint8_t { Float, UnfilterableFloat, Depth, Sint, Uint };
enum class TextureViewDimension : std::uint8_t { D2, D2Array };
enum class BufferBindingType : std::uint8_t { Uniform, Storage, ReadOnlyStorage };
enum class SamplerBindingType : std::uint8_t { Filtering, NonFiltering, Comparison };
enum class TextureAspect : std::uint8_t { All, DepthOnly };

struct Extent3D {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth_or_layers = 1;
};
struct Origin3D {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
};
struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

}  // namespace grazeling_render::gpu
