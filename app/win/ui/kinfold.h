#pragma once
// Kinfold, the pair feature on an account: the stored session, the one account request that
// may be in flight, the status poll, the panel and its dialogs (join, e-mail sign-in, browser
// sign-in), sign-out, the building of the pair controller for either case, and the handling
// of the request replies. UI thread only, but for the request workers. What leaves the
// program (threads, timer, credential store, browser, clipboard, dialogs) goes through
// KinfoldPlatform, so every decision here runs in tests on a fake.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/win/ui/dialog_template.h"
#include "net/account.h"
#include "net/channel.h"
#include "app/win/ui/links.h"

namespace grazeling::win::ui {

struct AppState;
namespace account = grazeling_net::account;

inline constexpr std::uint32_t kPollWithoutStatusMs = 30000;
inline constexpr std::uint32_t kPollWatchingMs = 8000;
inline constexpr std::uint32_t kPollQuietMs = 300000;
inline constexpr std::uint64_t kStatusMaxAgeMs = 1800000;
inline constexpr std::uint32_t kPollReconnectMs = 30000;
inline constexpr std::uint32_t kPollMinimumMs = 20;
inline constexpr std::uint64_t kShareWatchMs = 900000;
inline constexpr std::uint64_t kCodeValidMs = 300000;
inline constexpr std::uint64_t kResendWaitMs = 60000;
inline constexpr std::uint8_t kMaxWrongCodes = 4;
inline constexpr std::size_t kMaxSessionBlob = 2560;

// The request handed to a worker; a leave carries the seat's secret.
using AccountRequest = account::AccountAction;

// A worker's outcome as the reply handling tells it apart: a sign-in gives Session, a status
// Snapshot, a share Share (six digits are a pair code, anything else an invitation link), a
// join Resync (it changes the seat, so a sync follows), a sign-out Done.
struct AccountReply {
  struct Snapshot {
    account::Snapshot snapshot;
  };
  struct Session {
    account::Session session;
  };
  struct Share {
    std::string text;
    bool pair_code = false;
  };
  struct CodeSent {
    std::string email;
  };
  struct Resync {};
  struct Done {};
  struct Failed {
    std::uint16_t status = 0;  // 0: no answer
  };
  std::variant<Snapshot, Session, Share, CodeSent, Resync, Done, Failed> value;
};
AccountReply account_reply(account::AccountOutcome outcome);

// What the reply handling needs to know of the request in flight.
enum class RequestKind : std::uint8_t {
  Sync,
  BrowserSignIn,
  EmailCode,
  CodeCheck,
  JoinCode,
  JoinLink,
  Other,
};

struct InFlight {
  grazeling_net::Receiver<account::AccountOutcome> replies;
  RequestKind kind = RequestKind::Other;
  std::string text;  // the e-mail address or the invitation
  std::shared_ptr<account::Handoff> handoff;
  std::uint64_t start_tick = 0;
};

// The e-mail sign-in code last requested.
struct EmailCode {
  std::string address;
  std::uint64_t tick = 0;
  std::uint8_t wrong = 0;  // counted up to 255 and held there
};

struct AccountState {
  std::optional<account::Snapshot> status;
  std::uint64_t status_tick = 0;
  bool reconnect = false;
  std::optional<InFlight> in_flight;
  bool show_failures = false;
  bool pending_refresh = false;
  std::optional<account::Session> session;  // signed in exactly when present
  std::optional<EmailCode> email_code;
  std::uint64_t watch_until = 0;  // 0: not watching
};

// Everything the account UI does outside itself. Start-up installs the program's; tests a
// fake. Boxes and dialogs are owned by the main window when one is open.
class KinfoldPlatform {
 public:
  virtual ~KinfoldPlatform() = default;
  // The system tick count in milliseconds.
  virtual std::uint64_t tick() = 0;
  // Timer 1986 on the application window.
  virtual void arm_poll(std::uint32_t ms) = 0;
  virtual void stop_poll() = 0;
  // Starts a worker thread that runs the action, sends its outcome and posts
  // WM_REQUEST_DONE; false when the thread cannot be started.
  virtual bool start_request(AccountRequest request, std::optional<account::Session> session,
                             account::AccountReplies replies) = 0;
  // WM_REQUEST_DONE to the application window.
  virtual void post_request_done() = 0;
  // The logout on a thread of its own, its outcome dropped.
  virtual void start_sign_out(account::Session session) = 0;
  virtual bool write_credential(const account::Session& session) = 0;
  virtual void delete_credential() = 0;
  virtual bool open_browser(const std::string& url) = 0;
  virtual bool copy_text(std::string_view text) = 0;
  virtual std::size_t message_box(bool warning, std::string_view heading,
                                  std::string_view content, std::span<const std::string> buttons,
                                  std::size_t default_index) = 0;
  virtual EntryResult entry_dialog(std::string_view heading,
                                   const std::optional<std::string>& prompt,
                                   std::string_view initial, std::string_view ok_text,
                                   std::size_t max_length, bool code, bool email) = 0;
  virtual void offer_start_at_signin(bool force) = 0;
  // A fresh pair controller for the signed-in or signed-out case.
  virtual std::unique_ptr<PairLink> build_pair(bool signed_in) = 0;
  // The host's view (and the main window's) back to an empty roster.
  virtual void show_empty_roster(AppState& state) = 0;
  // The web service's origin, for links read and made.
  virtual std::string origin() = 0;
};

KinfoldPlatform& kinfold_platform();
void set_kinfold_platform(std::unique_ptr<KinfoldPlatform> platform);

// A code may still be entered: at most four wrong codes, less than five minutes old.
bool code_still_valid(const EmailCode& code, std::uint64_t now);

// --- The stored session ------------------------------------------------------------------

// "Grazeling/Desktop/{host}/v1".
std::string credential_target(std::string_view host);
// {"email":…,"id":…,"token":…} in that order.
std::string session_blob(const account::Session& session);
// A blob of 1 to 2560 bytes that reads as a session passing the session check.
std::optional<account::Session> read_session_blob(std::string_view blob);

// --- Requests and the poll ---------------------------------------------------------------

RequestKind request_kind(const AccountRequest& request);

// Starts a user request, then asks for a UI pass.
void start_account_request(AccountRequest request);
// One request in flight: a poll never replaces; a user request never replaces another user
// request; a user sync makes a poll in flight the user's; any other user request replaces the
// one in flight, whose reply is then never read.
void spawn_account_request(AccountState& account, AccountRequest request, bool user);

// Timer 1986, resume and start-up.
void account_poll();
// The pair controller brought in line with the seat, and timer 1986 re-armed.
void schedule_account_poll(AppState& state);
// The poll's interval for the state at `now`; nothing without a session.
std::uint32_t poll_interval(const AccountState& account, std::uint64_t now);

// Installs a session (sign-in) or removes it (sign-out).
void apply_session(std::optional<account::Session> session);
void apply_session(AppState& state, std::optional<account::Session> session);

// --- The panel and its dialogs -----------------------------------------------------------

// Whether the status shows a pair seat that has been joined.
bool seat_joined(const std::optional<account::Snapshot>& status);
// A warning box with the heading alone and one OK button.
void warning_box(std::string_view heading);

void open_kinfold_panel();
void join_dialog(std::string initial, std::optional<std::string> message);
void email_sign_in(std::string message, std::string address);
// The e-mail dialog from a stage: Check decides as email_sign_in does; the replies open the
// address or the code stage directly.
enum class EmailStage : std::uint8_t { Check, Address, Code };
void email_dialog(std::string message, std::string address, EmailStage stage);
// "Resend in {0} seconds."
std::string resend_wait_text(std::uint64_t seconds);
// Whether the e-mail address has something before its only "@" and a "." after it.
bool email_address_ok(std::string_view address);
// A parsed sign-in link from the command line or a second instance.
void browser_sign_in(std::shared_ptr<account::Handoff> link);
void sign_out();

// WM_REQUEST_DONE.
void request_done();

}  // namespace grazeling::win::ui
