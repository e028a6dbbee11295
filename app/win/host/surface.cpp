/*
 * Brings a screen's meadow window, GPU surface and compositor into being, and back when they are
 * lost. Control runs from reveal to ensure_surface, which tries one present target and then the
 * other, and on to ensure_compositor. Both ensure functions can be called repeatedly: they return
 * early while things are in order and share the screen's surface_retry_at to space out failed
 * attempts. One process-wide flag carries a failed Visual target over to other screens.
 */
#include "app/win/host/surface.h"

#include <atomic>
#include <utility>

#include "app/win/host/screen_host.h"
#include "core/log.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::surface";
constexpr double kSurfaceRetryS = 5.0;
// The fade-in lasts 0.9 s; frames keep coming fast a little longer.
constexpr double kFadeS = 0.9 + 0.1;

// Set once a Visual target failed where the window target then worked: the composition path
// does not come back within a process, and every screen a rebuild makes would log its failure
// again.
std::atomic<bool> visual_fell_back{false};

}  // namespace

PresentTarget first_present_target(PresentTarget asked) {
  return asked == PresentTarget::Visual && visual_fell_back.load() ? PresentTarget::Hwnd : asked;
}

void forget_present_fallback() { visual_fell_back.store(false); }

std::string_view present_target_name(PresentTarget target) {
  return target == PresentTarget::Visual ? "Visual" : "Hwnd";
}

PresentTarget other_target(PresentTarget target) {
  return target == PresentTarget::Visual ? PresentTarget::Hwnd : PresentTarget::Visual;
}

MeadowWindowStyle meadow_window_style(DesktopLayout layout) {
  MeadowWindowStyle style{kWsExNoActivate | kWsExNoParentNotify, false};
  // Every layout but Classic gets both extra bits; style.layered tells the window's creator that
  // layered attributes must be set as well.
  if (layout != DesktopLayout::Classic) {
    style.ex_style |= kWsExLayered | kWsExTransparent;
    style.layered = true;
  }
  return style;
}

grazeling_render::gpu::TextureFormat drawing_format(const grazeling_render::gpu::SurfaceConfiguration& config) {
  return config.view_formats.empty() ? config.format : config.view_formats.front();
}

std::string visual_target_error(grazeling_render::gpu::Backend backend) {
  if (backend != grazeling_render::gpu::Backend::Dx12) return "DirectComposition requires DX12";
  return "create_surface: the GPU layer makes no surface for a composition visual";
}

void ensure_compositor(Screen& screen, FrameContext& context, double now) {
  if (!screen.surface) return;
  const grazeling_render::gpu::TextureFormat format = screen.surface->format;
  if (screen.compositor && screen.compositor_format == format) return;
  // No compositor for a format already recorded means waiting out the retry time. A failure at 10
  // s holds calls back until 15 s, but a surface with another format is tried at once.
  if (!screen.compositor && screen.compositor_format == format && now < screen.surface_retry_at) {
    return;
  }
  screen.compositor.reset();
  // Recorded before the attempt, so that a failure is remembered for this format and the wait
  // above applies to it.
  screen.compositor_format = format;
  auto made = context.system->create_compositor(context.gpu, format);
  if (made && *made) {
    screen.compositor = std::move(*made);
    screen.compositor_failed = false;
    return;
  }
  // The exchange logs the first failure of a series only; a success clears the flag, so a later
  // failure is logged again.
  if (!std::exchange(screen.compositor_failed, true)) {
    grazeling_core::log::error(kLogTarget, "the meadow's compositor: {}; trying again every {} s",
                               made ? std::string("none made") : made.error(), kSurfaceRetryS);
  }
  screen.surface_retry_at = now + kSurfaceRetryS;
}

// True means the window exists, even if the compositor could not be made; callers must not take it
// as proof of a compositor.
bool ensure_surface(Screen& screen, FrameContext& context, double now) {
  ScreenSystem& system = *context.system;
  if (screen.surface && system.is_window(screen.surface->window.get())) {
    ensure_compositor(screen, context, now);
    return true;
  }
  // Reached with no surface or with one whose window is gone. The stale one is dropped before the
  // retry check, so it does not linger through the wait.
  screen.surface.reset();
  if (context.attachment == nullptr || now < screen.surface_retry_at) return false;
  auto create = [&](PresentTarget target) {
    return system.create_surface(context.gpu.get(), *context.attachment, screen.monitor.monitor,
                                 screen.render_width, screen.render_height, target);
  };
  PresentTarget target = first_present_target(screen.present_target);
  std::expected<Surface, std::string> made = create(target);
  if (!made) {
    const PresentTarget other = other_target(target);
    grazeling_core::log::warn(kLogTarget, "presenting through {} failed ({}); trying {}",
                              present_target_name(target), made.error(), present_target_name(other));
    made = create(other);
    if (!made) {
      grazeling_core::log::error(kLogTarget, "no way to present on the desktop: {}", made.error());
      screen.surface_retry_at = now + kSurfaceRetryS;
      return false;
    }
    // Set only after the second target has worked. If both fail the flag stays as it was, and the
    // next attempt starts from the same target again.
    if (target == PresentTarget::Visual) visual_fell_back.store(true);
    target = other;
  }
  // Later windows of this screen try the target that worked first.
  screen.present_target = target;
  screen.surface = std::move(*made);
  ensure_compositor(screen, context, now);
  return true;
}

void reveal(Screen& screen, FrameContext& context) {
  if (screen.revealed || !screen.plate) return;
  const double now = context.now();
  // A failure here leaves revealed false, so a later call can try again; after this point reveal
  // does nothing more for the screen.
  if (!ensure_surface(screen, context, now)) return;
  screen.revealed = true;
  screen.last_step = 0.0;
  if (context.draw_frame) context.draw_frame(screen, context, now, true);
  // Without a shown frame there is nothing to fade in, so fade_until keeps its value. Otherwise it
  // counts from the time taken before drawing: 20 s gives 21 s.
  if (!screen.surface || !screen.surface->shown) return;
  screen.fade_until = now + kFadeS;
}

}  // namespace grazeling::win::host
