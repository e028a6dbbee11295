/*
 * Turns an error kind into fixed text and joins it with the detail for display.
 */
#include "render/gpu/error.h"

namespace grazeling_render::gpu {

// The views point at string literals, so they stay valid for the whole run. With no default case,
// compilers can warn when a new kind lacks its text.
std::string_view to_string(GpuErrorKind kind) {
  switch (kind) {
    case GpuErrorKind::LibraryUnavailable: return "GPU library unavailable";
    case GpuErrorKind::FunctionMissing: return "GPU library incomplete";
    case GpuErrorKind::BackendNotEnabled: return "GPU back end not enabled";
    case GpuErrorKind::NoAdapter: return "no GPU adapter";
    case GpuErrorKind::DeviceUnavailable: return "GPU device unavailable";
    case GpuErrorKind::Validation: return "GPU validation error";
    case GpuErrorKind::OutOfMemory: return "GPU out of memory";
    case GpuErrorKind::Internal: return "GPU internal error";
    case GpuErrorKind::ShaderCompilation: return "shader compilation failed";
    case GpuErrorKind::MapFailed: return "GPU buffer mapping failed";
    case GpuErrorKind::DeviceLost: return "GPU device lost";
    case GpuErrorKind::DeviceDestroyed: return "GPU device destroyed";
  }
  // Reached only by a value outside the listed kinds.
  return "GPU error";
}

std::string GpuError::message() const {
  std::string text(to_string(kind));
  // Without a detail the separator is left out: NoAdapter alone gives "no GPU adapter", and with
  // detail "Metal" it gives "no GPU adapter: Metal".
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace grazeling_render::gpu
