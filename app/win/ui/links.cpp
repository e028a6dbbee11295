#include "app/win/ui/links.h"

namespace grazeling::win::ui {

void set_pasture_hold(PastureLink& pasture, bool hold) {
  const bool changed = pasture.set_pause(PastureFlag::Pair, hold);
  if (changed && pasture.in_pasture()) {
    if (pasture.any_pause()) {
      pasture.publish_me();
      pasture.stop_link(std::nullopt);
    } else {
      pasture.start_link();
      pasture.publish_roster();
    }
  }
}

void hold_pasture_for_pair(PastureLink& pasture, bool pair_in_use) {
  set_pasture_hold(pasture, pair_in_use);
  pasture.read_circle_keep();
}

}  // namespace grazeling::win::ui
