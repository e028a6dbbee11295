#pragma once
// Six-digit pairing codes from the pairing service: the host creates a code for a fresh
// secret, the partner claims it and receives the secret; both keep a Pairing, stored under
// the settings key "duo.v2".
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/os_random.h"
#include "core/uuid.h"
#include "net/live_session.h"
#include "net/transport.h"

namespace grazeling_net::pairing {

using grazeling_core::Uuid;
using live::RelayEndpoint;
using transport::default_post;
using transport::HttpsPost;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of the stored "expires".
inline constexpr double kExpiresEpochS = 978307200.0;
inline constexpr double kCodeLifetimeS = 300.0;
inline constexpr int kCreateAttempts = 4;

struct Pairing {
  Uuid secret{};
  std::string access;  // a credential: never logged or shown
  bool host = false;
  std::optional<std::string> invite;
  std::optional<double> expires;  // seconds since 1970
  friend bool operator==(const Pairing&, const Pairing&) = default;
};

std::string write_pairing(const Pairing& pairing);
// The JSON layer's message on failure ("missing field `access`", "not a UUID", ...).
std::expected<Pairing, std::string> read_pairing(std::string_view json);

struct Reply {
  Uuid secret{};
  std::string access;
};
std::expected<Reply, std::string> read_reply(std::string_view json);

struct RequestError {
  struct Status {
    std::uint16_t code = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct Network {
    std::string text;
    friend bool operator==(const Network&, const Network&) = default;
  };
  std::variant<Status, Network> value;
  friend bool operator==(const RequestError&, const RequestError&) = default;

  // For log lines: Status(409) or Network("timed out"); spread over lines when `alternate`.
  std::string debug(bool alternate = false) const;
};

// The line shown to the user, in the UI language.
std::string pairing_error_text(const RequestError& error);

// Six ASCII digits from a random number: r mod 900000 + 100000.
std::string pairing_code(std::uint64_t r);

// Without a code: creates one (host side), up to four attempts while the service answers 409.
// With a code: claims it. Blocks; runs on the request thread only.
std::expected<Pairing, RequestError> pairing_request(
    const std::optional<std::string>& code, const RelayEndpoint& endpoint, double now,
    const HttpsPost& post = default_post(),
    grazeling_core::RandomSource& random = grazeling_core::os_random_source());

using PairingOutcome = std::expected<Pairing, RequestError>;

// The body of the thread "grazeling-pair": the request's outcome goes to `deliver` (false
// when the controller is gone, and the outcome is dropped), then the waker is called.
void run_pairing_thread(const std::optional<std::string>& code, const RelayEndpoint& endpoint,
                        double now, const std::function<bool(PairingOutcome)>& deliver,
                        const std::function<void()>& waker, const HttpsPost& post = default_post());

}  // namespace grazeling_net::pairing
