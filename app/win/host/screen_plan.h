#pragma once
// The decisions of a screen rebuild: which screens stay with their monitors, and which plates
// are taken from the plate map, baked, or no longer wanted.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/win/host/monitors.h"

namespace grazeling::win::host {

// For each monitor (in order), the index of the old screen it keeps: the one made for a
// monitor with the same device name and monitor key. Each old screen is kept at most once.
std::vector<std::optional<std::size_t>> match_screens(const std::vector<MonitorInfo>& old_monitors,
                                                      const std::vector<MonitorInfo>& monitors);

struct ScreenNeed {
  std::string plate_key;
  bool has_plate = false;
};

struct BakePlan {
  std::vector<std::size_t> from_map;  // screens that take a live plate of the map
  std::vector<std::string> start;     // keys to bake, each once, in screen order
  std::vector<std::string> cancel;    // pending keys that no screen has any more
};

// Screens in order; the keys of the map's live plates; the keys of the pending bakes.
BakePlan plan_bakes(const std::vector<ScreenNeed>& screens, const std::set<std::string>& live_plates,
                    const std::vector<std::string>& pending);

}  // namespace grazeling::win::host
