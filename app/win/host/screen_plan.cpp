/*
 * Compares plain lists to decide what a screen rebuild keeps, bakes and cancels. Results point
 * back into the arguments by index or key, so indices hold only while the old monitors and the
 * screens keep their order.
 */
#include "app/win/host/screen_plan.h"

#include <algorithm>

namespace grazeling::win::host {

std::vector<std::optional<std::size_t>> match_screens(const std::vector<MonitorInfo>& old_monitors,
                                                      const std::vector<MonitorInfo>& monitors) {
  std::vector<bool> taken(old_monitors.size(), false);
  std::vector<std::optional<std::size_t>> kept;
  for (const MonitorInfo& m : monitors) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < old_monitors.size() && !match; ++i) {
      if (!taken[i] && old_monitors[i].device == m.device &&
          monitor_key(old_monitors[i]) == monitor_key(m)) {
        match = i;
        taken[i] = true;
      }
    }
    kept.push_back(match);
  }
  return kept;
}

BakePlan plan_bakes(const std::vector<ScreenNeed>& screens, const std::set<std::string>& live_plates,
                    const std::vector<std::string>& pending) {
  BakePlan plan;
  // Seeded with the pending keys, so insert reports false both for a bake already under way and
  // for a key another screen put in start earlier in this loop.
  std::set<std::string> baking(pending.begin(), pending.end());
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const ScreenNeed& s = screens[i];
    if (s.has_plate) continue;
    if (live_plates.contains(s.plate_key)) {
      plan.from_map.push_back(i);
    } else if (baking.insert(s.plate_key).second) {
      plan.start.push_back(s.plate_key);
    }
  }
  for (const std::string& key : pending) {
    // Screens that already have a plate count as well, so a pending key is cancelled only when no
    // screen carries it.
    bool wanted = std::ranges::any_of(screens, [&](const ScreenNeed& s) { return s.plate_key == key; });
    if (!wanted) plan.cancel.push_back(key);
  }
  return plan;
}

}  // namespace grazeling::win::host
