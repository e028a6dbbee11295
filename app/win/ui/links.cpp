#include "app/win/ui/links.h"

namespace grazeling::win::ui {

void set_pasture_hold(PastureLink& pasture, bool hold) {
  // The client applies its pause rule to the change itself: publishing me asleep and
  // stopping, or starting and publishing the roster, once.
  pasture.set_pause(PastureFlag::Pair, hold);
}

void hold_pasture_for_pair(PastureLink& pasture, bool pair_in_use) {
  set_pasture_hold(pasture, pair_in_use);
  pasture.read_circle_keep();
}

}  // namespace grazeling::win::ui
