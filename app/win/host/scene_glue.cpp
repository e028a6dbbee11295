/*
 * Opens the GPU device that draws into a desktop window and turns set-up attempts, errors and
 * stored scene ids into log lines, messages and presets. create_desktop_gpu hands three callbacks
 * to open_gpu_context; they share one test surface, which the first makes and the other two read.
 * Once the set-up returns, its attempts become warnings, whether or not a device was found, and a
 * found device gets its two handlers before the caller sees it.
 */
#include "app/win/host/scene_glue.h"

#include <fmt/format.h>

#include <optional>

#include "app/presentation/presentation.h"
#include "core/log.h"
#include "render/backend.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::scene_glue";

using grazeling_render::GpuAttempt;
using grazeling_render::GpuAttemptStep;

}  // namespace

// Doubled braces are fmt's escape for a literal one, so the text starts with AdapterInfo { name:
// and ends with a single closing brace.
std::string adapter_debug_text(const gpu::AdapterInfo& info) {
  return fmt::format(
      "AdapterInfo {{ name: \"{}\", vendor: {}, device: {}, device_type: {}, driver: \"{}\", "
      "driver_info: \"{}\", backend: {} }}",
      info.name, info.vendor_id, info.device_id, gpu::adapter_type_name(info.type), info.driver(),
      info.driver_details(), gpu::backend_name(info.backend));
}

std::vector<std::string> desktop_gpu_warnings(const std::vector<GpuAttempt>& attempts,
                                              bool software) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const GpuAttempt& a = attempts[i];
    std::string_view backend = gpu::backend_name(a.backend);
    switch (a.step) {
      case GpuAttemptStep::NoInstance:
      case GpuAttemptStep::NoTestSurface:
        lines.push_back(fmt::format("{}: {}", backend, a.outcome));
        // This continues the for loop, not the switch, so the closing "no usable desktop adapter"
        // line is not added for this attempt.
        continue;  // the back end is skipped: no adapter was looked at
      case GpuAttemptStep::CannotPresent:
        lines.push_back(fmt::format("{} {} {} {}: unsupported HWND", backend, a.info.name,
                                    a.info.driver(), a.info.driver_details()));
        break;
      default: break;
    }
    // The back end's last attempt: say so when none of its adapters passed.
    bool last_of_backend = i + 1 == attempts.size() || attempts[i + 1].backend != a.backend;
    // Attempts of one back end must be adjacent, with a success last. Vulkan CannotPresent
    // followed by Vulkan Ok gives only the "unsupported HWND" line: the first is not the last of
    // its back end, and the second is Ok.
    if (last_of_backend && a.step != GpuAttemptStep::Ok) {
      lines.push_back(fmt::format("no usable desktop adapter for {}, software={}", backend,
                                  software ? "true" : "false"));
    }
  }
  return lines;
}

std::function<void(const gpu::GpuError&)> gpu_error_handler() {
  return [](const gpu::GpuError& error) {
    grazeling_core::log::error(kLogTarget, "GPU error: {}", error.message());
  };
}

std::function<void(const gpu::GpuError&)> device_lost_handler(WindowHandle window,
                                                              std::shared_ptr<MessagePoster> poster) {
  // The handler shares ownership of the poster, so it can still post after create_desktop_gpu has
  // returned.
  return [window, poster = std::move(poster)](const gpu::GpuError& error) {
    const bool destroyed = error.kind == gpu::GpuErrorKind::DeviceDestroyed;
    grazeling_core::log::error(kLogTarget, "GPU device lost ({}): {}",
                               destroyed ? "Destroyed" : "Unknown", error.detail);
    // A device the program released itself needs no rebuild.
    if (poster && !destroyed) poster->post(window, WM_GPU_DEVICE_LOST, 0, 0);
  };
}

std::shared_ptr<grazeling_render::GpuContext> create_desktop_gpu(
    const gpu::NativeWindow& window, const env::Environment& environment,
    std::shared_ptr<MessagePoster> poster) {
  if (window.hwnd == nullptr) return nullptr;
  const bool software = environment.path("GRAZELING_WARP").has_value();
  std::optional<std::string> backend_text = environment.text("GRAZELING_BACKEND");
  gpu::BackendSet allowed = grazeling_render::backend_set_from_value(
      backend_text ? std::optional<std::string_view>(*backend_text) : std::nullopt);

  std::optional<gpu::Surface> test_surface;
  grazeling_render::GpuSetupChecks checks;
  checks.prepare = [&](const gpu::Instance& instance) -> std::expected<void, std::string> {
    // The surface of the previous back end goes before another is made on the same window, and a
    // failed creation leaves the optional empty.
    test_surface.reset();
    auto surface = instance.create_surface(window);
    if (!surface) return std::unexpected(surface.error().message());
    test_surface.emplace(std::move(*surface));
    return {};
  };
  checks.can_present = [&](const gpu::Instance&, const gpu::Adapter& adapter) {
    // Dereferences the optional unchecked, so this may run only after prepare has succeeded for
    // the current back end.
    return test_surface->supported_by(adapter);
  };
  checks.accept = [&](grazeling_render::GpuContext& context) {
    // Only success counts here: the 16 by 16 configuration is a trial and its result is dropped.
    return presentation::configure_surface(context, *test_surface,
                                           presentation::SurfaceRole::Wallpaper, 16, 16)
        .has_value();
  };
  grazeling_render::GpuSetup setup = grazeling_render::open_gpu_context(allowed, software, checks);
  test_surface.reset();
  // Logged ahead of the null check below, so a set-up that found nothing still says why.
  for (const std::string& line : desktop_gpu_warnings(setup.attempts, software)) {
    grazeling_core::log::warn(kLogTarget, "{}", line);
  }
  if (!setup.context) return nullptr;
  grazeling_core::log::info(kLogTarget, "GPU: {}", adapter_debug_text(setup.context->adapter()));
  gpu::Device& device = setup.context->device();
  device.set_error_handler(gpu_error_handler());
  device.set_lost_handler(device_lost_handler(window.hwnd, std::move(poster)));
  return setup.context;
}

grazeling_core::scene::ScenePreset scene_palette(std::string_view id) {
  grazeling_core::scene::ScenePreset preset = grazeling_core::scene::scene_preset(id);
  // The lookup can return a preset that is not offered, as it does for "day", so the result is
  // compared with the offered ones before it is trusted.
  for (const auto& offered : grazeling_core::scene::scene_presets()) {
    if (offered == preset) return preset;
  }
  return grazeling_core::scene::scene_preset("golden");
}

}  // namespace grazeling::win::host
