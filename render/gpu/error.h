#pragma once
// The error value of the GPU layer: what went wrong, and what Dawn or the system said.
#include <string>
#include <string_view>

namespace grazeling_render::gpu {

enum class GpuErrorKind {
  LibraryUnavailable,  // the Dawn library could not be loaded
  FunctionMissing,     // the library lacks a function the layer needs
  BackendNotEnabled,   // an adapter was asked for on a back end outside the instance's set
  NoAdapter,           // Dawn found no adapter for the request
  DeviceUnavailable,   // the adapter refused the device request
  Validation,          // Dawn's validation refused a call
  OutOfMemory,
  Internal,
  ShaderCompilation,   // WGSL that does not compile; the detail holds the compiler's messages
  MapFailed,           // a buffer could not be mapped
  DeviceLost,
  DeviceDestroyed,     // the device ended because its owner released it: no loss
};

struct GpuError {
  GpuErrorKind kind;
  std::string detail;

  // The kind's text followed by the detail, e.g. "GPU validation error: ...".
  std::string message() const;
};

std::string_view to_string(GpuErrorKind kind);

}  // namespace grazeling_render::gpu
