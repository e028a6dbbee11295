// The desktop ring through the real host over the stand-in desktop: the proxy and ring windows
// turn the pointer into the host's events as they do for a user, the host's pump draws the
// frames, and the real ring window shows the drops.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "app/settings/settings_store.h"
#include "app/win/host/capture_png.h"
#include "app/win/host/controller_win.h"
#include "app/win/host/events_win.h"
#include "app/win/host/testing/desktop_shell_win.h"
#include "app/win/ui/app_messages.h"
#include "app/win/ui/desktop_ring_win.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"
#include "core/win/testing/test_window.h"
#include "render/compositor/test_frames.h"

namespace grazeling::win::ui {
namespace {

namespace sim = grazeling_core::simulation;
using host::HostController;
using host::ScreenPoint;

// The real ring window, except that it can never show a ring.
class FailingRing final : public host::RingWindow {
 public:
  explicit FailingRing(std::shared_ptr<DesktopRing> ring) : ring_(std::move(ring)) {}
  void reset(std::shared_ptr<grazeling_render::GpuContext> gpu) override { ring_->reset(std::move(gpu)); }
  std::expected<void, std::uint32_t> ensure_window(const RingWindowConfig& c) override { return ring_->ensure_window(c); }
  bool render(const ring_layout::RingLayout&) override { return false; }
  void set_interactive(bool on) override { ring_->set_interactive(on); }
  void grab_backdrop(const ring_layout::RingLayout& layout, gpu::CommandEncoder& encoder, const gpu::Texture& frame,
                     float scale) override {
    ring_->grab_backdrop(layout, encoder, frame, scale);
  }
  void hide() override { ring_->hide(); }
  ring_layout::LabelSize label_size(RingSlot slot) override { return ring_->label_size(slot); }

 private:
  std::shared_ptr<DesktopRing> ring_;
};

struct DesktopHost {
  std::unique_ptr<host::testing::DesktopShell> shell = host::testing::DesktopShell::start(L"Raised");
  std::shared_ptr<settings::SettingsStore> prefs = std::make_shared<settings::SettingsStore>();
  grazeling_core::win::testing::TestWindow app{10, 10, false};
  std::shared_ptr<HostController> controller;
  std::shared_ptr<DesktopRing> ring;
  std::shared_ptr<const grazeling_render::BakedPlate> plate;

  explicit DesktopHost(bool ring_fails) {
    ::SetEnvironmentVariableW(L"GRAZELING_WARP", L"1");
    host::take_host_events();
    host::take_host_messages();
    controller = host::create_host_controller(prefs);
    if (!controller || !shell) return;
    ring = std::make_shared<DesktopRing>(controller->frame_context().gpu, app.hwnd());
    if (ring_fails) {
      controller->set_ring_window(std::make_shared<FailingRing>(ring));
    } else {
      controller->set_ring_window(ring);
    }
    host::push_host_event(host::event::Command{host::command::Start{}});
    controller->run_pump();
    // A small hand-made plate stands in for the bake: the meadow's frames must be drawn over a
    // complete one, for the ring window follows the ring only after a frame is presented. The
    // bake itself is called off so it does not hold the software driver meanwhile.
    grazeling_render::test_support::PlateSpec small;
    small.width = 64;
    small.height = 36;
    const std::shared_ptr<grazeling_render::GpuContext> gpu = controller->frame_context().gpu;
    auto made = gpu ? grazeling_render::test_support::make_test_plate(*gpu, small)
                    : std::unexpected(std::string("the host has no GPU"));
    if (!made) {
      ADD_FAILURE() << made.error();
      return;
    }
    plate = std::make_shared<const grazeling_render::BakedPlate>(std::move(*made));
    for (const host::PendingBake& bake : std::vector<host::PendingBake>(controller->pending_bakes())) {
      bake.cancel->store(true);
      host::post_host_message(host::message::BakeDone{bake.job_id, bake.plate_key, plate});
    }
    controller->run_pump();
  }
  ~DesktopHost() {
    if (controller) {
      host::push_host_event(host::event::Command{host::command::Stop{}});
      controller->run_pump();
    }
    ::SetEnvironmentVariableW(L"GRAZELING_WARP", nullptr);
  }

  host::Screen& screen() { return controller->screens().at(0); }
  sim::Simulation& meadow() { return screen().simulation; }

  // Handles the thread's messages as the UI thread does (the ring window's forwarded pointer
  // becomes the host's ring events, as the application window turns it) and runs the host,
  // until `done` or 60 s: frames on the software driver come slowly on a busy machine.
  bool run_until(const std::function<bool()>& done) {
    const ULONGLONG from = ::GetTickCount64();
    while (::GetTickCount64() - from < 60000) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == app.hwnd() && msg.message == WM_RING_POINTER) {
          host::push_host_event(host::event::RingPointer{
              static_cast<std::uint32_t>(msg.wParam),
              {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))}});
        } else if (msg.hwnd == app.hwnd() && msg.message == WM_RING_OUTSIDE_CLICK) {
          host::push_host_event(host::event::RingPointer{3, {}});
        } else {
          ::DispatchMessageW(&msg);
        }
      }
      controller->run_pump();
      if (done()) return true;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
  }

  // An own sheep standing on the ground.
  std::uint64_t add_sheep(float u, float v) {
    const std::size_t i = sim::testing::add_sheep(meadow(), sim::testing::ground_at(meadow(), u, v));
    // It stays where it was put: no walk, and the cursor over it does not send it aside.
    meadow().sheep[i].timer = 1.0e6f;
    meadow().sheep[i].attention_until = 1.0e9;
    return meadow().sheep[i].id;
  }
  // The middle of the sheep's body, where a press takes it.
  std::optional<ScreenPoint> sheep_point(std::uint64_t id) {
    const auto sheep = std::ranges::find(meadow().sheep, id, &sim::Sheep::id);
    if (sheep == meadow().sheep.end()) return std::nullopt;
    const auto on = sim::testing::on_screen(meadow(), sheep->pos);
    const host::ScreenRect& m = screen().monitor.monitor;
    return ScreenPoint{m.left + static_cast<std::int32_t>(on.point.x * screen().scale),
                       m.top + static_cast<std::int32_t>((on.point.y - 0.45f * on.k) * screen().scale)};
  }

  // The cursor rests on the point and the host notices it: the proxy comes over what is there.
  bool hover(ScreenPoint p) {
    ::SetCursorPos(p.x, p.y);
    host::push_host_event(host::event::RawMouse{0});
    if (run_until([&] { return screen().proxy.state == host::ProxyState::Shown; })) return true;
    POINT c{};
    ::GetCursorPos(&c);
    ADD_FAILURE() << "no proxy at " << p.x << "," << p.y << ": cursor " << c.x << "," << c.y << " over desktop "
                  << screen().over_desktop << " hover " << static_cast<int>(meadow().hover.kind) << " interactive "
                  << screen().interactive << " busy " << host::meadow_busy(meadow()) << " proxy "
                  << static_cast<int>(screen().proxy.state) << " window "
                  << ::WindowFromPoint(POINT{p.x, p.y}) << " pick "
                  << static_cast<int>(sim::pick_at(meadow(), static_cast<float>(p.x), static_cast<float>(p.y)).kind)
                  << " sheep " << meadow().sheep.size() << " logical " << screen().logical_width << "x"
                  << screen().logical_height << " viewport " << meadow().viewport.x;
    return false;
  }
  void proxy_mouse(UINT message, ScreenPoint p) {
    HWND proxy = static_cast<HWND>(screen().proxy.window.get());
    POINT c{p.x, p.y};
    ::ScreenToClient(proxy, &c);
    ::SendMessageW(proxy, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(c.x, c.y));
  }
  void ring_mouse(UINT message, ScreenPoint p) {
    POINT c{p.x, p.y};
    ::ScreenToClient(ring->window(), &c);
    ::SendMessageW(ring->window(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(c.x, c.y));
  }

  // A long press on the sheep, released where it began: the ring opens there and stays.
  bool open_ring(std::uint64_t sheep) {
    const auto at = sheep_point(sheep);
    if (!at || !hover(*at)) return false;
    proxy_mouse(WM_LBUTTONDOWN, *at);
    if (!run_until([&] { return ring->layered_bitmap().updates > 0 && screen().ring.current; })) return false;
    proxy_mouse(WM_LBUTTONUP, *at);
    return run_until([&] { return screen().ring.current && !screen().ring.current->press_mode; });
  }

  // The screen point of a slot's drop where it rests.
  std::optional<ScreenPoint> drop_point(RingSlot slot) {
    const ring_layout::DropRing& r = *screen().ring.current;
    const auto found = std::ranges::find(r.arrangement, slot, &ring_layout::SlotAngle::slot);
    if (found == r.arrangement.end()) return std::nullopt;
    const double x = r.centre_x + r.radius * std::cos(found->angle);
    const double y = screen().logical_height - (r.centre_y + r.radius * std::sin(found->angle));
    const host::ScreenRect& m = screen().monitor.monitor;
    return ScreenPoint{m.left + static_cast<std::int32_t>(std::lround(x * screen().scale)),
                       m.top + static_cast<std::int32_t>(std::lround(y * screen().scale))};
  }
  bool click_drop(RingSlot slot) {
    const auto at = drop_point(slot);
    if (!at) return false;
    ring_mouse(WM_LBUTTONDOWN, *at);
    ring_mouse(WM_LBUTTONUP, *at);
    return run_until([&] { return !screen().ring.current; });
  }

  const sim::Sheep& sheep(std::uint64_t id) { return *std::ranges::find(meadow().sheep, id, &sim::Sheep::id); }
  bool sheep_here(std::uint64_t id) { return std::ranges::count(meadow().sheep, id, &sim::Sheep::id) == 1; }
};

// The test executable sits in build/<preset>/bin: the picture goes to build/ring.
std::filesystem::path ring_picture() {
  wchar_t exe[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return std::filesystem::path(exe).parent_path().parent_path().parent_path() / "ring" / "ring.png";
}

void prepare(DesktopHost& host) {
  // The meadow's own sheep and clouds would walk into the way of the pointer.
  host.meadow().sheep.clear();
  host.meadow().clouds.clear();
}

TEST(DesktopShellOnWine, TheDesktopRingOpensOnALongPressShowsItsDropsAndTakesItsClicks) {
  DesktopHost host(false);
  ASSERT_TRUE(host.controller && host.plate);
  ASSERT_TRUE(host.run_until([&] { return host.screen().revealed && host.meadow().ring_attached; }));
  prepare(host);
  const std::uint64_t calm = host.add_sheep(0.4f, 0.7f);
  const std::uint64_t clouds = host.add_sheep(0.5f, 0.7f);
  const std::uint64_t beside = host.add_sheep(0.6f, 0.7f);

  ASSERT_TRUE(host.open_ring(calm));
  EXPECT_EQ(host.meadow().picked_sheep, calm);
  ASSERT_TRUE(host.run_until([&] {
    return std::ranges::all_of(host.screen().ring.current->group.drops,
                               [](const auto& d) { return d.scale.position > 0.98; }) &&
           host.ring->layered_bitmap().frame > 20;
  }));
  const LayeredBitmapView bitmap = host.ring->layered_bitmap();
  ASSERT_FALSE(host.ring->shared().circles.empty());
  for (const DropCircle& c : host.ring->shared().circles) {
    const auto x = static_cast<std::size_t>(c.x - bitmap.bounds.left);
    const auto y = static_cast<std::size_t>(c.y - bitmap.bounds.top);
    EXPECT_GT(bitmap.pixels[(y * bitmap.width + x) * 4 + 3], 200) << "the drop at " << c.x << "," << c.y;
  }
  for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{1, 1}, {bitmap.width - 2, bitmap.height - 2}}) {
    EXPECT_EQ(bitmap.pixels[(y * bitmap.width + x) * 4 + 3], 0) << "between the ring and the edge at " << x;
  }
  std::filesystem::create_directories(ring_picture().parent_path());
  EXPECT_TRUE(host::write_capture_png(ring_picture(), bitmap.width, bitmap.height, bitmap.pixels));

  // A click on a drop sets its mood on the sheep.
  ASSERT_NE(host.sheep(calm).state_code, 1);
  ASSERT_TRUE(host.click_drop(1));
  EXPECT_EQ(host.sheep(calm).state_code, 1) << "Happy";
  EXPECT_FALSE(host.meadow().picked_sheep.has_value());

  // "Back to the Clouds" sends the sheep back.
  ASSERT_TRUE(host.open_ring(clouds));
  ASSERT_TRUE(host.click_drop(5));
  EXPECT_TRUE(host.run_until([&] { return !host.sheep_here(clouds); }));

  // A press beside the drops closes the ring.
  ASSERT_TRUE(host.open_ring(beside));
  const LayeredBitmapView shown = host.ring->layered_bitmap();
  const host::ScreenRect& m = host.screen().monitor.monitor;
  const ScreenPoint corner{m.left + shown.bounds.left + 2, m.top + shown.bounds.top + 2};
  host.ring_mouse(WM_LBUTTONDOWN, corner);
  host.ring_mouse(WM_LBUTTONUP, corner);
  EXPECT_TRUE(host.run_until([&] { return !host.screen().ring.current && !host.screen().ring_shown; }));
  EXPECT_TRUE(host.sheep_here(beside));
}

TEST(DesktopShellOnWine, ACarriedMembersSheepIsCarriedToItsReleaseAndOpensNoRing) {
  // Made before the host, which uses them until it stops.
  sim::PlayScene scene;
  scene.member_names = {"p-bo"};  // a member of the pasture, as the link names one
  std::vector<grazeling_core::PlayEvent> handed;
  DesktopHost host(false);
  ASSERT_TRUE(host.controller && host.plate);
  ASSERT_TRUE(host.run_until([&] { return host.screen().revealed && host.meadow().ring_attached; }));
  prepare(host);
  host.controller->set_play_scene(&scene);
  host.controller->set_ui_callback(host::PlayEventsCallback([&](std::vector<grazeling_core::PlayEvent> events) {
    for (auto& e : events) handed.push_back(std::move(e));
  }));
  host.meadow().my_id = "p-ana";
  const std::uint64_t bos = host.add_sheep(0.45f, 0.6f);
  std::ranges::find(host.meadow().sheep, bos, &sim::Sheep::id)->owner = "p-bo";

  const auto at = host.sheep_point(bos);
  ASSERT_TRUE(at && host.hover(*at));
  host.proxy_mouse(WM_LBUTTONDOWN, *at);
  ASSERT_TRUE(host.run_until([&] { return host.meadow().carried.has_value(); }));
  // Carried down for twice as long as a pick of my own sheep takes: no ring opens.
  ScreenPoint to = *at;
  const double from = host.meadow().scene_time;
  while (host.meadow().scene_time - from < 0.85) {
    to.y += 2;
    host.proxy_mouse(WM_MOUSEMOVE, to);
    const double now = host.meadow().scene_time;
    ASSERT_TRUE(host.run_until([&] { return host.meadow().scene_time > now; }));
    ASSERT_TRUE(host.meadow().carried.has_value());
    ASSERT_FALSE(host.meadow().picked_sheep.has_value());
    ASSERT_FALSE(host.screen().ring.current.has_value());
  }
  host.proxy_mouse(WM_LBUTTONUP, to);
  ASSERT_TRUE(host.run_until([&] {
    return !host.meadow().carried && !handed.empty() && handed.back().kind == grazeling_core::PlayEventKind::Rub;
  }));
  EXPECT_EQ(handed.front().kind, grazeling_core::PlayEventKind::Down);
  EXPECT_EQ(handed.back().to, "p-bo");
  EXPECT_GT(handed.back().y, 0.0f) << "the release says how far down it was carried";
  EXPECT_GE(std::ranges::count(handed, grazeling_core::PlayEventKind::Move, &grazeling_core::PlayEvent::kind), 2);
  EXPECT_FALSE(host.screen().ring_shown);
}

TEST(DesktopShellOnWine, ARingThatCannotBeShownNeverCutsAHoldShort) {
  DesktopHost host(true);
  ASSERT_TRUE(host.controller && host.plate);
  ASSERT_TRUE(host.run_until([&] { return host.screen().revealed && host.meadow().ring_attached; }));
  prepare(host);
  const std::uint64_t own = host.add_sheep(0.4f, 0.7f);

  const auto at = host.sheep_point(own);
  ASSERT_TRUE(at && host.hover(*at));
  host.proxy_mouse(WM_LBUTTONDOWN, *at);
  ASSERT_TRUE(host.run_until([&] { return !host.meadow().ring_attached; })) << "the ring could not be shown";
  EXPECT_EQ(host.meadow().held_sheep, own) << "the press goes on";
  EXPECT_TRUE(host.screen().button_held);
  EXPECT_FALSE(host.screen().ring.current.has_value());
  const ScreenPoint to{at->x + 30, at->y};
  host.proxy_mouse(WM_MOUSEMOVE, to);
  host.proxy_mouse(WM_LBUTTONUP, to);
  EXPECT_TRUE(host.run_until([&] { return !host.meadow().held_sheep; }));
  EXPECT_TRUE(host.sheep_here(own)) << "dropped where it was let go";
}

}  // namespace
}  // namespace grazeling::win::ui
