/*
 * Carries out the account UI's platform calls with Win32: it stores the session as a generic
 * credential, arms the poll timer, starts workers and opens the browser, clipboard and dialogs.
 * Workers run on their own threads and report back by posting WM_REQUEST_DONE to the window, so
 * replies are handled on the window's thread. Reading, writing and deleting a session build the
 * credential's name from the same host, which is what lets them find each other's entry.
 */
#include "app/win/ui/kinfold_win.h"

#include <shellapi.h>
#include <wincred.h>

#include <system_error>

#include "app/win/host/controller.h"
#include "app/win/host/events.h"
#include "app/win/ui/app_messages.h"
#include "app/win/ui/app_seams.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/dialogs.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/link_builders.h"
#include "app/win/ui/main_window_win.h"
#include "app/win/ui/start_at_signin_win.h"
#include "app/win/ui/ui_utilities_win.h"

namespace grazeling::win::ui {

namespace {

std::wstring target_of(std::string_view host) { return to_wide(credential_target(host)); }

}  // namespace

// Gives nullopt when the credential cannot be read or has no blob; otherwise the result is
// whatever read_session_blob makes of the bytes.
std::optional<account::Session> read_stored_session(std::string_view host) {
  const std::wstring target = target_of(host);
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  std::optional<account::Session> session;
  if (credential->CredentialBlob != nullptr) {
    session = read_session_blob(std::string_view(
        reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize));
  }
  // The view passed to the parser points into this memory, so it may be freed only after parsing.
  CredFree(credential);
  return session;
}

bool write_stored_session(std::string_view host, const account::Session& session) {
  // These strings are local and not const because CREDENTIALW takes writable pointers. They must
  // outlive the CredWriteW call.
  std::wstring target = target_of(host);
  std::wstring user = to_wide(session.email);
  std::string blob = session_blob(session);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  const bool written = CredWriteW(&credential, 0) != FALSE;
  // The blob holds the session token. SecureZeroMemory is not optimised away as a plain memset
  // before destruction could be; the result is saved first.
  SecureZeroMemory(blob.data(), blob.size());
  return written;
}

void delete_stored_session(std::string_view host) {
  const std::wstring target = target_of(host);
  // The result is ignored, so deleting a credential that does not exist passes quietly.
  CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
}

BrowserOpener shell_opener() {
  return [](const std::string& url) {
    const std::wstring wide = to_wide(url);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number disguised as a handle, and values above 32 mean success. A
    // result of 2, file not found, gives false.
    return result > 32;
  };
}

WindowsKinfold::WindowsKinfold(HWND window, account::AccountService service,
                               std::shared_ptr<settings::SettingsStore> settings,
                               BrowserOpener opener)
    : window_(window),
      service_(std::move(service)),
      settings_(std::move(settings)),
      opener_(std::move(opener)) {}

// Milliseconds since the system started, so a change to the wall clock does not disturb waits and
// ages.
std::uint64_t WindowsKinfold::tick() { return GetTickCount64(); }

void WindowsKinfold::arm_poll(std::uint32_t ms) {
  // Setting a timer with the same window and id replaces the earlier one, so one poll at most is
  // armed.
  SetTimer(window_, IDT_KINFOLD_POLL, ms, nullptr);
}

void WindowsKinfold::stop_poll() { KillTimer(window_, IDT_KINFOLD_POLL); }

bool WindowsKinfold::start_request(AccountRequest request, std::optional<account::Session> session,
                                   account::AccountReplies replies) {
  try {
    // The callback copies the window handle instead of capturing this, so the worker does not
    // depend on the object's lifetime. PostMessageW returns without waiting for the window.
    account::start_request_worker(service_, std::move(request), std::move(session),
                                  std::move(replies), [window = window_] {
                                    PostMessageW(window, WM_REQUEST_DONE, 0, 0);
                                  });
    return true;
  } catch (const std::system_error&) {
    // The arguments have been moved away by now. The caller must still complete the request, which
    // is what post_request_done is for.
    return false;
  }
}

void WindowsKinfold::post_request_done() { PostMessageW(window_, WM_REQUEST_DONE, 0, 0); }

void WindowsKinfold::start_sign_out(account::Session session) {
  try {
    account::start_signout_worker(service_, std::move(session));
  } catch (const std::system_error&) {
    // Signed out here already; the service forgets the session on its own in time.
  }
}

bool WindowsKinfold::write_credential(const account::Session& session) {
  return write_stored_session(service_.host, session);
}

void WindowsKinfold::delete_credential() { delete_stored_session(service_.host); }

// Calling an empty std::function would throw, so a missing opener counts as a browser that did not
// open.
bool WindowsKinfold::open_browser(const std::string& url) { return opener_ && opener_(url); }

bool WindowsKinfold::copy_text(std::string_view text) { return copy_to_clipboard(window_, text); }

std::size_t WindowsKinfold::message_box(bool warning, std::string_view heading,
                                        std::string_view content,
                                        std::span<const std::string> buttons,
                                        std::size_t default_index) {
  // The ui:: prefix is needed because the member of the same name hides the free function.
  return ui::message_box(main_window_handle(), warning, heading, content, buttons, default_index);
}

EntryResult WindowsKinfold::entry_dialog(std::string_view heading,
                                         const std::optional<std::string>& prompt,
                                         std::string_view initial, std::string_view ok_text,
                                         std::size_t max_length, bool code, bool email) {
  return ui::entry_dialog(main_window_handle(), heading, prompt, initial, ok_text, max_length, code,
                          email);
}

void WindowsKinfold::offer_start_at_signin(bool force) { ui::offer_start_at_signin(force); }

std::unique_ptr<PairLink> WindowsKinfold::build_pair(bool signed_in) {
  return build_pair_controller(settings_, link_waker(static_cast<WindowHandle>(window_)),
                               signed_in);
}

void WindowsKinfold::show_empty_roster(AppState& state) {
  auto roster = std::make_shared<const grazeling_core::Roster>();
  if (state.host) {
    // The command must be queued before the pump runs, or the pump would not see it. Without a
    // host, just the main view is emptied.
    host::push_host_event(host::event::Command{host::command::SetView{roster}});
    state.host->run_pump();
  }
  sync_main_view(*roster);
}

std::string WindowsKinfold::origin() { return service_.origin; }

}  // namespace grazeling::win::ui
