// The floor under the measurement's figures: a window's surface only cleared and presented,
// at a given size and rate, measured as the measurement mode measures the whole program.
// A benchmark helper, never shipped.
//
//   empty_frame_floor <width> <height> <fps> <seconds> [<wake ms>]
//
// Prints one JSON object with "cpu_ms_per_frame", "main_thread_cpu_ms_per_frame",
// "cpu_percent_of_one_core" and "fps" over the run after a 2 s warm-up. Run it with
// GRAZELING_WARP set for the software adapter, as the measurement runs.
// With fps 0 it presents one frame and then only waits in a message loop for <seconds>: the
// cost of a process that holds the same GPU and window and does nothing, the floor under
// resting. With a wake period it also wakes that often when no message comes, as the
// measurement mode's loop does (100 ms), so that loop's own share can be told apart.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/presentation/presentation.h"
#include "app/win/host/scene_glue_win.h"
#include "render/gpu/gpu.h"

namespace gpu = grazeling_render::gpu;

namespace {

double seconds_of(const FILETIME& a, const FILETIME& b) {
  auto units = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(units(a) + units(b)) * 1e-7;
}

struct Cpu {
  double process = 0.0, thread = 0.0;
};
Cpu cpu_now() {
  FILETIME created, ended, kernel, user;
  Cpu c;
  if (::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) c.process = seconds_of(kernel, user);
  if (::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user)) c.thread = seconds_of(kernel, user);
  return c;
}

double now_s() {
  LARGE_INTEGER count, frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 6) {
    std::fputs("usage: empty_frame_floor <width> <height> <fps> <seconds> [<wake ms>]\n", stderr);
    return 2;
  }
  const auto width = static_cast<std::uint32_t>(std::wcstoul(argv[1], nullptr, 10));
  const auto height = static_cast<std::uint32_t>(std::wcstoul(argv[2], nullptr, 10));
  const double fps = std::wcstod(argv[3], nullptr);
  const double seconds = std::wcstod(argv[4], nullptr);
  if (width == 0 || height == 0 || !(fps >= 0.0) || !(seconds > 0.0)) return 2;
  const bool idle = fps == 0.0;
  const auto wake_ms = argc == 6 ? static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)) : 0;

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {sizeof(wc)};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"GrazelingEmptyFrame";
  ::RegisterClassExW(&wc);
  HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"empty frame", WS_POPUP | WS_VISIBLE, 0,
                                  0, static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                                  instance, nullptr);
  if (window == nullptr) return 1;
  auto context = grazeling::win::host::create_desktop_gpu(window);
  if (!context) {
    std::fputs("no GPU\n", stderr);
    return 1;
  }
  auto surface = context->instance().create_surface(gpu::NativeWindow{window, instance});
  if (!surface) return 1;
  auto config = grazeling::presentation::configure_surface(
      *context, *surface, grazeling::presentation::SurfaceRole::Wallpaper, width, height);
  if (!config) return 1;

  const double start = now_s();
  const double warm = start + 2.0;
  double next = start;
  std::uint64_t frames = 0;
  Cpu a;
  double a_time = 0.0;
  bool measuring = false;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    double t = now_s();
    if (!measuring && t >= warm) {
      measuring = true;
      a = cpu_now();
      a_time = t;
      frames = 0;
    }
    if (t >= warm + seconds) break;
    if (idle && frames != 0) {
      // Measured from the first frame on; one timer for the whole wait, so the only other
      // wake-ups are the system's own.
      a = cpu_now();
      a_time = now_s();
      frames = 0;
      if (wake_ms != 0) {
        while (now_s() < a_time + seconds) {
          while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
          ::MsgWaitForMultipleObjectsEx(0, nullptr, wake_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        break;
      }
      if (::SetTimer(nullptr, 0, static_cast<UINT>(seconds * 1000.0) + 1, nullptr) == 0) break;
      while (now_s() < a_time + seconds && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
      }
      break;
    }
    if (t < next) {
      ::Sleep(static_cast<DWORD>((next - t) * 1000.0));
      continue;
    }
    next += 1.0 / fps;
    if (next < t) next = t;
    gpu::SurfaceTexture texture = surface->current_texture(context->device());
    if (texture.status != gpu::SurfaceTextureStatus::Good &&
        texture.status != gpu::SurfaceTextureStatus::Suboptimal) {
      continue;
    }
    auto view = texture.texture.create_view("empty frame");
    if (!view) continue;
    gpu::CommandEncoder encoder = context->device().create_command_encoder("empty frame");
    {
      gpu::RenderPass pass = encoder.begin_render_pass(
          "empty frame", gpu::RenderPassDesc{{gpu::ColorAttachment{&*view, nullptr, gpu::LoadOp::Clear,
                                                                   gpu::StoreOp::Store, gpu::Color{0.2, 0.5, 0.2, 1.0}}}});
      pass.end();
    }
    auto commands = encoder.finish("empty frame");
    if (commands) (void)context->queue().submit(std::move(*commands));
    surface->present();
    ++frames;
  }
  const Cpu b = cpu_now();
  const double t = now_s() - a_time;
  const double f = static_cast<double>(frames);
  std::printf(
      "{\"cpu_ms_per_frame\": %.3f, \"cpu_percent_of_one_core\": %.2f, \"fps\": %.2f, "
      "\"main_thread_cpu_ms_per_frame\": %.3f}\n",
      f > 0 ? (b.process - a.process) * 1000.0 / f : 0.0, t > 0 ? (b.process - a.process) / t * 100.0 : 0.0,
      t > 0 ? f / t : 0.0, f > 0 ? (b.thread - a.thread) * 1000.0 / f : 0.0);
  ::DestroyWindow(window);
  return 0;
}
