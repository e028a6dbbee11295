#include "app/win/ui/kinfold.h"

#include <fmt/format.h>

#include "app/win/ui/app_state.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/ui_command.h"
#include "core/lang/lang.h"

namespace grazeling::win::ui {

namespace {

using grazeling_core::lang::tr;

// Whole seconds left, a remainder counting as one more.
std::uint64_t seconds_left(std::uint64_t ms) { return (ms + 999) / 1000; }

bool code_valid(const std::optional<EmailCode>& code, std::uint64_t now) {
  return code && code_still_valid(*code, now);
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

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

}  // namespace

void email_dialog(std::string message, std::string address, EmailStage stage) {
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
    } else if (seat_joined(a.status)) {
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
  email_dialog(std::move(message), std::move(address), EmailStage::Check);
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

}  // namespace grazeling::win::ui
