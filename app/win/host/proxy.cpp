/*
 * Decides whether a screen's input proxy is shown, where and under which owner, and calls
 * ScreenSystem when something has to change. wanted_rect turns the hovered thing into a rectangle,
 * and place_input_proxy compares that with the state, rectangle and owner kept in ScreenProxy.
 * Hiding keeps the window for reuse; dropping gives it up.
 */
#include "app/win/host/proxy.h"

#include "core/simulation/view_queries.h"

namespace grazeling::win::host {
namespace {

namespace sim = grazeling_core::simulation;

// The proxy's rectangle when it is wanted now.
std::optional<ScreenRect> wanted_rect(const Screen& screen, double now) {
  const sim::Simulation& meadow = screen.simulation;
  // pass_through_until is on the same clock as now: the proxy stays unwanted until now reaches it.
  if (!screen.interactive || !screen.over_desktop || std::holds_alternative<run_state::Stopped>(screen.run_state) ||
      screen.proxy.pass_through_until > now || meadow.hover.kind == sim::HoverKind::Nothing) {
    return std::nullopt;
  }
  const std::optional<sim::Box> box = sim::cloud_bounds(meadow, meadow.hover.kind, meadow.hover.id);
  if (!box) return std::nullopt;
  return proxy_rect(ViewBox{box->left, box->top, box->right, box->bottom}, screen.scale, screen.monitor.monitor);
}

}  // namespace

void hide_proxy(Screen& screen, ScreenSystem& system) {
  if (screen.proxy.state != ProxyState::Shown) return;
  screen.proxy.state = ProxyState::Hidden;
  system.hide_proxy(screen.proxy.window.get());
}

void drop_proxy(Screen& screen) {
  screen.proxy.window.reset();
  screen.proxy.state = ProxyState::Absent;
}

void place_input_proxy(Screen& screen, FrameContext& context, double now) {
  // This comes before any change, so a proxy in use is neither moved nor destroyed under the
  // pointer.
  if (meadow_busy(screen.simulation) || screen.ring.current) return;
  ScreenSystem& system = *context.system;
  ScreenProxy& proxy = screen.proxy;
  const std::optional<ScreenRect> rect = wanted_rect(screen, now);
  if (!rect) {
    hide_proxy(screen, system);
    return;
  }
  if (context.attachment == nullptr) {
    drop_proxy(screen);
    return;
  }
  const WindowHandle owner = context.attachment->icons_host;
  // The stored state alone is not enough: Windows destroys an owned window along with its owner,
  // and a new attachment may bring another icons host.
  const bool reusable = proxy.state != ProxyState::Absent && system.is_window(proxy.window.get()) &&
                        proxy.owner == owner;
  if (!reusable) {
    // Dropping first leaves the state Absent if creation fails, so a later call tries again.
    drop_proxy(screen);
    proxy.window = system.create_proxy(owner);
    if (!proxy.window) return;
    proxy.owner = owner;
    proxy.state = ProxyState::Hidden;
    proxy.rect = ScreenRect{};
  }
  if (proxy.state != ProxyState::Shown || proxy.rect != *rect) {
    proxy.rect = *rect;
    proxy.state = ProxyState::Shown;
    system.show_proxy(proxy.window.get(), *rect);
  }
}

}  // namespace grazeling::win::host
