/*
 * Connects the host controller to Win32 through a hidden listener window, a pacer thread and a
 * platform object that owns the handles and hooks. create_host_controller builds these in order
 * and returns null if a needed piece fails. Once set_timer arms the timer, the pacer turns its
 * expiry into WM_PACER_TICK, and the listener runs the controller's pump, at once or after waiting
 * input and paints. System broadcasts take the same window and become host events. The window
 * procedure finds the controller through a thread-local weak pointer, so creation and message
 * handling belong to one thread, which must run a message loop.
 */
#include "app/win/host/controller_win.h"

#include <wtsapi32.h>

#include <system_error>
#include <utility>
#include <thread>
#include <vector>

#include "app/win/host/bake_sink.h"
#include "app/win/host/coverage_win.h"
#include "app/win/host/desktop_win.h"
#include "app/win/host/events_win.h"
#include "app/win/host/icons_win.h"
#include "app/win/host/monitors_win.h"
#include "app/win/host/proxy_win.h"
#include "app/win/host/scene_glue_win.h"
#include "app/win/host/screen_system_win.h"
#include "app/win/host/wake_timer.h"
#include "app/win/unique_handle.h"
#include "app/win/unique_window.h"
#include "core/log.h"
#include "core/thread_name.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Stands in when the SDK headers don't define the flag; a system that refuses it at run time is
// handled by the second timer attempt in create_host_controller.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace grazeling::win::host {
namespace {

constexpr wchar_t kListenerClass[] = L"GrazelingHostListener";

// UI-thread cells: the controller the listener reaches, and the "TaskbarCreated" message.
thread_local std::weak_ptr<HostController> ui_controller;
thread_local UINT taskbar_created = 0;

// Both queues are given the raw window handle, so this goes with each destruction of the listener,
// on the failure paths as well as in the destructor.
void clear_listener_cells() {
  host_event_queue().set_listener(nullptr);
  worker_messages().set_listener(nullptr);
}

// Takes ownership of the PacerArgs that start_pacer allocated and frees them when pacer_main
// returns.
DWORD WINAPI pacer_thread(void* raw) {
  std::unique_ptr<PacerArgs> args(static_cast<PacerArgs*>(raw));
  grazeling_core::name_this_thread("grazeling-pacer");
  pacer_main(*args);
  return 0;
}

// The power-saving (energy saver) status; the mingw headers lack it.
constexpr GUID kGuidPowerSavingStatus = {
    0xe00958c0, 0xc213, 0x4ace, {0xac, 0x77, 0xfe, 0xcc, 0xed, 0x2e, 0xee, 0xa5}};

struct PowerSettingGuid {
  GUID guid;
  PowerSetting setting;
};
// Drives both the registration in register_power_session and the lookup in power_broadcast. The
// ACDC entry maps to Other, which is also the lookup's fallback, so what it adds is the
// notification itself.
const PowerSettingGuid kPowerSettings[] = {
    {GUID_CONSOLE_DISPLAY_STATE, PowerSetting::ConsoleDisplayState},
    {kGuidPowerSavingStatus, PowerSetting::PowerSavingStatus},
    {GUID_ACDC_POWER_SOURCE, PowerSetting::Other},
};

// Everything of the host that the system owns. Members are released in reverse order: the
// pacer is joined before the timer and the event close, after the window is gone.
class Win32HostPlatform final : public HostPlatform {
 public:
  Win32HostPlatform(UniqueWindow listener, UniqueHandle timer, UniqueHandle stop)
      : timer_(std::move(timer)), stop_(std::move(stop)), listener_(std::move(listener)) {}

  // The stop event must be set before the wait, or the join would never end. Waiting without a
  // limit is possible because the pacer only posts messages and so never waits for this thread.
  // The timer and stop handles close after the join, since pacer_main waits on their raw values.
  // Windows lets only the creating thread destroy a window or remove an event hook, so the last
  // reference has to be dropped on that thread.
  ~Win32HostPlatform() override {
    listener_.reset();
    clear_listener_cells();
    ::SetEvent(stop_.get());
    if (pacer_) ::WaitForSingleObject(pacer_.get(), INFINITE);
    pacer_.reset();
    timer_.reset();
    stop_.reset();
    desktop_hooks_.clear();
    foreground_hook_.reset();
    unregister_power_session();
    remove_global_hooks();
    remove_raw_mouse();
  }

  // The thread gets raw copies of the handles, which this object must keep open until the join. On
  // success the new thread owns args; if CreateThread fails nobody else will free them, so they
  // are deleted here.
  bool start_pacer(std::shared_ptr<std::atomic<bool>> tick_pending) {
    auto* args = new PacerArgs{std::move(tick_pending), timer_.get(), stop_.get(), listener_.get()};
    pacer_ = UniqueHandle(::CreateThread(nullptr, 0, pacer_thread, args, 0, nullptr));
    if (!pacer_) delete args;
    return static_cast<bool>(pacer_);
  }
  HWND listener() const { return listener_.get(); }
  // The listener window goes before the rest when construction fails half way.
  void drop_listener() {
    listener_.reset();
    clear_listener_cells();
  }

  void set_timer(double wake) override {
    LARGE_INTEGER due{};
    // A negative due time means relative to now, in units of 100 ns: a result of 160000 becomes
    // -160000, or 16 ms ahead. The zero period below makes the timer fire once, so each further
    // tick needs another call; arming it again replaces the earlier due time.
    due.QuadPart = -due_time_100ns(wake, host_clock()->now());
    ::SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE);
  }
  // Cancelling doesn't take back an expiry that has already signalled the timer, so one more tick
  // can still arrive afterwards.
  void cancel_timer() override { ::CancelWaitableTimer(timer_.get()); }

  void install_global_hooks() override {
    constexpr std::pair<DWORD, DWORD> kRanges[] = {
        {0x0003, 0x0003}, {0x000B, 0x000B}, {0x0016, 0x0017},
        {0x0020, 0x0020}, {0x8002, 0x8003}, {0x8017, 0x8018},
    };
    // The new set is complete before it replaces the old one. A range that fails to hook is
    // skipped and the others still work. Out-of-context hooks call back through the message loop
    // of the thread that installed them, so this must run on a thread that pumps messages.
    std::vector<UniqueWinEventHook> hooks;
    for (auto [first, last] : kRanges) {
      UniqueWinEventHook hook(::SetWinEventHook(first, last, nullptr, global_win_event_proc, 0, 0,
                                                WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
      if (hook) hooks.push_back(std::move(hook));
    }
    hooks_ = std::move(hooks);
  }
  void remove_global_hooks() override { hooks_.clear(); }

  void register_power_session() override {
    // Drops earlier registrations first, so a repeated call doesn't pile up notifications.
    unregister_power_session();
    session_registered_ =
        ::WTSRegisterSessionNotification(listener_.get(), NOTIFY_FOR_THIS_SESSION) != FALSE;
    // Kept separately so that unregistering names the same window that was registered, even after
    // listener_ has been reset.
    session_window_ = listener_.get();
    for (const PowerSettingGuid& s : kPowerSettings) {
      UniquePowerNotify notify(
          ::RegisterPowerSettingNotification(listener_.get(), &s.guid, DEVICE_NOTIFY_WINDOW_HANDLE));
      if (notify) power_.push_back(std::move(notify));
    }
  }
  void unregister_power_session() override {
    power_.clear();
    if (session_registered_) ::WTSUnRegisterSessionNotification(session_window_);
    session_registered_ = false;
  }

  bool remove_raw_mouse() override {
    // RIDEV_REMOVE requires a null target window, unlike the registration in register_raw_mouse.
    RAWINPUTDEVICE device{1, 2, RIDEV_REMOVE, nullptr};
    return ::RegisterRawInputDevices(&device, 1, sizeof(device)) != FALSE;
  }

  bool start_icon_scan(WindowHandle icon_view, std::uint64_t generation) override {
    return spawn_icon_scan(static_cast<HWND>(icon_view), generation);
  }

  std::shared_ptr<grazeling_render::GpuContext> create_gpu() override {
    return create_desktop_gpu(listener_.get());
  }

  std::optional<ScreenPoint> cursor_position() override {
    POINT p{};
    if (!::GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{p.x, p.y};
  }

  WindowTree& window_tree() override { return system_window_tree(); }
  std::vector<MonitorInfo> monitors() override { return enumerate_monitors(); }
  ScreenSystem& screen_system() override { return system_screen_system(); }

  bool start_bake_worker(std::shared_ptr<grazeling_render::BakeJobChannel> jobs) override {
    try {
      // The detached thread captures only the shared channel and nothing of this object, so it may
      // outlive the platform. False comes back when the system can't start a thread; an exception
      // inside the worker is logged and doesn't reach the caller.
      std::thread([jobs] {
        grazeling_core::name_this_thread("grazeling-bake");
        HostBakeSink sink;
        try {
          grazeling_render::bake_worker(*jobs, sink);
        } catch (const std::exception& e) {
          grazeling_core::log::error("grazeling::win::host::controller", "the bake worker ended: {}", e.what());
        }
        // Whatever ended the worker, the next job finds the channel closed.
        jobs->close();
      }).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void hook_icon_view(WindowHandle list_view) override {
    // Old hooks go first, so a null view simply means unhooking. The new hooks are limited to the
    // process and thread that own the view, and each range covers all event values between its two
    // ends.
    desktop_hooks_.clear();
    if (list_view == nullptr) return;
    DWORD process = 0;
    DWORD thread = ::GetWindowThreadProcessId(static_cast<HWND>(list_view), &process);
    constexpr std::pair<DWORD, DWORD> kRanges[] = {
        {EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY},
        {EVENT_OBJECT_REORDER, EVENT_OBJECT_REORDER},
        {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE},
    };
    for (auto [first, last] : kRanges) {
      UniqueWinEventHook hook(::SetWinEventHook(first, last, nullptr, desktop_win_event_proc,
                                                process, thread, WINEVENT_OUTOFCONTEXT));
      if (hook) desktop_hooks_.push_back(std::move(hook));
    }
  }

  PowerReading read_power() override { return host::read_power(); }
  std::optional<int> notification_state() override { return host::notification_state(); }
  std::vector<ScreenRect> covering_windows(std::int32_t min_size) override {
    return collect_covering_windows(min_size, ::GetCurrentProcessId());
  }
  std::uint32_t own_process_id() override { return ::GetCurrentProcessId(); }
  std::uint32_t window_process(WindowHandle window) override {
    DWORD process = 0;
    // Zero stands for both a null handle and a window that no longer exists.
    if (window == nullptr || ::GetWindowThreadProcessId(static_cast<HWND>(window), &process) == 0) {
      return 0;
    }
    return process;
  }
  WindowHandle foreground_window() override { return ::GetForegroundWindow(); }
  bool hook_foreground(std::uint32_t process_id) override {
    // The previous hook is gone even if the new one fails, so false means that no process is being
    // followed. Thread 0 covers all threads of the given process.
    foreground_hook_.reset();
    HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr,
                          global_win_event_proc, process_id, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr || hook == reinterpret_cast<HWINEVENTHOOK>(-1)) return false;
    foreground_hook_ = UniqueWinEventHook(hook);
    return true;
  }
  void unhook_foreground() override { foreground_hook_.reset(); }

  bool primary_button_down() override {
    // GetAsyncKeyState reports physical buttons, so the swap setting has to pick which one is
    // primary. The top bit means held now; the cast to unsigned short keeps sign extension out of
    // the mask test, and the low bit is ignored.
    const int key = primary_button_key(::GetSystemMetrics(SM_SWAPBUTTON) != 0);
    return (static_cast<unsigned short>(::GetAsyncKeyState(key)) & 0x8000u) != 0;
  }
  bool register_raw_mouse() override {
    // RIDEV_INPUTSINK delivers mouse input even while another window has the focus, and it needs a
    // real target window, here the listener.
    RAWINPUTDEVICE device{1, 2, RIDEV_INPUTSINK, listener_.get()};
    return ::RegisterRawInputDevices(&device, 1, sizeof(device)) != FALSE;
  }
  DragDistance drag_distance() override {
    return effective_drag_distance(::GetSystemMetrics(SM_CXDRAG), ::GetSystemMetrics(SM_CYDRAG));
  }
  bool drag_image_visible() override {
    HWND image = ::FindWindowW(L"SysDragImage", nullptr);
    return image != nullptr && ::IsWindowVisible(image);
  }
  bool desktop_under_point(ScreenPoint point, const DesktopAttachment* attachment) override {
    return host::desktop_under_point(::GetCurrentProcessId(), point.x, point.y, attachment);
  }

 private:
  UniqueHandle timer_;
  UniqueHandle stop_;
  UniqueHandle pacer_;
  UniqueWindow listener_;
  std::vector<UniqueWinEventHook> hooks_;
  std::vector<UniqueWinEventHook> desktop_hooks_;
  UniqueWinEventHook foreground_hook_;
  std::vector<UniquePowerNotify> power_;
  bool session_registered_ = false;
  HWND session_window_ = nullptr;
};

// The data of a power-setting change as the flags want it.
bool power_broadcast(PowerSessionState& state, WPARAM event, LPARAM lparam) {
  // Only a setting change with a record carries data; other events go on as a bare code. A GUID
  // that isn't in the table stays Other. The span points into the system's record, which is valid
  // only while the message is being handled.
  if (event != kPbtPowerSettingChange || lparam == 0) {
    return state.on_power_broadcast(static_cast<std::uint32_t>(event));
  }
  const auto* record = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
  PowerSetting setting = PowerSetting::Other;
  for (const PowerSettingGuid& s : kPowerSettings) {
    if (::IsEqualGUID(record->PowerSetting, s.guid)) setting = s.setting;
  }
  std::span<const std::uint8_t> data(record->Data, record->DataLength);
  return state.on_power_broadcast(kPbtPowerSettingChange, setting, data);
}

}  // namespace

void pacer_main(const PacerArgs& args) {
  HANDLE handles[2] = {args.timer, args.stop};
  for (;;) {
    DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    // The timer is index 0, so the stop event (WAIT_OBJECT_0 + 1) and a failed wait both end the
    // thread. If both are signalled the timer is reported first; it resets itself on that wait,
    // and the next round sees the stop event.
    if (woke != WAIT_OBJECT_0) return;
    // At most one tick is outstanding: if the flag was already true nothing is posted. When the
    // post fails, the flag is cleared again, because no message will arrive to have it noted and
    // later ticks would be blocked.
    if (!args.tick_pending->exchange(true) &&
        !::PostMessageW(args.listener, WM_PACER_TICK, 0, 0)) {
      args.tick_pending->store(false);
    }
  }
}

void pump_from_window() {
  if (std::shared_ptr<HostController> controller = ui_controller.lock()) controller->run_pump();
}

// The listener's timer that runs a pump put off for paints and input.
constexpr UINT_PTR kPumpAfterPaintTimer = 1;
thread_local bool tick_put_off = false;

void pump_now(HWND window) {
  ::KillTimer(window, kPumpAfterPaintTimer);
  // The timer is killed above because a window timer repeats until then. The tick is noted before
  // the pump runs, and the exchange makes sure that one put-off tick is noted once.
  if (std::exchange(tick_put_off, false)) {
    if (auto controller = ui_controller.lock()) controller->note_tick();
  }
  pump_from_window();
}

// A thread's posted messages come before its input and its paints, which come before its
// timers. Frames that are due again by the time a pump ends (a machine too slow for its frame
// rate) would keep a message posted at all times, and no dialog or menu of the thread would
// paint or take input. So while input or a paint waits, the pump runs from a timer instead;
// an unnoted tick keeps the pacer from posting another meanwhile.
void pump_after_paints(HWND window, bool tick) {
  // The flag is sticky: if a tick is put off and a WM_HOST_EVENTS follows with tick false, it
  // stays true until pump_now notes it.
  tick_put_off = tick_put_off || tick;
  // The high word tells what is in the queue now, the low word only what was added since the last
  // check. If SetTimer fails, the pump runs at once instead of being lost. Reusing the id replaces
  // the pending timer, so there is never more than one.
  if (HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT)) != 0 &&
      ::SetTimer(window, kPumpAfterPaintTimer, USER_TIMER_MINIMUM, nullptr) != 0) {
    return;
  }
  pump_now(window);
}

LRESULT CALLBACK listener_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_WININICHANGE:
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      push_host_event(event::DisplayChanged{});
      break;
    case WM_INPUT: {
      // On 64-bit Windows a mouse record fills exactly 48 bytes, 24 of header and 24 of data. A
      // larger record from another device makes the call return -1 and is ignored.
      alignas(8) std::uint8_t buffer[48] = {};
      UINT size = sizeof(buffer);
      UINT read = ::GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, buffer, &size,
                                    sizeof(RAWINPUTHEADER));
      const auto* input = reinterpret_cast<const RAWINPUT*>(buffer);
      if (read != static_cast<UINT>(-1) && input->header.dwType == RIM_TYPEMOUSE) {
        push_host_event(event::RawMouse{input->data.mouse.usButtonFlags});
      }
      // Breaks out rather than returning, so that DefWindowProcW gets WM_INPUT and the system can
      // release the input data.
      break;
    }
    case WM_POWERBROADCAST: {
      // The lock yields null while create_host_controller is still at work and after the
      // controller is gone; the message is then answered without an event.
      auto controller = ui_controller.lock();
      if (controller && power_broadcast(controller->power_session(), wparam, lparam)) {
        push_host_event(event::PowerChanged{});
      }
      return TRUE;
    }
    case WM_WTSSESSION_CHANGE: {
      auto controller = ui_controller.lock();
      if (controller && controller->power_session().on_session_change(static_cast<std::uint32_t>(wparam))) {
        push_host_event(event::PowerChanged{});
      }
      return 0;
    }
    case WM_PACER_TICK:
      pump_after_paints(window, true);
      return 0;
    case WM_HOST_EVENTS:
    case WM_HOST_MESSAGES:
      pump_after_paints(window, false);
      return 0;
    case WM_TIMER:
      if (wparam != kPumpAfterPaintTimer) break;
      pump_now(window);
      return 0;
    case WM_GPU_DEVICE_LOST:
      push_host_event(event::GpuLost{});
      return 0;
    default:
      // The zero check matters because registering the message can fail with 0, and 0 is also the
      // value of WM_NULL.
      if (taskbar_created != 0 && message == taskbar_created) {
        push_host_event(event::TaskbarCreated{});
        return 0;
      }
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

std::shared_ptr<HostController> create_host_controller(std::shared_ptr<settings::PrefsStore> prefs) {
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  if (module == nullptr) return nullptr;
  WNDCLASSEXW wc = {sizeof(wc)};
  wc.lpfnWndProc = listener_proc;
  wc.hInstance = module;
  wc.lpszClassName = kListenerClass;
  ::RegisterClassExW(&wc);  // a second controller finds the class registered

  // A normal top-level window that is never shown, not a message-only one: the desktop's
  // broadcasts and the test surface of the GPU set-up need a real window.
  UniqueWindow listener(::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kListenerClass,
                                          L"Grazeling host", WS_POPUP, 0, 0, 16, 16, nullptr,
                                          nullptr, module, nullptr));
  if (!listener) return nullptr;
  taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");
  HWND hwnd = listener.get();
  host_event_queue().set_listener(hwnd);
  worker_messages().set_listener(hwnd);

  std::shared_ptr<grazeling_render::GpuContext> gpu = create_desktop_gpu(hwnd);
  UniqueHandle timer(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                              TIMER_ALL_ACCESS));
  // Second try without the high-resolution flag, for systems that reject it; ticks may then be
  // less exact.
  if (gpu && !timer) {
    timer = UniqueHandle(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  }
  // Manual reset and initially unsignalled: once set, the event stays set, so the pacer can't miss
  // the stop.
  UniqueHandle stop(gpu && timer ? ::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr);
  if (!gpu || !timer || !stop) {
    listener.reset();
    clear_listener_cells();
    return nullptr;
  }

  // Moves the three handles into the platform; from here its destructor cleans up. The controller
  // shares the platform, which is copied rather than moved into Parts because start_pacer still
  // needs it below.
  auto platform = std::make_shared<Win32HostPlatform>(std::move(listener), std::move(timer),
                                                      std::move(stop));
  auto controller = std::make_shared<HostController>(HostController::Parts{
      std::move(prefs), std::move(gpu), platform, host_clock(), &host_event_queue(),
      &worker_messages()});
  if (!platform->start_pacer(controller->tick_pending())) {
    platform->drop_listener();
    return nullptr;
  }
  // Set last and held weakly, so the window procedure reaches only a fully started controller and
  // doesn't keep it alive.
  ui_controller = controller;
  return controller;
}

}  // namespace grazeling::win::host
