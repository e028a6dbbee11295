/*
 * Creates screen and proxy windows as nodes of a FakeTree shared with the test, so the real
 * place_in_desktop runs against memory. Flags set by the test choose which present targets work,
 * and counters and lists show what the host asked for. Compositor creation is refused in all
 * cases, so no GPU is needed.
 */
#pragma once
// For tests: the screens' windows as windows of a tree in memory; each call is recorded.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/win/host/screen_host.h"
#include "app/win/host/testing/fake_window_tree.h"

namespace grazeling::win::host::testing {

class FakeScreenSystem final : public ScreenSystem {
 public:
  explicit FakeScreenSystem(FakeTree& tree) : tree_(tree) {}

  std::uint32_t process_id() const override { return 77; }
  bool is_window(WindowHandle window) const override { return tree_.is_window(window); }

  std::expected<Surface, std::string> create_surface(grazeling_render::GpuContext*, const DesktopAttachment& attachment,
                                                     ScreenRect monitor, std::uint32_t render_width,
                                                     std::uint32_t render_height, PresentTarget target) override {
    // Recorded before either refusal, so a fallback shows in full: with the default flags, trying
    // Visual and then Hwnd leaves two entries and one surface.
    surfaces_tried.push_back(target);
    if (target == PresentTarget::Visual && !visual_works) {
      return std::unexpected(std::string("DirectComposition requires DX12"));
    }
    if (target == PresentTarget::Hwnd && !hwnd_works) return std::unexpected(std::string("CreateWindowEx: refused"));
    Surface surface;
    surface.window = make_window("GrazelingMeadow", attachment.parent);
    // The window must already be in the tree here, since placing it moves its node. On failure the
    // early return drops the surface together with the window it owns.
    if (!place_in_desktop(tree_, surface.window.get(), attachment, monitor, false)) {
      return std::unexpected(std::string("attach"));
    }
    surface.rect = monitor;
    surface.render_width = render_width;
    surface.render_height = render_height;
    surface.target = target;
    return surface;
  }
  std::expected<std::unique_ptr<grazeling_render::Compositor>, std::string> create_compositor(
      std::shared_ptr<grazeling_render::GpuContext>, grazeling_render::gpu::TextureFormat) override {
    ++compositors;
    return std::unexpected(std::string("no GPU"));
  }
  OwnedWindow create_proxy(WindowHandle owner) override {
    calls.push_back("create_proxy");
    // The owner is only recorded; the proxy itself becomes a top-level node, not a child of the
    // owner.
    proxy_owner = owner;
    return make_window("GrazelingGrab", nullptr);
  }
  void show_proxy(WindowHandle, ScreenRect rect) override {
    calls.push_back("show_proxy");
    shown_at = rect;
  }
  void hide_proxy(WindowHandle) override { calls.push_back("hide_proxy"); }
  bool desktop_under_point(std::uint32_t, ScreenPoint point, const DesktopAttachment*) override {
    ++desktop_tests;
    last_tested = point;
    return desktop;
  }
  void set_arrow_cursor() override { ++arrows; }
  void repaint_wallpaper(const DesktopAttachment&) override { calls.push_back("repaint_wallpaper"); }
  void show_meadow_window(WindowHandle) override { calls.push_back("show_meadow_window"); }

  // Destroys a window as Explorer or the user might, behind the owner's back.
  void destroy(WindowHandle window) { tree_.node(window).alive = false; }

  bool visual_works = false;
  bool hwnd_works = true;
  bool desktop = true;
  std::vector<PresentTarget> surfaces_tried;
  int compositors = 0;
  std::vector<std::string> calls;
  WindowHandle proxy_owner = nullptr;
  ScreenRect shown_at;
  int desktop_tests = 0;
  ScreenPoint last_tested;
  int arrows = 0;

 private:
  OwnedWindow make_window(std::string class_name, WindowHandle parent) {
    WindowHandle window = tree_.add(std::move(class_name), parent);
    // Closing a window only marks its node dead: the node stays in its parent's list and its
    // handle can still be looked up, but is_window turns false. The deleter writes into memory the
    // tree owns, so the tree must outlive each window made here.
    return OwnedWindow(window, [](WindowHandle w) { static_cast<FakeTree::Node*>(w)->alive = false; });
  }
  // Not owned; the tree must outlive this object.
  FakeTree& tree_;
};

}  // namespace grazeling::win::host::testing
