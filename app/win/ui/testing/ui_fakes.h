/*
 * Stands in for the pair link, the pasture link and the system ports, so that tests can follow the
 * UI code without windows or a network. A test sets public fields to decide what the fakes answer,
 * and most calls append a line to one shared log, which shows their order across all three.
 * UiFixture puts the fakes into the application record before each test and takes the record out
 * afterwards. The log is held by reference and has to outlive every fake.
 */
#pragma once
// Recording links and ports for the tests of the UI pass, the commands and the tray menu: one
// log of what reached the system, the host and the links, in order; boxes and dialogs answer
// from a script.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/settings/settings_store.h"
#include "app/win/host/testing/counting_poster.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/hud_snapshot.h"
#include "app/win/ui/link_stand_ins.h"
#include "app/win/ui/ui_ports.h"
#include "core/testing/temp_folder.h"

namespace grazeling::win::ui::testing {

using Log = std::vector<std::string>;

// Gives the short log form of a command. Only the scene's id and the view's member count are kept
// from the contents.
inline std::string command_text(const host::HostCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, host::command::PrefsChanged>) return "PrefsChanged";
        if constexpr (std::is_same_v<C, host::command::ResetScenes>) return "ResetScenes";
        if constexpr (std::is_same_v<C, host::command::SetScene>) return "SetScene " + c.id;
        if constexpr (std::is_same_v<C, host::command::SetView>) {
          // A missing roster reads "SetView 0", the same as an empty one.
          return "SetView " + std::to_string(c.roster ? c.roster->members.size() : 0);
        }
        if constexpr (std::is_same_v<C, host::command::MainWindowShown>) return "MainWindowShown";
        if constexpr (std::is_same_v<C, host::command::Start>) return "Start";
        // Whatever is not matched above is logged as Stop, so a new command type needs a line of
        // its own before this.
        return "Stop";
      },
      command);
}

// A pair link without a connection. Its fields are set freely and independently: running can be
// true while paired is false.
class FakePair final : public PairStandIn {
 public:
  explicit FakePair(Log& log) : log_(log) {}
  bool paired = false;
  bool running = false;
  bool busy = false;
  // Returned by link_error, invite_code, partner_text and my_id, in this order.
  std::optional<std::string> error, code, live_code, id;
  std::optional<grazeling_core::Outfit> look;
  std::set<std::string> names;
  std::shared_ptr<grazeling_core::simulation::Flock> flock;
  // Handed out whole by the next tick, which leaves the list empty.
  std::vector<DuoEvent> ticks;
  std::string status = "Live";
  // Gives tests write access to the base class's roster.
  grazeling_core::Roster& rows() { return roster_; }

  bool has_pairing() const override { return paired; }
  std::set<std::string> member_names() const override { return names; }
  std::shared_ptr<grazeling_core::simulation::Flock> shared_flock() const override { return flock; }
  // Only the recipient is logged, so a test cannot tell two kinds of play to the same member
  // apart.
  void send_command(grazeling_core::PlayEvent e) override { log_.push_back("pair send " + e.to); }
  std::string status_text() const override { return status; }
  bool request_busy() const override { return busy; }
  std::optional<std::string> link_error() const override { return error; }
  std::optional<std::string> my_id() const override { return id; }
  bool link_running() const override { return running; }
  void publish_me() override { log_.push_back("pair publish me"); }
  std::vector<DuoEvent> tick() override { return std::exchange(ticks, {}); }
  // The pairing itself is dropped; what remains is that has_pairing now answers true.
  void set_pairing(grazeling_net::pairing::Pairing) override {
    paired = true;
    log_.push_back("pair set pairing");
  }
  // Logged only: paired stays true until the test clears it.
  void unpair() override { log_.push_back("pair unpair"); }
  void request_pairing() override { log_.push_back("pair request code"); }
  std::optional<std::string> invite_code() const override { return code; }
  std::optional<std::string> partner_text() const override { return live_code; }
  std::optional<grazeling_core::Outfit> outfit() const override { return look; }
  // Kept in look, so outfit() returns the new value afterwards.
  void set_outfit(grazeling_core::Outfit o) override {
    look = o;
    log_.push_back("pair outfit");
  }
  void set_scene_choice(std::uint8_t scene) override {
    log_.push_back("pair scene " + std::to_string(scene));
  }
  // Stores the mood in the base class. The words in brackets appear only while running is true and
  // merely describe the link's part; nothing is sent or published.
  void set_mood(grazeling_core::Mood mood) override {
    mood_ = mood;
    log_.push_back("pair mood " + std::to_string(static_cast<int>(mood)) +
                   (running ? " (link told, mood event, publish)" : ""));
  }
  void refresh() override { log_.push_back("pair refresh"); }

 private:
  Log& log_;
};

// The pasture's counterpart of FakePair. Starting and stopping the link change running here, while
// joining, creating and leaving do not touch member.
class FakePasture final : public PastureStandIn {
 public:
  explicit FakePasture(Log& log) : log_(log) {}
  bool member = false;
  bool owns = false;
  bool running = false;
  bool busy = false;
  std::optional<std::string> error, id, heading;
  std::set<std::string> names;
  std::shared_ptr<grazeling_core::simulation::Flock> flock;
  std::vector<CircleEvent> ticks;
  std::string status = "Connected";
  // What every join_with_code returns, whatever the code; it is not used up.
  std::optional<std::string> join_answer;
  grazeling_core::Roster& rows() { return roster_; }
  // Reads the flags kept by the base class, which tests cannot reach directly.
  bool flag(PastureFlag f) const { return flags_[static_cast<std::size_t>(f)]; }

  bool in_pasture() const override { return member; }
  bool owner() const override { return owns; }
  std::optional<std::string> title() const override { return heading; }
  std::set<std::string> member_names() const override { return names; }
  std::shared_ptr<grazeling_core::simulation::Flock> shared_flock() const override { return flock; }
  void send_command(grazeling_core::PlayEvent e) override {
    log_.push_back("pasture send " + e.to);
  }
  std::string status_text() const override { return status; }
  bool request_busy() const override { return busy; }
  std::optional<std::string> link_error() const override { return error; }
  std::optional<std::string> my_id() const override { return id; }
  bool link_running() const override { return running; }
  void publish_me() override { log_.push_back("pasture publish me"); }
  void publish_roster() override { log_.push_back("pasture publish roster"); }
  void start_link() override {
    running = true;
    log_.push_back("pasture start");
  }
  // The time limit is ignored and the link counts as stopped at once.
  void stop_link(std::optional<milliseconds>) override {
    running = false;
    log_.push_back("pasture stop");
  }
  // A second tick gives nothing unless the test has filled ticks again.
  std::vector<CircleEvent> tick() override { return std::exchange(ticks, {}); }
  void set_mood(grazeling_core::Mood mood) override {
    mood_ = mood;
    log_.push_back("pasture mood " + std::to_string(static_cast<int>(mood)));
  }
  // Logged without keeping the outfit, unlike in FakePair.
  void set_outfit(grazeling_core::Outfit) override { log_.push_back("pasture outfit"); }
  void set_scene_choice(std::uint8_t scene) override {
    log_.push_back("pasture scene " + std::to_string(scene));
  }
  // Does not make the user a member; a test that goes on from here sets member and owns itself.
  void create() override { log_.push_back("pasture create"); }
  void invite() override { log_.push_back("pasture invite"); }
  void nudge(std::string_view m) override { log_.push_back("pasture nudge " + std::string(m)); }
  std::optional<std::string> join_with_code(std::string_view code) override {
    log_.push_back("pasture join " + std::string(code));
    return join_answer;
  }
  void leave() override { log_.push_back("pasture leave"); }
  void rename(std::string_view name) override {
    // The base class does its own renaming first, and the log line comes on top of that.
    PastureStandIn::rename(name);
    log_.push_back("pasture rename " + std::string(name));
  }

 private:
  Log& log_;
};

// What one message box was asked to show.
struct Box {
  bool warning = false;
  std::string heading, content;
  std::vector<std::string> buttons;
};

// Answers the UI code's questions from fields and logs its requests. Asking for a state, such as
// host_free or main_window_exists, is not logged, so such calls may change without breaking a log
// comparison.
class RecordingPorts : public UiPorts {
 public:
  explicit RecordingPorts(Log& log) : log_(log) {}

  bool host_is_free = true;
  // Set by the test alone: opening or destroying the window is logged but does not change it.
  bool main_window = false;
  bool main_window_state_free = true;
  host::HostStatus status;
  std::vector<grazeling_core::PlayEvent> meadow_play;
  std::vector<MainWindowAction> pending_actions;
  std::vector<Box> boxes;
  // Answers of the next boxes, in order; without one a box answers its last button.
  std::deque<std::size_t> answers;
  // Answers of the next entry dialogs, in order.
  std::deque<EntryResult> entries;
  std::vector<std::string> entry_initials;
  // Runs inside the next box, as a dialog's nested message loop would.
  std::function<void()> inside_box;
  std::vector<std::string> clipboard;
  std::vector<HudSnapshot> refreshed;
  // Both clocks stand still until a test moves them, so ages and delays come out exact.
  double wall = 1'000'000.0;
  std::uint64_t tick = 50'000;

  void send_host_command(AppState&, host::HostCommand command) override {
    log_.push_back("host " + command_text(command));
  }
  void run_host(AppState&) override { log_.push_back("host run"); }
  host::HostStatus host_status(AppState&) override { return status; }
  bool host_free(AppState&) override { return host_is_free; }
  std::vector<grazeling_core::PlayEvent> take_meadow_play(AppState&) override {
    // Logged even when no play is waiting, so the log shows that the meadows were asked.
    log_.push_back("meadows flush");
    return std::exchange(meadow_play, {});
  }
  void deliver_play(AppState&, const grazeling_net::live::PlayReceived& play) override {
    log_.push_back("meadows play " + play.event.from);
  }
  void apply_member_names(AppState&, const std::set<std::string>& names, double) override {
    // The set is sorted, so the names come out in the same order however they were added.
    std::string text = "meadows names";
    for (const auto& n : names) text += " " + n;
    log_.push_back(text);
  }
  void sync_main_view(const grazeling_core::Roster& roster) override {
    log_.push_back("main view members " + std::to_string(roster.members.size()));
  }
  bool main_window_exists() override { return main_window; }
  bool main_window_free() override { return main_window_state_free; }
  // The snapshot is dropped here; only those of refresh_main_window are kept.
  void create_or_restore_main_window(HudSnapshot) override { log_.push_back("main window open"); }
  void refresh_main_window(HudSnapshot snapshot) override {
    log_.push_back("main window snapshot");
    refreshed.push_back(std::move(snapshot));
  }
  void repaint_main_window_fallback() override { log_.push_back("main window repaint"); }
  void touch_main_window_bar() override { log_.push_back("main window bar"); }
  std::vector<MainWindowAction> take_main_window_actions() override {
    // Each action is handed over once, as from a real queue.
    return std::exchange(pending_actions, {});
  }
  void destroy_main_window() override { log_.push_back("main window destroy"); }
  std::size_t message_box(bool warning, std::string_view heading, std::string_view content,
                          std::span<const std::string> buttons, std::size_t) override {
    // Recorded before the nested callback runs, so an outer box stands before the boxes opened
    // inside it.
    boxes.push_back({warning, std::string(heading), std::string(content),
                     std::vector<std::string>(buttons.begin(), buttons.end())});
    log_.push_back("box " + std::string(heading));
    // The callback is taken out before it runs, so a box opened inside it does not start it again.
    if (auto inside = std::exchange(inside_box, nullptr)) inside();
    // The answers are read after the callback, so a nested box takes the first answer and the
    // outer box the next.
    if (!answers.empty()) {
      const auto answer = answers.front();
      answers.pop_front();
      return answer;
    }
    // A box without buttons answers 0, as there is no last index to give.
    return buttons.empty() ? 0 : buttons.size() - 1;
  }
  EntryResult entry_dialog(std::string_view heading, const std::optional<std::string>&,
                           std::string_view initial, std::string_view, std::size_t,
                           bool) override {
    log_.push_back("entry " + std::string(heading));
    entry_initials.emplace_back(initial);
    // Without a scripted entry the dialog returns a default EntryResult.
    if (entries.empty()) return {};
    auto answer = entries.front();
    entries.pop_front();
    return answer;
  }
  void copy_to_clipboard(AppState&, std::string_view text) override {
    // Kept in its own list and not logged, so copied text is checked through clipboard.
    clipboard.emplace_back(text);
  }
  void refresh_tray_tooltip() override { log_.push_back("tooltip"); }
  void show_balloon(AppState&, std::string_view title, std::string_view) override {
    // The title alone is logged; a test cannot see the balloon's body.
    log_.push_back("balloon " + std::string(title));
  }
  void offer_start_at_signin(bool force) override {
    log_.push_back(force ? "offer forced" : "offer");
  }
  void toggle_start_at_login() override { log_.push_back("toggle start at login"); }
  void open_kinfold() override { log_.push_back("kinfold panel"); }
  void post_quit() override { log_.push_back("quit"); }
  void post_ui_event(AppState&) override { log_.push_back("post pass"); }
  double wall_seconds() override { return wall; }
  std::uint64_t tick_ms() override { return tick; }

 private:
  Log& log_;
};

// Made from a plain number with no window behind it, so it serves only to be stored and compared.
inline host::WindowHandle const kAppWindow = reinterpret_cast<host::WindowHandle>(0x51);

// The application record in its cell with recording links and ports and a settings file of
// its own; every test's cell and queues start empty.
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // These queues outlive a test, and what an earlier one left in them would be handled by the
    // next.
    take(ui_events());
    take(outgoing_play_events());
    take(window_actions());
    take(deferred_link_events());
    set_ui_poster(poster);
    set_ui_ports(ports);
    AppState state;
    auto pair_link = std::make_unique<FakePair>(log);
    auto pasture_link = std::make_unique<FakePasture>(log);
    // Taken before the links move into the record; the record owns them from then on.
    pair = pair_link.get();
    pasture = pasture_link.get();
    state.duo = std::move(pair_link);
    state.circle = std::move(pasture_link);
    state.settings = settings;
    state.hwnd = kAppWindow;
    // Stored last, when the record is complete and the poster and ports are in place.
    app_state_cell().store(std::move(state));
  }
  void TearDown() override {
    // Destroys the record and with it both links, so pair and pasture must not be used after this.
    app_state_cell().take();
    set_ui_ports(nullptr);
    set_ui_poster(nullptr);
  }
  // Runs f with the record; fails the test when it is not free.
  template <class F>
  void with_state(F&& f) {
    // A failed ASSERT leaves only this function; the calling test goes on after it.
    ASSERT_TRUE(app_state_cell().with(std::forward<F>(f)));
  }
  // Counts every post since the start of the test, as each test has its own poster.
  std::size_t passes_asked() const { return poster->posted().size(); }

  // Declared first so that it is destroyed last: the ports, and the links in the record, write to
  // it by reference.
  Log log;
  grazeling_core::testing::TempFolder folder;
  // Shared with the record, so a test can change a setting here and the code under test sees it.
  std::shared_ptr<settings::SettingsStore> settings = settings::load_settings_from(
      folder.path() / "settings.json", settings::platform_settings_files());
  std::shared_ptr<host::CountingPoster> poster = std::make_shared<host::CountingPoster>();
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>(log);
  // Views into the record's links, valid from SetUp until TearDown takes the record.
  FakePair* pair = nullptr;
  FakePasture* pasture = nullptr;
};

}  // namespace grazeling::win::ui::testing
