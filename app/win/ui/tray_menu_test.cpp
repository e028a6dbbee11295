/*
 * Builds tray menus from a faked application state and compares their English texts, command words
 * and marks. Most tests set fields on the fixture's fake pair or pasture, build the menu through
 * tray_menu_state and tray_menu together, and then search the resulting tree. A last test calls
 * the roster functions directly, without the fixture. The fixture clears menu_member_ids after
 * each test, since every build writes to that shared list.
 */
#include "app/win/ui/tray_menu.h"

#include <gtest/gtest.h>

#include <map>

#include "app/win/ui/run_command.h"
#include "app/win/ui/testing/ui_fakes.h"
#include "app/win/ui/ui_command.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::CircleMember;
using grazeling_core::CircleNudge;
using Kind = UiCommandKind;

constexpr double kNow = 1767139200.0;  // 2025-12-31 00:00 UTC

// A separator has no text member, so the choice is made at compile time; a plain `if` would not
// compile for it. "---" lets separators appear in the expected lists.
std::string text_of(const TrayMenuItem& entry) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, TrayMenuItem::Separator>) {
          return "---";
        } else {
          return e.text;
        }
      },
      entry.value);
}

std::vector<std::string> texts(const std::vector<TrayMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(text_of(i));
  return out;
}

// Looks for a submenu at this level only. The result refers into `items`, which must outlive it.
const std::vector<TrayMenuItem>& children(const std::vector<TrayMenuItem>& items,
                                          std::string_view text) {
  for (const auto& i : items) {
    if (const auto* s = std::get_if<TrayMenuItem::Submenu>(&i.value); s && s->text == text) {
      return s->children;
    }
  }
  // Static because ADD_FAILURE records the failure without leaving the function, and a reference
  // to a local vector would dangle.
  static const std::vector<TrayMenuItem> none;
  ADD_FAILURE() << "no submenu " << text;
  return none;
}

// Matches clickable entries only: a label or submenu with the same text is passed over. The
// pointer refers into `items` and is null when nothing matches.
const TrayMenuItem::Item* find_item(const std::vector<TrayMenuItem>& items, std::string_view text) {
  for (const auto& i : items) {
    if (const auto* item = std::get_if<TrayMenuItem::Item>(&i.value); item && item->text == text) {
      return item;
    }
  }
  return nullptr;
}

// Accepts any kind of entry, but does not look inside submenus.
bool has_text(const std::vector<TrayMenuItem>& items, std::string_view text) {
  for (const auto& t : texts(items)) {
    if (t == text) return true;
  }
  return false;
}

// Answers from a fixed table, and gives nothing for a zone that is not in it. It also checks that
// each call passes the time in milliseconds.
class FakeZones final : public ZoneClock {
 public:
  // std::less<> lets find take the string_view directly, without building a std::string.
  std::map<std::string, HourMinute, std::less<>> times;
  std::optional<HourMinute> local_time(std::string_view zone, double now_ms) override {
    EXPECT_EQ(now_ms, kNow * 1000.0);
    const auto it = times.find(zone);
    if (it == times.end()) return std::nullopt;
    return it->second;
  }
};

CircleMember member(std::string id, std::string name, std::string zone = "") {
  CircleMember m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.timeZone = std::move(zone);
  m.updated = kNow - 30;
  return m;
}

class TrayMenuTest : public testing::UiFixture {
 protected:
  void TearDown() override {
    menu_member_ids().clear();
    UiFixture::TearDown();
  }
  // Builds with no bake progress and the wallpaper showing, which gives the "Out grazing" status
  // line. Each call reads the state afresh, so a test can change a fake and build again.
  std::vector<TrayMenuItem> build(bool start_at_login = false) {
    std::vector<TrayMenuItem> items;
    with_state([&](AppState& s) {
      items = tray_menu(tray_menu_state(s, std::nullopt, true, start_at_login, kNow, &zones));
    });
    return items;
  }
  // Returns a copy on purpose: children gives a reference into the temporary menu, which is
  // destroyed when the return statement ends.
  std::vector<TrayMenuItem> pasture_menu() { return children(build(), "Shared Pasture"); }
  // Sets my own id to "me", so a member created with that id becomes my line, and a list without
  // it has none.
  void join_pasture(std::vector<CircleMember> members) {
    pasture->member = true;
    pasture->id = "me";
    pasture->rows().members = std::move(members);
  }
  FakeZones zones;
};

TEST_F(TrayMenuTest, TheTopLevelWithoutPausedOrInteractiveSettings) {
  const auto items = build(true);
  const std::vector<std::string> expected = {
      "Out grazing", "Open Grazeling Window", "---", "Pause", "Mouse Interaction",
      "Shared Pasture", "Frame Rate", "Wallpaper", "My Sheep", "Start a New Flock", "---",
      "Start at Login", "Kinfold · Invite or Join…", "About Grazeling", "---", "Quit Grazeling"};
  EXPECT_EQ(texts(items), expected);
  EXPECT_EQ(find_item(items, "Mouse Interaction")->check, 1);
  EXPECT_EQ(find_item(items, "Start at Login")->check, 1);
  EXPECT_EQ(find_item(items, "Quit Grazeling")->command, ui_command(Kind::Quit));
  const auto& rates = children(items, "Frame Rate");
  EXPECT_EQ(std::get<TrayMenuItem::Item>(rates[1].value).check, 2);  // Balanced by default
  // The kind sits in the low byte and the argument in the next one: 5 | (2 << 8) = 517. Written as
  // numbers, these checks also fail if the command kinds are renumbered.
  EXPECT_EQ(std::get<TrayMenuItem::Item>(rates[2].value).command, 5u | (2u << 8));
  const auto& scenes = children(items, "Wallpaper");
  ASSERT_EQ(scenes.size(), 4u);
  EXPECT_EQ(text_of(scenes[0]), "Meadow · Day");
  EXPECT_EQ(std::get<TrayMenuItem::Item>(scenes[0].value).check, 2);
  EXPECT_EQ(std::get<TrayMenuItem::Item>(scenes[3].value).command, 7u | (3u << 8));

  settings->set("paused", true);
  settings->set("interactive", false);
  settings->set("theme", "first-snow");
  const auto later = build();
  // Addressed by position, which works because the entry keeps its place when its wording changes.
  EXPECT_EQ(text_of(later[3]), "Resume");
  EXPECT_EQ(find_item(later, "Mouse Interaction")->check, 0);
  EXPECT_EQ(std::get<TrayMenuItem::Item>(children(later, "Wallpaper")[1].value).check, 2);
}

TEST_F(TrayMenuTest, WithNoLinkTheSubmenuOffersTheWaysIn) {
  EXPECT_EQ(texts(pasture_menu()),
            (std::vector<std::string>{"One meadow for you and the people closest to you",
                                      "Start a Pair…", "Enter a Six-Digit Code…",
                                      "Start a Shared Pasture for Macs and PCs…"}));
  // The busy label replaces the introduction, while the error is an extra line before the ways in.
  pasture->busy = true;
  pasture->error = "no network";
  EXPECT_EQ(texts(pasture_menu()),
            (std::vector<std::string>{"One moment…", "⚠ no network", "Start a Pair…",
                                      "Enter a Six-Digit Code…",
                                      "Start a Shared Pasture for Macs and PCs…"}));
  EXPECT_TRUE(menu_member_ids().empty());
}

// Two members have joined, yet none is listed: when signed in, only a pair gets member lines.
TEST_F(TrayMenuTest, SignedInWithAPastureAndNoPairingOnlyTheAccountEntry) {
  join_pasture({member("me", "Ada"), member("b", "Bo")});
  with_state([](AppState& s) {
    s.account.session = grazeling_net::account::Session{"me@x.test", "id", "token"};
  });
  // Signing in silences the pasture's busy flag but not its error, so this label has to appear.
  pasture->error = "relay down";
  EXPECT_EQ(texts(pasture_menu()),
            (std::vector<std::string>{"⚠ relay down", "Kinfold · Pairing and Account…"}));
  EXPECT_TRUE(has_text(build(), "Kinfold · My Account…"));
}

TEST_F(TrayMenuTest, PairedAndSignedInShowsThePairWithoutCodeOrUnpair) {
  pair->paired = true;
  pair->id = "iris";
  // Both codes are set, so the missing copy entry comes from being signed in and not from the lack
  // of a code.
  pair->code = "123456";
  pair->live_code = "123456";
  pair->rows().members = {member("daisy", "Dee"), member("iris", "Ira")};
  with_state([](AppState& s) {
    s.account.session = grazeling_net::account::Session{"me@x.test", "id", "token"};
  });
  const auto menu = pasture_menu();
  const auto all = texts(menu);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "Kinfold · Pairing and Account…");
  EXPECT_EQ(all[1], "Live");
  EXPECT_FALSE(has_text(menu, "Copy Code"));
  EXPECT_FALSE(has_text(menu, "Unpair This PC…"));
  EXPECT_TRUE(has_text(menu, "My Mood"));
  // My own id is in the list too, in roster order, because line indices count every member.
  EXPECT_EQ(menu_member_ids(), (std::vector<std::string>{"daisy", "iris"}));
}

TEST_F(TrayMenuTest, APairShowsItsCodeUntilItExpires) {
  pair->paired = true;
  pair->code = "123456";
  pair->live_code = "123456";
  auto menu = pasture_menu();
  EXPECT_TRUE(has_text(menu, "Code 123456"));
  EXPECT_EQ(find_item(menu, "Copy Code")->command, ui_command(Kind::CopyCode));
  EXPECT_EQ(find_item(menu, "Unpair This PC…")->command, ui_command(Kind::Unpair));

  // Only the live code goes; `code` stays set, and that combination is what marks it as expired.
  pair->live_code.reset();
  menu = pasture_menu();
  EXPECT_FALSE(has_text(menu, "Code 123456"));
  EXPECT_FALSE(has_text(menu, "Copy Code"));
  EXPECT_EQ(find_item(menu, "Expired · Get a New Code…")->command, ui_command(Kind::StartPair));
}

TEST_F(TrayMenuTest, APastureOfOneHasNobodyToNudge) {
  join_pasture({member("me", "Ada")});
  const auto menu = pasture_menu();
  EXPECT_TRUE(has_text(menu, "Nobody else yet: invite someone with a six-digit code"));
  EXPECT_FALSE(has_text(menu, "Nudge (or click their sheep)"));
  // The list holds my id although there is no nudge entry that could refer to it.
  EXPECT_EQ(menu_member_ids(), std::vector<std::string>{"me"});
  EXPECT_TRUE(has_text(menu, "Leave the Shared Pasture…"));
  EXPECT_FALSE(has_text(menu, "Invite Someone…"));
}

TEST_F(TrayMenuTest, NudgeEntriesCarryTheirLineIndexAndLocalTimesShow) {
  // "me" sits third on purpose, to leave a gap in the nudge indices, and "Mars/Base" is missing
  // from the clock's table below.
  join_pasture({member("a", "Ann", "Asia/Tokyo"), member("b", "Bo", "Europe/Paris"),
                member("me", "Ada", "Asia/Tokyo"), member("z", "Zed", "Mars/Base")});
  pasture->heading = "Family";
  pasture->owns = true;
  zones.times = {{"Asia/Tokyo", {0, 7}}, {"Europe/Paris", {9, 5}}};
  const auto menu = pasture_menu();
  EXPECT_EQ(text_of(menu[0]), "Family  ·  Connected");
  const auto& nudges = children(menu, "Nudge (or click their sheep)");
  ASSERT_EQ(nudges.size(), 3u);
  // The second and third entries carry line indices 1 and 3, giving 20 + 256 = 276 and 20 + 768 =
  // 788. Numbering the entries themselves would put 2 in the last one and nudge me instead.
  EXPECT_EQ(std::get<TrayMenuItem::Item>(nudges[1].value).command, 20u | (1u << 8));
  EXPECT_EQ(std::get<TrayMenuItem::Item>(nudges[2].value).command, 20u | (3u << 8));
  EXPECT_EQ(menu_member_ids(), (std::vector<std::string>{"a", "b", "me", "z"}));
  EXPECT_TRUE(has_text(menu, "Invite Someone…"));
  EXPECT_TRUE(has_text(menu, "End the Shared Pasture…"));

  std::vector<MemberLine> lines;
  // Reads the record directly, so the local times are checked as fields and not through the text
  // of a menu line.
  with_state([&](AppState& s) { lines = tray_menu_state(s, std::nullopt, true, false, kNow, &zones).lines; });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].local_time, "00:07");
  EXPECT_EQ(lines[1].local_time, "09:05");
  EXPECT_FALSE(lines[2].local_time) << "no local time of my own";
  EXPECT_FALSE(lines[3].local_time) << "a zone the calendar does not know";
  EXPECT_TRUE(lines[2].is_me);
}

TEST_F(TrayMenuTest, ThePairShowsNoLocalTimes) {
  pair->paired = true;
  pair->id = "iris";
  pair->rows().members = {member("daisy", "Dee", "Asia/Tokyo"), member("iris", "Ira")};
  // The clock knows Tokyo and the line is not mine, so an empty time can only come from the pair
  // mode, which passes no clock on.
  zones.times = {{"Asia/Tokyo", {0, 7}}};
  with_state([&](AppState& s) {
    EXPECT_FALSE(tray_menu_state(s, std::nullopt, true, false, kNow, &zones).lines[0].local_time);
  });
}

TEST_F(TrayMenuTest, SharedFlockNamesTheWallpaperAndFlockEntries) {
  pasture->member = true;
  pasture->flock = std::make_shared<grazeling_core::simulation::Flock>();
  // The flock wording follows the active link, not the one whose members are shown, so joining the
  // pasture is not enough and the test sets the link by hand.
  with_state([](AppState& s) { s.active_link = 2; });
  const auto items = build();
  EXPECT_TRUE(has_text(items, "Set Shared Wallpaper"));
  EXPECT_TRUE(has_text(items, "Reset Shared Flock"));
}

TEST(TrayMenuLinesTest, SeatsForTheFirstSixAndTheLatestNudgeToMe) {
  grazeling_core::Roster roster;
  // Seven distinct ids, one more than there are seats, so the last line must go without.
  for (char c = 'a'; c <= 'g'; ++c) roster.members.push_back(member(std::string(1, c), {c}));
  // Three nudges are for "a", and the last two of them tie at 50 seconds ago. The fourth is newer
  // but meant for "c", so it must be ignored; "x" is not in the roster, so its id has to serve as
  // the name.
  roster.nudges = {CircleNudge{"1", "b", "a", kNow - 100}, CircleNudge{"2", "c", "a", kNow - 50},
                   CircleNudge{"3", "x", "a", kNow - 50}, CircleNudge{"4", "b", "c", kNow}};
  const auto lines = member_lines(roster, std::string("a"), kNow, nullptr);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(lines[5].has_seat);
  EXPECT_FALSE(lines[6].has_seat);
  const auto notice = nudge_notice(roster, std::string("a"), kNow);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->from, "x") << "the later of equal times, named by its id when not a member";
  EXPECT_EQ(notice->age_seconds, 50.0);
  // "g" is a member whom nobody has nudged, so there is no notice.
  EXPECT_FALSE(nudge_notice(roster, std::string("g"), kNow));
  EXPECT_EQ(clock_text({9, 5}), "09:05");
}

}  // namespace
}  // namespace grazeling::win::ui
