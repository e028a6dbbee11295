#pragma once
// For Windows tests: the stand-in for Explorer's desktop windows (tests/tools/
// test_desktop_shell.cpp, built beside the test programs), started with one arrangement and
// driven through its stdin. Tests that use it must run alone: its windows are the desktop for
// every process of the Wine session.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/win/unique_handle.h"

namespace grazeling::win::host::testing {

class DesktopShell {
 public:
  // "Classic", "Raised" or "Unsplit"; none when the helper does not start or report ready.
  static std::unique_ptr<DesktopShell> start(std::wstring_view layout, int icons = 3) {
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
      return nullptr;
    }
    ::CloseHandle(info.hThread);
    shell->process_ = grazeling_core::win::UniqueHandle(info.hProcess);
    shell->process_id_ = info.dwProcessId;
    child_in.reset();
    child_out.reset();
    std::optional<std::string> ready = shell->read_line();
    if (!ready || !ready->starts_with("ready ")) return nullptr;
    shell->progman_ = handle_after(*ready, "progman=");
    shell->def_view_ = handle_after(*ready, "def_view=");
    shell->list_view_ = handle_after(*ready, "list_view=");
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

  // Destroys the windows and waits for the process to end (Explorer going away).
  bool quit() {
    if (!process_) return true;
    command("quit");
    bool ended = ::WaitForSingleObject(process_.get(), 10000) == WAIT_OBJECT_0;
    if (ended) process_.reset();
    return ended;
  }

  // Ends the process at once (Explorer crashing).
  void kill() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
    process_.reset();
  }

  DWORD process_id() const { return process_id_; }
  HWND progman() const { return progman_; }
  HWND def_view() const { return def_view_; }
  HWND list_view() const { return list_view_; }

 private:
  DesktopShell() = default;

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

  // The next line of the helper's stdout, without its line end; none after 10 s or at its end.
  std::optional<std::string> read_line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      DWORD available = 0;
      if (!::PeekNamedPipe(stdout_.get(), nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
      if (available == 0) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      char buffer[512];
      DWORD got = 0;
      if (!::ReadFile(stdout_.get(), buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr)) {
        return std::nullopt;
      }
      pending_.append(buffer, got);
    }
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
