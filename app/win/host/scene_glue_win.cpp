/*
 * Adds this process's module handle, environment and window poster, then calls the overload that
 * does the work.
 */
#include "app/win/host/scene_glue_win.h"

#include "app/win/host/window_poster.h"

namespace grazeling::win::host {

std::shared_ptr<grazeling_render::GpuContext> create_desktop_gpu(HWND window) {
  gpu::NativeWindow native{window, ::GetModuleHandleW(nullptr)};
  return create_desktop_gpu(native, env::system_environment(), window_poster());
}

}  // namespace grazeling::win::host
