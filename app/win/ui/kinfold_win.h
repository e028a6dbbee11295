#pragma once
// The account UI's Windows side: the session in the Credential Manager, timer 1986, the
// request and sign-out threads, WM_REQUEST_DONE, the browser, the clipboard and the dialogs.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/win/ui/kinfold.h"

namespace grazeling::settings {
class SettingsStore;
}  // namespace grazeling::settings

namespace grazeling::win::ui {

// The generic credential "Grazeling/Desktop/{host}/v1", persisted for the local machine, the
// address as its user name and the session's JSON as its blob.
std::optional<account::Session> read_stored_session(std::string_view host);
bool write_stored_session(std::string_view host, const account::Session& session);
void delete_stored_session(std::string_view host);

// Opens a link in the default browser; tests give one that opens nothing.
using BrowserOpener = std::function<bool(const std::string& url)>;
// ShellExecuteW with "open" and SW_SHOWNORMAL.
BrowserOpener shell_opener();

// The program's platform for the application window, the account service and the settings.
class WindowsKinfold : public KinfoldPlatform {
 public:
  WindowsKinfold(HWND window, account::AccountService service,
                 std::shared_ptr<settings::SettingsStore> settings,
                 BrowserOpener opener = shell_opener());

  std::uint64_t tick() override;
  void arm_poll(std::uint32_t ms) override;
  void stop_poll() override;
  bool start_request(AccountRequest request, std::optional<account::Session> session,
                     account::AccountReplies replies) override;
  void post_request_done() override;
  void start_sign_out(account::Session session) override;
  bool write_credential(const account::Session& session) override;
  void delete_credential() override;
  bool open_browser(const std::string& url) override;
  bool copy_text(std::string_view text) override;
  std::size_t message_box(bool warning, std::string_view heading, std::string_view content,
                          std::span<const std::string> buttons, std::size_t default_index) override;
  EntryResult entry_dialog(std::string_view heading, const std::optional<std::string>& prompt,
                           std::string_view initial, std::string_view ok_text,
                           std::size_t max_length, bool code, bool email) override;
  void offer_start_at_signin(bool force) override;
  std::unique_ptr<PairLink> build_pair(bool signed_in) override;
  void show_empty_roster(AppState& state) override;
  std::string origin() override;

 private:
  HWND window_;
  account::AccountService service_;
  std::shared_ptr<settings::SettingsStore> settings_;
  BrowserOpener opener_;
};

}  // namespace grazeling::win::ui
