// A stand-in for Explorer's desktop windows, for the desktop host's tests under Wine, which
// has no Progman, WorkerW or SHELLDLL_DefView. Test use only; never shipped.
//
//   test_desktop_shell <Classic|Raised|Unsplit> [--icons N] [--quit-on-eof]
//
// Arrangements (all cover the primary monitor; the icon view is a real SysListView32 with N
// icons, 3 unless told):
//   Unsplit  "Progman" > "SHELLDLL_DefView" > "SysListView32"; 0x052C changes nothing.
//   Raised   the same, Progman with WS_EX_NOREDIRECTIONBITMAP and a "WorkerW" child below
//            the DefView.
//   Classic  starts as Unsplit; the first 0x052C (any parameters) moves the DefView into a
//            new top-level "WorkerW" and puts a second top-level "WorkerW" (the wallpaper's)
//            right behind it, as Explorer does when asked to split the desktop; later ones
//            put the three back in that order.
// 0x052C is answered with 0 on every arrangement.
//
// Once the windows exist it writes one line to stdout and flushes it:
//   ready <layout> progman=<hex> def_view=<hex> list_view=<hex>
// then reads commands from stdin, one a line, and answers each with "ok <command>" when done:
//   cover    opens a covering window over the primary monitor: top-level, visible, not a tool
//            window, class "GrazelingTestCover", title "Covering window"
//   uncover  closes it again
//   quit     destroys every window and exits with 0 (Explorer going away: start a new
//            helper to have it come back with new windows)
// The same requests also arrive as window messages to its Progman (for callers that only have
// the window): WM_APP+1 cover, WM_APP+2 uncover, WM_CLOSE quit.
// The end of stdin stops the command reading; with --quit-on-eof it quits instead, so a test
// that dies takes its helper with it. A caller may also just terminate the process (Explorer
// crashing). Exit codes: 0 quit, 2 bad arguments, 1 the windows could not be made.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr UINT kSplitMessage = 0x052C;
constexpr UINT kCoverMessage = WM_APP + 1;
constexpr UINT kUncoverMessage = WM_APP + 2;
// From the stdin thread to the main thread: a command, answered on stdout.
constexpr UINT kCommandMessage = WM_APP + 3;
constexpr WPARAM kCommandCover = 1;
constexpr WPARAM kCommandUncover = 2;
constexpr WPARAM kCommandQuit = 3;

enum class Layout { Classic, Raised, Unsplit };

struct Shell {
  Layout layout = Layout::Unsplit;
  RECT area{};
  HWND progman = nullptr;
  HWND def_view = nullptr;
  HWND list_view = nullptr;
  HWND worker_child = nullptr;  // Raised
  HWND icons_worker = nullptr;  // Classic, after the split
  HWND wallpaper_worker = nullptr;
  HWND cover = nullptr;
};

Shell g_shell;

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }
int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

HWND make_top_level(const wchar_t* class_name, const wchar_t* title, DWORD ex_style) {
  const RECT& a = g_shell.area;
  return ::CreateWindowExW(ex_style, class_name, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, a.left,
                           a.top, width(a), height(a), nullptr, nullptr, instance(), nullptr);
}

void split_desktop() {
  Shell& s = g_shell;
  if (s.layout != Layout::Classic) return;
  if (s.icons_worker == nullptr) {
    s.icons_worker = make_top_level(L"WorkerW", L"", WS_EX_TOOLWINDOW);
    s.wallpaper_worker = make_top_level(L"WorkerW", L"", WS_EX_TOOLWINDOW);
    if (s.icons_worker == nullptr || s.wallpaper_worker == nullptr) return;
    ::SetParent(s.def_view, s.icons_worker);
    ::SetWindowPos(s.def_view, HWND_TOP, 0, 0, width(s.area), height(s.area), SWP_NOACTIVATE);
  }
  if (s.wallpaper_worker == nullptr) return;
  // Top to bottom: the icons' WorkerW, the wallpaper's WorkerW, Progman. Set again at every
  // request: under Wine the X server's late answers to the first stacking can reorder the
  // new windows afterwards.
  constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ::SetWindowPos(s.icons_worker, HWND_BOTTOM, 0, 0, 0, 0, kKeep);
  ::SetWindowPos(s.wallpaper_worker, s.icons_worker, 0, 0, 0, 0, kKeep);
  ::SetWindowPos(s.progman, HWND_BOTTOM, 0, 0, 0, 0, kKeep);
}

LRESULT CALLBACK cover_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCDESTROY && window == g_shell.cover) g_shell.cover = nullptr;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void open_cover() {
  Shell& s = g_shell;
  if (s.cover != nullptr) return;
  const RECT& a = s.area;
  s.cover = ::CreateWindowExW(0, L"GrazelingTestCover", L"Covering window", WS_POPUP | WS_VISIBLE,
                              a.left, a.top, width(a), height(a), nullptr, nullptr, instance(), nullptr);
  if (s.cover != nullptr) {
    ::SetWindowPos(s.cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::UpdateWindow(s.cover);
  }
}

void close_cover() {
  if (g_shell.cover != nullptr) ::DestroyWindow(g_shell.cover);
}

LRESULT CALLBACK progman_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kSplitMessage:
      split_desktop();
      return 0;
    case kCoverMessage:
      open_cover();
      return 0;
    case kUncoverMessage:
      close_cover();
      return 0;
    case WM_CLOSE:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

bool register_classes() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  if (!::InitCommonControlsEx(&controls)) return false;
  const struct {
    const wchar_t* name;
    WNDPROC proc;
  } classes[] = {{L"Progman", progman_proc},
                 {L"SHELLDLL_DefView", ::DefWindowProcW},
                 {L"WorkerW", ::DefWindowProcW},
                 {L"GrazelingTestCover", cover_proc}};
  for (const auto& c : classes) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = c.proc;
    wc.hInstance = instance();
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = c.name;
    if (::RegisterClassExW(&wc) == 0) return false;
  }
  return true;
}

bool build(int icons) {
  Shell& s = g_shell;
  s.area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  const DWORD progman_ex = WS_EX_TOOLWINDOW | (s.layout == Layout::Raised ? WS_EX_NOREDIRECTIONBITMAP : 0);
  s.progman = make_top_level(L"Progman", L"Program Manager", progman_ex);
  if (s.progman == nullptr) return false;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  s.def_view = ::CreateWindowExW(0, L"SHELLDLL_DefView", L"", kChild, 0, 0, width(s.area), height(s.area),
                                 s.progman, nullptr, instance(), nullptr);
  if (s.def_view == nullptr) return false;
  s.list_view = ::CreateWindowExW(0, WC_LISTVIEWW, L"FolderView", kChild | LVS_ICON | LVS_AUTOARRANGE, 0, 0,
                                  width(s.area), height(s.area), s.def_view, nullptr, instance(), nullptr);
  if (s.list_view == nullptr) return false;
  for (int i = 0; i < icons; ++i) {
    std::wstring text = L"Icon " + std::to_wstring(i + 1);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    ::SendMessageW(s.list_view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  if (s.layout == Layout::Raised) {
    s.worker_child = ::CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP, L"WorkerW", L"", kChild, 0, 0, width(s.area),
                                       height(s.area), s.progman, nullptr, instance(), nullptr);
    if (s.worker_child == nullptr) return false;
    ::SetWindowPos(s.worker_child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  ::SetWindowPos(s.progman, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

void read_commands(DWORD main_thread, bool quit_on_eof) {
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    WPARAM command = 0;
    if (line == "cover") command = kCommandCover;
    if (line == "uncover") command = kCommandUncover;
    if (line == "quit") command = kCommandQuit;
    if (command == 0) {
      std::fprintf(stdout, "unknown command %s\n", line.c_str());
      std::fflush(stdout);
      continue;
    }
    ::PostThreadMessageW(main_thread, kCommandMessage, command, 0);
    if (command == kCommandQuit) return;
  }
  if (quit_on_eof) ::PostThreadMessageW(main_thread, kCommandMessage, kCommandQuit, 0);
}

void destroy_all() {
  Shell& s = g_shell;
  close_cover();
  for (HWND w : {s.progman, s.icons_worker, s.wallpaper_worker}) {
    if (w != nullptr) ::DestroyWindow(w);
  }
}

std::uintptr_t bits(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring name = argc > 1 ? argv[1] : L"";
  int icons = 3;
  bool quit_on_eof = false;
  bool ok = name == L"Classic" || name == L"Raised" || name == L"Unsplit";
  for (int i = 2; ok && i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--quit-on-eof") {
      quit_on_eof = true;
    } else if (arg == L"--icons" && i + 1 < argc) {
      icons = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
      ok = icons >= 0 && icons <= 1000;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "usage: test_desktop_shell <Classic|Raised|Unsplit> [--icons N] [--quit-on-eof]\n");
    return 2;
  }
  g_shell.layout = name == L"Classic" ? Layout::Classic : name == L"Raised" ? Layout::Raised : Layout::Unsplit;

  // The message queue exists before the reader can post to it.
  MSG msg;
  ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  if (!register_classes() || !build(icons)) {
    std::fprintf(stderr, "test_desktop_shell: the desktop windows could not be made (%lu)\n",
                 ::GetLastError());
    destroy_all();
    return 1;
  }
  std::fprintf(stdout, "ready %ls progman=%llx def_view=%llx list_view=%llx\n", name.c_str(),
               static_cast<unsigned long long>(bits(g_shell.progman)),
               static_cast<unsigned long long>(bits(g_shell.def_view)),
               static_cast<unsigned long long>(bits(g_shell.list_view)));
  std::fflush(stdout);
  std::thread(read_commands, ::GetCurrentThreadId(), quit_on_eof).detach();

  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kCommandMessage) {
      if (msg.wParam == kCommandCover) {
        open_cover();
        say("ok cover");
      } else if (msg.wParam == kCommandUncover) {
        close_cover();
        say("ok uncover");
      } else {
        break;
      }
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  destroy_all();
  say("ok quit");
  // The reader thread may still wait on stdin.
  std::fflush(stdout);
  ::ExitProcess(0);
}
