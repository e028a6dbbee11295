/*
 * Runs account requests one at a time and derives the pair link and the next poll from the latest
 * status. spawn_account_request records the request in the account state and gives the worker the
 * sending end of a channel; account_reply later turns the outcome into what the UI acts on. The
 * poll repeats this in the background while a session exists, and apply_session resets everything
 * when the session changes. Outside effects go through the thread's KinfoldPlatform, which has to
 * be installed first.
 */
#include "app/win/ui/kinfold.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/win/ui/app_state.h"
#include "app/win/ui/glue.h"
#include "core/log.h"
#include "core/strict_json.h"

namespace grazeling::win::ui {

namespace {

constexpr std::string_view kLogTarget = "grazeling::win::ui::kinfold";
using Outcome = account::AccountOutcome;

// One slot per thread, so the platform has to be set on the same thread that later uses it.
std::unique_ptr<KinfoldPlatform>& platform_slot() {
  thread_local std::unique_ptr<KinfoldPlatform> platform;
  return platform;
}

std::uint64_t age_of(const AccountState& account, std::uint64_t now) {
  // Gives 0 when the status tick is not in the past, since the unsigned subtraction would
  // otherwise wrap to a huge age.
  return now > account.status_tick ? now - account.status_tick : 0;
}

}  // namespace

KinfoldPlatform& kinfold_platform() {
  auto& platform = platform_slot();
  if (!platform) std::abort();  // start-up installs it before any message is handled
  return *platform;
}

void set_kinfold_platform(std::unique_ptr<KinfoldPlatform> platform) {
  platform_slot() = std::move(platform);
}

bool code_still_valid(const EmailCode& code, std::uint64_t now) {
  // Exactly kMaxWrongCodes wrong tries still leave the code usable; one more ends it.
  return code.wrong <= kMaxWrongCodes && now - code.tick < kCodeValidMs;
}

bool seat_joined(const std::optional<account::Snapshot>& status) {
  return status && status->pair && status->pair->joined;
}

void warning_box(std::string_view heading) {
  kinfold_platform().message_box(true, heading, "", {}, 0);
}

// --- The stored session ------------------------------------------------------------------

std::string credential_target(std::string_view host) {
  // The host is part of the name, so sessions for different hosts do not overwrite each other:
  // "localhost" gives "Grazeling/Desktop/localhost/v1".
  return fmt::format("Grazeling/Desktop/{}/v1", host);
}

std::string session_blob(const account::Session& session) {
  // The ordered type writes the keys as inserted, so the same session gives the same text.
  nlohmann::ordered_json blob;
  blob["email"] = session.email;
  blob["id"] = session.id;
  blob["token"] = session.token;
  return blob.dump();
}

std::optional<account::Session> read_session_blob(std::string_view blob) {
  // The size is checked before parsing, so an oversized blob costs no work. Each failure below
  // also reads as having no stored session.
  if (blob.empty() || blob.size() > kMaxSessionBlob) return std::nullopt;
  const auto value = grazeling_core::parse_strict_json(blob);
  if (!value) return std::nullopt;
  auto session = account::read_session(*value);
  if (!session || !account::is_valid_session(*session)) return std::nullopt;
  return std::move(*session);
}

// --- Requests and the poll ---------------------------------------------------------------

RequestKind request_kind(const AccountRequest& request) {
  using A = account::AccountAction;
  return std::visit(
      [](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::Sync>) return RequestKind::Sync;
        if constexpr (std::is_same_v<T, A::HandoffFinish>) return RequestKind::BrowserSignIn;
        if constexpr (std::is_same_v<T, A::RequestCode>) return RequestKind::EmailCode;
        if constexpr (std::is_same_v<T, A::Login>) return RequestKind::CodeCheck;
        if constexpr (std::is_same_v<T, A::Join>) {
          return std::holds_alternative<account::Invitation::Code>(a.invitation.value)
                     ? RequestKind::JoinCode
                     : RequestKind::JoinLink;
        }
        // Reached by the actions not listed above, a new one included.
        return RequestKind::Other;
      },
      request.value);
}

void start_account_request(AccountRequest request) {
  app_state_cell().with(
      [&](AppState& state) { spawn_account_request(state.account, std::move(request), true); });
  // Asked for after the borrow has ended, because a pass is not posted while the state is held.
  request_ui_pass();
}

// At most one request is in flight, and show_failures tells whether the user started it. A
// background request gives way to whatever is running, and a user request gives way to an earlier
// user request. Over a background request, a user's Sync takes it over and any other user request
// replaces it.
void spawn_account_request(AccountState& a, AccountRequest request, bool user) {
  const RequestKind kind = request_kind(request);
  if (a.in_flight) {
    if (!user || a.show_failures) return;
    if (kind == RequestKind::Sync) {
      // The running request is kept, but from now on its failure is shown as if the user had
      // started it.
      a.show_failures = true;
      return;
    }
    if (a.in_flight->handoff) account::cancel_handoff(*a.in_flight->handoff);
    a.in_flight.reset();  // its reply is never read
  }
  auto& platform = kinfold_platform();
  InFlight flight;
  flight.kind = kind;
  flight.start_tick = platform.tick();
  // Copies what is needed from the request now, because it is moved to the worker further down.
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        using A = account::AccountAction;
        // Kept so that a replacing request or a session change can still cancel the handoff.
        if constexpr (std::is_same_v<T, A::HandoffFinish>) flight.handoff = r.handoff;
        if constexpr (std::is_same_v<T, A::RequestCode> || std::is_same_v<T, A::Login>) {
          flight.text = r.email;
        }
        if constexpr (std::is_same_v<T, A::Join>) {
          flight.text = account::invitation_text(r.invitation, platform.origin());
        }
      },
      request.value);
  auto [sender, receiver] = grazeling_net::make_channel<Outcome>();
  flight.replies = std::move(receiver);
  // Stored before the worker is started, so that a failed start finds a complete record to send
  // its reply to.
  a.in_flight = std::move(flight);
  a.show_failures = user;
  if (!platform.start_request(std::move(request), a.session, sender)) {
    // The usual failure path: the reply handling shows it as a request that got no answer.
    grazeling_core::log::warn(kLogTarget, "account: could not start a request worker");
    sender.send(Outcome{Outcome::Failed{0}});
    platform.post_request_done();
  }
}

void account_poll() {
  app_state_cell().with([](AppState& state) {
    auto& a = state.account;
    if (!a.session || state.quitting) return;
    // The next poll is armed first, so polling goes on even if this round starts no request.
    schedule_account_poll(state);
    if (!a.in_flight) {
      spawn_account_request(a, AccountRequest{account::AccountAction::Sync{}}, false);
    } else {
      // Remembers the skipped sync instead of starting a second request.
      a.pending_refresh = true;
    }
  });
}

std::uint32_t poll_interval(const AccountState& a, std::uint64_t now) {
  const std::uint64_t age = age_of(a, now);
  std::uint64_t interval = kPollWithoutStatusMs;
  if (a.status) {
    // Estimates the service's clock from its own last time plus the local age: now = 1000 and age
    // = 500 give 1500, so an invitation watched until 1400 is over.
    const std::uint64_t service_now = a.status->now + age;
    const auto& seat = a.status->pair;
    // watch_until counts in local ticks, unlike the two deadlines below, which are in service
    // time.
    bool watching = a.watch_until > now;
    if (a.status->invite_watch_until) {
      watching = watching || *a.status->invite_watch_until > service_now;
    } else if (seat && seat->expires) {
      // The seat's expiry counts only when the status names no watch deadline of its own.
      watching = watching || *seat->expires > service_now;
    }
    interval = watching && !seat_joined(a.status) ? kPollWatchingMs : kPollQuietMs;
  }
  // Polls no later than the moment the status becomes too old. The check also keeps the
  // subtraction from wrapping.
  if (age < kStatusMaxAgeMs) interval = std::min(interval, kStatusMaxAgeMs - age);
  if (a.reconnect) interval = std::min<std::uint64_t>(interval, kPollReconnectMs);
  // Applied last, so the minimum wins over the limits above: a status with 1 ms left still waits
  // kPollMinimumMs.
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(interval, kPollMinimumMs));
}

void schedule_account_poll(AppState& state) {
  auto& a = state.account;
  if (!a.session) return;
  auto& platform = kinfold_platform();
  const std::uint64_t now = platform.tick();
  const std::uint64_t age = age_of(a, now);
  std::optional<grazeling_net::pairing::Pairing> wanted;
  // Only a joined seat from a status that is still fresh yields a pairing.
  if (seat_joined(a.status) && a.status->pair->secret != grazeling_core::Uuid{} &&
      age < kStatusMaxAgeMs) {
    const auto& seat = *a.status->pair;
    std::optional<double> expires;
    // The status counts in milliseconds, the pairing in seconds: 1500 becomes 1.5.
    if (seat.expires) expires = static_cast<double>(*seat.expires) / 1000.0;
    wanted = grazeling_net::pairing::Pairing{seat.secret, seat.access, seat.host, std::nullopt,
                                             expires};
  }
  if (state.duo) {
    const auto& held = state.duo->pairing();
    if (wanted) {
      // A different pairing is not changed in place: the link is rebuilt, then asked again whether
      // it holds one before the wanted pairing is set.
      if (held && *held != *wanted) state.duo->rebuild(platform.build_pair(true));
      if (!state.duo->pairing()) state.duo->set_pairing(*wanted);
    } else if (held) {
      // The seat is joined but its data cannot be used now, so the link is rebuilt; without a
      // joined seat the pairing itself is given up.
      if (seat_joined(a.status)) {
        state.duo->rebuild(platform.build_pair(true));
      } else {
        state.duo->unpair();
      }
    }
  }
  platform.arm_poll(poll_interval(a, now));
}

void apply_session(std::optional<account::Session> session) {
  app_state_cell().with([&](AppState& state) { apply_session(state, std::move(session)); });
}

void apply_session(AppState& state, std::optional<account::Session> session) {
  auto& platform = kinfold_platform();
  auto& a = state.account;
  platform.stop_poll();
  // Comes before in_flight is reset, which would lose the handoff needed for the cancel.
  if (a.in_flight && a.in_flight->handoff) account::cancel_handoff(*a.in_flight->handoff);
  a.session = std::move(session);
  a.email_code.reset();
  a.status.reset();
  a.reconnect = false;
  a.watch_until = 0;
  a.pending_refresh = false;
  // Drops the receiving end too, so a late reply for the previous session is not read.
  a.in_flight.reset();
  a.show_failures = false;
  const bool signed_in = a.session.has_value();
  if (state.duo) state.duo->rebuild(platform.build_pair(signed_in));
  // Follows the rebuild above, because the hold depends on whether the new link still has a
  // pairing.
  if (state.circle) set_pasture_hold(*state.circle, signed_in || (state.duo && state.duo->has_pairing()));
  state.active_link = 0;
  // Discards events queued by the previous link, so the next pass does not apply them to the new
  // session.
  take(deferred_link_events());
  platform.show_empty_roster(state);
}

// --- Replies -----------------------------------------------------------------------------

AccountReply account_reply(account::AccountOutcome outcome) {
  return std::visit(
      [](auto& o) -> AccountReply {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Outcome::State>) {
          return {AccountReply::Snapshot{std::move(o.snapshot)}};
        } else if constexpr (std::is_same_v<T, Outcome::SignedIn>) {
          return {AccountReply::Session{std::move(o.session)}};
        } else if constexpr (std::is_same_v<T, Outcome::Share>) {
          // Exactly six ASCII digits make a code: "123456" is one, while "12345" or a link is
          // shared as text.
          const bool code = o.text.size() == 6 && std::ranges::all_of(o.text, [](char c) {
                              return c >= '0' && c <= '9';
                            });
          return {AccountReply::Share{std::move(o.text), code}};
        } else if constexpr (std::is_same_v<T, Outcome::CodeSent>) {
          return {AccountReply::CodeSent{std::move(o.email)}};
        } else if constexpr (std::is_same_v<T, Outcome::Joined>) {
          // Joining brings no status with it, so the reply asks for a new sync.
          return {AccountReply::Resync{}};
        } else if constexpr (std::is_same_v<T, Outcome::SignedOut>) {
          return {AccountReply::Done{}};
        } else {
          // Takes each remaining outcome and reads its status, so a new outcome type without that
          // field would not compile here.
          return {AccountReply::Failed{o.status}};
        }
      },
      outcome.value);
}

}  // namespace grazeling::win::ui
