/*
 * Turns the JSON the account service sends into Session, Seat and Snapshot values, or into a text
 * naming the first thing wrong. Each reader first lines its fields up in a fixed order through one
 * shared helper, then checks them one by one and stops at the first failure. A snapshot's pair
 * goes through the seat reader, so both follow the same rules. Only shape and type are judged
 * here; whether a session is fit for use is is_valid_session's job.
 */
#include <array>

#include <fmt/format.h>

#include "core/json_read.h"
#include "net/account.h"
#include "net/json_fields.h"

namespace grazeling_net::account {
namespace {


// A record's fields from an object (exact keys, unknown ones skipped) or an array of values
// in declared order. `min` is how many values an array needs.
template <std::size_t N>
std::expected<std::array<const Json*, N>, std::string> fields_of(
    const Json& v, const std::array<std::string_view, N>& names, std::size_t min,
    std::string_view type, bool array_allowed) {
  // Slots start as null, and a slot still null at the end is how the readers learn that a field
  // was absent.
  std::array<const Json*, N> out{};
  if (v.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      const auto it = v.find(names[i]);
      // The slots point into `v` itself, so they hold only while the caller's document lives; the
      // readers copy values out before returning.
      if (it != v.end()) out[i] = &*it;
    }
    return out;
  }
  if (v.is_array() && array_allowed) {
    // With a seat's minimum of 4, four values pass and leave the `expires` slot null, while three
    // are refused.
    if (v.size() < min) {
      return std::unexpected(fmt::format("invalid length {}, fewer elements in array", v.size()));
    }
    // Extra array values are an error, unlike extra object keys, and this check also keeps the
    // loop below inside `out`.
    if (v.size() > N) {
      return std::unexpected(fmt::format("invalid length {}, expected {} elements in array",
                                         v.size(), N));
    }
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = &v[i];
    return out;
  }
  return std::unexpected(grazeling_core::invalid_type(v, type).text);
}


}  // namespace

std::expected<Session, std::string> read_session(const Json& value) {
  static constexpr std::array<std::string_view, 3> kKeys = {"email", "id", "token"};
  auto f = fields_of(value, kKeys, 3, "struct Session", true);
  if (!f) return std::unexpected(f.error());
  // The order of these checks decides which error is reported when several fields are bad.
  auto email = json::required_field<std::string>((*f)[0], "email", json::read_text);
  if (!email) return std::unexpected(email.error());
  auto id = json::required_field<std::string>((*f)[1], "id", json::read_text);
  if (!id) return std::unexpected(id.error());
  auto token = json::required_field<std::string>((*f)[2], "token", json::read_text);
  if (!token) return std::unexpected(token.error());
  return Session{std::move(*email), std::move(*id), std::move(*token)};
}

std::expected<Seat, std::string> read_seat(const Json& value) {
  static constexpr std::array<std::string_view, 5> kKeys = {"secret", "host", "access", "joined",
                                                            "expires"};
  auto f = fields_of(value, kKeys, 4, "struct Seat", true);
  if (!f) return std::unexpected(f.error());
  auto secret = json::required_field<Uuid>((*f)[0], "secret", json::read_uuid);
  if (!secret) return std::unexpected(secret.error());
  auto host = json::required_field<bool>((*f)[1], "host", json::read_flag);
  if (!host) return std::unexpected(host.error());
  auto access = json::required_field<std::string>((*f)[2], "access", json::read_text);
  if (!access) return std::unexpected(access.error());
  auto joined = json::required_field<bool>((*f)[3], "joined", json::read_flag);
  if (!joined) return std::unexpected(joined.error());
  // Absent gives an empty value, but a present value of the wrong kind, such as -1, fails the
  // whole seat.
  auto expires = json::optional_field<std::uint64_t>((*f)[4], "expires", json::read_u64);
  if (!expires) return std::unexpected(expires.error());
  return Seat{*secret, *host, std::move(*access), *joined, *expires};
}

std::expected<Snapshot, std::string> read_snapshot(const Json& value) {
  static constexpr std::array<std::string_view, 4> kKeys = {"now", "canInvite",
                                                            "inviteWatchUntil", "pair"};
  // Arrays are turned off here, so a snapshot sent as a list is an invalid type whatever its
  // length.
  auto f = fields_of(value, kKeys, 4, "struct Snapshot", false);
  if (!f) return std::unexpected(f.error());
  auto now = json::required_field<std::uint64_t>((*f)[0], "now", json::read_u64);
  if (!now) return std::unexpected(now.error());
  auto can_invite = json::required_field<bool>((*f)[1], "canInvite", json::read_flag);
  if (!can_invite) return std::unexpected(can_invite.error());
  auto watch = json::optional_field<std::uint64_t>((*f)[2], "inviteWatchUntil", json::read_u64);
  if (!watch) return std::unexpected(watch.error());
  std::optional<Seat> pair;
  // A missing pair and an explicit null both mean that there is no seat.
  if (const Json* p = (*f)[3]; p != nullptr && !p->is_null()) {
    auto seat = read_seat(*p);
    // The prefix shows where the fault lies: a bad secret reads "pair: secret: not a UUID".
    if (!seat) return std::unexpected("pair: " + seat.error());
    pair = std::move(*seat);
  }
  return Snapshot{*now, *can_invite, *watch, std::move(pair)};
}

}  // namespace grazeling_net::account
