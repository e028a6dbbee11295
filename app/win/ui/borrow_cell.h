#pragma once
// A single-threaded cell that hands its value out for the length of one call. Borrowing it
// while it is already borrowed is a programming error and ends the program.
#include <cstdlib>
#include <utility>

namespace grazeling::win::ui {

template <class T>
class BorrowCell {
 public:
  template <class F>
  decltype(auto) with(F&& f) {
    if (borrowed_) std::abort();
    borrowed_ = true;
    Release release{borrowed_};
    return std::forward<F>(f)(value_);
  }

  bool borrowed() const { return borrowed_; }

 private:
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  };
  T value_{};
  bool borrowed_ = false;
};

// Appends one entry to a list cell.
template <class T, class V>
void append(BorrowCell<T>& cell, V&& value) {
  cell.with([&](T& list) { list.push_back(std::forward<V>(value)); });
}

// Swaps the list out for an empty one.
template <class T>
T take(BorrowCell<T>& cell) {
  return cell.with([](T& list) { return std::exchange(list, T{}); });
}

}  // namespace grazeling::win::ui
