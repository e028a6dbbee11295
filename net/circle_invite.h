#pragma once
// Invitation codes of a shared pasture: the owner asks the pairing service for a six-digit
// code that registers the pasture's room and secret, and the invited person claims it. The
// pair's codes share the same space; a claimed secret tells which of the two it was.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/os_random.h"
#include "core/uuid.h"
#include "net/live_session.h"
#include "net/pairing.h"
#include "net/transport.h"

namespace grazeling_net::circle {

using grazeling_core::Uuid;
using pairing::Pairing;
using pairing::RequestError;

// A version-4 UUID whose version digit (index 14 of its text) is then "C".
Uuid new_circle_id(grazeling_core::RandomSource& random);
Uuid new_circle_id();
// A secret whose text has "C" at index 14 belongs to a shared pasture, else to a pair.
bool is_pasture_secret(const Uuid& secret);

struct InviteCode {
  std::string code;
  std::string access;  // a credential
  friend bool operator==(const InviteCode&, const InviteCode&) = default;
};
using InviteResult = std::expected<InviteCode, RequestError>;

struct ClaimedPasture {
  std::string access;
  Uuid secret{};
  friend bool operator==(const ClaimedPasture&, const ClaimedPasture&) = default;
};
using ClaimResult = std::variant<ClaimedPasture, Pairing, RequestError>;

// The create body: "action", "code", "room", "secret", in that order.
std::string invite_create_body(std::string_view code, const Uuid& secret);
// The create reply: {"access"} (other keys skipped) or ["access"].
std::optional<std::string> read_invite_reply(std::string_view text);

// Up to four creates while the service answers 409. Blocks: request threads only.
InviteResult request_invite_code(const Uuid& secret, const live::RelayEndpoint& endpoint,
                                 const transport::HttpsPost& post,
                                 grazeling_core::RandomSource& random);
// One claim. Blocks: request threads only.
ClaimResult claim_invite_code(const std::string& code, const live::RelayEndpoint& endpoint,
                              const transport::HttpsPost& post);

// Exactly six ASCII digits once white space is trimmed from both ends.
std::optional<std::string> read_code_text(std::string_view text);

}  // namespace grazeling_net::circle
