/*
 * Builds the tray menu in two steps: tray_menu_state gathers what the menu needs from the live
 * AppState into a plain record, and tray_menu turns that record into a tree of entries without
 * seeing AppState. Clickable entries carry a command word, and a nudge's word holds the index of a
 * member line rather than an id. The first step therefore also refills menu_member_ids in line
 * order, so a menu and that list belong together only when they come from the same build.
 */
#include "app/win/ui/tray_menu.h"

#include <fmt/format.h>

#include <set>

#include "app/settings/settings_store.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/hud_snapshot.h"
#include "app/win/ui/run_command.h"
#include "app/win/ui/ui_pass.h"
#include "app/win/ui/ui_command.h"
#include "core/lang/lang.h"
#include "core/scene.h"

namespace grazeling::win::ui {

namespace {

using grazeling_core::lang::tr;
using Kind = UiCommandKind;

// At most six members have a seat among the meadow's sheep: every id finds a free seat while
// one is left, so the first six distinct ids are the seated ones.
constexpr std::size_t kSeats = 6;

TrayMenuItem item(std::string text, UiCommand command, std::uint8_t check = 0) {
  return {TrayMenuItem::Item{std::move(text), command, check}};
}
TrayMenuItem label(std::string text) { return {TrayMenuItem::Label{std::move(text), false}}; }
TrayMenuItem separator() { return {TrayMenuItem::Separator{}}; }
TrayMenuItem submenu(std::string text, std::vector<TrayMenuItem> children) {
  return {TrayMenuItem::Submenu{std::move(text), std::move(children)}};
}

// Puts the busy and error labels first in every mode, then takes one of two routes. Signed in, it
// adds the account entry and, for a pair, the member lines, and returns early; signed out, it adds
// the entries of the current mode. A signed-in user with a pasture therefore sees neither its
// members nor the entry to leave it.
std::vector<TrayMenuItem> shared_pasture_menu(const TrayMenuState& s) {
  std::vector<TrayMenuItem> out;
  if (s.busy) out.push_back(label(tr("请稍候…", "One moment…")));
  if (s.link_error) out.push_back(label(fmt::format("⚠ {}", *s.link_error)));
  const auto start_pair = [&] { out.push_back(item(tr("创建双人牧场…", "Start a Pair…"), ui_command(Kind::StartPair))); };
  const auto enter_code = [&] {
    out.push_back(item(tr("输入六位码加入…", "Enter a Six-Digit Code…"), ui_command(Kind::EnterCode)));
  };
  if (s.signed_in) {
    out.push_back(item(tr("Kinfold · 查看配对与账号…", "Kinfold · Pairing and Account…"),
                       ui_command(Kind::OpenKinfold)));
    if (s.mode == RosterMode::Pair) {
      out.push_back(label(s.pair_status));
      member_block(out, s.lines, s.nudge, s.now, s.my_mood);
    }
    return out;
  }
  switch (s.mode) {
    case RosterMode::None:
      // While busy, the waiting label at the top takes the place of this introduction.
      if (!s.busy) {
        out.push_back(label(tr("和情侣、好朋友、家人共用一片草地",
                               "One meadow for you and the people closest to you")));
      }
      start_pair();
      enter_code();
      out.push_back(item(tr("新建多人牧场（Mac 和 Windows 都能加入）…",
                            "Start a Shared Pasture for Macs and PCs…"),
                         ui_command(Kind::StartSharedPasture)));
      break;
    case RosterMode::Pair:
      out.push_back(label(s.pair_status));
      member_block(out, s.lines, s.nudge, s.now, s.my_mood);
      out.push_back(label(tr("点伙伴的羊蹭一蹭，按住依偎，左右轻揉",
                             "Tap to nuzzle, hold to cuddle or stroke sideways")));
      out.push_back(label(tr("对方回碰时，两只羊会贴贴额头", "Tap back to touch foreheads.")));
      // There are three cases: a live code is shown and can be copied, a code without a live one
      // has expired and leads back to StartPair, and no code at all adds nothing.
      if (s.pair_code) {
        if (s.pair_live_code) {
          out.push_back(label(tr("配对码 ", "Code ") + *s.pair_live_code));
          out.push_back(item(tr("复制配对码", "Copy Code"), ui_command(Kind::CopyCode)));
        } else {
          out.push_back(item(tr("配对码已过期，重新生成…", "Expired · Get a New Code…"),
                             ui_command(Kind::StartPair)));
        }
      }
      out.push_back(item(tr("解除本机配对…", "Unpair This PC…"), ui_command(Kind::Unpair)));
      break;
    case RosterMode::Pasture: {
      out.push_back(label(s.title ? fmt::format("{}  ·  ", *s.title) + s.pasture_status
                                  : s.pasture_status));
      member_block(out, s.lines, s.nudge, s.now, s.my_mood);
      std::vector<TrayMenuItem> nudges;
      // The command keeps the index into s.lines, not the position in this submenu, because it has
      // to match menu_member_ids. With four lines and me at index 2, the three entries carry 0, 1
      // and 3.
      for (std::size_t i = 0; i < s.lines.size(); ++i) {
        if (s.lines[i].is_me) continue;
        nudges.push_back(
            item(s.lines[i].name, ui_command(Kind::Nudge, static_cast<std::uint8_t>(i))));
      }
      if (!nudges.empty()) {
        out.push_back(submenu(tr("蹭一蹭（也可以直接点伙伴的羊）", "Nudge (or click their sheep)"),
                              std::move(nudges)));
      } else {
        out.push_back(label(tr("还没有别人加入：邀请对方输入六位码",
                               "Nobody else yet: invite someone with a six-digit code")));
      }
      out.push_back(label(tr("双人配对期间暂停共享牧场，解除配对后恢复",
                             "Pairing pauses your shared pasture until you unpair")));
      start_pair();
      enter_code();
      out.push_back(separator());
      out.push_back(item(tr("改我的名字…", "Change My Name…"), ui_command(Kind::ChangeName)));
      // The owner's "End" and a member's "Leave" send the same command; only the wording and the
      // invitation depend on ownership.
      if (s.owner) {
        out.push_back(item(tr("邀请家人或朋友…", "Invite Someone…"), ui_command(Kind::InviteSomeone)));
        out.push_back(item(tr("解散共享牧场…", "End the Shared Pasture…"),
                           ui_command(Kind::LeaveSharedPasture)));
      } else {
        out.push_back(item(tr("离开共享牧场…", "Leave the Shared Pasture…"),
                           ui_command(Kind::LeaveSharedPasture)));
      }
      break;
    }
  }
  return out;
}

}  // namespace

std::string clock_text(HourMinute time) { return fmt::format("{:02}:{:02}", time.hour, time.minute); }

// Goes over the roster twice: once to settle the seats, then to build one line per member. No
// member is skipped or moved, since nudge commands refer to lines by index.
std::vector<MemberLine> member_lines(const grazeling_core::Roster& roster,
                                     const std::optional<std::string>& my_id, double now,
                                     ZoneClock* zones) {
  // A set, so a repeated id uses up one seat only. With the ids a to g, the loop stops once a to f
  // are in and g stays without a seat.
  std::set<std::string> seated;
  for (const auto& member : roster.members) {
    if (seated.size() == kSeats) break;
    seated.insert(member.id);
  }
  std::vector<MemberLine> lines;
  for (const auto& member : roster.members) {
    MemberLine line;
    line.id = member.id;
    line.name = member.name;
    // Without an id of my own, no line is marked as mine.
    line.is_me = my_id && member.id == *my_id;
    line.mood = static_cast<std::uint8_t>(member.mood);
    line.presence = static_cast<std::uint8_t>(member.presence);
    line.updated = member.updated;
    line.has_seat = seated.contains(member.id);
    // Three things leave the time empty besides a null clock: my own line, a member without a
    // zone, and a zone the clock cannot resolve. `now` is in seconds while the clock takes
    // milliseconds, hence the factor of 1000.
    if (zones && !line.is_me && !member.timeZone.empty()) {
      if (const auto time = zones->local_time(member.timeZone, now * 1000.0)) {
        line.local_time = clock_text(*time);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Keeps a pointer to the best nudge so far while scanning, so the nudges need not be sorted by
// time. Without an id of my own, or with no nudge addressed to it, there is no notice.
std::optional<NudgeNotice> nudge_notice(const grazeling_core::Roster& roster,
                                        const std::optional<std::string>& my_id, double now) {
  if (!my_id) return std::nullopt;
  const grazeling_core::CircleNudge* latest = nullptr;
  for (const auto& nudge : roster.nudges) {
    if (nudge.to == *my_id && (!latest || nudge.at >= latest->at)) latest = &nudge;
  }
  if (!latest) return std::nullopt;
  // The sender's id stands in for the name until the loop below finds the member, so a nudge from
  // someone no longer in the roster still yields a notice. A nudge stamped 5 seconds ahead of
  // `now` gets age 0, not -5.
  NudgeNotice notice{latest->from, std::max(0.0, now - latest->at)};
  for (const auto& member : roster.members) {
    if (member.id == latest->from) notice.from = member.name;
  }
  return notice;
}

// The state changes wording, marks and submenu contents, but neither the number nor the order of
// the top-level entries: index 3 is Pause or Resume in every state.
std::vector<TrayMenuItem> tray_menu(const TrayMenuState& s) {
  std::vector<TrayMenuItem> out;
  out.push_back(label(status_line(s.bake_progress, s.paused, s.showing)));
  out.push_back(item(tr("打开 Grazeling 窗口", "Open Grazeling Window"), ui_command(Kind::OpenWindow)));
  out.push_back(separator());
  out.push_back(item(s.paused ? tr("继续", "Resume") : tr("暂停", "Pause"), ui_command(Kind::TogglePause)));
  out.push_back(item(tr("鼠标互动", "Mouse Interaction"), ui_command(Kind::ToggleInteraction),
                     s.interactive ? 1 : 0));
  out.push_back(submenu(tr("共享牧场", "Shared Pasture"), shared_pasture_menu(s)));

  const std::pair<std::string_view, std::string_view> rates[] = {
      {"省电", "Power Saver"}, {"均衡（推荐）", "Balanced (Recommended)"}, {"流畅", "Smooth"}};
  std::vector<TrayMenuItem> rate_items;
  // The index serves both as the command's argument and as the quality value it is compared with,
  // so reordering `rates` would change what each entry selects. A quality above 2 leaves all three
  // without a bullet.
  for (std::uint8_t i = 0; i < 3; ++i) {
    rate_items.push_back(item(tr(rates[i].first, rates[i].second),
                              ui_command(Kind::SetFrameRate, i), s.quality == i ? 2 : 0));
  }
  out.push_back(submenu(tr("流畅度", "Frame Rate"), std::move(rate_items)));

  std::vector<TrayMenuItem> scenes;
  const auto presets = grazeling_core::scene::scene_presets();
  // The command names a scene by its position in the presets, while the bullet goes by id. A theme
  // that matches no preset leaves the list without a bullet.
  for (std::size_t i = 0; i < presets.size(); ++i) {
    scenes.push_back(item(grazeling_core::lang::scene_title(presets[i]),
                          ui_command(Kind::SetScene, static_cast<std::uint8_t>(i)),
                          presets[i].id == s.theme ? 2 : 0));
  }
  out.push_back(submenu(s.shared_flock ? tr("同步壁纸", "Set Shared Wallpaper") : tr("壁纸", "Wallpaper"),
                        std::move(scenes)));
  out.push_back(submenu(tr("我的羊", "My Sheep"), my_sheep_menu(s.outfit_word)));
  out.push_back(item(s.shared_flock ? tr("重置共享羊群", "Reset Shared Flock")
                                    : tr("重新放牧", "Start a New Flock"),
                     ui_command(Kind::NewFlock)));
  out.push_back(separator());
  out.push_back(item(tr("登录时启动", "Start at Login"), ui_command(Kind::ToggleStartAtLogin),
                     s.start_at_login ? 1 : 0));
  out.push_back(item(s.signed_in ? tr("Kinfold · 我的账号…", "Kinfold · My Account…")
                                 : tr("Kinfold · 邀请或加入…", "Kinfold · Invite or Join…"),
                     ui_command(Kind::OpenKinfold)));
  out.push_back(item(tr("关于 Grazeling", "About Grazeling"), ui_command(Kind::ShowAbout)));
  out.push_back(separator());
  out.push_back(item(tr("退出 Grazeling", "Quit Grazeling"), ui_command(Kind::Quit)));
  return out;
}

// Two links are looked up here and they may differ: the wanted one decides the mode and the
// members listed, the active one only whether the flock counts as shared.
TrayMenuState tray_menu_state(AppState& state, std::optional<float> bake_progress, bool showing,
                              bool start_at_login, double now, ZoneClock* zones) {
  TrayMenuState s;
  s.signed_in = state.account.session.has_value();
  // The members shown are those of the link that feeds the meadows, by the same rule.
  const std::uint8_t shown = wanted_link(state);
  s.mode = shown == 1 ? RosterMode::Pair : shown == 2 ? RosterMode::Pasture : RosterMode::None;
  // Without settings, the defaults of TrayMenuState stand: not paused, interactive, quality 1 and
  // the "golden" theme.
  if (state.settings) {
    const auto& settings = *state.settings;
    s.paused = settings.paused();
    s.interactive = settings.interactive();
    s.quality = static_cast<std::uint8_t>(settings.quality());
    s.theme = settings.theme();
    s.my_mood = static_cast<std::uint8_t>(settings.circle_mood());
  }
  s.bake_progress = bake_progress;
  s.showing = showing;
  s.start_at_login = start_at_login;
  s.now = now;
  const LinkSettings* active = link_for(state, state.active_link);
  s.shared_flock = active && active->shared_flock();
  const auto look = state.duo ? state.duo->outfit() : std::nullopt;
  // With no duo, or a duo without an outfit, the word is built from a default outfit, so the sheep
  // submenu has a value to work from either way.
  s.outfit_word = look_command(look.value_or(grazeling_core::Outfit{0, 0, true}));
  if (state.duo) {
    s.busy = state.duo->request_busy();
    s.link_error = state.duo->link_error();
    s.pair_status = state.duo->status_text();
    s.pair_code = state.duo->invite_code();
    s.pair_live_code = state.duo->partner_text();
  }
  // Runs after the duo's block because the duo takes precedence. The circle's busy flag counts
  // only when signed out with the duo idle, and its error only when the duo reported none; that
  // error is still shown when signed in.
  if (state.circle) {
    if (!s.signed_in && !s.busy) s.busy = state.circle->request_busy();
    if (!s.link_error) s.link_error = state.circle->link_error();
    s.pasture_status = state.circle->status_text();
    s.title = state.circle->title();
    s.owner = state.circle->owner();
  }
  const LinkSettings* link = link_for(state, shown);
  // Cleared before the link is checked, so a build without a link leaves an empty list and not the
  // ids of the previous menu.
  menu_member_ids().clear();
  if (link) {
    const auto my_id = link->my_id();
    s.lines = member_lines(link->roster(), my_id, now, s.mode == RosterMode::Pasture ? zones : nullptr);
    s.nudge = nudge_notice(link->roster(), my_id, now);
    // Filled in line order, so the index in a nudge command finds the same member here.
    for (const auto& line : s.lines) menu_member_ids().push_back(line.id);
  }
  return s;
}

}  // namespace grazeling::win::ui
