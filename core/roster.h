#pragma once
// What a shared pasture (or a pair) shows: the members with my own row, the nudges of the
// last day, my id and the room's shared flock. The host's view, the UI and the meadows'
// member table take it as it is.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/circle.h"
#include "core/mood.h"

namespace grazeling_core::simulation {
struct Flock;
}  // namespace grazeling_core::simulation

namespace grazeling_core {

struct Roster {
  std::vector<CircleMember> members;  // ascending byte order of "id"
  std::vector<CircleNudge> nudges;    // ascending "at"
  std::optional<std::string> me;      // none outside a pasture
  // The same handle the meadows attach to; rosters compare it by identity.
  std::shared_ptr<simulation::Flock> flock;
  // What the user's own sheep wears, in every meadow, with or without a link; none only
  // before the look is known.
  std::optional<Outfit> my_outfit;
  friend bool operator==(const Roster&, const Roster&) = default;
};

// Equal but for the members' update stamps: nothing the meadows show changed.
bool same_but_stamps(const Roster& a, const Roster& b);

}  // namespace grazeling_core
