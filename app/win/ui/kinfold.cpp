#include "app/win/ui/kinfold.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/win/ui/app_state.h"
#include "app/win/ui/app_state_ops.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/ui_command.h"
#include "core/lang/lang.h"
#include "core/log.h"
#include "core/strict_json.h"

namespace grazeling::win::ui {

namespace {

constexpr std::string_view kLogTarget = "grazeling::win::ui::kinfold";
using grazeling_core::lang::tr;
using Outcome = account::AccountOutcome;

std::unique_ptr<KinfoldPlatform>& platform_slot() {
  thread_local std::unique_ptr<KinfoldPlatform> platform;
  return platform;
}

std::uint64_t age_of(const AccountState& account, std::uint64_t now) {
  return now > account.status_tick ? now - account.status_tick : 0;
}

bool joined_seat(const std::optional<account::Snapshot>& status) {
  return status && status->pair && status->pair->joined;
}

// Whole seconds left, a remainder counting as one more.
std::uint64_t seconds_left(std::uint64_t ms) { return (ms + 999) / 1000; }

std::string text_for_status(std::uint16_t status) {
  switch (status) {
    case 400:
    case 404:
      return tr("请检查邮箱、验证码或邀请是否有效。", "Check the email, code or invitation.");
    case 401:
      return tr("验证码错误或已过期。", "Incorrect or expired sign-in code.");
    case 409:
      return tr("配对状态已更改，请刷新。", "Pairing changed. Please refresh.");
    case 410:
      return tr("请从刚才登录的浏览器重新打开 Grazeling。",
                "Try opening Grazeling again in the original browser.");
    case 429:
      return tr("请稍后重试。", "Please wait before trying again.");
    default:
      return tr("无法同步，请检查网络并重试。", "Can’t sync. Check your connection and try again.");
  }
}

void warning_box(std::string_view heading) {
  kinfold_platform().message_box(true, heading, "", {}, 0);
}

bool code_valid(const std::optional<EmailCode>& code, std::uint64_t now) {
  return code && code_still_valid(*code, now);
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

enum class EmailStage : std::uint8_t { Check, Address, Code };

// What the e-mail dialog may go on with: only while the state is free, the program is not
// quitting, nobody is signed in and no request is in flight.
struct EmailView {
  std::optional<EmailCode> code;
  std::uint64_t now = 0;
};

std::optional<EmailView> email_view() {
  std::optional<EmailView> view;
  app_state_cell().with([&](AppState& state) {
    const auto& a = state.account;
    if (state.quitting || a.session || a.in_flight) return;
    view = EmailView{a.email_code, kinfold_platform().tick()};
  });
  return view;
}

void run_email_dialog(std::string message, std::string address, EmailStage stage) {
  const std::string address_heading = tr("邀请或加入 · 用邮箱登录", "Invite or join · Sign in by email");
  const std::string code_heading = tr("输入六位邮箱验证码", "Enter your six-digit email code");
  bool typed = false;
  while (true) {
    auto view = email_view();
    if (!view) return;
    if (stage == EmailStage::Check || (stage == EmailStage::Code && !view->code)) {
      stage = EmailStage::Address;
      if (view->code && !typed) {
        if (code_valid(view->code, view->now)) {
          stage = EmailStage::Code;
        } else {
          address = view->code->address;
          message = tr("请为这个邮箱重新获取验证码。", "Request a new code for this email.");
        }
      }
    }
    if (stage == EmailStage::Address) {
      const auto answer = kinfold_platform().entry_dialog(
          address_heading, message.empty() ? std::nullopt : std::optional<std::string>(message),
          address, tr("获取验证码", "Send code"), 254, false, false);
      if (answer.kind != EntryKind::Text) return;
      view = email_view();
      if (!view) return;
      typed = true;
      address = ascii_lower(answer.text);
      if (!email_address_ok(address)) {
        message = tr("请填写邮箱地址。", "Enter your email address.");
        continue;
      }
      const auto& code = view->code;
      if (code && code->address == address && view->now - code->tick < kResendWaitMs) {
        message = resend_wait_text(seconds_left(kResendWaitMs - (view->now - code->tick)));
        if (code_valid(code, view->now)) stage = EmailStage::Code;
        continue;
      }
      start_account_request(AccountRequest{account::AccountAction::RequestCode{address}});
      return;
    }
    // The code stage.
    const EmailCode code = *view->code;
    const std::string note =
        message.empty() ? tr("验证码 5 分钟内有效。", "Your code is valid for 5 minutes.") : message;
    const auto answer = kinfold_platform().entry_dialog(
        code_heading, fmt::format("{}\n{}", note, code.address), "", tr("登录", "Sign in"), 32, true,
        true);
    view = email_view();
    if (!view) return;
    switch (answer.kind) {
      case EntryKind::Text: {
        if (!code_valid(view->code, view->now)) {
          stage = EmailStage::Check;
          typed = false;
          message.clear();
          continue;
        }
        if (auto digits = clean_entered_code(answer.text)) {
          start_account_request(
              AccountRequest{account::AccountAction::Login{view->code->address, std::move(*digits)}});
          return;
        }
        message = tr("请输入六位数字。", "Enter all six digits.");
        continue;
      }
      case EntryKind::ChangeEmail:
        address = code.address;
        message.clear();
        typed = true;
        stage = EmailStage::Address;
        continue;
      case EntryKind::Resend: {
        const std::uint64_t since = view->now - code.tick;
        if (since < kResendWaitMs) {
          message = resend_wait_text(seconds_left(kResendWaitMs - since));
          continue;
        }
        start_account_request(AccountRequest{account::AccountAction::RequestCode{code.address}});
        return;
      }
      case EntryKind::Cancelled:
        return;
    }
  }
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
  return code.wrong <= kMaxWrongCodes && now - code.tick < kCodeValidMs;
}

// --- The stored session ------------------------------------------------------------------

std::string credential_target(std::string_view host) {
  return fmt::format("Grazeling/Desktop/{}/v1", host);
}

std::string session_blob(const account::Session& session) {
  nlohmann::ordered_json blob;
  blob["email"] = session.email;
  blob["id"] = session.id;
  blob["token"] = session.token;
  return blob.dump();
}

std::optional<account::Session> read_session_blob(std::string_view blob) {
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
        return RequestKind::Other;
      },
      request.value);
}

void start_account_request(AccountRequest request) {
  app_state_cell().with(
      [&](AppState& state) { spawn_account_request(state.account, std::move(request), true); });
  request_ui_pass();
}

void spawn_account_request(AccountState& a, AccountRequest request, bool user) {
  const RequestKind kind = request_kind(request);
  if (a.in_flight) {
    if (!user || a.show_failures) return;
    if (kind == RequestKind::Sync) {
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
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        using A = account::AccountAction;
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
    schedule_account_poll(state);
    if (!a.in_flight) {
      spawn_account_request(a, AccountRequest{account::AccountAction::Sync{}}, false);
    } else {
      a.pending_refresh = true;
    }
  });
}

std::uint32_t poll_interval(const AccountState& a, std::uint64_t now) {
  const std::uint64_t age = age_of(a, now);
  std::uint64_t interval = kPollWithoutStatusMs;
  if (a.status) {
    const std::uint64_t service_now = a.status->now + age;
    const auto& seat = a.status->pair;
    bool watching = a.watch_until > now;
    if (a.status->invite_watch_until) {
      watching = watching || *a.status->invite_watch_until > service_now;
    } else if (seat && seat->expires) {
      watching = watching || *seat->expires > service_now;
    }
    interval = watching && !joined_seat(a.status) ? kPollWatchingMs : kPollQuietMs;
  }
  if (age < kStatusMaxAgeMs) interval = std::min(interval, kStatusMaxAgeMs - age);
  if (a.reconnect) interval = std::min<std::uint64_t>(interval, kPollReconnectMs);
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(interval, kPollMinimumMs));
}

void schedule_account_poll(AppState& state) {
  auto& a = state.account;
  if (!a.session) return;
  auto& platform = kinfold_platform();
  const std::uint64_t now = platform.tick();
  const std::uint64_t age = age_of(a, now);
  std::optional<grazeling_net::pairing::Pairing> wanted;
  if (joined_seat(a.status) && a.status->pair->secret != grazeling_core::Uuid{} &&
      age < kStatusMaxAgeMs) {
    const auto& seat = *a.status->pair;
    std::optional<double> expires;
    if (seat.expires) expires = static_cast<double>(*seat.expires) / 1000.0;
    wanted = grazeling_net::pairing::Pairing{seat.secret, seat.access, seat.host, std::nullopt,
                                             expires};
  }
  if (state.duo) {
    const auto& held = state.duo->pairing();
    if (wanted) {
      if (held && *held != *wanted) state.duo->rebuild(platform.build_pair(true));
      if (!state.duo->pairing()) state.duo->set_pairing(*wanted);
    } else if (held) {
      if (joined_seat(a.status)) {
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
  if (a.in_flight && a.in_flight->handoff) account::cancel_handoff(*a.in_flight->handoff);
  a.session = std::move(session);
  a.email_code.reset();
  a.status.reset();
  a.reconnect = false;
  a.watch_until = 0;
  a.pending_refresh = false;
  a.in_flight.reset();
  a.show_failures = false;
  const bool signed_in = a.session.has_value();
  if (state.duo) state.duo->rebuild(platform.build_pair(signed_in));
  if (state.circle) set_pasture_hold(*state.circle, signed_in || (state.duo && state.duo->has_pairing()));
  state.active_link = 0;
  take(deferred_link_events());
  platform.show_empty_roster(state);
}

// --- The panel and its dialogs -----------------------------------------------------------

std::string resend_wait_text(std::uint64_t seconds) {
  std::string text = tr("{0} 秒后可重新获取。", "Resend in {0} seconds.");
  const auto at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(seconds));
  return text;
}

bool email_address_ok(std::string_view address) {
  const auto at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto rest = address.substr(at + 1);
  return rest.find('@') == std::string_view::npos && rest.find('.') != std::string_view::npos;
}

void open_kinfold_panel() {
  enum class Panel : std::uint8_t { Waiting, Paired, Open };
  bool shown = false;
  std::optional<account::Session> session;
  Panel panel = Panel::Open;
  app_state_cell().with([&](AppState& state) {
    auto& a = state.account;
    if (a.in_flight) {
      if (a.in_flight->kind != RequestKind::BrowserSignIn) {
        a.show_failures = true;  // its reply will speak
        return;
      }
      if (a.in_flight->handoff) account::cancel_handoff(*a.in_flight->handoff);
      a.in_flight.reset();
    }
    shown = true;
    session = a.session;
    if (!a.status || a.reconnect) {
      panel = Panel::Waiting;
    } else if (joined_seat(a.status)) {
      panel = Panel::Paired;
    }
  });
  if (!shown) return;
  if (!session) {
    request_ui_pass();
    email_sign_in("", "");
    return;
  }
  auto& platform = kinfold_platform();
  const std::string heading = fmt::format("Kinfold · {}", session->email);
  const std::string refresh = tr("刷新", "Refresh");
  const std::string sign_out_text = tr("退出登录", "Sign out");
  const std::string done = tr("完成", "Done");
  const AccountRequest sync{account::AccountAction::Sync{}};
  if (panel == Panel::Waiting) {
    const std::vector<std::string> buttons = {refresh, sign_out_text, done};
    const auto choice = platform.message_box(
        false, heading,
        tr("正在等待账号同步。请检查网络后重试。",
           "Waiting for account access. Check your connection and retry."),
        buttons, 0);
    if (choice == 0) start_account_request(sync);
    if (choice == 1) sign_out();
    return;
  }
  if (panel == Panel::Paired) {
    const std::vector<std::string> buttons = {refresh, tr("解除配对", "Unpair"), sign_out_text, done};
    const auto choice = platform.message_box(false, heading, "", buttons, 3);
    if (choice == 0) start_account_request(sync);
    if (choice == 2) sign_out();
    if (choice != 1) return;
    const std::vector<std::string> confirm = {tr("解除配对", "Unpair"), tr("取消", "Cancel")};
    if (platform.message_box(true, tr("解除双方配对？", "Unpair both accounts?"), "", confirm, 0) != 0) {
      return;
    }
    std::optional<grazeling_core::Uuid> secret;
    app_state_cell().with([&](AppState& state) {
      const auto& status = state.account.status;
      if (status && status->pair) secret = status->pair->secret;
    });
    if (secret) start_account_request(AccountRequest{account::AccountAction::Leave{*secret}});
    return;
  }
  const std::vector<std::string> buttons = {tr("复制链接", "Copy link"), tr("配对码", "Pair code"),
                                            tr("加入", "Join"), refresh, sign_out_text, done};
  switch (platform.message_box(false, heading, "", buttons, 0)) {
    case 0:
      start_account_request(AccountRequest{account::AccountAction::Card{}});
      break;
    case 1:
      start_account_request(AccountRequest{account::AccountAction::IssueCode{}});
      break;
    case 2:
      join_dialog("", std::nullopt);
      break;
    case 3:
      start_account_request(sync);
      break;
    case 4:
      sign_out();
      break;
    default:
      break;
  }
}

void join_dialog(std::string initial, std::optional<std::string> message) {
  auto& platform = kinfold_platform();
  while (true) {
    const auto answer = platform.entry_dialog(
        tr("粘贴邀请链接或六位配对码", "Paste an invitation link or six-digit code"),
        message ? message
                : std::optional<std::string>(tr("只接受 Grazeling 官网的邀请链接。",
                                                "Only links from the Grazeling website are accepted.")),
        initial, tr("加入", "Join"), 256, false, false);
    if (answer.kind != EntryKind::Text) return;
    auto invitation = account::parse_invite_input(answer.text, platform.origin());
    if (!invitation) {
      initial = answer.text;
      message = tr("请检查邀请链接或配对码。", "Check the link or pairing code.");
      continue;
    }
    start_account_request(AccountRequest{account::AccountAction::Join{std::move(*invitation)}});
    return;
  }
}

void email_sign_in(std::string message, std::string address) {
  run_email_dialog(std::move(message), std::move(address), EmailStage::Check);
}

void browser_sign_in(std::shared_ptr<account::Handoff> link) {
  if (!link) return;
  enum class Next : std::uint8_t { Nothing, Sync, Open };
  Next next = Next::Nothing;
  app_state_cell().with([&](AppState& state) {
    auto& a = state.account;
    if (a.session) {
      next = Next::Sync;
      return;
    }
    if (a.in_flight) {
      const auto& flight = *a.in_flight;
      if (flight.kind != RequestKind::BrowserSignIn || !flight.handoff ||
          flight.handoff->launch == link->launch) {
        return;
      }
      account::cancel_handoff(*flight.handoff);
      a.in_flight.reset();
    }
    next = Next::Open;
  });
  if (next == Next::Sync) start_account_request(AccountRequest{account::AccountAction::Sync{}});
  if (next != Next::Open) return;
  auto& platform = kinfold_platform();
  if (platform.open_browser(account::desktop_link(*link, platform.origin()))) {
    start_account_request(AccountRequest{account::AccountAction::HandoffFinish{std::move(link)}});
    return;
  }
  warning_box(tr("无法打开默认浏览器，请用邮箱登录。",
                 "Can’t open the default browser. Sign in with email."));
}

void sign_out() {
  std::optional<account::Session> copy;
  if (!app_state_cell().with([&](AppState& state) { copy = state.account.session; })) return;
  auto& platform = kinfold_platform();
  platform.delete_credential();
  apply_session(std::nullopt);
  request_ui_pass();
  if (copy) platform.start_sign_out(std::move(*copy));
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
          const bool code = o.text.size() == 6 && std::ranges::all_of(o.text, [](char c) {
                              return c >= '0' && c <= '9';
                            });
          return {AccountReply::Share{std::move(o.text), code}};
        } else if constexpr (std::is_same_v<T, Outcome::CodeSent>) {
          return {AccountReply::CodeSent{std::move(o.email)}};
        } else if constexpr (std::is_same_v<T, Outcome::Joined>) {
          return {AccountReply::Resync{}};
        } else if constexpr (std::is_same_v<T, Outcome::SignedOut>) {
          return {AccountReply::Done{}};
        } else {
          return {AccountReply::Failed{o.status}};
        }
      },
      outcome.value);
}

void request_done() {
  struct Taken {
    AccountReply reply;
    RequestKind kind = RequestKind::Other;
    std::string text;
    bool show = false;
    bool signed_in = false;
  };
  std::optional<Taken> taken;
  app_state_cell().with([&](AppState& state) {
    auto& a = state.account;
    if (!a.in_flight) return;
    auto reply = a.in_flight->replies.try_receive();
    if (!reply) return;
    taken = Taken{account_reply(std::move(*reply)), a.in_flight->kind, std::move(a.in_flight->text),
                  a.show_failures, a.session.has_value()};
    a.in_flight.reset();
  });
  if (!taken) return;
  auto& platform = kinfold_platform();
  std::visit(
      [&](auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, AccountReply::Failed>) {
          grazeling_core::log::info(kLogTarget, "account: a request failed with status {}",
                                    r.status);
          std::string text;
          if (r.status == 401 && taken->signed_in) {
            sign_out();
            text = tr("登录已过期，请重新登录。", "Session expired. Sign in again.");
          } else {
            app_state_cell().with([&](AppState& state) {
              state.account.reconnect = r.status == 0 || r.status >= 500;
              schedule_account_poll(state);
            });
            text = text_for_status(r.status);
          }
          if (!taken->show) return;
          const std::uint16_t s = r.status;
          switch (taken->kind) {
            case RequestKind::BrowserSignIn:
              email_sign_in(tr("请在刚才登录的浏览器重新打开 Grazeling，或用邮箱登录。",
                               "Try again from the browser you signed in with, or sign in by email."),
                            "");
              return;
            case RequestKind::EmailCode: {
              std::string message;
              if (s == 400) message = tr("请填写邮箱地址。", "Enter your email address.");
              if (s == 429) message = tr("请求过于频繁，请稍后重试。", "Too many requests. Try again later.");
              if (s == 502) message = tr("邮件发送失败，请稍后重试。", "Email delivery failed. Try again shortly.");
              if (message.empty()) {
                warning_box(text);
                return;
              }
              const bool valid = email_code_valid(taken->text);
              run_email_dialog(message, taken->text, valid ? EmailStage::Code : EmailStage::Address);
              return;
            }
            case RequestKind::CodeCheck:
              if (s == 400 || s == 401 || s == 0 || (s >= 500 && s <= 599)) {
                if (s == 401) count_wrong_code();
                email_sign_in(text, "");
              } else {
                warning_box(text);
              }
              return;
            case RequestKind::JoinCode:
            case RequestKind::JoinLink:
              if (s == 400 || s == 404) {
                join_dialog(taken->text,
                            tr("邀请已失效或已被使用，请检查或向伙伴索取新的邀请。",
                               "Invitation expired or already used. Check it or ask your partner "
                               "for a new one."));
              } else {
                warning_box(text);
              }
              return;
            default:
              warning_box(text);
              return;
          }
        } else if constexpr (std::is_same_v<T, AccountReply::Session>) {
          grazeling_core::log::info(kLogTarget, "account: signed in");
          const bool stored = platform.write_credential(r.session);
          apply_session(std::move(r.session));
          if (!stored) {
            platform.message_box(true, tr("仅本次登录有效。", "Signed in for this session only."),
                                 tr("未能保存到 Windows 凭据管理器。",
                                    "Could not save to Windows Credential Manager."),
                                 {}, 0);
          }
          start_account_request(AccountRequest{account::AccountAction::Sync{}});
        } else if constexpr (std::is_same_v<T, AccountReply::Snapshot>) {
          const bool joined = r.snapshot.pair && r.snapshot.pair->joined;
          apply_snapshot(std::move(r.snapshot), platform.tick());
          if (taken->show) {
            open_kinfold_panel();
            if (joined && pairing_offer_due()) platform.offer_start_at_signin(true);
          }
        } else if constexpr (std::is_same_v<T, AccountReply::Share>) {
          bool copied = false;
          app_state_cell().with([&](AppState& state) {
            state.account.watch_until = platform.tick() + kShareWatchMs;
            copied = platform.copy_text(r.text);
          });
          account_poll();
          const std::string note =
              r.pair_code ? tr("配对码从生成起 5 分钟内有效。", "Pairing codes expire 5 minutes after creation.")
                   : tr("链接 7 天内有效。只发给想邀请的朋友。",
                        "Link valid for up to 7 days. Send it only to your partner.");
          platform.message_box(false,
                               copied ? tr("已复制，发给你的伙伴吧", "Copied. Send it to your partner.")
                                      : tr("复制失败，请重试。", "Couldn’t copy. Try again."),
                               fmt::format("{}\n\n{}", note, r.text), {}, 0);
        } else if constexpr (std::is_same_v<T, AccountReply::CodeSent>) {
          app_state_cell().with([&](AppState& state) {
            state.account.email_code = EmailCode{r.email, platform.tick(), 0};
          });
          request_ui_pass();
          run_email_dialog("", "", EmailStage::Code);
        } else if constexpr (std::is_same_v<T, AccountReply::Resync>) {
          start_account_request(AccountRequest{account::AccountAction::Sync{}});
        } else {
          static_assert(std::is_same_v<T, AccountReply::Done>);
        }
      },
      taken->reply.value);
  bool refresh = false;
  app_state_cell().with([&](AppState& state) {
    refresh = std::exchange(state.account.pending_refresh, false);
  });
  if (refresh) account_poll();
  request_ui_pass();
}

}  // namespace grazeling::win::ui
