/*
 * Drives run_command with encoded command words and checks what reaches the fakes: settings,
 * ports, a pair and a pasture. The fakes write lines to one log in call order, so comparing the
 * whole log also shows that nothing else was logged, while contains and count serve where only
 * some lines matter. Answers are queued in ports->entries and ports->answers before a command
 * runs; with none queued, a dialog acts as cancelled and a box as closed. An active_link of 1
 * picks the pair and 2 the pasture.
 */
#include "app/win/ui/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/win/ui/testing/ui_fakes.h"
#include "core/simulation/flock.h"

namespace grazeling::win::ui {
namespace {

using testing::Log;
using Kind = UiCommandKind;

// Matches a whole log line, not a part of one.
bool contains(const Log& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

class RunCommandTest : public testing::UiFixture {
 protected:
  void TearDown() override {
    // The id list is thread-local and outlives the fixture, so ids left here would reach the next
    // test on this thread.
    menu_member_ids().clear();
    UiFixture::TearDown();
  }
  void sign_in() {
    with_state([](AppState& s) {
      // run_command asks only whether a session is present, so the field values do not affect
      // which path it takes.
      s.account.session = grazeling_net::account::Session{"me@x.test", "id", "token"};
    });
  }
  EntryResult text(std::string t) { return {EntryKind::Text, std::move(t)}; }
};

TEST_F(RunCommandTest, TogglesStartFromTheDefaultsOfMissingKeys) {
  run_command(ui_command(Kind::TogglePause));
  EXPECT_EQ(settings->get("paused"), nlohmann::json(true));
  run_command(ui_command(Kind::TogglePause));
  EXPECT_EQ(settings->get("paused"), nlohmann::json(false));
  run_command(ui_command(Kind::ToggleInteraction));
  EXPECT_EQ(settings->get("interactive"), nlohmann::json(false));
  settings->set("interactive", "yes");  // another type counts as absent
  run_command(ui_command(Kind::ToggleInteraction));
  EXPECT_EQ(settings->get("interactive"), nlohmann::json(false));
  // Four toggles, four notices; only the two pause commands also refresh the tooltip.
  EXPECT_EQ(std::count(log.begin(), log.end(), "host PrefsChanged"), 4);
  EXPECT_EQ(std::count(log.begin(), log.end(), "tooltip"), 2);
}

TEST_F(RunCommandTest, PauseRefreshesTheBarOfAnOpenWindow) {
  ports->main_window = true;
  run_command(ui_command(Kind::TogglePause));
  // Comparing the whole log fixes the order too: the preference notice, then the window's bar,
  // then the tooltip.
  const Log expected = {"host PrefsChanged", "main window bar", "tooltip"};
  EXPECT_EQ(log, expected);
}

TEST_F(RunCommandTest, FrameRateStoresOnlyKnownArguments) {
  run_command(ui_command(Kind::SetFrameRate, 2));
  EXPECT_EQ(settings->get("quality"), nlohmann::json("smooth"));
  // No quality has the number 3, so the stored name stays and no second notice is sent.
  run_command(ui_command(Kind::SetFrameRate, 3));
  EXPECT_EQ(settings->get("quality"), nlohmann::json("smooth"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "host PrefsChanged"), 1);
}

TEST_F(RunCommandTest, SetLookStoresTheLookAndPublishesItEverywhere) {
  const grazeling_core::Outfit look{3, std::nullopt, true};
  run_command(look_command(look));
  // The unset middle field is left out of the stored JSON rather than written as null.
  EXPECT_EQ(settings->get("look"), (nlohmann::json{{"wool", 3}, {"scarf", true}}));
  EXPECT_EQ(pair->look, look);
  // Both links must take the outfit before the host gets its view, since the roster in that view
  // is read from the active link.
  const Log expected = {"pair outfit", "pasture outfit", "host SetView 0"};
  EXPECT_EQ(log, expected);
}

TEST_F(RunCommandTest, EnteredCodesAreCheckedBeforeJoining) {
  struct Case {
    const char* typed;
    std::optional<std::string> joined;
    std::string box;
  };
  // The first entry is six characters long but has only five digits once the dash is dropped. The
  // second holds a letter, which is refused rather than removed.
  const Case cases[] = {{"12345-", std::nullopt, "Enter six digits"},
                        {"12a456", std::nullopt, "Enter six digits"},
                        {"12 34-56", "pasture join 123456", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    log.clear();
    ports->boxes.clear();
    ports->entries = {text(c.typed)};
    run_command(ui_command(Kind::EnterCode));
    EXPECT_EQ(contains(log, "pasture join 123456"), c.joined.has_value());
    if (c.box.empty()) {
      EXPECT_TRUE(ports->boxes.empty());
      // An accepted code sets circle_request to 1 and shows no box.
      with_state([](AppState& s) { EXPECT_EQ(s.circle_request, 1); });
    } else {
      ASSERT_EQ(ports->boxes.size(), 1u);
      EXPECT_EQ(ports->boxes[0].heading, c.box);
      EXPECT_TRUE(ports->boxes[0].warning);
    }
  }
  // The join's own refusal is shown as it is; a cancelled dialog does nothing.
  pasture->join_answer = "Enter six digits";
  // The text is the same as the local warning, but 654321 is a valid code, so this box can only
  // come from the join.
  ports->boxes.clear();
  ports->entries = {text("654321")};
  run_command(ui_command(Kind::EnterCode));
  ASSERT_EQ(ports->boxes.size(), 1u);
  ports->boxes.clear();
  // The one queued entry has been used, so this dialog counts as cancelled.
  run_command(ui_command(Kind::EnterCode));
  EXPECT_TRUE(ports->boxes.empty());
}

TEST_F(RunCommandTest, ChangeNameKeepsTwentyFourCharactersAndIgnoresBlankNames) {
  pasture->set_me("Old", "UTC", grazeling_core::Mood::Calm);
  ports->entries = {text("   ")};
  run_command(ui_command(Kind::ChangeName));
  // The dialog was opened with the current name filled in, yet the blank answer stored nothing.
  EXPECT_EQ(ports->entry_initials, std::vector<std::string>{"Old"});
  EXPECT_FALSE(settings->get("circle.name").has_value());

  // 30 characters, the first of them outside ASCII.
  ports->entries = {text(" éàü345678901234567890123456789 ")};
  run_command(ui_command(Kind::ChangeName));
  // The outer spaces go first, then 24 characters are kept: three accented letters and 21 digits.
  // That is 27 bytes in UTF-8, so a limit counted in bytes would cut the name shorter.
  EXPECT_EQ(settings->get("circle.name"), nlohmann::json("éàü345678901234567890123"));
  EXPECT_EQ(pasture->name(), "éàü345678901234567890123");
}

TEST_F(RunCommandTest, SignedInThePairAndPastureActionsOpenThePanel) {
  sign_in();
  const Kind redirected[] = {Kind::StartPair,          Kind::EnterCode,     Kind::CopyCode,
                             Kind::Unpair,             Kind::StartSharedPasture,
                             Kind::InviteSomeone,      Kind::LeaveSharedPasture};
  for (Kind kind : redirected) {
    log.clear();
    run_command(ui_command(kind));
    // Comparing the whole log shows that the panel opened and that neither the pair nor the
    // pasture was called.
    EXPECT_EQ(log, Log{"kinfold panel"}) << static_cast<int>(kind);
  }
  // The panel path returns before a UI pass is requested.
  EXPECT_EQ(passes_asked(), 0u);
  EXPECT_TRUE(ports->boxes.empty());

  // Mood, nudge and name changes are not redirected and still run while signed in. Nudge 1 picks
  // the second id, "b".
  menu_member_ids() = {"me", "b"};
  with_state([](AppState& s) { s.active_link = 2; });
  log.clear();
  run_command(ui_command(Kind::SetMood, 2));
  run_command(ui_command(Kind::Nudge, 1));
  ports->entries = {text("Ada")};
  run_command(ui_command(Kind::ChangeName));
  EXPECT_TRUE(contains(log, "pair mood 2"));
  EXPECT_TRUE(contains(log, "pasture nudge b"));
  EXPECT_TRUE(contains(log, "pasture rename Ada"));
  EXPECT_FALSE(contains(log, "kinfold panel"));
}

TEST_F(RunCommandTest, NudgeBeyondTheMenuListDoesNothing) {
  menu_member_ids() = {"me"};
  with_state([](AppState& s) { s.active_link = 2; });
  // With one id in the list, 1 is the first index out of range.
  run_command(ui_command(Kind::Nudge, 1));
  EXPECT_TRUE(log.empty());
}

TEST_F(RunCommandTest, NewFlockResetsTheScreensOrClearsTheSharedFlock) {
  // No link is active yet, so the host resets its own scenes.
  run_command(ui_command(Kind::NewFlock));
  EXPECT_EQ(log, Log{"host ResetScenes"});

  auto flock = grazeling_core::simulation::new_flock("room", std::nullopt);
  // A sheep is placed first so that there is something to clear.
  grazeling_core::simulation::place_sheep(*flock, 0.0f, -20.0f);
  ASSERT_FALSE(flock->record.entries.empty());
  pair->flock = flock;
  with_state([](AppState& s) { s.active_link = 1; });
  log.clear();
  run_command(ui_command(Kind::NewFlock));
  // The shared flock is cleared directly, and the host gets no command.
  EXPECT_TRUE(log.empty());
  EXPECT_NE(flock->record.clear_stamp, 0u);
}

TEST_F(RunCommandTest, SetSceneSharesTheSceneWithTheActiveLinksFlock) {
  auto flock = grazeling_core::simulation::new_flock("room", std::nullopt);
  pasture->flock = flock;
  with_state([](AppState& s) { s.active_link = 2; });
  run_command(ui_command(Kind::SetScene, 2));
  // Only the active pasture has a flock to change, yet the log below shows the pair being given
  // the scene as well.
  EXPECT_EQ(flock->record.mode, 2);
  EXPECT_NE(flock->record.mode_stamp, 0u);
  const Log expected = {"pair scene 2", "pasture scene 2", "host SetScene meadow-dusk"};
  EXPECT_EQ(log, expected);
  log.clear();
  // Scene 4 has no id, so neither the links nor the host are called.
  run_command(ui_command(Kind::SetScene, 4));
  EXPECT_TRUE(log.empty());
}

TEST_F(RunCommandTest, SharedPastureCommandsCreateOrInvite) {
  run_command(ui_command(Kind::StartSharedPasture));
  // Membership is what turns the second command into an invitation; both command kinds run the
  // same code.
  pasture->member = true;
  run_command(ui_command(Kind::InviteSomeone));
  EXPECT_EQ(log, (Log{"pasture create", "pasture invite"}));
  with_state([](AppState& s) { EXPECT_EQ(s.circle_request, 0); });
}

TEST_F(RunCommandTest, UnpairAndLeaveRunOnlyWhenConfirmed) {
  run_command(ui_command(Kind::Unpair));  // closing the box answers Cancel
  // Answer 0 is the first button. The earlier run had no answer queued, so the count below stays
  // at one.
  ports->answers = {0};
  run_command(ui_command(Kind::Unpair));
  EXPECT_EQ(std::count(log.begin(), log.end(), "pair unpair"), 1);
  EXPECT_EQ(ports->boxes[0].heading, "Unpair this PC?");
  EXPECT_EQ(ports->boxes[0].buttons, (std::vector<std::string>{"Unpair", "Cancel"}));

  pasture->member = true;
  pasture->owns = true;
  ports->answers = {0};
  run_command(ui_command(Kind::LeaveSharedPasture));
  EXPECT_EQ(ports->boxes.back().heading, "End this shared pasture?");
  // Ownership changes only the question; each confirmed answer leaves, which makes two in the log.
  pasture->owns = false;
  ports->answers = {0};
  run_command(ui_command(Kind::LeaveSharedPasture));
  EXPECT_EQ(ports->boxes.back().heading, "Leave this shared pasture?");
  EXPECT_EQ(std::count(log.begin(), log.end(), "pasture leave"), 2);
}

TEST_F(RunCommandTest, CopyCodeCopiesOnlyACurrentCode) {
  // A code that is no longer current is not copied; only live_code makes the pair offer one.
  pair->code = "123456";
  run_command(ui_command(Kind::CopyCode));
  EXPECT_TRUE(ports->clipboard.empty());
  pair->live_code = "123456";
  run_command(ui_command(Kind::CopyCode));
  EXPECT_EQ(ports->clipboard, std::vector<std::string>{"123456"});
}

TEST_F(RunCommandTest, AboutQuitAndTheRestEndWithAPass) {
  const UiCommand words[] = {ui_command(Kind::ShowAbout), ui_command(Kind::OpenKinfold),
                             ui_command(Kind::ToggleStartAtLogin), ui_command(Kind::StartPair),
                             ui_command(Kind::Quit)};
  for (UiCommand word : words) run_command(word);
  // One pass for each command, even for those that only open a box or a panel.
  EXPECT_EQ(passes_asked(), std::size(words));
  ASSERT_FALSE(ports->boxes.empty());
  EXPECT_EQ(ports->boxes[0].heading, "Grazeling");
  // The version is spelled out here, so this line must change together with kVersion.
  EXPECT_NE(ports->boxes[0].content.find("Version 1.3.0"), std::string::npos);
  const Log expected = {"box Grazeling", "kinfold panel", "toggle start at login",
                        "pair request code", "quit"};
  EXPECT_EQ(log, expected);
  with_state([](AppState& s) { EXPECT_TRUE(s.quitting); });

  // No command, and a record in use: the pass is still asked for only by real commands.
  run_command(23);
  EXPECT_EQ(passes_asked(), std::size(words));
}

TEST_F(RunCommandTest, ACommandMeetingABorrowedRecordSkipsOnlyItsStatePart) {
  // Running the command inside with_state keeps the record borrowed, so the toggle's own callback
  // is skipped. The setting is not written and the host is not told, but the tooltip refresh lies
  // outside the callback and still happens.
  with_state([&](AppState&) { run_command(ui_command(Kind::TogglePause)); });
  EXPECT_FALSE(settings->get("paused").has_value());
  EXPECT_EQ(log, Log{"tooltip"});
}

}  // namespace
}  // namespace grazeling::win::ui
