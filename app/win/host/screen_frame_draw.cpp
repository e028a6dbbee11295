// draw_screen_frame: one frame of one screen, in the order its steps must run.
#include <chrono>

#include "app/presentation/presentation.h"
#include "app/win/host/frame_schedule.h"
#include "app/win/host/proxy.h"
#include "app/win/host/screen_frame.h"
#include "core/log.h"
#include "core/simulation/draw.h"
#include "core/simulation/members.h"
#include "core/simulation/step.h"
#include "core/simulation/view_queries.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::screen_host";
namespace gpu = grazeling_render::gpu;
namespace sim = grazeling_core::simulation;

bool has_rings(const Screen& screen) {
  return screen.ring.current.has_value() || !screen.ring.leaving.empty();
}

bool stopped(const Screen& screen) {
  return std::holds_alternative<run_state::Stopped>(screen.run_state);
}

sim::members::MemberTable member_table(const grazeling_core::Roster* roster) {
  return roster == nullptr ? sim::members::MemberTable{} : sim::members::member_table(*roster);
}

// The surface lost for good: the window is made again at the next reveal.
void lose_surface(Screen& screen) {
  grazeling_core::log::warn(kLogTarget, "display {}: surface lost, making the window again",
                            screen.monitor.device);
  screen.surface.reset();
  screen.revealed = false;
  screen.fade_until.reset();
  screen.surface_retry_at = 0.0;
}

}  // namespace

bool screen_quiet(const Screen& screen) {
  return !screen.button_held && !screen.ring.current && !meadow_busy(screen.simulation);
}

FrameSchedule frame_schedule(const Screen& screen, double now) {
  FrameSchedule s;
  s.revealed = screen.revealed;
  s.has_surface = screen.surface.has_value();
  s.run_state = screen.run_state;
  s.settled = !sim::is_busy(screen.simulation);
  s.active_passed = screen.active_until < now;
  s.has_rings = has_rings(screen);
  s.quiet = screen_quiet(screen);
  s.last_frame = screen.last_frame;
  s.not_before = screen.not_before;
  s.fade_until = screen.fade_until;
  return s;
}

void draw_screen_frame(Screen& screen, FrameContext& context, double now, bool force) {
  // 1. A plate and a shown meadow are needed, and a window to draw into.
  if (!screen.plate || !screen.revealed) return;
  if (!screen.surface && !ensure_surface(screen, context, now)) return;
  ensure_compositor(screen, context, now);
  // 2. The fade-in ends.
  if (screen.fade_until && now >= *screen.fade_until) {
    screen.fade_until.reset();
    if (screen.surface) end_fade(*screen.surface);
  }
  // 3, 4. The pace, and frames that come too early.
  const bool quiet = screen_quiet(screen);
  const std::uint32_t pace = frame_rate(frame_schedule(screen, now));
  screen.pace = pace;
  if (frame_skipped(force, pace, now, screen.last_frame, screen.not_before, quiet)) return;
  // 5.
  screen.last_frame = now;
  sim::Simulation& meadow = screen.simulation;
  // 6. Hover: a cursor that stayed put is tested now and then, a moved one followed.
  if (context.cursor && screen.interactive && !stopped(screen) && !screen.ring.current &&
      !meadow_busy(meadow)) {
    if (screen.cursor == context.cursor) {
      test_hover(screen, context, now);
    } else {
      update_hover(screen, context, context.cursor->x, context.cursor->y, now);
    }
  }
  // 7. The member view, once per generation.
  if (screen.roster_seen != context.roster_generation) {
    screen.roster_seen = context.roster_generation;
    sim::members::sync_members(meadow, member_table(context.roster.get()));
  }
  // 8. The meadow steps at most 1/30 s at a time.
  const MeadowStep step = meadow_step(screen.last_step, now);
  screen.last_step = now;
  for (std::uint32_t i = 0; i < step.count; ++i) {
    sim::step(meadow, static_cast<float>(step.dt / step.count));
  }
  // 9. The ring's drops and its placement.
  ring_layout::step_drops(screen.ring, step.dt);
  place_screen_ring(screen, context, screen.button_held, now);
  // 10. The proxy follows a press or a hover target.
  if (meadow_busy(meadow) || meadow.hover.kind != sim::HoverKind::Nothing) {
    place_input_proxy(screen, context, now);
  }
  // 11. Notes for the interface.
  if (context.notes != nullptr) {
    std::ranges::move(meadow.outgoing, std::back_inserter(*context.notes));
  }
  meadow.outgoing.clear();
  // 12. The frame's texture.
  if (!screen.surface || !screen.compositor || !context.gpu || !screen.surface->gpu_surface) return;
  Surface& surface = *screen.surface;
  const auto t0 = std::chrono::steady_clock::now();
  gpu::SurfaceTexture texture = surface.gpu_surface->current_texture(context.gpu->device());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  TextureOutcome outcome = texture_outcome(texture.status);
  if (outcome == TextureOutcome::Reconfigure) {
    outcome = presentation::reconfigure_surface(*context.gpu, *surface.gpu_surface,
                                                presentation::SurfaceRole::Wallpaper,
                                                surface.config, surface.render_width,
                                                surface.render_height)
                  ? TextureOutcome::Skip
                  : TextureOutcome::Lost;
  }
  std::optional<gpu::TextureView> view;
  if (outcome == TextureOutcome::Draw) {
    auto made = texture.texture.create_view("wallpaper frame", gpu::TextureViewDesc{surface.format});
    if (made) {
      view = std::move(*made);
    } else {
      outcome = TextureOutcome::Lost;
    }
  }
  // 13. Back-off after a slow or failed texture.
  const double backoff_before = screen.backoff;
  const Backoff backoff = texture_backoff(screen.backoff, screen.not_before,
                                          outcome == TextureOutcome::Draw, took, now);
  screen.backoff = backoff.backoff;
  screen.not_before = backoff.not_before;
  // 14.
  if (outcome == TextureOutcome::Skip) return;
  if (outcome == TextureOutcome::Lost) {
    lose_surface(screen);
    return;
  }
  // 15. Draw over the plate.
  gpu::CommandEncoder encoder = context.gpu->device().create_command_encoder("wallpaper");
  screen.compositor->spare_live_blades = context.saver_rates;
  if (auto drawn = screen.compositor->render_frame(sim::drawing::build_frame(meadow, screen.pixels_per_unit),
                                                  *screen.plate, *view, screen.render_width,
                                                  screen.render_height, encoder, context.gpu->queue());
      !drawn) {
    // Nothing was drawn into the texture: it is not presented, so the last good frame stays
    // on screen. The compositor has logged the first failure; the next try waits as after a
    // failed texture.
    const Backoff retry = texture_backoff(backoff_before, screen.not_before, false, took, now);
    screen.backoff = retry.backoff;
    screen.not_before = retry.not_before;
    return;
  }
  // 16. The ring's glass bends the meadow under it.
  RingWindow* ring_window = context.ring_window;
  if (screen.ring_shown && ring_window != nullptr && has_rings(screen) && surface.copy_source) {
    ring_window->grab_backdrop(screen.ring, encoder, texture.texture,
                               static_cast<float>(screen.render_width) /
                                   static_cast<float>(std::max(screen.monitor.monitor.right -
                                                                   screen.monitor.monitor.left,
                                                               1)));
  }
  // 17.
  if (auto commands = encoder.finish("wallpaper"); commands) {
    if (auto submitted = context.gpu->queue().submit(std::move(*commands)); !submitted) {
      grazeling_core::log::warn(kLogTarget, "display {}: {}", screen.monitor.device,
                                submitted.error().message());
    }
  }
  screen.compositor->recycle_staging();
  surface.gpu_surface->present();
  // 18. The window shows after its first present.
  if (!surface.shown) {
    surface.shown = true;
    if (context.system != nullptr) context.system->show_meadow_window(surface.window.get());
  }
  // 19.
  ++screen.frames_drawn;
  // 20. The ring window follows the ring.
  follow_ring_window(screen, context);
}

}  // namespace grazeling::win::host
