#pragma once
// The small records that members of a shared pasture (and the two partners of a pair) publish
// to each other through the relay, and their one JSON text form.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/circle.h"
#include "net/json_writer.h"

namespace grazeling_net::records {

using grazeling_core::CircleMember;
using grazeling_core::CircleNudge;

// Member ids, "from", "to", "owner" and "by" hold 1 to this many bytes on every reader.
inline constexpr std::size_t kMaxIdBytes = 64;

struct Record {
  struct Member {
    CircleMember member;
    friend bool operator==(const Member&, const Member&) = default;
  };
  struct Nudge {
    CircleNudge nudge;
    friend bool operator==(const Nudge&, const Nudge&) = default;
  };
  struct Info {
    std::string owner;
    std::string title;
    double created = 0.0;
    friend bool operator==(const Info&, const Info&) = default;
  };
  struct Left {
    std::string by;
    friend bool operator==(const Left&, const Left&) = default;
  };
  struct Closed {
    std::string by;
    friend bool operator==(const Closed&, const Closed&) = default;
  };
  // In tag order: "member", "nudge", "info", "left", "closed".
  std::variant<Member, Nudge, Info, Left, Closed> value;
  friend bool operator==(const Record&, const Record&) = default;
};

// {"circle":{"kind":...,...}}, compact, keys in the fixed order. Writes ids unchecked.
std::string write_record(const Record& record);

// Nothing for anything but a complete wrapped record that passes the id and time checks.
std::optional<Record> read_wrapped(std::string_view text);
std::optional<Record> read_wrapped(std::span<const std::uint8_t> bytes);

// The member and nudge objects on their own, as the records above hold them.
void write_member(json::JsonWriter& out, const CircleMember& member);
void write_nudge(json::JsonWriter& out, const CircleNudge& nudge);
// Shape and types only; the id and time checks belong to read_wrapped.
std::optional<CircleMember> read_member(const nlohmann::json& value);
std::optional<CircleNudge> read_nudge(const nlohmann::json& value);

}  // namespace grazeling_net::records
