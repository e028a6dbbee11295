#pragma once
// create_desktop_gpu for a window of this process, with the process's environment and
// PostMessageW.
#include <windows.h>

#include "app/win/host/scene_glue.h"

namespace grazeling::win::host {

std::shared_ptr<grazeling_render::GpuContext> create_desktop_gpu(HWND window);

}  // namespace grazeling::win::host
