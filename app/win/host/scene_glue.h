#pragma once
// The desktop's GPU: the first adapter, in the program's order of back ends and adapters,
// that can present into a window and configure a wallpaper surface there; its error and
// device-lost handlers; and the scene a stored theme id stands for.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/env.h"
#include "app/win/host/messages.h"
#include "core/scene.h"
#include "render/gpu_context.h"
#include "render/gpu_setup.h"

namespace grazeling::win::host {

namespace gpu = grazeling_render::gpu;

// The device for the desktop, its test surface made on `window`: only software adapters when
// GRAZELING_WARP is set (to anything, the empty text included), only hardware ones otherwise;
// the back ends GRAZELING_BACKEND allows. Logs every adapter passed over and the one taken.
// Nothing for a null window or when no adapter passes. A lost device posts
// WM_GPU_DEVICE_LOST to `window` through `poster`.
std::shared_ptr<grazeling_render::GpuContext> create_desktop_gpu(
    const gpu::NativeWindow& window, const env::Environment& environment,
    std::shared_ptr<MessagePoster> poster);

// The warnings that the attempts of a set-up stand for, in order.
std::vector<std::string> desktop_gpu_warnings(const std::vector<grazeling_render::GpuAttempt>& attempts,
                                              bool software);

// "AdapterInfo { name: ..., vendor: ..., ... }".
std::string adapter_debug_text(const gpu::AdapterInfo& info);

// Uncaptured GPU errors: logged as errors, nothing else.
std::function<void(const gpu::GpuError&)> gpu_error_handler();
// A lost device (the layer reports only losses the program did not cause): logged, then
// WM_GPU_DEVICE_LOST to `window`; a failed post is ignored.
std::function<void(const gpu::GpuError&)> device_lost_handler(WindowHandle window,
                                                              std::shared_ptr<MessagePoster> poster);

// The selectable scene the id names; any other id ("day" included) gives the golden scene.
grazeling_core::scene::ScenePreset scene_palette(std::string_view id);

}  // namespace grazeling::win::host
