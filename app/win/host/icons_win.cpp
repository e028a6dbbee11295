/*
 * Collects the screen rectangles of the desktop icons by walking the Shell's COM objects on a
 * thread of their own. spawn_icon_scan passes the window and generation to icon_thread, which
 * calls DesktopIconScan::run; that checks the window, calls scan and posts the outcome under the
 * same generation. COM is entered inside scan, on the thread that uses it. Shell errors travel up
 * as text in std::expected.
 */
#include "app/win/host/icons_win.h"

#include <exdisp.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <servprov.h>

#include <fmt/format.h>

#include <memory>

#include "app/win/host/events.h"
#include "app/win/unique_handle.h"
#include "core/log.h"
#include "core/thread_name.h"
#include "core/win/wide.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::icons";
constexpr ULONG kFetchBatch = 32;
constexpr std::size_t kMaxIcons = 4096;
constexpr LONG kMinCellPx = 16;

// Releases a COM interface when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  // Not copyable, because two holders of one reference would release it twice.
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // For out parameters: the old interface is released first since the callee overwrites the slot,
  // and the reference it returns is owned from then on without a further AddRef.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// CoUninitialize must match each successful CoInitializeEx, S_FALSE included, and must not follow
// a failed one.
struct ComApartment {
  HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComApartment() {
    if (SUCCEEDED(result)) ::CoUninitialize();
  }
};

std::string hresult_text(HRESULT hr) {
  return fmt::format("{} (0x{:08x})", grazeling_core::win::system_error_text(static_cast<unsigned long>(hr)),
                     static_cast<std::uint32_t>(hr));
}

// The Shell's desktop folder view: the chain from the Shell windows collection to IFolderView.
std::expected<void, std::string> open_folder_view(ComPtr<IFolderView>& view) {
  ComPtr<IShellWindows> windows;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IShellWindows, windows.put_void());
  // The pointer is tested as well as the result, here and after each later step, so that no step
  // calls through a null interface.
  if (FAILED(hr) || windows.get() == nullptr) return std::unexpected(hresult_text(hr));
  VARIANT location{};
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT root{};
  root.vt = VT_EMPTY;
  long hwnd = 0;
  ComPtr<IDispatch> dispatch;
  hr = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                             dispatch.put());
  // S_FALSE passes a FAILED test, so the result is compared with S_OK itself.
  if (hr != S_OK || dispatch.get() == nullptr) return std::unexpected(hresult_text(hr));
  ComPtr<IServiceProvider> services;
  hr = dispatch->QueryInterface(IID_IServiceProvider, services.put_void());
  if (FAILED(hr) || services.get() == nullptr) return std::unexpected(hresult_text(hr));
  ComPtr<IShellBrowser> browser;
  hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void());
  if (FAILED(hr) || browser.get() == nullptr) return std::unexpected(hresult_text(hr));
  ComPtr<IShellView> shell_view;
  hr = browser->QueryActiveShellView(shell_view.put());
  if (FAILED(hr) || shell_view.get() == nullptr) return std::unexpected(hresult_text(hr));
  hr = shell_view->QueryInterface(IID_IFolderView, view.put_void());
  if (FAILED(hr) || view.get() == nullptr) return std::unexpected(hresult_text(hr));
  return {};
}

std::expected<std::vector<ScreenRect>, std::string> scan(HWND icon_view) {
  // Declared before the COM pointers so that it is destroyed after them: each interface must be
  // released before the apartment closes.
  ComApartment apartment;
  ComPtr<IFolderView> view;
  if (auto opened = open_folder_view(view); !opened) return std::unexpected(opened.error());
  POINT spacing{};
  view->GetSpacing(&spacing);
  // A spacing below 16, such as the initial 0, is raised to 16 so that no icon gets an empty
  // rectangle.
  const LONG cell_w = std::max(spacing.x, kMinCellPx);
  const LONG cell_h = std::max(spacing.y, kMinCellPx);
  ComPtr<IEnumIDList> items;
  HRESULT hr = view->Items(SVGIO_ALLVIEW, IID_IEnumIDList, items.put_void());
  if (FAILED(hr) || items.get() == nullptr) return std::unexpected(hresult_text(hr));

  std::vector<ScreenRect> rects;
  for (;;) {
    PITEMID_CHILD ids[kFetchBatch] = {};
    ULONG fetched = 0;
    hr = items->Next(kFetchBatch, ids, &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      POINT at{};
      // An item without a position is left out, but its id is still freed below because the
      // enumerator handed over ownership.
      if (SUCCEEDED(view->GetItemPosition(ids[i], &at))) {
        // The position is relative to the view, so both corners are mapped to screen coordinates.
        // Passing two points makes Windows treat them as a rectangle, which keeps left and right
        // in order in a mirrored window.
        POINT corners[2] = {at, {at.x + cell_w, at.y + cell_h}};
        ::MapWindowPoints(icon_view, nullptr, corners, 2);
        rects.push_back({corners[0].x, corners[0].y, corners[1].x, corners[1].y});
      }
      ::CoTaskMemFree(ids[i]);
    }
    // Tested after the batch is stored, because S_FALSE can come with a last, partly filled one.
    // For the same reason the list can pass the limit by a batch, up to 4096 + 32 = 4128.
    if (FAILED(hr) || hr == S_FALSE || fetched == 0 || rects.size() > kMaxIcons) break;
  }
  return rects;
}

DWORD WINAPI icon_thread(void* raw) {
  // Takes over the pair allocated by spawn_icon_scan and frees it when the thread ends.
  std::unique_ptr<std::pair<HWND, std::uint64_t>> args(
      static_cast<std::pair<HWND, std::uint64_t>*>(raw));
  grazeling_core::name_this_thread("grazeling-icons");
  DesktopIconScan::run(args->first, args->second);
  return 0;
}

}  // namespace

void DesktopIconScan::run(HWND icon_view, std::uint64_t generation) {
  if (icon_view == nullptr || !::IsWindowVisible(icon_view)) {
    // The empty vector is a success value, so the receiver can tell "no icons to see" from a
    // failed scan.
    post_host_message(message::IconRects{generation, std::vector<ScreenRect>{}});
    return;
  }
  auto rects = scan(icon_view);
  if (!rects) {
    grazeling_core::log::debug(kLogTarget, "desktop icon positions: {}", rects.error());
  }
  post_host_message(message::IconRects{generation, std::move(rects)});
}

bool spawn_icon_scan(HWND icon_view, std::uint64_t generation) {
  auto* args = new std::pair<HWND, std::uint64_t>(icon_view, generation);
  // Detached: the handle goes at once, the scan reports through the worker messages.
  UniqueHandle thread(::CreateThread(nullptr, 0, icon_thread, args, 0, nullptr));
  // The pair belongs to the new thread once it exists, which may already have freed it; only a
  // failed start leaves it to be deleted here.
  if (!thread) delete args;
  return static_cast<bool>(thread);
}

}  // namespace grazeling::win::host
