/*
 * Models Z order with plain vectors: each parent has a list of children, and top-level windows
 * have a list of their own, with the topmost first. Lookups walk these lists, while set_parent,
 * place and move_to_bottom reorder them. Handles are the addresses of nodes, which the tree keeps
 * until it is destroyed, so a dead window can still be inspected.
 */
#pragma once
// A desktop window tree in memory, for the attachment's tests.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win/host/desktop.h"

namespace grazeling::win::host {

// A window tree in memory. Children are kept top first, as Z order is.
class FakeTree final : public WindowTree {
 public:
  struct Node {
    std::string class_name;
    WindowHandle parent = nullptr;
    std::uint32_t ex_style = 0;
    bool visible = true;
    bool alive = true;
    std::vector<WindowHandle> children;
  };

  WindowHandle add(std::string class_name, WindowHandle parent = nullptr) {
    auto node = std::make_unique<Node>();
    node->class_name = std::move(class_name);
    node->parent = parent;
    // The node lives on the heap, so this address stays valid when nodes_ grows.
    WindowHandle handle = node.get();
    // Appended, so a new window starts at the bottom of its siblings.
    siblings(parent).push_back(handle);
    nodes_.push_back(std::move(node));
    return handle;
  }
  // Unchecked cast: the handle must come from add() and must not be null.
  Node& node(WindowHandle w) const { return *static_cast<Node*>(w); }
  std::vector<WindowHandle>& siblings(WindowHandle parent) {
    return parent == nullptr ? top_ : node(parent).children;
  }
  const std::vector<WindowHandle>& siblings(WindowHandle parent) const {
    return parent == nullptr ? top_ : node(parent).children;
  }
  // What a split message turns the tree into, per call.
  std::function<void(std::uintptr_t, std::intptr_t)> on_split;
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> splits;
  bool refuse_set_parent = false;
  int placements = 0;

  WindowHandle find_child(WindowHandle parent, WindowHandle after,
                          std::string_view class_name) const override {
    const auto& list = siblings(parent);
    // The search starts just below `after`; if `after` is not a child of this parent, nothing is
    // found.
    auto it = after == nullptr ? list.begin() : std::ranges::find(list, after);
    if (after != nullptr && it != list.end()) ++it;
    for (; it != list.end(); ++it) {
      // Dead nodes stay in the list, so they are skipped here.
      if (node(*it).alive && node(*it).class_name == class_name) return *it;
    }
    return nullptr;
  }
  std::pair<WindowHandle, WindowHandle> find_holder(std::string_view child_class) const override {
    for (WindowHandle w : top_) {
      if (WindowHandle child = find_child(w, nullptr, child_class)) return {w, child};
    }
    return {nullptr, nullptr};
  }
  std::uint32_t ex_style(WindowHandle w) const override { return node(w).ex_style; }
  bool is_window(WindowHandle w) const override { return w != nullptr && node(w).alive; }
  bool is_visible(WindowHandle w) const override { return node(w).visible; }
  WindowHandle parent_of(WindowHandle w) const override { return node(w).parent; }
  WindowHandle next_below(WindowHandle w) const override {
    const auto& list = siblings(node(w).parent);
    auto it = std::ranges::find(list, w);
    return it == list.end() || it + 1 == list.end() ? nullptr : *(it + 1);
  }
  void ask_to_split(WindowHandle, std::uintptr_t wparam, std::intptr_t lparam) override {
    // Recorded first, so on_split already sees its own call in splits.
    splits.emplace_back(wparam, lparam);
    if (on_split) on_split(wparam, lparam);
  }
  bool set_parent(WindowHandle w, WindowHandle parent) override {
    if (refuse_set_parent) return false;
    // Must come before the parent changes: siblings() would otherwise return the new parent's list
    // and the old one would keep the handle.
    std::erase(siblings(node(w).parent), w);
    node(w).parent = parent;
    // The moved window becomes the topmost child.
    siblings(parent).insert(siblings(parent).begin(), w);
    return true;
  }
  bool place(WindowHandle w, WindowHandle insert_after, ScreenRect, bool) override {
    ++placements;
    auto& list = siblings(node(w).parent);
    std::erase(list, w);
    // Looked up after the erase, which invalidates iterators. With children A, B, C, placing C
    // after A gives A, C, B; null puts it on top. `insert_after` must be another child of the same
    // parent.
    auto at = insert_after == nullptr ? list.begin() : std::ranges::find(list, insert_after) + 1;
    list.insert(at, w);
    return true;
  }
  void move_to_bottom(WindowHandle w) override {
    auto& list = siblings(node(w).parent);
    std::erase(list, w);
    list.push_back(w);
  }

 private:
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<WindowHandle> top_;
};

}  // namespace grazeling::win::host
