/*
 * Creates and claims the six-digit codes that let someone into a shared pasture; one character in
 * the text of the secret marks it as a pasture's. For the owner, random bytes become a code, the
 * create body carries it with the room and the secret, and the reply yields the access value. For
 * the invited person, the code goes through the pair's claim request and the result is sorted by
 * that one character. Both requests use the post function the caller passes in and report failures
 * as a RequestError.
 */
#include "net/circle_invite.h"

#include <array>

#include "core/json_read.h"
#include "core/strict_json.h"
#include "core/white_space.h"
#include "net/circle_keep.h"
#include "net/json_fields.h"
#include "net/json_writer.h"
#include "net/seal.h"

namespace grazeling_net::circle {
namespace {

constexpr std::array<std::string_view, 1> kInviteReplyKeys = {"access"};
// The text has 8 digits, a dash, 4 digits and a dash before this index, so it is the first digit
// of the third group.
constexpr std::size_t kVersionDigit = 14;

}  // namespace

Uuid new_circle_id(grazeling_core::RandomSource& random) {
  std::string text = grazeling_core::uuid_text(grazeling_core::new_uuid_v4(random));
  text[kVersionDigit] = 'C';
  // Dereferenced without a check because C is itself a hex digit, so the changed text still
  // parses.
  return *grazeling_core::parse_uuid(text);
}

Uuid new_circle_id() { return new_circle_id(grazeling_core::os_random_source()); }

bool is_pasture_secret(const Uuid& secret) {
  return grazeling_core::uuid_text(secret)[kVersionDigit] == 'C';
}

std::string invite_create_body(std::string_view code, const Uuid& secret) {
  json::JsonWriter body;
  body.begin_object();
  body.key("action").string("create");
  body.key("code").string(code);
  body.key("room").string(seal::derive_room_keys(circle_room_text(secret)).room);
  body.key("secret").string(grazeling_core::uuid_text(secret));
  body.end_object();
  return body.take();
}

std::optional<std::string> read_invite_reply(std::string_view text) {
  const auto value = grazeling_core::parse_strict_json(text);
  if (!value) return std::nullopt;
  const auto fields = json::Fields::of(*value, kInviteReplyKeys, 1);
  if (!fields) return std::nullopt;
  const json::Json* access = fields->get(0);
  if (!access) return std::nullopt;
  auto access_text = grazeling_core::read_json_string(*access);
  if (!access_text) return std::nullopt;
  return std::move(*access_text);
}

InviteResult request_invite_code(const Uuid& secret, const live::RelayEndpoint& endpoint,
                                 const transport::HttpsPost& post,
                                 grazeling_core::RandomSource& random) {
  for (int attempt = 1;; ++attempt) {
    std::array<std::uint8_t, 8> r{};
    if (!random.fill(r)) {
      return std::unexpected(RequestError{RequestError::Network{"unexpected situation"}});
    }
    std::uint64_t n = 0;
    // The last byte goes in first, so r[0] ends up lowest: bytes 1 to 8 give 0x0807060504030201 on
    // any machine.
    for (std::size_t i = r.size(); i-- > 0;) n = (n << 8) | r[i];
    const std::string code = pairing::pairing_code(n);

    auto response =
        post(endpoint.host, endpoint.port, endpoint.path, "", invite_create_body(code, secret));
    if (!response) return std::unexpected(RequestError{RequestError::Network{response.error().text}});
    if (response->status == 409) {
      // A conflict goes back for new random bytes and so a new code; the last permitted attempt
      // reports the 409 instead.
      if (attempt < pairing::kCreateAttempts) continue;
      return std::unexpected(RequestError{RequestError::Status{409}});
    }
    if (response->status != 200) {
      return std::unexpected(RequestError{RequestError::Status{response->status}});
    }
    auto access = read_invite_reply(std::string_view(
        reinterpret_cast<const char*>(response->body.data()), response->body.size()));
    // Status 0 stands for a 200 whose body did not yield an access value.
    if (!access) return std::unexpected(RequestError{RequestError::Status{0}});
    return InviteCode{code, std::move(*access)};
  }
}

ClaimResult claim_invite_code(const std::string& code, const live::RelayEndpoint& endpoint,
                              const transport::HttpsPost& post) {
  // A claim is the pair's claim request; only the secret tells whose code it was.
  auto claimed = pairing::pairing_request(code, endpoint, 0.0, post);
  if (!claimed) return std::move(claimed.error());
  // For a pasture, just the access value and the secret are taken over from the pairing.
  if (is_pasture_secret(claimed->secret)) {
    return ClaimedPasture{std::move(claimed->access), claimed->secret};
  }
  return std::move(*claimed);
}

std::optional<std::string> read_code_text(std::string_view text) {
  const std::string_view code = grazeling_core::trim_white_space(text);
  // Counts bytes, not characters. The code stays text throughout, so 001234 keeps its leading
  // zeros.
  if (code.size() != 6) return std::nullopt;
  for (const char c : code) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(code);
}

}  // namespace grazeling_net::circle
