#pragma once
// The user-visible lines built from state: the meadow's one-line status, the member lines of a
// pair or shared pasture with the nudge notice and the My Mood submenu, and the My Sheep
// submenu. Stateless; every text goes through tr.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/win/ui/tray_menu_item.h"

namespace grazeling::win::ui {

inline constexpr std::uint32_t kSetMoodCommand = 17;

struct MemberLine {
  std::string id;
  std::string name;
  bool is_me = false;
  std::uint8_t mood = 0;      // Mood 0..4
  std::uint8_t presence = 0;  // 0 at the computer, 1 away, 2 asleep
  double updated = 0.0;       // seconds since 1970
  std::optional<std::string> local_time;
  bool has_seat = false;
};

struct NudgeNotice {
  std::string from;
  double age_seconds = 0.0;
};

std::string status_line(std::optional<float> bake_progress, bool paused, bool showing);

void member_block(std::vector<TrayMenuItem>& out, std::span<const MemberLine> lines,
                  const std::optional<NudgeNotice>& nudge, double now, std::uint8_t my_mood);

// Byte 0 flower shown, byte 1 flower colour, byte 2 scarf (bit 0), byte 3 wool.
std::vector<TrayMenuItem> my_sheep_menu(std::uint32_t outfit);

// tr of the pair with every "{0}" replaced by n in decimal.
std::string tr_with_number(std::string_view en, std::string_view zh, std::uint64_t n);

}  // namespace grazeling::win::ui
