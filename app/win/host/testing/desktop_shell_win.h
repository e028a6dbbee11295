#pragma once
// For Windows tests: the stand-in for Explorer's desktop windows (tests/tools/
// test_desktop_shell.cpp, built beside the test programs), started with one arrangement and
// driven through its stdin. Tests that use it must run alone: its windows are the desktop for
// every process of the Wine session.
//
// Its start, quit and kill return once the test can see the change (the helper's windows
// exist and take messages, or are all gone), or fail the test with the reason after a
// bounded wait. While waiting they take the messages other threads send to this one (the
// helper's windows may hold one of the test's), and leave the posted ones to the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/win/unique_handle.h"

namespace grazeling::win::host::testing {

class DesktopShell {
 public:
  // "Classic", "Raised" or "Unsplit"; none (and a test failure saying why) when the helper
  // does not start, report ready or show its windows in time.
  static std::unique_ptr<DesktopShell> start(std::wstring_view layout, int icons = 3) {
    std::unique_ptr<DesktopShell> shell = launch(layout, icons);
    if (!shell) return nullptr;
    const bool shown = wait_until([&] {
      return ::IsWindow(shell->progman_) && ::IsWindow(shell->def_view_) && ::IsWindow(shell->list_view_);
    });
    if (!shown) {
      ADD_FAILURE() << "the stand-in desktop's windows did not appear within " << kWaitSeconds << " s";
      return nullptr;
    }
    // Answered once the helper takes its messages, as Explorer's desktop does: the host asks
    // it to split the desktop with a short timeout.
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(shell->progman_, WM_NULL, 0, 0, SMTO_NORMAL, kWaitSeconds * 1000, &answer)) {
      ADD_FAILURE() << "the stand-in desktop did not take messages within " << kWaitSeconds << " s";
      return nullptr;
    }
    return shell;
  }

  ~DesktopShell() {
    if (!quit()) kill();
  }
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // "cover" or "uncover": true once the helper answered.
  bool command(std::string_view name) {
    std::string line = std::string(name) + "\n";
    DWORD written = 0;
    if (!::WriteFile(stdin_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
      return false;
    }
    std::optional<std::string> answer = read_line();
    return answer && *answer == "ok " + std::string(name);
  }

  // Destroys the windows and returns once the process has ended and its windows are gone
  // (Explorer going away); false, with a test failure, when that takes too long.
  bool quit() {
    if (!process_) return true;
    command("quit");
    if (!wait_until([&] { return ended() && windows_gone(); })) {
      ADD_FAILURE() << "the stand-in desktop did not quit within " << kWaitSeconds
                    << " s (process ended: " << ended() << ", windows gone: " << windows_gone() << ")";
      return false;
    }
    process_.reset();
    return true;
  }

  // Ends the process at once (Explorer crashing) and returns once its windows are gone.
  void kill() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 1);
    if (!wait_until([&] { return ended() && windows_gone(); })) {
      ADD_FAILURE() << "the stand-in desktop was not gone within " << kWaitSeconds << " s of its end";
    }
    process_.reset();
  }

  DWORD process_id() const { return process_id_; }
  HWND progman() const { return progman_; }
  HWND def_view() const { return def_view_; }
  HWND list_view() const { return list_view_; }

 private:
  // Generous: a loaded machine has been seen to take seconds over one helper's start.
  static constexpr int kWaitSeconds = 30;

  DesktopShell() = default;

  static std::unique_ptr<DesktopShell> launch(std::wstring_view layout, int icons) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!::CreatePipe(&in_read, &in_write, &inherit, 0)) return nullptr;
    if (!::CreatePipe(&out_read, &out_write, &inherit, 0)) {
      ::CloseHandle(in_read);
      ::CloseHandle(in_write);
      return nullptr;
    }
    ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    std::unique_ptr<DesktopShell> shell(new DesktopShell);
    shell->stdin_ = grazeling_core::win::UniqueHandle(in_write);
    shell->stdout_ = grazeling_core::win::UniqueHandle(out_read);
    grazeling_core::win::UniqueHandle child_in(in_read), child_out(out_write);

    std::wstring command = L"\"" + helper_path() + L"\" " + std::wstring(layout) + L" --icons " +
                           std::to_wstring(icons) + L" --quit-on-eof";
    STARTUPINFOW startup{sizeof(startup)};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info)) {
      ADD_FAILURE() << "the stand-in desktop could not be started (" << ::GetLastError() << ")";
      return nullptr;
    }
    ::CloseHandle(info.hThread);
    shell->process_ = grazeling_core::win::UniqueHandle(info.hProcess);
    shell->process_id_ = info.dwProcessId;
    child_in.reset();
    child_out.reset();
    std::optional<std::string> ready = shell->read_line();
    if (!ready || !ready->starts_with("ready ")) {
      ADD_FAILURE() << "the stand-in desktop did not report ready within " << kWaitSeconds
                    << " s; it said: " << ready.value_or("nothing");
      return nullptr;
    }
    shell->progman_ = handle_after(*ready, "progman=");
    shell->def_view_ = handle_after(*ready, "def_view=");
    shell->list_view_ = handle_after(*ready, "list_view=");
    return shell;
  }

  static std::wstring helper_path() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + L"test_desktop_shell.exe";
  }

  static HWND handle_after(const std::string& line, std::string_view key) {
    std::size_t at = line.find(key);
    if (at == std::string::npos) return nullptr;
    return reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(std::strtoull(line.c_str() + at + key.size(), nullptr, 16)));
  }

  // Polls `done` until it holds, for at most kWaitSeconds. Meanwhile the messages other
  // threads send to this one are taken (posted ones stay queued for the test).
  template <class Done>
  static bool wait_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return true;
  }

  bool ended() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

  static DWORD process_of(HWND w) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    return owner;
  }

  // Every window for which `take` holds, top-level ones and their children.
  template <class Take>
  static std::vector<HWND> windows_where(Take take) {
    struct Search {
      Take& take;
      std::vector<HWND> found;
    } search{take, {}};
    ::EnumWindows(
        [](HWND w, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          if (s->take(w)) s->found.push_back(w);
          ::EnumChildWindows(
              w,
              [](HWND child, LPARAM p) -> BOOL {
                auto* inner = reinterpret_cast<Search*>(p);
                if (inner->take(child)) inner->found.push_back(child);
                return TRUE;
              },
              param);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // No window of the helper is left, those it reported and those it made later (the split
  // desktop's WorkerW) alike.
  bool windows_gone() const {
    for (HWND w : {progman_, def_view_, list_view_}) {
      if (::IsWindow(w)) return false;
    }
    return windows_where([&](HWND w) { return process_of(w) == process_id_; }).empty();
  }

  // The next line of the helper's stdout, without its line end; none in time or at its end.
  std::optional<std::string> read_line() {
    bool broken = false;
    wait_until([&] {
      if (pending_.find('\n') != std::string::npos) return true;
      DWORD available = 0;
      if (!::PeekNamedPipe(stdout_.get(), nullptr, 0, nullptr, &available, nullptr)) broken = true;
      if (broken || available == 0) return broken;
      char buffer[512];
      DWORD got = 0;
      broken = !::ReadFile(stdout_.get(), buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr);
      pending_.append(buffer, broken ? 0 : got);
      return broken;
    });
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  grazeling_core::win::UniqueHandle process_;
  grazeling_core::win::UniqueHandle stdin_;
  grazeling_core::win::UniqueHandle stdout_;
  DWORD process_id_ = 0;
  std::string pending_;
  HWND progman_ = nullptr;
  HWND def_view_ = nullptr;
  HWND list_view_ = nullptr;
};

}  // namespace grazeling::win::host::testing
