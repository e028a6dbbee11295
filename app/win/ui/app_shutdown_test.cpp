#include "app/win/ui/app_shutdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/settings_store.h"
#include "app/win/ui/link_stand_ins.h"

namespace grazeling::win::ui {
namespace {

using Log = std::vector<std::string>;

std::string wait_text(std::optional<milliseconds> wait) {
  return wait ? std::to_string(wait->count()) + " ms" : "no wait";
}

class RecordingPair final : public PairStandIn {
 public:
  explicit RecordingPair(Log& log) : log_(log) {}
  // Logged on destruction, so the list also shows when the state lets go of its links.
  ~RecordingPair() override { log_.push_back("drop pair"); }
  void stop_link(std::optional<milliseconds> wait) override {
    log_.push_back("pair stop " + wait_text(wait));
  }

 private:
  Log& log_;
};

class RecordingPasture final : public PastureStandIn {
 public:
  explicit RecordingPasture(Log& log, bool in_pasture = true)
      : log_(log), in_pasture_(in_pasture) {}
  ~RecordingPasture() override { log_.push_back("drop pasture"); }
  bool in_pasture() const override { return in_pasture_; }
  bool set_pause(PastureFlag flag, bool on) override {
    log_.push_back("pasture pause " + std::to_string(static_cast<int>(flag)) + (on ? " on" : " off"));
    return PastureStandIn::set_pause(flag, on);
  }
  void publish_me() override { log_.push_back("pasture publish me"); }
  void publish_roster() override { log_.push_back("pasture publish roster"); }
  void start_link() override { log_.push_back("pasture start"); }
  void stop_link(std::optional<milliseconds> wait) override {
    log_.push_back("pasture stop " + wait_text(wait));
  }
  void read_circle_keep() override { log_.push_back("pasture keep"); }
  using PastureStandIn::flags_;

 private:
  Log& log_;
  bool in_pasture_;
};

class RecordingSteps final : public ShutdownSteps {
 public:
  explicit RecordingSteps(Log& log) : log_(log) {}
  void destroy_main_window() override { log_.push_back("destroy main window"); }
  void stop_host(AppState&) override { log_.push_back("host stop"); }
  void remove_tray(TrayIcon&) override { log_.push_back("remove tray"); }
  void close_mutex() override { log_.push_back("close mutex"); }
  void release_text() override { log_.push_back("release text"); }
  void uninitialise_com() override { log_.push_back("uninitialise COM"); }

 private:
  Log& log_;
};

TEST(AppShutdownTest, Order) {
  Log log;
  AppState state;
  state.duo = std::make_unique<RecordingPair>(log);
  state.circle = std::make_unique<RecordingPasture>(log);
  // A null pointer with a custom deleter still gives the shared_ptr a reference count, and the
  // deleter runs when the last reference goes. That shows when the controller is released without
  // building one.
  state.host = std::shared_ptr<host::HostController>(
      static_cast<host::HostController*>(nullptr),
      [&log](host::HostController*) { log.push_back("drop controller"); });
  state.settings = std::make_shared<settings::SettingsStore>();
  app_state_cell().store(std::move(state));
  RecordingSteps steps(log);
  shutdown_app(steps);
  // The pair is dropped before the pasture. Plain destruction of AppState would do the reverse,
  // since duo is declared before circle, so this order rests on an explicit release.
  const Log expected = {
      "destroy main window", "pair stop 800 ms",  "pasture pause 3 on", "pasture publish me",
      "pasture stop 1500 ms", "host stop",        "remove tray",        "drop controller",
      "drop pair",           "drop pasture",      "close mutex",        "release text",
      "uninitialise COM"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(app_state_cell().take().has_value()) << "the cell is left empty";
}

TEST(AppShutdownTest, WithoutAStateOnlyTheProcessWideStepsRun) {
  Log log;
  RecordingSteps steps(log);
  shutdown_app(steps);
  EXPECT_EQ(log, (Log{"destroy main window", "close mutex", "release text", "uninitialise COM"}));
}

TEST(HoldPastureTest, Table) {
  const struct {
    const char* name;
    bool in_pasture;
    bool locked;
    bool pair_in_use;
    Log expected;
  } cases[] = {
      {"pair in use inside a pasture", true, false, true, {"pasture pause 2 on", "pasture keep"}},
      {"nothing changes", true, false, false, {"pasture pause 2 off", "pasture keep"}},
      {"not in a pasture", false, false, true, {"pasture pause 2 on", "pasture keep"}},
  };
  for (const auto& c : cases) {
    Log log;
    {
      RecordingPasture pasture(log, c.in_pasture);
      pasture.flags_[0] = c.locked;
      hold_pasture_for_pair(pasture, c.pair_in_use);
      EXPECT_EQ(log, c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace grazeling::win::ui
