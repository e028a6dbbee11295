/*
 * Compares copies of two rosters with the update stamps zeroed, leaving every other field to
 * count.
 */
#include "core/roster.h"

namespace grazeling_core {

namespace {

Roster without_stamps(Roster roster) {
  for (CircleMember& member : roster.members) member.updated = 0.0;
  return roster;
}

}  // namespace

bool same_but_stamps(const Roster& a, const Roster& b) {
  return without_stamps(a) == without_stamps(b);
}

}  // namespace grazeling_core
