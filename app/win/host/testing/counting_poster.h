/*
 * Counts every attempt but keeps only the accepted posts, all under one mutex, so a test can read
 * the results while other threads post.
 */
#pragma once
// A poster that records what it was asked to post, and can be told to refuse.
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/win/host/messages.h"

namespace grazeling::win::host {

class CountingPoster final : public MessagePoster {
 public:
  struct Posted {
    WindowHandle window;
    std::uint32_t message;
  };

  bool post(WindowHandle window, std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    std::lock_guard lock(mutex_);
    // Counted before the refusal check: two posts, the second refused, give 2 attempts and one
    // entry in posted_.
    attempts_++;
    if (refuse_) return false;
    posted_.push_back({window, message});
    return true;
  }

  void refuse(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
  }
  std::vector<Posted> posted() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released.
    return posted_;
  }
  int attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
  int attempts_ = 0;
  bool refuse_ = false;
};

}  // namespace grazeling::win::host
