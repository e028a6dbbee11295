/*
 * Runs the real grazeling.exe as a child process and watches it from outside through its windows,
 * exit code, settings file and the URL scheme keys of the current user. start launches it,
 * wait_for_app_window waits until it is up, and quit brings it down. The blocks of the single test
 * share one settings file and the registry, so their order matters: the --login start must leave
 * the welcome unrecorded, and the later starts rely on it having been recorded.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/win/ui/app_state.h"
#include "app/win/ui/app_window_win.h"
#include "app/win/ui/url_scheme_win.h"
#include "app/win/unique_handle.h"
#include "core/testing/temp_folder.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::win::wide_from_utf8;

// The program is expected in the same folder as the test executable.
std::filesystem::path program() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / L"grazeling.exe";
}

// The process handle is owned and serves for waiting. The thread id is where quit posts WM_QUIT,
// and the process id tells the child's windows from those of other programs.
struct Child {
  UniqueHandle process;
  DWORD thread_id = 0;
  DWORD process_id = 0;
};

// Starts the program with the arguments and, when given, its own settings file.
Child start(const std::wstring& args, const std::optional<std::filesystem::path>& settings) {
  std::wstring command = L"\"" + program().wstring() + L"\" " + args;
  std::wstring environment;
  // The block is a run of null-terminated strings ended by an empty one, so each step is the
  // length plus one.
  for (const wchar_t* block = GetEnvironmentStringsW(); *block; block += wcslen(block) + 1) {
    // An inherited value is dropped so that only the caller's settings path, if given, reaches the
    // child. The 19 characters include the equals sign, so longer names with this beginning are
    // kept.
    if (_wcsnicmp(block, L"GRAZELING_SETTINGS=", 19) == 0) continue;
    environment += block;
    environment.push_back(L'\0');
  }
  if (settings) environment += L"GRAZELING_SETTINGS=" + settings->wstring() + L'\0';
  environment += L"GRAZELING_WARP=1";
  environment.push_back(L'\0');
  // The first null ends the last string, the second ends the block.
  environment.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write to the command line, so it gets a mutable buffer. Without the Unicode
  // flag the wide environment block would be read as ANSI text.
  EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                             &info));
  CloseHandle(info.hThread);
  return {UniqueHandle(info.hProcess), info.dwThreadId, info.dwProcessId};
}

// Waits for the process while this thread's windows are served; its exit code or nothing.
std::optional<DWORD> wait_serving(const Child& child, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  HANDLE process = child.process.get();
  while (std::chrono::steady_clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // Wakes for the child's end or for window messages. A child that sends a message to a window
    // of this thread is blocked until the thread serves it, so a plain wait could leave both
    // waiting. The minimum of 1 ms keeps a negative remainder from becoming a huge unsigned wait.
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE,
                                              static_cast<DWORD>(std::max<long long>(left.count(), 1)),
                                              QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process, &code);
      return code;
    }
    MSG message;
    // The queue is emptied completely because the wait above does not wake again for messages that
    // were already seen. PeekMessageW also delivers messages sent from other threads, even when
    // nothing is posted.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return std::nullopt;
}

// A top-level window of the process of the given class, or null.
HWND find_window_of(DWORD process_id, const wchar_t* class_name) {
  struct Search {
    DWORD pid;
    const wchar_t* cls;
    HWND found = nullptr;
  } search{process_id, class_name};
  EnumWindows(
      [](HWND window, LPARAM raw) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(raw);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        // Both must match: the dialog class is shared by many programs, and another process may
        // own a window of the same class.
        if (pid == s.pid && wcscmp(name, s.cls) == 0) {
          s.found = window;
          // Ends the enumeration at the first match.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for the process's application window (it is in its message loop then).
bool wait_for_app_window(const Child& child, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (find_window_of(child.process_id, kAppWindowClass)) return true;
    // Serves as the 50 ms pause between looks, and gives up at once when the process has ended
    // without a window.
    if (WaitForSingleObject(child.process.get(), 50) == WAIT_OBJECT_0) return false;
  }
  return false;
}

// Reads the key's default value. A missing key, a value of another type and one too long for the
// buffer all give nothing.
std::optional<std::wstring> scheme_command() {
  wchar_t buffer[1024] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, kSchemeCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return buffer;
}

// The size is in bytes and includes the terminating null. A failed ASSERT leaves only this
// function, which must return void for it.
void set_scheme_command(const std::wstring& command) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSchemeCommandKey, nullptr, REG_SZ,
                            command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The result is ignored, so a key that is already gone is no failure.
void delete_scheme() { RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey); }

// A missing file reads as an empty object. Parsing does not throw: a file caught half-written
// gives a discarded value, which callers must expect.
nlohmann::json read_settings(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return nlohmann::json::object();
  return nlohmann::json::parse(in, nullptr, false);
}

// Polls `done` every 50 ms, for at most `limit`: what a running program writes may come late.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(50);
  }
  return true;
}

// Posts WM_QUIT to the program's thread; its exit code once it has come down.
std::optional<DWORD> quit(const Child& child) {
  // The post needs a thread that already has a message queue, so callers first wait for the
  // application window.
  PostThreadMessageW(child.thread_id, WM_QUIT, 0, 0);
  return wait_serving(child, std::chrono::seconds(20));
}

// Every test here starts the program itself, which takes the single-instance mutex and makes
// a "Grazeling.App" window: they run one after another in one test.
TEST(ProgramWinTest, StartsHandsOverAndQuits) {
  grazeling_core::testing::TempFolder folder;
  const auto settings = folder.path() / "settings.json";
  const std::wstring expected_command = L"\"" + program().wstring() + L"\" --signin \"%1\"";

  {
    SCOPED_TRACE("a second start hands its link to the first");
    // The test takes the mutex and plays the first instance, so the child finds itself to be the
    // second.
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, L"Local\\Grazeling.SingleInstance"));
    // CreateMutexW also succeeds when the mutex exists; only the last error tells that a copy is
    // already running, which would upset the test.
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    std::vector<std::string> log;
    auto& h = app_window_handlers();
    h = {};
    h.open_main_window = [&] { log.push_back("show"); };
    h.browser_sign_in = [&](std::shared_ptr<grazeling_net::account::Handoff> link) {
      log.push_back("sign in " + link->launch);
    };
    HWND window = create_app_window();
    ASSERT_NE(window, nullptr);
    AppState state;
    state.show_window = RegisterWindowMessageW(L"Grazeling.ShowWindow");
    state.hwnd = window;
    // In place before the child starts, because its messages can arrive as soon as this thread
    // waits for it.
    app_state_cell().store(std::move(state));
    const std::string launch(64, 'e');
    const std::string link = std::string(grazeling_net::account::kSigninPrefix) + launch;
    auto child = start(L"--signin " + wide_from_utf8(link), settings);
    EXPECT_EQ(wait_serving(child, std::chrono::seconds(30)), 0u);
    // The posted show message may come after the child has gone.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::sort(log.begin(), log.end());  // the sent record may overtake the posted message
    EXPECT_EQ(log, (std::vector<std::string>{"show", "sign in " + launch}));
    EXPECT_FALSE(std::filesystem::exists(settings)) << "the second instance builds nothing";
    app_state_cell().take();
    // The handlers refer to the local log, so they must be gone before this block ends.
    app_window_handlers() = {};
    DestroyWindow(window);
  }

  {
    SCOPED_TRACE("--login shows nothing and writes no scheme keys");
    // Starting without the keys lets the check after quitting show that --login wrote none.
    delete_scheme();
    auto child = start(L"--login", settings);
    ASSERT_TRUE(wait_for_app_window(child, std::chrono::seconds(60)));
    // #32770 is the system's window class for dialogs, message boxes included.
    EXPECT_EQ(find_window_of(child.process_id, L"#32770"), nullptr);
    EXPECT_EQ(quit(child), 0u);
    EXPECT_EQ(scheme_command(), std::nullopt);
    EXPECT_FALSE(read_settings(settings).contains("welcomed"));
  }

  {
    SCOPED_TRACE("a first start welcomes once and writes the scheme");
    // Names a file that does not exist, so the start is expected to replace it with its own path.
    set_scheme_command(L"\"C:\\gone\\grazeling.exe\" --signin \"%1\"");
    auto child = start(L"", settings);
    ASSERT_TRUE(wait_for_app_window(child, std::chrono::seconds(60)));
    HWND box = nullptr;
    // At most 600 looks 50 ms apart, so about 30 seconds.
    for (int i = 0; i < 600 && !box; ++i) {
      box = find_window_of(child.process_id, L"#32770");
      if (!box) Sleep(50);
    }
    ASSERT_NE(box, nullptr) << "the welcome box";
    PostMessageW(box, WM_CLOSE, 0, 0);
    EXPECT_EQ(scheme_command(), expected_command) << "a command naming a missing file";
    EXPECT_TRUE(eventually([&] {
      // The type is tested first because value() throws on anything but an object, such as the
      // result of a half-written file.
      const nlohmann::json written = read_settings(settings);
      return written.is_object() && written.value("welcomed", false);
    })) << "welcomed";
    EXPECT_EQ(quit(child), 0u);
  }

  {
    SCOPED_TRACE("a later start shows no box and keeps a command naming another copy");
    const std::wstring other = L"\"" + program().parent_path().wstring() +
                               L"\\grazeling_app_tests.exe\" --signin \"%1\"";
    set_scheme_command(other);
    auto child = start(L"", settings);
    ASSERT_TRUE(wait_for_app_window(child, std::chrono::seconds(60)));
    // The absence of a box cannot be waited for, so one gets 1.5 seconds to appear before the
    // check.
    Sleep(1500);
    EXPECT_EQ(find_window_of(child.process_id, L"#32770"), nullptr) << "welcomed already";
    EXPECT_EQ(quit(child), 0u);
    EXPECT_EQ(scheme_command(), other);
  }

  {
    SCOPED_TRACE("a plain start writes the scheme when it is missing");
    delete_scheme();
    auto child = start(L"", settings);
    ASSERT_TRUE(wait_for_app_window(child, std::chrono::seconds(60)));
    EXPECT_TRUE(eventually([&] { return scheme_command() == expected_command; }));
    EXPECT_EQ(quit(child), 0u);
    EXPECT_EQ(scheme_command(), expected_command);
    wchar_t protocol[8] = L"x";
    DWORD size = sizeof(protocol);
    // Windows takes a key for a URL scheme only when it has a value of this name.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kSchemeKey, L"URL Protocol", RRF_RT_REG_SZ,
                           nullptr, protocol, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(protocol, L"");
  }
  delete_scheme();
}

}  // namespace
}  // namespace grazeling::win::ui
