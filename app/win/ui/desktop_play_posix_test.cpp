// What the user does on the desktop reaches the others: the host's pump over a real screen
// meadow, the real UI pass, the pasture link and, where a peer is needed, the local test
// relay. The main window stays closed throughout.
#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/win/host/testing/fake_ring_window.h"
#include "app/win/host/testing/host_fixture.h"
#include "app/win/ui/link_adapters.h"
#include "app/win/ui/meadow_play.h"
#include "app/win/ui/run_command.h"
#include "app/win/ui/testing/ui_fakes.h"
#include "app/win/ui/ui_pass.h"
#include "core/lang/lang.h"
#include "core/simulation/draw.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/pointer.h"
#include "core/simulation/testing/small_meadow.h"
#include "net/circle.h"
#include "net/circle_names.h"
#include "net/relay_connection.h"
#include "net/seal.h"
#include "net/testing/memory_keyed_store.h"
#include "net/testing/relay_control.h"
#include "net/testing/test_relay.h"

namespace grazeling::win::ui {
namespace {

namespace sim = grazeling_core::simulation;
namespace circle = grazeling_net::circle;
using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;
using grazeling_core::Vec2;
using grazeling_net::testing::relay_control;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 30.0;

// The ports of the Windows build where they touch the host and the meadows, over the test's
// host; boxes, dialogs and the tray still only record.
class HostPorts final : public testing::RecordingPorts {
 public:
  HostPorts(testing::Log& log, host::testing::HostFixture& host) : RecordingPorts(log), host_(host) {}

  void send_host_command(AppState& state, host::HostCommand command) override {
    if (const auto* view = std::get_if<host::command::SetView>(&command)) shown_ = view->roster;
    host_.command(std::move(command));
    run_host(state);
  }
  void run_host(AppState&) override { host_.pump(); }
  bool host_free(AppState&) override { return true; }
  std::vector<PlayEvent> take_meadow_play(AppState& state) override {
    auto events = ui::take_meadow_play(meadows());
    run_host(state);
    return events;
  }
  void deliver_play(AppState& state, const grazeling_net::live::PlayReceived& play) override {
    deliver_meadow_play(meadows(), play, shown_ ? *shown_ : grazeling_core::Roster{});
    run_host(state);
  }
  void apply_member_names(AppState& state, const std::set<std::string>& names, double) override {
    apply_meadow_names(meadows(), names);
    run_host(state);
  }

 private:
  ScreenMeadows meadows() {
    ScreenMeadows out;
    for (auto& screen : host_.controller->screens()) out.push_back(&screen.simulation);
    return out;
  }
  host::testing::HostFixture& host_;
  std::shared_ptr<const grazeling_core::Roster> shown_;
};

class DesktopPlay : public testing::UiFixture {
 protected:
  void SetUp() override {
    grazeling_core::lang::choose_language({"en"});
    testing::UiFixture::SetUp();
    play_scene() = {};
    set_ui_ports(joined_ports);
    host::FakeTree& tree = hf.platform->tree;
    const host::WindowHandle progman = tree.add("Progman");
    tree.add("SysListView32", tree.add("SHELLDLL_DefView", progman));
    tree.add("WorkerW", progman);
    hf.platform->monitor_list = {host::testing::monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
    hf.controller->set_play_scene(&play_scene());
    hf.controller->set_ui_callback(host::PlayEventsCallback([this](std::vector<PlayEvent> events) {
      for (const PlayEvent& e : events) handed.push_back(e);
      ui_play_events(testing::kAppWindow, std::move(events));
    }));
    hf.controller->set_ui_callback(
        host::NudgeCallback([](const std::string& id) { ui_nudge(testing::kAppWindow, id); }));
    with_state([&](AppState& s) { s.host = hf.controller; });
    hf.command(host::command::Start{});
    hf.pump();
    host::testing::finish_bakes(hf, std::make_shared<const grazeling_render::BakedPlate>());
    ASSERT_EQ(hf.controller->screens().size(), 1u);
    ASSERT_TRUE(hf.controller->screens()[0].revealed);
  }
  void TearDown() override {
    with_state([&](AppState& s) { s.host.reset(); });
    testing::UiFixture::TearDown();
  }

  sim::Simulation& meadow() { return hf.controller->screens()[0].simulation; }

  // One frame of the desktop and one UI pass, as the program's message loop makes them.
  void frame() {
    hf.clock->advance(kFrame);
    hf.pump();
    pump_ui_events();
  }

  // Where a press on member `id`'s sheep lands in the screen's meadow. The meadow's own flock
  // is sent away first, so that none of it stands in front of the member's sheep.
  Vec2 press_point(const std::string& id) {
    std::erase_if(meadow().sheep, [](const sim::Sheep& s) { return !s.owner; });
    const std::size_t i = sim::sheep_of_member(meadow(), id);
    EXPECT_NE(i, sim::kNoSheep) << id;
    const auto s = sim::testing::on_screen(meadow(), meadow().sheep[i].pos);
    return {s.point.x, s.point.y - 0.45f * s.k};
  }

  // A press held for `frames` frames, dragged `step` pixels sideways each frame.
  void press(const std::string& id, int frames, float step) {
    Vec2 p = press_point(id);
    ASSERT_TRUE(sim::pointer_down(meadow(), p.x, p.y));
    for (int n = 0; n < frames; ++n) {
      p.x += step;
      if (step != 0.0f) sim::pointer_drag(meadow(), p.x, p.y);
      frame();
    }
    const std::size_t before = handed.size();
    sim::pointer_up(meadow(), p.x, p.y);
    // The release leaves with the next frame or the one after.
    for (int n = 0; n < 2 && handed.size() == before; ++n) frame();
    ASSERT_GT(handed.size(), before) << "the release did not reach the interface in two frames";
  }

  host::testing::HostFixture hf;
  std::shared_ptr<HostPorts> joined_ports = std::make_shared<HostPorts>(log, hf);
  std::vector<PlayEvent> handed;  // what the host handed to the interface, in order
};

// A member of a fresh room of the test relay.
struct Member {
  std::shared_ptr<grazeling_net::testing::MemoryKeyedStore> store =
      std::make_shared<grazeling_net::testing::MemoryKeyedStore>();
  std::unique_ptr<circle::CircleClient> client;
};

std::unique_ptr<circle::CircleClient> pasture_client(const std::shared_ptr<sim::FixedClock>& clock,
                                                     std::shared_ptr<grazeling_net::testing::MemoryKeyedStore> store,
                                                     std::string name) {
  circle::CircleConfig config = circle::circle_config(std::move(store), [] {});
  config.endpoint = grazeling_net::testing::test_relay_endpoint();
  config.clock = clock;
  config.name = std::move(name);
  return std::make_unique<circle::CircleClient>(std::move(config));
}

class DesktopPlayWithPeer : public DesktopPlay {
 protected:
  void SetUp() override {
    DesktopPlay::SetUp();
    // A room of its own: the relay keeps the record of earlier runs in the others.
    const auto secret = grazeling_core::new_uuid_v4();
    keys = grazeling_net::seal::derive_room_keys(circle::circle_room_text(secret));
    const std::string access =
        "access-" + std::to_string(Clock::now().time_since_epoch().count());
    relay_control({{"op", "room"}, {"room", keys.room}, {"access", access}});
    auto mine = pasture_client(clock, std::make_shared<grazeling_net::testing::MemoryKeyedStore>(), "Ana");
    mine->joined(circle::CircleKeep{secret, access, true, "p-ana"});
    ana = &*mine;
    with_state([&](AppState& s) { s.circle = std::make_unique<CircleLink>(std::move(mine), grazeling_core::Mood::Calm); });
    bo.client = pasture_client(clock, bo.store, "Bo");
    bo.client->joined(circle::CircleKeep{secret, access, false, "p-bo"});
    // Both are in, and the peer's sheep stands in the desktop meadow.
    ASSERT_TRUE(until([&] {
      return sim::sheep_of_member(meadow(), "p-bo") != sim::kNoSheep &&
             meadow().member_names.contains("p-bo") && bo.client->members().contains("p-ana");
    })) << relay_control({{"op", "record"}, {"room", keys.room}}).dump();
    // Let the dropped-in sheep land.
    for (int n = 0; n < 90; ++n) frame();
  }
  void TearDown() override {
    bo.client->shut_down();
    with_state([&](AppState& s) { s.circle.reset(); });
    EXPECT_TRUE(grazeling_net::live::await_relay_threads(std::chrono::seconds(10)));
    DesktopPlay::TearDown();
  }

  // Frames and peer ticks until `met`, for at most 20 s.
  template <class F>
  bool until(F&& met) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool met_now = met();
    while (!met_now && Clock::now() < deadline) {
      frame();
      for (auto& event : bo.client->tick()) {
        if (auto* play = std::get_if<circle::CircleEvent::Play>(&event.value); play && !play->own) {
          received.push_back(play->event);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      met_now = met();
    }
    return met_now;
  }

  std::shared_ptr<sim::FixedClock> clock = std::make_shared<sim::FixedClock>(1767139200.0);
  grazeling_net::seal::RoomKeys keys;
  circle::CircleClient* ana = nullptr;
  Member bo;
  std::vector<PlayEvent> received;  // the peer's play events from others, in order
};

TEST_F(DesktopPlayWithPeer, ATapARubAndACarryOfThePeersSheepReachThePeerInOrder) {
  handed.clear();
  press("p-bo", 3, 0.0f);    // 0.1 s: a tap
  press("p-bo", 15, 0.0f);   // 0.5 s: a rub
  press("p-bo", 24, 6.0f);   // dragged along: moves, then its release
  // Besides the moves a held press sends, in order: each press and its release.
  std::vector<PlayEventKind> presses;
  int moves = 0;
  for (const PlayEvent& e : handed) {
    if (e.kind == PlayEventKind::Move) {
      ++moves;
    } else {
      presses.push_back(e.kind);
    }
  }
  EXPECT_EQ(presses, (std::vector<PlayEventKind>{PlayEventKind::Down, PlayEventKind::Tap, PlayEventKind::Down,
                                                 PlayEventKind::Rub, PlayEventKind::Down, PlayEventKind::Rub}));
  EXPECT_GE(moves, 4) << "the carry sends where the press goes";
  for (const PlayEvent& e : handed) {
    EXPECT_EQ(e.from, "p-ana");
    EXPECT_EQ(e.to, "p-bo");
  }

  // What the peer gets of this play, in order. The link may leave out a move while its outbox
  // is busy (a later one says where the press is); nothing else goes missing.
  const auto arrived = [&] {
    std::vector<PlayEvent> out;
    for (const PlayEvent& e : received) {
      if (std::ranges::find(handed, e) != handed.end()) out.push_back(e);
    }
    return out;
  };
  ASSERT_TRUE(until([&] { return !arrived().empty() && arrived().back() == handed.back(); }));
  const std::vector<PlayEvent> got = arrived();
  std::vector<PlayEvent> expected;
  auto next = got.begin();
  for (const PlayEvent& e : handed) {
    if (next != got.end() && *next == e) {
      expected.push_back(e);
      ++next;
    } else if (e.kind != PlayEventKind::Move) {
      expected.push_back(e);  // missing: the comparison below shows it
    }
  }
  EXPECT_EQ(got, expected);
  EXPECT_GE(std::ranges::count(got, PlayEventKind::Move, &PlayEvent::kind), 1);
}

// With the desktop ring installed, a press on my own sheep would pick it for the ring; a
// member's sheep is carried as before, to its release, and no ring opens.
class DesktopPlayWithPeerAndRing : public DesktopPlayWithPeer {
 protected:
  void SetUp() override {
    hf.controller->set_ring_window(ring);
    DesktopPlayWithPeer::SetUp();
    ASSERT_TRUE(meadow().ring_attached);
  }
  std::shared_ptr<host::testing::FakeRingWindow> ring = std::make_shared<host::testing::FakeRingWindow>();
};

TEST_F(DesktopPlayWithPeerAndRing, ACarriedMembersSheepIsCarriedToItsRelease) {
  handed.clear();
  // Dragged down for 0.8 s, twice as long as a pick takes.
  Vec2 p = press_point("p-bo");
  ASSERT_TRUE(sim::pointer_down(meadow(), p.x, p.y));
  for (int n = 0; n < 24; ++n) {
    p.y += 2.0f;
    sim::pointer_drag(meadow(), p.x, p.y);
    frame();
    ASSERT_TRUE(meadow().carried.has_value()) << "frame " << n;
    EXPECT_FALSE(meadow().picked_sheep.has_value());
    EXPECT_FALSE(hf.controller->screens()[0].ring.current.has_value()) << "frame " << n;
  }
  const std::size_t before = handed.size();
  sim::pointer_up(meadow(), p.x, p.y);
  for (int n = 0; n < 2 && handed.size() == before; ++n) frame();
  ASSERT_GT(handed.size(), before);
  EXPECT_FALSE(meadow().carried.has_value());
  const PlayEvent release = handed.back();
  EXPECT_EQ(release.kind, PlayEventKind::Rub);
  EXPECT_GT(release.y, 0.0f) << "the release says how far down it was carried";
  EXPECT_EQ(handed.front().kind, PlayEventKind::Down);
  // The peer gets the release as it left.
  ASSERT_TRUE(until([&] { return std::ranges::find(received, release) != received.end(); }));
}

TEST_F(DesktopPlayWithPeer, TwoPressesOnAnAbsentPeersSheepInOneStepAreOneNudge) {
  bo.client->stop_link(std::chrono::seconds(2));
  ASSERT_TRUE(until([&] { return !meadow().member_names.contains("p-bo"); }));
  ASSERT_NE(sim::sheep_of_member(meadow(), "p-bo"), sim::kNoSheep) << "the roster keeps the sheep";

  for (int n = 0; n < 2; ++n) {
    const Vec2 p = press_point("p-bo");
    ASSERT_TRUE(sim::pointer_down(meadow(), p.x, p.y));
    sim::pointer_up(meadow(), p.x, p.y);
  }
  const std::string key = circle::keep_key('n', ana->room_id() + "/n/p-ana/p-bo");
  const auto published = [&] {
    int count = 0;
    const auto record = relay_control({{"op", "record"}, {"room", keys.room}})["record"];
    for (const auto& r : record) {
      if (r["event"] != "text") continue;
      const std::string text = r["text"];
      if (text.starts_with("keep:" + key + ":")) ++count;
    }
    return count;
  };
  // Read every 25 frames, not to flood the relay's control port.
  ASSERT_TRUE(until([&, polls = 0]() mutable { return ++polls % 25 == 0 && published() >= 1; }));
  for (int n = 0; n < 10; ++n) frame();
  EXPECT_EQ(published(), 1);
  EXPECT_TRUE(meadow().nudge_names.empty());

  // The peer finds it when it comes back.
  bo.client->start_link();
  ASSERT_TRUE(until([&] {
    const auto& nudges = bo.client->roster().nudges;
    return std::ranges::any_of(nudges, [](const auto& n) { return n.from == "p-ana" && n.to == "p-bo"; });
  }));
}

TEST_F(DesktopPlay, AMinuteLongHoldWithNoLinkKeepsEveryQueueBounded) {
  // A member the meadow knows, whose link is down: the pasture fake sends nothing.
  pasture->member = true;
  pasture->id = "me";
  pasture->names = {"p-bo"};
  pasture->rows().me = "me";
  pasture->rows().members = {grazeling_core::CircleMember{.id = "me"}, grazeling_core::CircleMember{.id = "p-bo"}};
  for (int n = 0; n < 120; ++n) frame();
  ASSERT_NE(sim::sheep_of_member(meadow(), "p-bo"), sim::kNoSheep);
  ASSERT_TRUE(meadow().member_names.contains("p-bo"));

  // The UI pass is held up (a dialog's loop that never runs it) for the whole minute.
  const Vec2 p = press_point("p-bo");
  ASSERT_TRUE(sim::pointer_down(meadow(), p.x, p.y));
  ASSERT_TRUE(meadow().carried.has_value()) << "the press holds the member's sheep";
  std::size_t most = 0;
  for (int n = 0; n < 60 * 30; ++n) {
    sim::pointer_drag(meadow(), p.x + static_cast<float>(n % 40), p.y);
    hf.clock->advance(kFrame);
    hf.pump();
    std::size_t waiting = 0;
    outgoing_play_events().with([&](auto& list) { waiting = list.size(); });
    most = std::max({most, waiting, meadow().pending_events.size(), play_scene().outbox.size()});
  }
  EXPECT_GT(handed.size(), 600u) << "a minute's moves were made";
  EXPECT_LE(most, sim::kPlayQueueBound);
  std::vector<PlayEvent> waiting;
  outgoing_play_events().with([&](auto& list) { waiting = list; });
  ASSERT_EQ(waiting.size(), sim::kPlayQueueBound);
  EXPECT_EQ(waiting.front().kind, PlayEventKind::Down) << "moves go first, the press stays";
}

TEST_F(DesktopPlay, SetLookWithNoLinkDressesTheUsersSheepInTheNextFrame) {
  for (int n = 0; n < 3; ++n) frame();
  const auto scarves = [&] {
    const auto data = sim::drawing::build_frame(meadow(), 1.0f);
    return std::count_if(data.sheep.begin(), data.sheep.end(), [](const auto& s) { return s.snow.z == 1.0f; });
  };
  ASSERT_FALSE(meadow().my_outfit && meadow().my_outfit->scarf);
  ASSERT_EQ(scarves(), 0);

  // Wool 2, scarf on, no flower.
  run_command(UiCommand{0x02010000u});
  hf.clock->advance(kFrame);
  hf.pump();
  ASSERT_TRUE(meadow().my_outfit.has_value());
  EXPECT_EQ(*meadow().my_outfit, (grazeling_core::Outfit{.wool = 2, .flower = std::nullopt, .scarf = true}));
  EXPECT_EQ(scarves(), 1);
}

}  // namespace
}  // namespace grazeling::win::ui
