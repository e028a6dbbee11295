#pragma once
// The private window messages of the desktop host's listener window, and the one way they are
// posted: through a poster, so that the code that posts is tested without windows.
#include <cstdint>

namespace grazeling::win::host {

// An HWND, carried without the Windows header so that the decisions build natively.
using WindowHandle = void*;

inline constexpr std::uint32_t kWmApp = 0x8000;
inline constexpr std::uint32_t WM_HOST_EVENTS = kWmApp + 0x31;    // host events queued
inline constexpr std::uint32_t WM_PACER_TICK = kWmApp + 0x32;     // the pacer's timer fired
inline constexpr std::uint32_t WM_GPU_DEVICE_LOST = kWmApp + 0x33;
inline constexpr std::uint32_t WM_HOST_MESSAGES = kWmApp + 0x34;  // worker results queued

class MessagePoster {
 public:
  virtual ~MessagePoster() = default;
  // Posts the message to the window's queue; false when the system refused.
  virtual bool post(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) = 0;
};

}  // namespace grazeling::win::host
