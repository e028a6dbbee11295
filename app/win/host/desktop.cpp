/*
 * Decides where a window goes behind the desktop icons and puts it there. search_desktop finds
 * Progman, asks it to split and has classify_desktop turn the window tree into a
 * DesktopAttachment. The caller keeps that result: attachment_valid tells later whether its
 * windows still stand, and place_in_desktop uses it to re-parent and order a window. Nothing is
 * stored here between calls, and the windows are reached through the WindowTree passed in.
 */
#include "app/win/host/desktop.h"

#include <algorithm>

#include "core/log.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::desktop";

}  // namespace

std::string_view layout_name(DesktopLayout layout) {
  switch (layout) {
    case DesktopLayout::Classic: return "Classic";
    case DesktopLayout::Raised: return "Raised";
    case DesktopLayout::Unsplit: return "Unsplit";
  }
  return "?";
}

std::optional<DesktopAttachment> classify_desktop(const WindowTree& tree, WindowHandle progman) {
  if (WindowHandle def_view = tree.find_child(progman, nullptr, "SHELLDLL_DefView")) {
    DesktopAttachment a;
    a.list_view = tree.find_child(def_view, nullptr, "SysListView32");
    a.worker = tree.find_child(progman, nullptr, "WorkerW");
    a.has_worker = a.worker != nullptr;
    bool no_redirection = (tree.ex_style(progman) & kWsExNoRedirectionBitmap) != 0;
    // Either sign is enough for Raised, so a Raised attachment can have a null worker; code that
    // needs the worker must test has_worker, not the layout.
    a.layout = a.has_worker || no_redirection ? DesktopLayout::Raised : DesktopLayout::Unsplit;
    a.below_def_view = true;
    a.insert_after = def_view;
    a.progman = progman;
    a.def_view = def_view;
    a.parent = progman;
    a.icons_host = progman;
    return a;
  }
  auto [holder, def_view] = tree.find_holder("SHELLDLL_DefView");
  if (holder == nullptr) return std::nullopt;
  // Starting after `holder` skips the holder itself, which can be a WorkerW too, and takes the
  // next top-level one below it.
  WindowHandle wallpaper = tree.find_child(nullptr, holder, "WorkerW");
  if (wallpaper == nullptr) return std::nullopt;
  DesktopAttachment a;
  a.progman = progman;
  a.def_view = def_view;
  a.list_view = tree.find_child(def_view, nullptr, "SysListView32");
  a.parent = wallpaper;
  a.icons_host = holder;
  a.layout = DesktopLayout::Classic;
  return a;
}

DesktopSearch search_desktop(WindowTree& tree) {
  DesktopSearch search;
  WindowHandle progman = tree.find_child(nullptr, nullptr, "Progman");
  if (progman == nullptr) return search;
  search.progman_found = true;
  tree.ask_to_split(progman, 13, 1);
  search.attachment = classify_desktop(tree, progman);
  if (!search.attachment || search.attachment->layout == DesktopLayout::Unsplit) {
    tree.ask_to_split(progman, 0, 0);
    search.attachment = classify_desktop(tree, progman);
  }
  if (!search.attachment) {
    grazeling_core::log::warn(kLogTarget, "desktop: no SHELLDLL_DefView found");
  } else {
    grazeling_core::log::info(kLogTarget, "desktop layout {}", layout_name(search.attachment->layout));
  }
  return search;
}

bool attachment_valid(const WindowTree& tree, const DesktopAttachment& a) {
  if (!tree.is_window(a.progman) || !tree.is_window(a.parent) || !tree.is_window(a.def_view)) {
    return false;
  }
  if (a.layout == DesktopLayout::Classic) {
    // In Classic the parent is a window apart from the icons' holder and can be hidden while its
    // handle stays valid, so visibility counts as well.
    return tree.parent_of(a.def_view) == a.icons_host && tree.is_visible(a.parent);
  }
  return tree.parent_of(a.def_view) == a.progman;
}

// A delay of 0 gives max(0, 1) = 1 s, and 16 gives 32, cut to 30.
double next_retry_delay(double delay_s) { return std::min(std::max(2.0 * delay_s, 1.0), 30.0); }

bool place_in_desktop(WindowTree& tree, WindowHandle window, const DesktopAttachment& a,
                      ScreenRect rect, bool show) {
  if (tree.parent_of(window) != a.parent && !tree.set_parent(window, a.parent)) {
    grazeling_core::log::warn(kLogTarget, "SetParent to the desktop failed");
    return false;
  }
  if (!tree.place(window, a.below_def_view ? a.insert_after : nullptr, rect, show)) return false;
  if (a.has_worker && tree.is_window(a.worker)) {
    WindowHandle below = window;
    // Finding the worker within the bound leaves the order alone; reaching the last sibling or the
    // bound first sends the worker to the bottom, below the window.
    for (int i = 0; i < kWorkerSearchDepth; ++i) {
      below = tree.next_below(below);
      if (below == nullptr) break;
      if (below == a.worker) return true;
    }
    tree.move_to_bottom(a.worker);
  }
  return true;
}

}  // namespace grazeling::win::host
