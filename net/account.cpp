/*
 * Talks to the account service: it reads invitations and sign-in callbacks, posts requests and
 * turns the answers into outcomes. Actions go through account_action, which posts by way of
 * account_request and checks the values it takes from an answer. Failures carry an HTTP status;
 * the code here adds 0 for no response or an unusable answer, 401 for a missing or invalid
 * session, and 410 for a handoff that was cancelled or took too long. The workers run this on
 * detached threads that own their data.
 */
#include "net/account.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/strict_json.h"
#include "core/white_space.h"
#include "net/crypto.h"

namespace grazeling_net::account {
namespace {

constexpr std::size_t kMaxAnswerDepth = 128;

// Upper-case digits are refused, so a token has a single spelling.
bool is_lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_digits(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_lower_letters(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// "en", "pt-br", "zh-hans": two letters, optionally "-" and two to four more.
bool is_language_segment(std::string_view s) {
  // Sizes 3 and 4 fail, so "en-b" is refused, and the minimum of 5 keeps s[2] and substr(3) in
  // range. "zh-hans" passes as "zh" plus four letters.
  if (s.size() == 2) return is_lower_letters(s, 2, 2);
  return s.size() >= 5 && s[2] == '-' && is_lower_letters(s.substr(0, 2), 2, 2) &&
         is_lower_letters(s.substr(3), 2, 4);
}

// The token follows "#", so a browser does not send it to the server when it requests the page.
// parse_invite_input reads this same shape back.
std::string link(std::string_view origin, std::string_view token) {
  return fmt::format("{}/account/#invite={}", origin, token);
}

AccountOutcome failed(std::uint16_t status) { return {AccountOutcome::Failed{status}}; }

// The answer read as a signed-in session, or Failed 0.
AccountOutcome signed_in(const Json& answer) {
  auto session = read_session(answer);
  // Being readable is not enough: a session with a malformed token or id, or an empty email, ends
  // as Failed 0 too.
  if (!session || !is_valid_session(*session)) return failed(0);
  return {AccountOutcome::SignedIn{std::move(*session)}};
}

// Two digits per byte, with leading zeros: 0x0A gives "0a", and 32 bytes give 64 digits.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

}  // namespace

std::string web_origin() { return fmt::format("https://{}", kWebHost); }

live::RelayEndpoint account_endpoint() {
  live::RelayEndpoint e = live::relay_endpoint();
  e.host = std::string(kAccountRelayHost);
  e.version = "/v3";
  return e;
}

AccountService account_service() {
  return AccountService{web_origin(), std::string(kWebHost), 443, transport::default_post()};
}

// account_request writes the token into a header line, so the check for hex digits also keeps line
// breaks out of the headers.
bool is_valid_session(const Session& session) {
  return is_lower_hex(session.token, 64) && grazeling_core::parse_uuid(session.id).has_value() &&
         !session.email.empty();
}

std::optional<Invitation> parse_invite_input(std::string_view text, std::string_view origin) {
  const std::string_view trimmed = grazeling_core::trim_white_space(text);
  // The code is looked for in a copy without white space and hyphens, so "123-456" and "123 456"
  // both give "123456". The link check below uses the trimmed text, where hyphens count.
  std::string reduced;
  for (std::size_t i = 0; i < trimmed.size();) {
    char32_t c = 0;
    std::size_t n = grazeling_core::decode_utf8(trimmed, i, c);
    // A malformed byte is taken singly so that the loop moves on. U+FFFD is neither white space
    // nor a hyphen, so the byte stays in the copy and is_digits refuses it.
    if (n == 0) n = 1, c = 0xFFFD;
    if (!grazeling_core::is_white_space(c) && c != U'-') reduced.append(trimmed.substr(i, n));
    i += n;
  }
  if (is_digits(reduced, 6)) return Invitation{Invitation::Code{reduced}};

  // The "/" must follow directly, or a longer host name that merely begins with the origin would
  // pass. If the text ends there, substr gives an empty view and the comparison fails.
  if (!trimmed.starts_with(origin) || trimmed.substr(origin.size(), 1) != "/") return std::nullopt;
  const std::string_view rest = trimmed.substr(origin.size() + 1);
  constexpr std::string_view kMarker = "#invite=";
  const std::size_t marker = rest.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view path = rest.substr(0, marker);
  // Drops one slash, so "account/#invite=" and "account#invite=" are both accepted.
  if (path.ends_with('/')) path.remove_suffix(1);
  // "/account" has 8 characters, so "pt-br/account" leaves "pt-br" for the language check.
  const bool path_ok =
      path == "account" || (path.ends_with("/account") &&
                            is_language_segment(path.substr(0, path.size() - 8)));
  // Takes everything up to the end, so any text after the 40 digits makes the length wrong.
  const std::string_view token = rest.substr(marker + kMarker.size());
  if (!path_ok || !is_lower_hex(token, 40)) return std::nullopt;
  return Invitation{Invitation::Link{std::string(token)}};
}

std::string invitation_text(const Invitation& invitation, std::string_view origin) {
  if (const auto* code = std::get_if<Invitation::Code>(&invitation.value)) return code->digits;
  return link(origin, std::get<Invitation::Link>(invitation.value).token);
}

std::shared_ptr<Handoff> parse_signin_callback(std::string_view url,
                                               grazeling_core::RandomSource& random) {
  // The exact length rules out anything added behind the 64 digits.
  if (url.size() != kSigninPrefix.size() + 64 || !url.starts_with(kSigninPrefix)) return nullptr;
  const std::string_view launch = url.substr(kSigninPrefix.size());
  if (!is_lower_hex(launch, 64)) return nullptr;
  std::array<std::uint8_t, 32> bytes{};
  // Without random bytes there is no handoff, rather than one with a verifier of zeros.
  if (!random.fill(bytes)) return nullptr;
  auto handoff = std::make_shared<Handoff>();
  handoff->launch = std::string(launch);
  handoff->verifier = hex(bytes);
  return handoff;
}

std::string desktop_link(const Handoff& handoff, std::string_view origin) {
  // The hash covers the verifier's 64 hex characters, not the 32 bytes behind them, and the other
  // side must hash the same text. The link carries just the digest; the verifier itself goes out
  // later, in the HandoffFinish request.
  const auto digest = crypto::sha256({reinterpret_cast<const std::uint8_t*>(handoff.verifier.data()),
                                      handoff.verifier.size()});
  return fmt::format("{}/account/#desktop={}.{}", origin, handoff.launch,
                     grazeling_core::base64url_encode(digest));
}

// Sets a flag that the polling loop reads before and after its wait. A request already under way
// is not interrupted, and its answer still counts unless it is pending.
void cancel_handoff(Handoff& handoff) { handoff.cancelled = true; }

std::expected<Json, std::uint16_t> account_request(const AccountService& service,
                                                   std::string_view action, Json body,
                                                   const std::optional<Session>& session) {
  std::string headers = fmt::format("Origin: {}\r\nX-Grazeling-Desktop: 1\r\n", service.origin);
  if (session) {
    // Answers 401 without sending anything.
    if (!is_valid_session(*session)) return std::unexpected(std::uint16_t{401});
    body["account"] = session->email;
    headers += fmt::format("Authorization: Bearer {}\r\n", session->token);
  }
  const std::string path = fmt::format("/auth/{}/", action);
  auto response = service.post(service.host, service.port, path, headers, body.dump());
  if (!response) return std::unexpected(std::uint16_t{0});
  // Any other status is an error, even another success code such as 204.
  if (response->status != 200) return std::unexpected(response->status);
  auto parsed = grazeling_core::parse_strict_json(
      std::string_view(reinterpret_cast<const char*>(response->body.data()), response->body.size()),
      {kMaxAnswerDepth});
  if (!parsed) return std::unexpected(std::uint16_t{0});
  return std::move(*parsed);
}

// The steady clock never jumps when the system time is changed, so the handoff limit measures real
// waiting.
Pacing real_pacing() {
  return Pacing{
      [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); },
      [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }};
}

AccountOutcome account_action(const AccountService& service, const AccountAction& action,
                              const std::optional<Session>& session, const Pacing& pacing) {
  using A = AccountAction;
  // account_request takes an absent session to mean a request without authorization, so actions
  // that need one must be stopped here.
  auto with_session = [&](std::string_view name, Json body) -> std::expected<Json, std::uint16_t> {
    if (!session) return std::unexpected(std::uint16_t{401});
    return account_request(service, name, std::move(body), session);
  };
  return std::visit(
      [&](const auto& a) -> AccountOutcome {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::HandoffFinish>) {
          const double start = pacing.now();
          const Json body = {{"action", "finish"},
                             {"launch", a.handoff->launch},
                             {"verifier", a.handoff->verifier}};
          while (true) {
            if (a.handoff->cancelled) break;
            pacing.sleep(kHandoffPollS);
            // The second check catches a cancel made during the wait, before another request goes
            // out.
            if (a.handoff->cancelled) break;
            auto answer = account_request(service, "handoff", body, std::nullopt);
            // A single failed request ends the polling; there is no retry.
            if (!answer) return failed(answer.error());
            const bool pending =
                answer->is_object() && answer->contains("pending") && (*answer)["pending"] == true;
            if (!pending) return signed_in(*answer);
            // Checked only after a pending answer, so the total can exceed the limit by a wait and
            // a request.
            if (pacing.now() - start >= kHandoffLimitS) break;
          }
          return failed(410);
        } else if constexpr (std::is_same_v<T, A::RequestCode>) {
          auto answer = account_request(service, "code", {{"email", a.email}}, std::nullopt);
          if (!answer) return failed(answer.error());
          // The address comes from the action; the content of the answer is not looked at.
          return {AccountOutcome::CodeSent{a.email}};
        } else if constexpr (std::is_same_v<T, A::Login>) {
          auto answer =
              account_request(service, "login", {{"email", a.email}, {"code", a.code}}, std::nullopt);
          if (!answer) return failed(answer.error());
          return signed_in(*answer);
        } else if constexpr (std::is_same_v<T, A::Logout>) {
          auto answer = with_session("logout", Json::object());
          if (!answer) return failed(answer.error());
          return {AccountOutcome::SignedOut{}};
        } else if constexpr (std::is_same_v<T, A::Sync> || std::is_same_v<T, A::Leave>) {
          Json body = {{"action", "sync"}, {"present", "1"}};
          if constexpr (std::is_same_v<T, A::Leave>) {
            // Replaces the whole body, so "present" is not sent when leaving.
            body = {{"action", "leave"}, {"secret", grazeling_core::uuid_text(a.secret)}};
          }
          auto answer = with_session("access", std::move(body));
          if (!answer) return failed(answer.error());
          auto snapshot = read_snapshot(*answer);
          if (!snapshot) return failed(0);
          return {AccountOutcome::State{std::move(*snapshot)}};
        } else if constexpr (std::is_same_v<T, A::Card>) {
          auto answer = with_session("invite", {{"action", "card"}});
          if (!answer) return failed(answer.error());
          // Points into `answer`, which must outlive it. Testing contains() first keeps [] from
          // adding a null member.
          const Json* invitation = answer->is_object() && answer->contains("invitation")
                                       ? &(*answer)["invitation"] : nullptr;
          // The order matters: get_ref throws on a value that is not a string, so the type is
          // tested before the digits.
          if (invitation == nullptr || !invitation->is_object() || !invitation->contains("token") ||
              !(*invitation)["token"].is_string() ||
              !is_lower_hex((*invitation)["token"].get_ref<const std::string&>(), 40)) {
            return failed(0);
          }
          return {AccountOutcome::Share{link(service.origin, (*invitation)["token"].get<std::string>())}};
        } else if constexpr (std::is_same_v<T, A::IssueCode>) {
          auto answer = with_session("invite", {{"action", "issueCode"}});
          if (!answer) return failed(answer.error());
          const Json* code = answer->is_object() && answer->contains("pairCode")
                                 ? &(*answer)["pairCode"] : nullptr;
          if (code == nullptr || !code->is_object() || !code->contains("code") ||
              !(*code)["code"].is_string() ||
              !is_digits((*code)["code"].get_ref<const std::string&>(), 6)) {
            return failed(0);
          }
          // The code stays a string throughout, so a leading zero as in "012345" is kept.
          return {AccountOutcome::Share{(*code)["code"].get<std::string>()}};
        } else {
          // Takes whichever alternative has no branch above. A new action without its own branch
          // would land here and would need an `invitation` member to compile.
          Json body;
          if (const auto* l = std::get_if<Invitation::Link>(&a.invitation.value)) {
            body = {{"action", "accept"}, {"token", l->token}};
          } else {
            body = {{"action", "joinCode"},
                    {"code", std::get<Invitation::Code>(a.invitation.value).digits}};
          }
          auto answer = with_session("invite", std::move(body));
          if (!answer) return failed(answer.error());
          return {AccountOutcome::Joined{}};
        }
      },
      action.value);
}

void request_worker(const AccountService& service, const AccountAction& action,
                    const std::optional<Session>& session, AccountReplies& replies,
                    const ReplyPoster& post) {
  // `post` runs only after send reports success, so the receiver is not woken for a reply that was
  // not delivered. An empty `post` is skipped.
  if (replies.send(account_action(service, action, session)) && post) post();
}

void start_request_worker(AccountService service, AccountAction action,
                          std::optional<Session> session, AccountReplies replies, ReplyPoster post) {
  // Nobody joins the thread, so it must own its data; capturing by reference would leave it with
  // dead parameters. `mutable` lets request_worker take `replies` by non-const reference.
  std::thread([service = std::move(service), action = std::move(action),
               session = std::move(session), replies = std::move(replies),
               post = std::move(post)]() mutable {
    request_worker(service, action, session, replies, post);
  }).detach();
}

// The outcome is dropped, so a failed logout goes unreported. The thread has its own session, and
// the caller can clear its copy at once.
void start_signout_worker(AccountService service, Session session) {
  std::thread([service = std::move(service), session = std::move(session)] {
    (void)account_action(service, AccountAction{AccountAction::Logout{}}, session);
  }).detach();
}

}  // namespace grazeling_net::account
