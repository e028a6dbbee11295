/*
 * Turns a pairing request into a stored Pairing and converts that record to and from JSON. A
 * request without a code builds a fresh code and secret and posts them; one with a code posts just
 * that code, and both take the secret and access from the service's reply. Failures travel as a
 * RequestError, which has one rendering for logs and another for the user. The functions share no
 * mutable state, so the thread body only has to pass its arguments on and hand over the outcome.
 */
#include "net/pairing.h"

#include <array>

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/lang/lang.h"
#include "core/strict_json.h"
#include "net/json_fields.h"
#include "net/json_writer.h"
#include "net/seal.h"

namespace grazeling_net::pairing {
namespace {

using json::Fields;
using Json = nlohmann::json;

// Order matters: read_pairing fetches values by position in this array, so moving a key means
// changing its f->get index too.
constexpr std::array<std::string_view, 5> kPairingKeys = {"secret", "access", "host", "invite",
                                                          "expires"};
constexpr std::array<std::string_view, 2> kReplyKeys = {"secret", "access"};

std::expected<Json, std::string> parse(std::string_view text) {
  auto parsed = grazeling_core::parse_strict_json(text);
  if (!parsed) return std::unexpected(parsed.error().message());
  return std::move(*parsed);
}


}  // namespace

// Absent optionals are left out rather than written as null. The expiry is shifted to the 2001
// epoch, so 978307500 in memory is stored as 300.
std::string write_pairing(const Pairing& p) {
  json::JsonWriter out;
  out.begin_object();
  out.key("secret").string(grazeling_core::uuid_text(p.secret));
  out.key("access").string(p.access);
  out.key("host").boolean(p.host);
  if (p.invite) out.key("invite").string(*p.invite);
  if (p.expires) out.key("expires").number(*p.expires - kExpiresEpochS);
  out.end_object();
  return out.take();
}

// Fields are checked in key order and the first failure is returned, so a text with several faults
// reports just one.
std::expected<Pairing, std::string> read_pairing(std::string_view text) {
  auto v = parse(text);
  if (!v) return std::unexpected(v.error());
  const auto f = Fields::of(*v, kPairingKeys, 3);
  if (!f) return std::unexpected(grazeling_core::invalid_type(*v, "struct Pairing").text);
  auto secret = json::required_field<Uuid>(f->get(0), "secret", json::read_uuid);
  if (!secret) return std::unexpected(secret.error());
  auto access = json::required_field<std::string>(f->get(1), "access", json::read_text);
  if (!access) return std::unexpected(access.error());
  auto host = json::required_field<bool>(f->get(2), "host", json::read_flag);
  if (!host) return std::unexpected(host.error());
  auto invite = json::optional_field<std::string>(f->get(3), "invite", json::read_text);
  if (!invite) return std::unexpected(invite.error());
  auto expires = json::optional_field<double>(f->get(4), "expires", json::read_f64);
  if (!expires) return std::unexpected(expires.error());
  Pairing p{*secret, std::move(*access), *host, std::move(*invite), std::nullopt};
  // The outer dereference opens the expected, checked above, and the inner one the optional. A
  // stored 300 becomes 978307500 again.
  if (*expires) p.expires = **expires + kExpiresEpochS;
  return p;
}

std::expected<Reply, std::string> read_reply(std::string_view text) {
  auto v = parse(text);
  if (!v) return std::unexpected(v.error());
  const auto f = Fields::of(*v, kReplyKeys, 2);
  if (!f) return std::unexpected(grazeling_core::invalid_type(*v, "struct Reply").text);
  auto secret = json::required_field<Uuid>(f->get(0), "secret", json::read_uuid);
  if (!secret) return std::unexpected(secret.error());
  auto access = json::required_field<std::string>(f->get(1), "access", json::read_text);
  if (!access) return std::unexpected(access.error());
  return Reply{*secret, std::move(*access)};
}

std::string RequestError::debug(bool alternate) const {
  std::string name, value;
  if (const auto* s = std::get_if<Status>(&this->value)) {
    name = "Status";
    value = std::to_string(s->code);
  } else {
    name = "Network";
    // Dumping as JSON adds the quotes and escapes line breaks, so the text stays on one log line.
    value = Json(std::get<Network>(this->value).text).dump();
  }
  if (alternate) return fmt::format("{}(\n    {},\n)", name, value);
  return fmt::format("{}({})", name, value);
}

std::string pairing_error_text(const RequestError& error) {
  using grazeling_core::lang::tr;
  if (std::holds_alternative<RequestError::Network>(error.value)) {
    return tr("连不上配对服务，请检查网络后再试。",
              "Couldn't reach the pairing service. Check your connection and try again.");
  }
  // Codes made locally, such as 0 for an unusable reply, land in the default case, as does a 409.
  switch (std::get<RequestError::Status>(error.value).code) {
    case 404:
      return tr("配对码错误、已用过或已过期。", "Invalid, used or expired code.");
    case 429:
      return tr("操作太频繁，请一分钟后再试。", "Please try again in a minute.");
    default:
      return tr("暂时无法配对，请稍后再试。", "Pairing is temporarily unavailable.");
  }
}

// The result runs from 100000 to 999999, so it never starts with zero: 0 gives 100000, 899999
// gives 999999 and 900000 wraps to 100000.
std::string pairing_code(std::uint64_t r) { return fmt::format("{:06}", r % 900000 + 100000); }

std::expected<Pairing, RequestError> pairing_request(const std::optional<std::string>& code,
                                                     const RelayEndpoint& endpoint, double now,
                                                     const HttpsPost& post,
                                                     grazeling_core::RandomSource& random) {
  // Only a missing code means create; an empty string is still sent as a claim.
  const bool create = !code.has_value();
  const int attempts = create ? kCreateAttempts : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string this_code;
    Uuid secret{};
    json::JsonWriter body;
    body.begin_object().key("action").string(create ? "create" : "claim");
    if (create) {
      std::array<std::uint8_t, 8> r{};
      // A failed random draw ends the request before anything is posted and is reported as a
      // Network error.
      if (auto drawn = random.fill(r); !drawn) {
        return std::unexpected(RequestError{RequestError::Network{drawn.error().detail}});
      }
      std::uint64_t value = 0;
      // Reads the bytes as little-endian whatever the platform: 01 02 followed by zeros gives 513,
      // hence code 100513.
      for (int i = 7; i >= 0; --i) value = (value << 8) | r[static_cast<std::size_t>(i)];
      this_code = pairing_code(value);
      if (auto drawn = random.fill(secret); !drawn) {
        return std::unexpected(RequestError{RequestError::Network{drawn.error().detail}});
      }
      // Sets the version 4 and variant bits of a random UUID, so 0xAB becomes 0x4B here and 0xFF
      // becomes 0xBF below. This must precede the room derivation, which uses the secret's text.
      secret[6] = static_cast<std::uint8_t>((secret[6] & 0x0F) | 0x40);
      secret[8] = static_cast<std::uint8_t>((secret[8] & 0x3F) | 0x80);
      const std::string room_text = "duo/" + grazeling_core::uuid_text(secret);
      body.key("code").string(this_code);
      body.key("room").string(seal::derive_room_keys(room_text).room);
      body.key("secret").string(grazeling_core::uuid_text(secret));
    } else {
      this_code = *code;
      body.key("code").string(this_code);
    }
    body.end_object();

    auto response = post(endpoint.host, endpoint.port, endpoint.path, "", body.text());
    if (!response) return std::unexpected(RequestError{RequestError::Network{response.error().text}});
    // A retry draws both a new code and a new secret. A claim that gets 409 skips this branch and
    // fails in the status check below.
    if (create && response->status == 409) {
      if (attempt + 1 < attempts) continue;
      return std::unexpected(RequestError{RequestError::Status{409}});
    }
    if (response->status != 200) {
      return std::unexpected(RequestError{RequestError::Status{response->status}});
    }
    auto reply = read_reply(std::string_view(reinterpret_cast<const char*>(response->body.data()),
                                             response->body.size()));
    // Status 0 marks a 200 answer whose body could not be used; the parser's message is dropped.
    if (!reply) return std::unexpected(RequestError{RequestError::Status{0}});
    // A create must come back with the secret it sent, or the two sides would meet in
    // different rooms.
    if (create && reply->secret != secret) return std::unexpected(RequestError{RequestError::Status{0}});
    Pairing p;
    p.secret = reply->secret;
    p.access = std::move(reply->access);
    p.host = create;
    if (create) {
      p.invite = this_code;
      // Counted from the caller's `now`, not from the reply's arrival, so time spent on the
      // request and its retries shortens what is left. Claims keep both optionals empty.
      p.expires = now + kCodeLifetimeS;
    }
    return p;
  }
  return std::unexpected(RequestError{RequestError::Status{409}});
}

void run_pairing_thread(const std::optional<std::string>& code, const RelayEndpoint& endpoint,
                        double now, const std::function<bool(PairingOutcome)>& deliver,
                        const std::function<void()>& waker, const HttpsPost& post) {
  // The outcome is delivered before the wake-up, so whoever wakes can find it. The waker is
  // skipped when deliver returns false or when it is empty.
  if (deliver(pairing_request(code, endpoint, now, post)) && waker) waker();
}

}  // namespace grazeling_net::pairing
