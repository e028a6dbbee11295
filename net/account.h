#pragma once
// The account service client: sign-in by e-mail code or by a browser hand-off, sign-out, the
// pair feature's state and invitations; the links between the web pages and the program; the
// records the service sends back; and the request workers the UI runs each action on.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/os_random.h"
#include "core/uuid.h"
#include "net/channel.h"
#include "net/live_session.h"
#include "net/transport.h"

namespace grazeling_net::account {

using grazeling_core::Uuid;
using Json = nlohmann::json;

// The implementation's own service hosts, kept here only.
inline constexpr std::string_view kWebHost = "grazeling.quorvex.com";
inline constexpr std::string_view kAccountRelayHost = "relay.grazeling.quorvex.com";
inline constexpr std::string_view kSigninPrefix = "com.quorvex.grazeling://signin/";
inline constexpr double kHandoffPollS = 2.0;
inline constexpr double kHandoffLimitS = 85.0;

// "https://" and the web service's host.
std::string web_origin();
// The account service's relay: "/pair", port 443, version "/v3".
live::RelayEndpoint account_endpoint();

// Where requests go; tests point it at local services.
struct AccountService {
  std::string origin;  // "https://host": the Origin header and the links
  std::string host;    // the host requests are posted to
  std::uint16_t port = 443;
  transport::HttpsPost post = transport::default_post();
};
AccountService account_service();

// --- Records --------------------------------------------------------------------------------

struct Session {
  std::string email;
  std::string id;
  std::string token;  // a credential: never logged or shown
  friend bool operator==(const Session&, const Session&) = default;
};

struct Seat {
  Uuid secret{};       // a credential
  bool host = false;
  std::string access;  // a credential
  bool joined = false;
  std::optional<std::uint64_t> expires;
  friend bool operator==(const Seat&, const Seat&) = default;
};

struct Snapshot {
  std::uint64_t now = 0;
  bool can_invite = false;  // "canInvite"
  std::optional<std::uint64_t> invite_watch_until;  // "inviteWatchUntil"
  std::optional<Seat> pair;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The error names what was wrong ("missing field `token`", "not a UUID", ...).
std::expected<Session, std::string> read_session(const Json& value);
std::expected<Seat, std::string> read_seat(const Json& value);
std::expected<Snapshot, std::string> read_snapshot(const Json& value);

// --- Links ----------------------------------------------------------------------------------

struct Invitation {
  struct Code {
    std::string digits;  // exactly six ASCII digits
    friend bool operator==(const Code&, const Code&) = default;
  };
  struct Link {
    std::string token;  // 40 lower-case hexadecimal digits
    friend bool operator==(const Link&, const Link&) = default;
  };
  std::variant<Code, Link> value;
  friend bool operator==(const Invitation&, const Invitation&) = default;
};

std::optional<Invitation> parse_invite_input(std::string_view text, std::string_view origin);
std::string invitation_text(const Invitation& invitation, std::string_view origin);

// One browser hand-off, shared by the UI and the worker that finishes it.
struct Handoff {
  std::string launch;    // 64 lower-case hexadecimal digits, from the callback
  std::string verifier;  // 64 lower-case hexadecimal digits; goes only to the account service
  std::atomic<bool> cancelled{false};
};

// A new hand-off for a callback "com.quorvex.grazeling://signin/" + 64 hexadecimal digits;
// nothing for any other text or when the random source fails.
std::shared_ptr<Handoff> parse_signin_callback(
    std::string_view url, grazeling_core::RandomSource& random = grazeling_core::os_random_source());
// "{origin}/account/#desktop={launch}.{URL-safe Base64 of SHA-256 of the verifier}".
std::string desktop_link(const Handoff& handoff, std::string_view origin);
void cancel_handoff(Handoff& handoff);

bool is_valid_session(const Session& session);

// --- Actions --------------------------------------------------------------------------------

struct AccountAction {
  struct HandoffFinish {
    std::shared_ptr<Handoff> handoff;
  };
  struct RequestCode {
    std::string email;
  };
  struct Login {
    std::string email;
    std::string code;
  };
  struct Logout {};
  struct Sync {};
  struct Leave {
    Uuid secret{};
  };
  struct Card {};
  struct IssueCode {};
  struct Join {
    Invitation invitation;
  };
  std::variant<HandoffFinish, RequestCode, Login, Logout, Sync, Leave, Card, IssueCode, Join> value;
};

struct AccountOutcome {
  struct CodeSent {
    std::string email;
    friend bool operator==(const CodeSent&, const CodeSent&) = default;
  };
  struct SignedIn {
    Session session;
    friend bool operator==(const SignedIn&, const SignedIn&) = default;
  };
  struct SignedOut {
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  struct State {
    Snapshot snapshot;
    friend bool operator==(const State&, const State&) = default;
  };
  struct Share {
    std::string text;
    friend bool operator==(const Share&, const Share&) = default;
  };
  struct Joined {
    friend bool operator==(const Joined&, const Joined&) = default;
  };
  struct Failed {
    std::uint16_t status = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<CodeSent, SignedIn, SignedOut, State, Share, Joined, Failed> value;
  friend bool operator==(const AccountOutcome&, const AccountOutcome&) = default;
};

// One request: the JSON answer of a 200, or the status (0 for no usable answer, 401 for a
// session that fails the check, in which case nothing is sent).
std::expected<Json, std::uint16_t> account_request(const AccountService& service,
                                                   std::string_view action, Json body,
                                                   const std::optional<Session>& session);

// How the hand-off waits between polls; tests give a clock of their own.
struct Pacing {
  std::function<void(double seconds)> sleep;
  std::function<double()> now;  // seconds, monotonic
};
Pacing real_pacing();

AccountOutcome account_action(const AccountService& service, const AccountAction& action,
                              const std::optional<Session>& session,
                              const Pacing& pacing = real_pacing());

// --- Workers --------------------------------------------------------------------------------

using AccountReplies = Sender<AccountOutcome>;
// Posts WM_APP+0x55 to the application window; given by the UI.
using ReplyPoster = std::function<void()>;

// Runs the action, sends the outcome and, when the send succeeded, posts.
void request_worker(const AccountService& service, const AccountAction& action,
                    const std::optional<Session>& session, AccountReplies& replies,
                    const ReplyPoster& post);
// The same on an unnamed detached thread.
void start_request_worker(AccountService service, AccountAction action,
                          std::optional<Session> session, AccountReplies replies, ReplyPoster post);
// Logs out on a detached thread and drops the outcome.
void start_signout_worker(AccountService service, Session session);

}  // namespace grazeling_net::account
