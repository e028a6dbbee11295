/*
 * Reads, writes and deletes the program's Run value in the current user's registry, and connects
 * the offer and the tray command to it. The offer copies what it needs from the application
 * record, then lets the portable decision code call back through WinOfferSteps. Agreeing runs the
 * same toggle command as the tray menu. Failures travel as display text up to
 * toggle_start_at_login, which shows them.
 */
#include "app/win/ui/start_at_signin_win.h"

#include <windows.h>

#include <array>
#include <vector>

#include <fmt/format.h>

#include "app/settings/settings_store.h"
#include "app/win/host/controller.h"
#include "app/win/ui/app_seams.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/dialogs.h"
#include "app/win/ui/run_command.h"
#include "app/win/ui/start_at_signin.h"
#include "core/lang/lang.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

namespace {

using grazeling_core::lang::tr;

std::string registry_error(LSTATUS status) {
  // The system's text for the code; the code itself when the system has none.
  auto text = grazeling_core::win::system_error_text(static_cast<unsigned long>(status));
  if (text.empty()) {
    // Access denied, code 5, would read 0x80070005 here.
    text = fmt::format("0x{:08X}",
                       static_cast<std::uint32_t>(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
  }
  return text;
}

// The running program's path in its display form, invalid units replaced.
std::optional<std::string> own_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n is a whole
    // path. Otherwise the buffer doubles, from 260 to 520 units and on, and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      return grazeling_core::win::utf8_from_wide_lossy(path);
    }
    path.resize(path.size() * 2);
  }
}

class WinOfferSteps final : public SigninOfferSteps {
 public:
  std::optional<std::string> read_run_value() override { return ui::read_run_value(); }
  bool ask() override {
    const std::vector<std::string> buttons = {tr("登录时启动", "Start at sign-in"),
                                              tr("暂不开启", "Not now")};
    const auto chosen = message_box(
        main_window_handle(), false,
        tr("登录 Windows 时启动 Grazeling？", "Start Grazeling at Windows sign-in?"),
        tr("静默恢复壁纸和配对。可随时从托盘菜单关闭。",
           "Restore your wallpaper and pairing quietly. Turn this off anytime in the tray menu."),
        buttons, 1);
    // Index 0 is the first button, "Start at sign-in"; any other answer declines.
    return chosen == 0;
  }
  // The command toggles, so it may run only while the value is absent; with a value present it
  // would switch starting off. The offer reads the value again just before this for that reason.
  void turn_on() override { run_command(ui_command(UiCommandKind::ToggleStartAtLogin)); }
};

}  // namespace

std::optional<std::string> read_run_value(const wchar_t* name) {
  // The extra zeroed unit lies beyond the size given to the call, so the text is terminated even
  // when the stored value is not.
  std::array<wchar_t, kRunValueReadUnits + 1> buffer{};
  // The registry counts bytes: 1024 units make 2048.
  DWORD size = static_cast<DWORD>(kRunValueReadUnits * sizeof(wchar_t));
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name,
                                      RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, buffer.data(), &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // The text ends at the first zero, whatever length the registry reports.
  const std::wstring_view text(buffer.data(), wcsnlen(buffer.data(), kRunValueReadUnits));
  return grazeling_core::win::utf8_from_wide_lossy(text);
}

std::expected<void, std::string> write_run_value(const std::string& program, const wchar_t* name) {
  const auto text = grazeling_core::win::wide_from_utf8(run_value_text(program));
  // The size is taken after the conversion, since a character of three UTF-8 bytes can be a single
  // UTF-16 unit.
  const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name, REG_SZ, text.c_str(),
                                         run_value_bytes(text.size()));
  if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
  return {};
}

std::expected<void, std::string> set_start_at_signin(bool on, const wchar_t* name) {
  if (on) {
    const auto program = own_path();
    if (!program) {
      return std::unexpected(tr("找不到程序的位置。", "Could not find where the program is."));
    }
    return write_run_value(*program, name);
  }
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return std::unexpected(registry_error(status));
  }
  return {};
}

void offer_start_at_signin(bool force) {
  // The state is read first and the record given back before any box opens: the box's modal
  // loop runs UI passes of its own.
  std::shared_ptr<settings::SettingsStore> settings;
  bool quitting = false, scene = false;
  if (!app_state_cell().with([&](AppState& state) {
        settings = state.settings;
        quitting = state.quitting;
        scene = state.host && state.host->host_status().desktop_scene.has_value();
      })) {
    return;
  }
  if (!settings) return;
  WinOfferSteps steps;
  offer_start_at_signin(SigninOfferState{*settings, quitting, scene}, force, steps);
}

void toggle_start_at_login() {
  app_state_cell().with([](AppState& state) {
    // Whoever has used the command is not asked by a later offer.
    if (state.settings) state.settings->set(settings::tip_key(kStartupTip), true);
  });
  // An empty value counts as absent, so toggling then writes it rather than deleting it.
  const bool on = !run_value_present(read_run_value());
  if (const auto result = set_start_at_signin(on); !result) {
    const auto content = fmt::format(
        "{}\n\n{}",
        tr("可以在「设置 › 应用 › 启动」里手动打开 Grazeling。",
           "You can turn Grazeling on yourself in Settings › Apps › Startup."),
        result.error());
    // Shown after the record has been given back, because the box runs a message loop.
    message_box(main_window_handle(), true, tr("无法更改登录项", "Could not change the login item"),
                content, {}, 0);
  }
}

}  // namespace grazeling::win::ui
