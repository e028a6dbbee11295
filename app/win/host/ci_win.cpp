/*
 * Reads CPU times and the Windows version from the system and pumps the calling thread's window
 * messages against the host clock. Failed readings give zeros or missing values instead of errors,
 * so a report can still be built.
 */
#include "app/win/host/ci_win.h"

#include <windows.h>

#include <string>

#include "app/win/host/util.h"
#include "core/win/wide.h"

namespace grazeling::win::host {
namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// In bytes: room for 64 UTF-16 units, terminator included.
constexpr DWORD kTextBytes = 128;

std::uint64_t units(const FILETIME& time) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// A text value, none when it is missing, too long or not valid UTF-16.
std::optional<std::string> registry_text(const wchar_t* name) {
  wchar_t buffer[kTextBytes / sizeof(wchar_t)] = {};
  DWORD size = sizeof(buffer);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, RRF_RT_REG_SZ, nullptr, buffer,
                     &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The size comes back in bytes and counts the terminating null, which the loop below strips.
  std::wstring_view text(buffer, size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
  return grazeling_core::win::utf8_from_wide(text);
}

std::optional<std::uint32_t> registry_number(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

}  // namespace

// Must run on the main thread for thread_cpu to be that thread's time. A failed call leaves its
// figure at 0.
CpuSample take_cpu_sample(double now, std::span<const MonitorSnapshot> monitors) {
  CpuSample sample;
  sample.time = now;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
    sample.process_cpu = cpu_seconds(units(kernel), units(user));
  if (::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
    sample.thread_cpu = cpu_seconds(units(kernel), units(user));
  // Keeps the order of the snapshots, since frames are later looked up by index.
  for (const MonitorSnapshot& monitor : monitors) sample.frames.push_back(monitor.frames_drawn);
  return sample;
}

nlohmann::json windows_version() {
  return windows_version_object(registry_text(L"CurrentBuild"), registry_number(L"UBR"),
                                registry_text(L"DisplayVersion"), registry_text(L"ProductName"));
}

bool pump_until(double deadline) {
  const std::shared_ptr<const HostClock> clock = host_clock();
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    // Checked after a dispatch, so a steady stream of messages cannot hold the caller past the
    // deadline by more than one message.
    if (clock->now() >= deadline) return true;
  }
  // May return early on new input or at the 250 ms cap, so true does not mean that the deadline
  // has passed.
  if (const std::uint32_t wait = pump_wait_ms(deadline - clock->now()); wait > 0) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

bool pump_for(double seconds) {
  const std::shared_ptr<const HostClock> clock = host_clock();
  const double end = clock->now() + seconds;
  // Repeats for that reason: a first wait cut short by a message after 50 ms of 200 leaves 150 ms
  // to pump.
  while (clock->now() < end) {
    if (!pump_until(end)) return false;
  }
  return true;
}

}  // namespace grazeling::win::host
