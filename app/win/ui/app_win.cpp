/*
 * Runs the app's process from its command line to its shutdown. A measuring run ends early, and a
 * second instance passes its sign-in link to the first one's window and returns. Otherwise the
 * start builds the hidden window, the handler table, the host and the links in a local state, and
 * moves that state into a shared cell before the message loop begins. From then on window messages
 * reach the handlers, which borrow the state from the cell, and host callbacks reach the UI
 * through the window handle. A failed start and a normal exit pass through the same shutdown
 * function.
 */
#include "app/win/ui/app.h"

#include <windows.h>

#include <shellapi.h>
#include <wtsapi32.h>
#define SECURITY_WIN32
#include <secext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/env.h"
#include "app/settings/settings_store.h"
#include "app/win/host/ci_run_win.h"
#include "app/win/host/controller.h"
#include "app/win/host/controller_win.h"
#include "app/win/host/events.h"
#include "app/win/host/window_poster.h"
#include "app/win/ui/app_icu_win.h"
#include "app/win/ui/app_seams.h"
#include "app/win/ui/app_shutdown.h"
#include "app/win/ui/app_start.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/app_state_ops.h"
#include "app/win/ui/app_window_win.h"
#include "app/win/ui/dialogs.h"
#include "app/win/ui/main_window_preview_win.h"
#include "app/win/ui/meadow_play.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/kinfold.h"
#include "app/win/ui/kinfold_win.h"
#include "app/win/ui/link_builders.h"
#include "app/win/ui/text_system.h"
#include "app/win/ui/tray_menu_win.h"
#include "app/win/ui/tray_win.h"
#include "app/win/ui/ui_actions.h"
#include "app/win/ui/ui_pass.h"
#include "app/win/ui/ui_ports_win.h"
#include "app/win/ui/url_scheme_win.h"
#include "app/win/unique_handle.h"
#include "core/lang/lang.h"
#include "core/log.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

namespace {

constexpr std::string_view kLogTarget = "grazeling::win::ui::app";
constexpr wchar_t kMutexName[] = L"Local\\Grazeling.SingleInstance";
constexpr DWORD kHandoverTimeoutMs = 1500;

using grazeling_core::lang::tr;
using grazeling_core::win::utf8_from_wide_lossy;
using grazeling_core::win::wide_from_utf8;

// Leaves out argument 0, the program itself. If the command line cannot be split, the result is
// empty, as if no arguments were given.
std::vector<std::string> command_line_arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(utf8_from_wide_lossy(argv[i]));
  LocalFree(argv);
  return args;
}

// The function is looked up at run time, so the program still starts on a Windows whose user32
// does not export it; the step is then skipped.
void make_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const auto set_context = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(GetProcAddress(
      GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2; a refusal (already aware) is fine.
  if (set_context) set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));
}

// Asks twice: the first call, without a buffer, reports the size in characters, and the second
// fills the buffer. A failure of either gives an empty list.
std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> tags;
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return tags;
  }
  std::wstring buffer(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) return tags;
  // The buffer holds names that each end in a null, with one more null after the last. For
  // "zh-CN", "en-US" the size is 13: the names start at 0 and 6, and the null at 12 stops the
  // loop.
  for (std::size_t at = 0; at < buffer.size() && buffer[at] != L'\0';) {
    const std::size_t end = buffer.find(L'\0', at);
    tags.push_back(utf8_from_wide_lossy(std::wstring_view(buffer).substr(at, end - at)));
    at = end + 1;
  }
  return tags;
}

// The second instance: wake the first and hand it the link.
void hand_over(const std::optional<std::string>& signin, UINT show_window) {
  // The window is found by class name, so the class must stay the same in both instances. With no
  // window found, nothing is handed over.
  HWND first = FindWindowW(kAppWindowClass, nullptr);
  if (!first) return;
  DWORD process = 0;
  GetWindowThreadProcessId(first, &process);
  // Windows limits which process may come to the front. This passes the right on, and must precede
  // the post, or the first instance could try to raise its window too early.
  AllowSetForegroundWindow(process);
  PostMessageW(first, show_window, 0, 0);
  if (!signin) return;
  // The length is in bytes and no terminator is counted, so the receiver must go by cbData.
  COPYDATASTRUCT record{};
  record.dwData = kHandoverTag;
  record.cbData = static_cast<DWORD>(signin->size());
  record.lpData = const_cast<char*>(signin->data());
  DWORD_PTR result = 0;
  // The record points into this process, so it has to be sent, not posted: the text must live
  // until the receiver is done. A hung first instance holds this one for at most 1500 ms, and the
  // result is not looked at.
  SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG,
                      kHandoverTimeoutMs, &result);
}

void allow_dark_menus() {
  // The library is not freed here, and both functions are fetched by ordinal, not by name. One
  // that is missing is skipped.
  HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
  if (!uxtheme) return;
  using AllowDarkFn = int(WINAPI*)(int);
  using FlushFn = void(WINAPI*)();
  if (auto allow = reinterpret_cast<AllowDarkFn>(
          reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(135))))) {
    allow(1);
  }
  if (auto flush = reinterpret_cast<FlushFn>(
          reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(136))))) {
    flush();
  }
}

std::optional<std::string> security_display_name() {
  wchar_t buffer[257] = {};
  ULONG size = 257;
  if (!GetUserNameExW(NameDisplay, buffer, &size)) return std::nullopt;
  // On success size is the length without the terminator. The cap of 256 keeps the view inside the
  // 257-character buffer.
  return utf8_from_wide_lossy(std::wstring_view(buffer, std::min<ULONG>(size, 256)));
}

// Gathers three candidates, the stored name, the account's display name and USERNAME;
// choose_display_name picks among them.
std::string my_display_name(const settings::SettingsStore& settings) {
  return choose_display_name(settings.get("circle.name"), security_display_name(),
                             env::system_environment().text("USERNAME"));
}

// Prefers the zone ICU reports. The fallback has just offsets in minutes, where UTC equals local
// time plus the bias, so a zone at UTC+8 has a Bias of -480.
std::string my_time_zone() {
  if (auto zone = icu_default_time_zone()) return *zone;
  TIME_ZONE_INFORMATION info{};
  const DWORD kind = GetTimeZoneInformation(&info);
  if (kind == TIME_ZONE_ID_INVALID) return "UTC";
  return zone_from_bias(info.Bias, info.StandardBias, info.DaylightBias,
                        kind == TIME_ZONE_ID_DAYLIGHT);
}

void pump_host(AppState& state) {
  if (state.host) state.host->run_pump();
}

// The command is pushed as an event first, so that the pump that follows can take it up. Without a
// host the push still happens, but no pump runs.
void send_host_command(AppState& state, host::HostCommand command) {
  host::push_host_event(host::event::Command{std::move(command)});
  pump_host(state);
}

// Runs while the window and the message loop still exist, so the overrides for the window, mutex,
// text system and COM are empty. The work is done inside the borrow of the state; with no state
// stored, nothing is stopped.
void end_session() {
  class Steps final : public ShutdownSteps {
   public:
    void destroy_main_window() override {}
    void stop_host(AppState& state) override { send_host_command(state, host::command::Stop{}); }
    void remove_tray(TrayIcon& tray) override { remove_tray_icon(tray); }
    void close_mutex() override {}
    void release_text() override {}
    void uninitialise_com() override {}
  } steps;
  app_state_cell().with([&](AppState& state) { stop_links_and_host(state, steps); });
}

// Fills the table of the calling thread, so it must run on the thread that owns the app window.
void install_handlers() {
  auto& h = app_window_handlers();
  h.open_main_window = open_main_window;
  h.pump_ui_events = pump_ui_events;
  h.browser_sign_in = browser_sign_in;
  h.show_tray_menu = show_tray_menu;
  h.end_session = end_session;
  h.app_tick = app_tick;
  h.account_poll = account_poll;
  h.suspend = suspend_links;
  h.resume = resume_links;
  // The window reports "on" and the callee wants "off", hence the negation: display(false) becomes
  // set_display_off(true).
  h.display = [](bool on) { set_display_off(!on); };
  h.lock = set_locked;
  h.ring_pointer = [](std::uint8_t phase, ScreenPoint point) {
    // Borrows the state for the whole pump. The window procedure checks that the cell is free
    // before it calls this.
    app_state_cell().with([&](AppState& state) {
      host::push_host_event(host::event::RingPointer{phase, {point.x, point.y}});
      pump_host(state);
    });
  };
  h.request_done = request_done;
}

// The callbacks capture the window handle and not the state, so they stay valid when the state is
// moved into its cell. The wrapper type around each lambda selects the overload of
// set_ui_callback.
void install_host_callbacks(host::HostController& host, HWND window) {
  const auto handle = static_cast<WindowHandle>(window);
  host.set_ui_callback(host::RefreshCallback([handle] { ui_refresh(handle); }));
  host.set_ui_callback(host::SetMoodCallback([handle](std::uint8_t m) { ui_set_mood(handle, m); }));
  host.set_ui_callback(
      host::NudgeCallback([handle](const std::string& id) { ui_nudge(handle, id); }));
  host.set_ui_callback(host::PlayEventsCallback(
      [handle](std::vector<grazeling_core::PlayEvent> e) { ui_play_events(handle, std::move(e)); }));
  host.set_play_scene(&play_scene());
}

void show_welcome() {
  const std::vector<std::string> buttons = {tr("邀请或加入", "Invite or join"),
                                            tr("先自己玩", "Play solo")};
  const auto choice = message_box(
      main_window_handle(), false, tr("欢迎来放羊", "Welcome to your meadow"),
      tr("邀请好友或加入好友的邀请，一起放羊。也可以稍后在主窗口里配对。",
         "Invite a friend or join their invitation to share a meadow. You can also pair later "
         "from the main window."),
      buttons, 0);
  // Index 0 is the first button, so the order of the list above matters.
  if (choice == 0) open_kinfold_panel();
}

// What only the process holds, released after the state in the order of the shutdown.
struct ProcessParts {
  UniqueHandle mutex;
  // True only after a successful CoInitializeEx, so that CoUninitialize is called just for a
  // matching success.
  bool com = false;
  // Shared with the host, the links, the sign-in platform and the state; resetting it here drops
  // one reference.
  std::shared_ptr<settings::SettingsStore> settings;
};

// Must work at each stage of the start: it is also called when the window or the host could not be
// made, before a state is stored. Steps supplies the actions, and shutdown_app decides when each
// one runs.
void shut_down(ProcessParts& parts) {
  class Steps final : public ShutdownSteps {
   public:
    explicit Steps(ProcessParts& parts) : parts_(parts) {}
    void destroy_main_window() override { close_main_window(); }
    void stop_host(AppState& state) override { send_host_command(state, host::command::Stop{}); }
    void remove_tray(TrayIcon& tray) override { remove_tray_icon(tray); }
    void close_mutex() override { parts_.mutex.reset(); }
    void release_text() override {
      parts_.settings.reset();
      release_text_system();
    }
    void uninitialise_com() override {
      if (parts_.com) CoUninitialize();
    }

   private:
    ProcessParts& parts_;
  } steps(parts);
  // Cleared before the steps run, so that the window handle is no longer on offer while the window
  // is being destroyed.
  set_app_window_cell(std::nullopt);
  shutdown_app(steps);
  set_kinfold_platform(nullptr);
}

}  // namespace

void run_app() {
  const auto args = command_line_arguments();
  const auto parsed = parse_app_arguments(args);
  if (std::holds_alternative<AppArguments::Quit>(parsed.value)) return;
  if (const auto* usage = std::get_if<AppArguments::Usage>(&parsed.value)) {
    std::fprintf(stderr, "%s\n", usage->message.c_str());
    std::fflush(stderr);
    // std::exit does not unwind this function's locals, so the log is flushed by hand before it.
    grazeling_core::log::flush();
    std::exit(kUsageExitCode);
  }
  // Handled before the mutex is created, so a measuring run neither hands over to a running
  // instance nor counts as the first one.
  if (const auto* measure = std::get_if<AppArguments::Measure>(&parsed.value)) {
    const int code = host::run_ci(host::CiRun{
        std::filesystem::path(grazeling_core::win::wide_from_utf8(measure->folder)), measure->seconds, measure->preview,
        open_preview_window, release_text_system});
    grazeling_core::log::flush();
    std::exit(code);
  }
  const auto& run = std::get<AppArguments::Run>(parsed.value);

  // Has to come before the first window is made, as the awareness of a process is fixed by then.
  // The language is likewise chosen before any text is looked up with tr.
  make_dpi_aware();
  grazeling_core::lang::choose_language(preferred_ui_languages());

  ProcessParts parts;
  // Equal strings give equal message numbers across processes, so the number posted by a second
  // instance is the one the first keeps in its state.
  const UINT show_window = RegisterWindowMessageW(L"Grazeling.ShowWindow");
  parts.mutex = UniqueHandle(CreateMutexW(nullptr, TRUE, kMutexName));
  // When the name exists, CreateMutexW still returns a handle, and the error code alone tells the
  // two cases apart. If no mutex can be made at all, the start goes on as the first instance.
  if (parts.mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    hand_over(run.signin, show_window);
    return;
  }

  parts.com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  allow_dark_menus();
  parts.settings = settings::load_settings(env::system_environment());
  set_ui_poster(host::window_poster());
  set_ui_ports(windows_ui_ports());

  HWND window = create_app_window();
  if (!window) {
    grazeling_core::log::error(kLogTarget, "could not make the app's window");
    shut_down(parts);
    return;
  }
  // Messages that arrived during the creation of the window found an empty table and were passed
  // over.
  install_handlers();
  const auto service = grazeling_net::account::account_service();
  set_kinfold_platform(std::make_unique<WindowsKinfold>(window, service, parts.settings));

  auto host = host::create_host_controller(parts.settings);
  if (!host) {
    message_box(nullptr, true, tr("这台电脑的显卡无法运行 Grazeling。",
                                  "This PC's graphics cannot run Grazeling."),
                tr("需要支持 Vulkan 的显卡和驱动。",
                   "Grazeling needs a graphics card and driver with Vulkan."),
                {}, 0);
    shut_down(parts);
    return;
  }
  install_host_callbacks(*host, window);

  // Built as a local and stored only near the end. Until then code that goes through the cell
  // finds no state.
  AppState state;
  state.tray.window = window;
  add_tray_icon(state.tray);
  state.account.session = read_stored_session(service.host);
  state.account.status_tick = GetTickCount64();
  const bool signed_in = state.account.session.has_value();
  const auto waker = link_waker(static_cast<WindowHandle>(window));
  state.duo = build_pair_controller(parts.settings, waker, signed_in);
  state.circle = build_pasture_client(parts.settings, waker, my_display_name(*parts.settings),
                                      my_time_zone());
  const auto pastures = pastures_folder(parts.settings->path());
  const auto scene = scene_index(parts.settings->theme());
  const auto outfit = my_outfit(parts.settings->get("look"));
  // The casts bring two different pointer types to their common base, so that both links get the
  // same folder, scene and outfit.
  for (LinkSettings* link : {static_cast<LinkSettings*>(state.duo.get()),
                             static_cast<LinkSettings*>(state.circle.get())}) {
    link->set_pastures_folder(pastures);
    link->set_scene_choice(scene);
    link->set_outfit(outfit);
  }
  state.settings = parts.settings;
  state.host = host;
  // Drops the local reference; otherwise this function would keep the controller alive after the
  // shutdown has let go of the state.
  host.reset();

  // Sent ahead of Start, so the host has a roster with the user's own outfit before it begins.
  send_host_command(state, host::command::SetView{std::make_shared<const grazeling_core::Roster>(
                               grazeling_core::Roster{.my_outfit = outfit})});
  install_desktop_ring(*state.host, state.host->host_status().gpu, window);
  state.host->run_pump();
  install_main_window_frame(*state.host);
  set_app_window_cell(static_cast<WindowHandle>(window));
  send_host_command(state, host::command::Start{});

  // The stored pairing must be loaded first, since the next line asks has_pairing.
  state.duo->load_pairing();
  hold_pasture_for_pair(*state.circle, signed_in || state.duo->has_pairing());
  refresh_run_value();
  // Only a plain start registers the scheme, not one opened by a link or at login.
  if (!run.signin && !run.login) register_url_scheme();

  // Explorer broadcasts this message when it creates the taskbar anew, and the window procedure
  // answers by adding the tray icon again.
  state.taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  state.show_window = show_window;
  // Without this registration the window gets no lock and unlock messages; the next call does the
  // same for changes of the display state.
  WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
  HPOWERNOTIFY display_notify = RegisterPowerSettingNotification(
      window, &GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_WINDOW_HANDLE);
  SetTimer(window, IDT_APP_TICK, kAppTickMs, nullptr);
  state.hwnd = window;
  // Read before the move, which leaves state.duo empty.
  const bool paired = state.duo->has_pairing();
  app_state_cell().store(std::move(state));

  // Comes after the store because it takes no state as an argument. The message posted next gives
  // the UI its first pass once the loop runs.
  account_poll();
  PostMessageW(window, WM_UI_EVENT, 0, 0);

  // A start at login opens no window and shows no welcome; the flag "welcomed" stays as it was.
  if (!run.login) {
    open_main_window();
    auto link = run.signin ? grazeling_net::account::parse_signin_callback(*run.signin) : nullptr;
    if (link) {
      // Someone arriving by a valid link is not greeted on a later start either.
      parts.settings->set("welcomed", true);
      browser_sign_in(std::move(link));
    } else if (parts.settings->get("welcomed") != nlohmann::json(true)) {
      // Set even when the user is signed in or paired and sees no welcome. A missing value, or any
      // value other than true, counts as not yet welcomed.
      parts.settings->set("welcomed", true);
      if (!signed_in && !paired) show_welcome();
    }
  }

  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  shut_down(parts);
  if (display_notify) UnregisterPowerSettingNotification(display_notify);
}

}  // namespace grazeling::win::ui
