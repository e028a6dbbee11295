#pragma once
// A queue between threads: any number of senders, one blocking receiver, and a close that ends
// the receiver once the queue is empty.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace grazeling_render {

template <class T>
class JobChannel {
 public:
  // False, dropping the item, once the channel is closed.
  bool send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // The next item, in the order sent; blocks while the channel is open and empty. Nothing once
  // it is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace grazeling_render
