/*
 * Drives pump_ui_events against fake links and recording ports, then checks what they wrote to a
 * shared text log, the boxes that were shown and the state left behind. A test loads ticks, queues
 * or flags, runs a pass, and often clears the log before a second pass so that only the new lines
 * count. Where order matters the head or tail of the log is compared; elsewhere a line only has to
 * be present. The last test skips the pass and checks kinfold_label from a table.
 */
#include "app/win/ui/ui_pass.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/win/ui/testing/ui_fakes.h"
#include "app/win/ui/ui_actions.h"
#include "core/simulation/flock.h"

namespace grazeling::win::ui {
namespace {

using testing::Log;
using grazeling_core::CircleMember;
using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;

// The sender is what the log shows for a delivered play, so "a" or "daisy" tells which link it
// came from.
PlayEvent play_from(std::string from) { return PlayEvent::make(PlayEventKind::Tap, from, "me"); }

// Matches a whole line, not a part of one, and ignores where it stands.
bool contains(const Log& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

class UiPassTest : public testing::UiFixture {
 protected:
  std::uint8_t active() {
    // 9 is no value wanted_link returns, so a read that never took place cannot pass for link 0.
    std::uint8_t link = 9;
    with_state([&](AppState& s) { link = s.active_link; });
    return link;
  }
  // Changes the session only; active_link follows at the next pass.
  void sign_in(bool on) {
    with_state([&](AppState& s) {
      s.account.session.reset();
      if (on) s.account.session = grazeling_net::account::Session{"me@x.test", "id", "token"};
    });
  }
};

TEST_F(UiPassTest, APairingWinsAndTheNextPassAfterUnpairingSwitchesToThePasture) {
  pair->paired = true;
  // Two members here against three in the pasture, so the count in "host SetView" shows whose
  // roster was used.
  pair->rows().members = {CircleMember{.id = "daisy"}, CircleMember{.id = "iris"}};
  pair->names = {"daisy"};
  pasture->member = true;
  pasture->rows().members = {CircleMember{.id = "a"}, CircleMember{.id = "b"},
                             CircleMember{.id = "c"}};
  pasture->names = {"a", "c"};

  pump_ui_events();
  EXPECT_EQ(active(), 1);
  // The pasture is held although it lost the choice only to a pairing, with nobody signed in.
  EXPECT_TRUE(pasture->flag(PastureFlag::Pair));
  EXPECT_TRUE(contains(log, "host SetView 2"));
  EXPECT_TRUE(contains(log, "meadows names daisy"));

  log.clear();
  pair->paired = false;
  pump_ui_events();
  EXPECT_EQ(active(), 2);
  EXPECT_FALSE(pasture->flag(PastureFlag::Pair));
  // The switch puts the roster before the names, and both ahead of the rest of the pass.
  const Log expected = {"host SetView 3", "main view members 3", "meadows names a c"};
  EXPECT_EQ(Log(log.begin(), log.begin() + 3), expected);
}

TEST_F(UiPassTest, SigningInWithAPastureAndNoPairingGivesNoLinkAndPausesThePasture) {
  pasture->member = true;
  pasture->running = true;
  pasture->rows().members = {CircleMember{.id = "a"}};
  pump_ui_events();
  // The pasture has to feed the meadows first, otherwise signing in would change no link and send
  // nothing.
  ASSERT_EQ(active(), 2);

  log.clear();
  sign_in(true);
  pump_ui_events();
  EXPECT_EQ(active(), 0);
  EXPECT_TRUE(pasture->flag(PastureFlag::Pair));
  // Link 0 still sends a roster and names, both empty, so the pasture's members leave the view.
  const Log expected = {"host SetView 0", "main view members 0", "meadows names"};
  EXPECT_EQ(Log(log.begin(), log.begin() + 3), expected);
}

TEST_F(UiPassTest, OnlyTheActiveLinksMeadowEventsPass) {
  // The pair is not paired, so its play is dropped, yet its error still opens a box.
  pair->ticks = {DuoEvent{DuoEvent::Play{play_from("daisy"), 1.0, false}},
                 DuoEvent{DuoEvent::RequestFailed{"pair trouble"}}};
  pasture->member = true;
  pasture->ticks = {CircleEvent{CircleEvent::Play{play_from("a"), 1.0, false}},
                    CircleEvent{CircleEvent::Changed{}}};
  pump_ui_events();
  EXPECT_TRUE(contains(log, "meadows play a"));
  EXPECT_FALSE(contains(log, "meadows play daisy"));
  // One box in all: Changed from the pasture shows nothing.
  ASSERT_EQ(ports->boxes.size(), 1u);
  EXPECT_EQ(ports->boxes[0].heading, "pair trouble");
  EXPECT_TRUE(ports->boxes[0].warning);
}

TEST_F(UiPassTest, PlayAndNamesMeetingABusyHostAreDeferredAndDeliveredNextPass) {
  pasture->member = true;
  // Uses up the switch to the pasture, so its roster and names do not mix with the lines checked
  // below.
  pump_ui_events();
  log.clear();
  ports->host_is_free = false;
  pasture->ticks = {CircleEvent{CircleEvent::Play{play_from("a"), 1.0, false}},
                    CircleEvent{CircleEvent::Online{{"a"}}}};
  pump_ui_events();
  EXPECT_FALSE(contains(log, "meadows play a"));
  // Two events were put back, the play and the names, and two passes are expected to have been
  // asked for.
  EXPECT_EQ(passes_asked(), 2u);

  ports->host_is_free = true;
  pump_ui_events();
  EXPECT_TRUE(contains(log, "meadows play a"));
  EXPECT_TRUE(contains(log, "meadows names a"));
  // Delivered events must not be queued again, or they would return with each pass.
  EXPECT_TRUE(take(deferred_link_events()).empty());
}

TEST_F(UiPassTest, APassWhileTheRecordIsBorrowedKeepsTheDeferredEvents) {
  defer_link_event(DuoEvent{DuoEvent::Play{play_from("a"), 1.0, false}});
  ui_refresh(testing::kAppWindow);
  // The outer with_state holds the record for the whole pass, so the borrows inside it are
  // skipped.
  with_state([&](AppState&) { pump_ui_events(); });
  EXPECT_FALSE(contains(log, "meadows play a"));
  EXPECT_FALSE(contains(log, "tooltip"));
  // The play was taken, could not be delivered and was put back once. The refresh was never taken,
  // as the cell was not free.
  EXPECT_EQ(take(deferred_link_events()).size(), 1u);
  EXPECT_EQ(take(ui_events()).size(), 1u);
}

TEST_F(UiPassTest, PastureErrorsFollowTheRequestTheyAnswer) {
  struct Case {
    std::uint8_t request;
    std::string heading, content;
  };
  // Requests 0 and 1 have a heading of their own with the error as content; 2 falls to the last
  // branch, where the error becomes the heading.
  const Case cases[] = {{0, "Couldn't make a code", "no route"},
                        {1, "Couldn't join", "no route"},
                        {2, "no route", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.request));
    ports->boxes.clear();
    with_state([&](AppState& s) { s.circle_request = c.request; });
    pasture->ticks = {CircleEvent{CircleEvent::RequestFailed{"no route"}}};
    pump_ui_events();
    ASSERT_EQ(ports->boxes.size(), 1u);
    EXPECT_TRUE(ports->boxes[0].warning);
    EXPECT_EQ(ports->boxes[0].heading, c.heading);
    EXPECT_EQ(ports->boxes[0].content, c.content);
    with_state([&](AppState& s) { EXPECT_EQ(s.circle_request, kNoCircleRequest); });
  }
  // A second error without a new request shows the bare text.
  with_state([&](AppState& s) { s.circle_request = 1; });
  // Both errors arrive in one pass, so the first must clear the request before the second is
  // handled.
  pasture->ticks = {CircleEvent{CircleEvent::RequestFailed{"first"}},
                    CircleEvent{CircleEvent::RequestFailed{"second"}}};
  ports->boxes.clear();
  pump_ui_events();
  ASSERT_EQ(ports->boxes.size(), 2u);
  EXPECT_EQ(ports->boxes[0].heading, "Couldn't join");
  EXPECT_EQ(ports->boxes[1].heading, "second");
}

TEST_F(UiPassTest, AClaimedPairCodePairsOnlyWhileSignedOut) {
  // A request is set so that its clearing can be seen even on the signed-in path, where no pairing
  // is made.
  with_state([&](AppState& s) { s.circle_request = 1; });
  sign_in(true);
  pasture->ticks = {CircleEvent{CircleEvent::PairClaimed{}}};
  pump_ui_events();
  EXPECT_FALSE(contains(log, "pair set pairing"));
  with_state([&](AppState& s) { EXPECT_EQ(s.circle_request, kNoCircleRequest); });

  sign_in(false);
  pasture->ticks = {CircleEvent{CircleEvent::PairClaimed{}}};
  pump_ui_events();
  EXPECT_TRUE(contains(log, "pair set pairing"));
  // A further pass is asked for because this one had picked its link before the pairing was set.
  EXPECT_TRUE(contains(log, "post pass"));
}

TEST_F(UiPassTest, CodesAreShownWithACopyButtonAndAFinishedPairingOffersStartAtSignin) {
  // The second Paired has no code, so it leads to the offer and not to a box; that is why three
  // boxes are expected from four events.
  pair->ticks = {DuoEvent{DuoEvent::Paired{"123456"}}, DuoEvent{DuoEvent::Paired{}}};
  pasture->ticks = {CircleEvent{CircleEvent::InviteCode{"654321"}}, CircleEvent{CircleEvent::Joined{}}};
  // The first code box is answered with Copy and the second with Done, so only "123456" reaches
  // the clipboard.
  ports->answers = {0, 1};
  pump_ui_events();
  ASSERT_EQ(ports->boxes.size(), 3u);
  EXPECT_EQ(ports->boxes[0].heading, "123456");
  EXPECT_EQ(ports->boxes[0].buttons, (std::vector<std::string>{"Copy Code", "Done"}));
  EXPECT_EQ(ports->boxes[1].heading, "654321");
  EXPECT_EQ(ports->boxes[2].heading, "Joined");
  EXPECT_FALSE(ports->boxes[2].warning);
  EXPECT_EQ(ports->clipboard, (std::vector<std::string>{"123456"}));
  EXPECT_TRUE(contains(log, "offer forced"));
}

TEST_F(UiPassTest, ASharedSceneDifferentFromTheThemeIsShownAndTheThemeKept) {
  auto flock = grazeling_core::simulation::new_flock("room", std::nullopt);
  // Mode 3 resolves to "snow-dusk", which differs from the fixture's theme "golden".
  grazeling_core::simulation::set_flock_mode(*flock, 3);
  pasture->member = true;
  pasture->flock = flock;
  pump_ui_events();
  EXPECT_TRUE(contains(log, "host SetScene snow-dusk"));
  EXPECT_EQ(settings->theme(), "golden");

  log.clear();
  // Once the theme equals the shared scene there is nothing to override, so no SetScene is due.
  settings->set("theme", "snow-dusk");
  pump_ui_events();
  EXPECT_FALSE(contains(log, "host SetScene snow-dusk"));
}

TEST_F(UiPassTest, OutgoingPlayLeavesOnTheActiveLinkOnly) {
  append(outgoing_play_events(), PlayEvent::make(PlayEventKind::Tap, "me", "x"));
  pump_ui_events();
  EXPECT_FALSE(contains(log, "pasture send x"));
  // With no link the event is discarded, not kept for the pasture joined below.
  EXPECT_TRUE(take(outgoing_play_events()).empty());

  pasture->member = true;
  ports->main_window = true;
  // Play made in the window goes out after play already queued, hence x before y.
  ports->meadow_play = {PlayEvent::make(PlayEventKind::Tap, "me", "y")};
  append(outgoing_play_events(), PlayEvent::make(PlayEventKind::Tap, "me", "x"));
  pump_ui_events();
  const Log sends = {"pasture send x", "pasture send y"};
  Log sent;
  // Keeps only the sends, so unrelated lines between them do not disturb the comparison of order.
  std::copy_if(log.begin(), log.end(), std::back_inserter(sent),
               [](const std::string& l) { return l.starts_with("pasture send"); });
  EXPECT_EQ(sent, sends);
}

TEST_F(UiPassTest, UiEventsAndTheSnapshotReachTrayAndWindow) {
  ports->main_window = true;
  ui_refresh(testing::kAppWindow);
  ui_set_mood(testing::kAppWindow, 1);
  ui_nudge(testing::kAppWindow, "b");
  pump_ui_events();
  EXPECT_TRUE(contains(log, "tooltip"));
  EXPECT_TRUE(contains(log, "main window repaint"));
  // The mood reaches the pair although no link is active here, unlike the nudge below.
  EXPECT_TRUE(contains(log, "pair mood 1"));
  EXPECT_EQ(settings->get("circle.mood"), nlohmann::json("happy"));
  EXPECT_FALSE(contains(log, "pasture nudge b"));  // only while the pasture feeds the meadow
  ASSERT_EQ(ports->refreshed.size(), 1u);
  EXPECT_EQ(ports->refreshed[0].kinfold_label, "Invite or join →");
  // The host hears that the window was shown after the queued events and the snapshot.
  EXPECT_EQ(log.back(), "host MainWindowShown");
}

TEST_F(UiPassTest, BackToDesktopUnpausesOnlyWhenPaused) {
  ports->main_window = true;
  append(window_actions(), kActionBackToDesktop);
  pump_ui_events();
  EXPECT_FALSE(contains(log, "host PrefsChanged"));
  // No "paused" value may be written when none was stored.
  EXPECT_FALSE(settings->get("paused").has_value());
  // The window is destroyed last, after the tooltip and the offer.
  const Log tail = {"tooltip", "offer", "main window destroy"};
  EXPECT_EQ(Log(log.end() - 3, log.end()), tail);

  log.clear();
  settings->set("paused", true);
  // This time the action comes from the window through the ports, not from the queue, so both
  // sources are covered.
  ports->pending_actions = {kActionBackToDesktop};
  pump_ui_events();
  EXPECT_EQ(settings->get("paused"), nlohmann::json(false));
  const Log all = {"host PrefsChanged", "tooltip", "offer", "main window destroy"};
  EXPECT_EQ(Log(log.end() - 4, log.end()), all);
}

TEST_F(UiPassTest, TheTrayNoticeShowsOncePerSettingsFileAndNeverWhileQuitting) {
  with_state([&](AppState& s) { s.quitting = true; });
  append(window_actions(), kActionDestroyed);
  pump_ui_events();
  EXPECT_FALSE(contains(log, "balloon Grazeling is still on your desktop"));
  // Quitting must not use up the notice, or the second half could never show it.
  EXPECT_FALSE(settings->tip_seen(kTrayTip));

  with_state([&](AppState& s) { s.quitting = false; });
  append(window_actions(), kActionDestroyed);
  // Two closings in one batch: the first stores the tip as seen, the second finds it and stays
  // silent.
  append(window_actions(), kActionDestroyed);
  pump_ui_events();
  EXPECT_EQ(std::count(log.begin(), log.end(), "balloon Grazeling is still on your desktop"), 1);
  EXPECT_TRUE(settings->tip_seen(kTrayTip));
}

TEST_F(UiPassTest, MoodAndKinfoldActions) {
  // 4 lies in the mood range, so it is taken as a mood index and stored as "busy".
  append(window_actions(), MainWindowAction{4});
  append(window_actions(), kActionKinfold);
  pump_ui_events();
  EXPECT_EQ(settings->get("circle.mood"), nlohmann::json("busy"));
  EXPECT_TRUE(contains(log, "kinfold panel"));
}

TEST_F(UiPassTest, ANestedPassInsideABoxSeesOnlyNewerWork) {
  pair->ticks = {DuoEvent{DuoEvent::RequestFailed{"first"}}};
  pasture->ticks = {CircleEvent{CircleEvent::Notice{"later"}}};
  // Runs a full pass while a box of the outer pass is still open.
  ports->inside_box = [&] {
    pair->ticks = {DuoEvent{DuoEvent::RequestFailed{"nested"}}};
    pump_ui_events();
  };
  pump_ui_events();
  std::vector<std::string> headings;
  for (const auto& b : ports->boxes) headings.push_back(b.heading);
  // The outer pass had already taken "later" into its own list, so the nested pass cannot show it
  // and it comes last.
  EXPECT_EQ(headings, (std::vector<std::string>{"first", "nested", "later"}));
}

TEST(KinfoldLabelTest, TheFirstRuleThatApplies) {
  struct Case {
    const char* name;
    KinfoldLabelState state;
    std::string label;
  };
  const std::uint64_t now = 1'000'000;
  // Rows that set two flags fix the precedence: browser sign-in beats busy, and busy beats being
  // signed in. The code rows fix the limits: four wrong codes still allow entry and five do not,
  // and a code exactly kCodeValidMs old has expired.
  const Case cases[] = {
      {"browser sign-in", {.browser_sign_in = true, .busy = true}, "Use email instead"},
      {"busy", {.busy = true, .signed_in = true}, "One moment…"},
      {"code just requested", {.code_requested_tick = now - 1000}, "Enter code →"},
      {"four wrong codes", {.code_requested_tick = now - 1000, .wrong_codes = 4}, "Enter code →"},
      {"five wrong codes", {.code_requested_tick = now - 1000, .wrong_codes = 5}, "Invite or join →"},
      {"code too old", {.code_requested_tick = now - kCodeValidMs}, "Invite or join →"},
      {"signed out", {}, "Invite or join →"},
      {"renew", {.signed_in = true, .must_renew = true}, "Reconnect"},
      {"no snapshot", {.signed_in = true}, "Kinfold →"},
      {"seat joined", {.signed_in = true, .has_snapshot = true, .seat_joined = true}, "Kinfold →"},
      {"no seat", {.signed_in = true, .has_snapshot = true}, "Invite or join →"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinfold_label(c.state, now), c.label) << c.name;
}

}  // namespace
}  // namespace grazeling::win::ui
