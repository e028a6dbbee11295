#pragma once
// The small naming rules of a shared pasture: relay keys for retained records, member ids,
// the cut of a display name, the shared set of members the link admits, and the line that
// tells the link's state.
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/os_random.h"
#include "net/live_session.h"

namespace grazeling_net::circle {

inline constexpr std::size_t kMaxNameChars = 40;

// The letter and the first 12 bytes of the SHA-256 of the path as 24 lower-case hex digits:
// 25 characters, always a valid relay key.
std::string keep_key(char letter, std::string_view path);

// The first 40 Unicode scalar values of the text.
std::string cut_name(std::string_view text);

// A member id: "p-" and the first 12 hex digits of a fresh version-4 UUID, lower case. The
// program stops when the random source fails.
std::string random_uuid_text(grazeling_core::RandomSource& random);
std::string random_uuid_text();

// The other members' ids, shared with the relay thread's member test.
struct MemberIdSet {
  mutable std::mutex mutex;
  std::set<std::string> ids;
};
bool names_contain(const MemberIdSet& set, std::string_view id);

// The link's state for the menu: empty outside a pasture, then "Connected", "Paused",
// "Connecting…" or "Reconnecting…", in the UI language.
std::string circle_status_text(bool in_pasture, const live::LinkStatus& status, bool paused);

}  // namespace grazeling_net::circle
