#include "app/win/ui/kinfold.h"

#include <fmt/format.h>

#include "app/win/ui/app_state.h"
#include "app/win/ui/app_state_ops.h"
#include "app/win/ui/glue.h"
#include "core/lang/lang.h"
#include "core/log.h"

namespace grazeling::win::ui {

namespace {

constexpr std::string_view kLogTarget = "grazeling::win::ui::kinfold";
using grazeling_core::lang::tr;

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

}  // namespace

void request_done() {
  struct Taken {
    AccountReply reply;
    RequestKind kind = RequestKind::Other;
    std::string text;
    bool show = false;
    bool signed_in = false;
    std::uint64_t start_tick = 0;
  };
  std::optional<Taken> taken;
  app_state_cell().with([&](AppState& state) {
    auto& a = state.account;
    if (!a.in_flight) return;
    auto reply = a.in_flight->replies.try_receive();
    if (!reply) return;
    taken = Taken{account_reply(std::move(*reply)), a.in_flight->kind, std::move(a.in_flight->text),
                  a.show_failures, a.session.has_value(), a.in_flight->start_tick};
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
              email_dialog(message, taken->text, valid ? EmailStage::Code : EmailStage::Address);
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
            // The service's wait and the code's life run from the request, not from our reply.
            state.account.email_code = EmailCode{r.email, taken->start_tick, 0};
          });
          request_ui_pass();
          email_dialog("", "", EmailStage::Code);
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
