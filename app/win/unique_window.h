#pragma once
// Sole owners of a window, a WinEvent hook and a power-setting notification registration.
#include <windows.h>

#include <utility>

namespace grazeling::win {

// Owns a handle of type T that `Release` gives back to the system; null means none.
template <class T, auto Release>
class UniqueSystemObject {
 public:
  UniqueSystemObject() = default;
  explicit UniqueSystemObject(T object) : object_(object) {}
  ~UniqueSystemObject() { reset(); }
  UniqueSystemObject(UniqueSystemObject&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)) {}
  UniqueSystemObject& operator=(UniqueSystemObject&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  UniqueSystemObject(const UniqueSystemObject&) = delete;
  UniqueSystemObject& operator=(const UniqueSystemObject&) = delete;

  explicit operator bool() const { return object_ != nullptr; }
  T get() const { return object_; }
  void reset() {
    if (object_ != nullptr) Release(object_);
    object_ = nullptr;
  }

 private:
  T object_ = nullptr;
};

using UniqueWindow = UniqueSystemObject<HWND, ::DestroyWindow>;
using UniqueWinEventHook = UniqueSystemObject<HWINEVENTHOOK, ::UnhookWinEvent>;
using UniquePowerNotify = UniqueSystemObject<HPOWERNOTIFY, ::UnregisterPowerSettingNotification>;

}  // namespace grazeling::win
