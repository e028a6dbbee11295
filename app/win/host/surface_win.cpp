/*
 * Creates the desktop window a screen is drawn in and answers its messages. The order of creation
 * matters: a hidden pop-up, its GPU surface, the surface configuration, then the change to a child
 * window and its placement on the desktop. The window enters an owning record straight after
 * creation, so each early return cleans up through destroy_if_window. When a window is destroyed,
 * its procedure posts an event to the host.
 */
#include "app/win/host/surface_win.h"

#include <mutex>

#include "app/presentation/presentation.h"
#include "app/win/host/desktop_win.h"
#include "app/win/host/events_win.h"
#include "core/log.h"
#include "core/win/wide.h"

namespace grazeling::win::host {
namespace {

namespace gpu = grazeling_render::gpu;

constexpr std::string_view kLogTarget = "grazeling::win::host::surface";
constexpr wchar_t kMeadowClass[] = L"GrazelingMeadow";

void register_meadow_class() {
  static std::once_flag once;
  // Screens share one window class and it has to exist before the first CreateWindowExW, so
  // registration runs once, however many windows are made.
  std::call_once(once, [] {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = meadow_window_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kMeadowClass;
    ::RegisterClassExW(&wc);
  });
}

// Must be called straight after the failing call, because later Win32 calls can overwrite the
// thread's last error.
std::string last_error_text() { return grazeling_core::win::system_error_text(::GetLastError()); }


}  // namespace

void destroy_if_window(WindowHandle window) {
  if (::IsWindow(static_cast<HWND>(window))) ::DestroyWindow(static_cast<HWND>(window));
}

LRESULT CALLBACK meadow_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Validating clears the update region; otherwise Windows would keep sending WM_PAINT for it.
    case WM_PAINT:
      ::ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased, so no default erase paints over the GPU's
      // frames.
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_NCDESTROY:
      // This is the last message a window gets, so the handle in the event serves to identify the
      // window, not to call it. The message still goes on to DefWindowProcW.
      push_host_event(event::WindowDestroyed{window});
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

std::expected<Surface, std::string> create_surface(grazeling_render::GpuContext* gpu,
                                                   const DesktopAttachment& attachment, ScreenRect monitor,
                                                   std::uint32_t render_width, std::uint32_t render_height,
                                                   PresentTarget target) {
  if (target == PresentTarget::Visual) {
    // Refused before any window is made, so nothing needs undoing. Without a GPU the Noop back end
    // stands in, which gives the DX12 message.
    return std::unexpected(visual_target_error(gpu != nullptr ? gpu->adapter().backend : gpu::Backend::Noop));
  }
  if (gpu == nullptr) return std::unexpected("create_surface: no GPU device");
  const MeadowWindowStyle style = meadow_window_style(attachment.layout);
  register_meadow_class();
  // Right and bottom are exclusive: a monitor from 1920 to 3840 is 1920 wide.
  const int width = monitor.right - monitor.left;
  const int height = monitor.bottom - monitor.top;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // The window starts as a hidden pop-up and becomes the desktop's child once its GPU surface
  // is made: Vulkan refuses surfaces on child windows under Wine (VK_ERROR_INCOMPATIBLE_DRIVER).
  HWND window = ::CreateWindowExW(style.ex_style, kMeadowClass, L"Grazeling", WS_POPUP | WS_DISABLED | WS_CLIPSIBLINGS,
                                  0, 0, width, height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return std::unexpected("CreateWindowEx: " + last_error_text());
  // From here on a failure destroys the window with the surface record.
  Surface surface;
  surface.window = OwnedWindow(window, destroy_if_window);
  surface.rect = monitor;
  surface.render_width = render_width;
  surface.render_height = render_height;
  surface.target = target;
  surface.layered = style.layered;
  // A layered window stays invisible until its attributes are set; alpha 255 makes it fully
  // opaque.
  if (style.layered && !::SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA)) {
    return std::unexpected("SetLayeredWindowAttributes: " + last_error_text());
  }
  std::expected<gpu::Surface, gpu::GpuError> made = gpu->instance().create_surface(gpu::NativeWindow{window, instance});
  if (!made) return std::unexpected("create_surface: " + made.error().message());
  surface.gpu_surface.emplace(std::move(*made));
  // The surface is configured at the render size, which is passed separately from the monitor
  // rectangle and may differ from the window's size.
  std::expected<gpu::SurfaceConfiguration, std::string> config = presentation::configure_surface(
      *gpu, *surface.gpu_surface, presentation::SurfaceRole::Wallpaper, render_width, render_height);
  if (!config) return std::unexpected(config.error());
  surface.config = *config;
  surface.format = drawing_format(*config);
  surface.copy_source = has(config->usage, gpu::TextureUsage::CopySrc);
  ::SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD | WS_DISABLED | WS_CLIPSIBLINGS);
  // Runs after the style has become WS_CHILD. The window was created at 0,0, so its place on the
  // desktop comes from the monitor rectangle passed here.
  if (!place_in_desktop(system_window_tree(), window, attachment, monitor, false)) {
    return std::unexpected("attach");
  }
  grazeling_core::log::info(kLogTarget, "wallpaper window {}x{} at {},{} presenting through {}{}", width, height,
                            monitor.left, monitor.top, present_target_name(target),
                            style.layered ? " (layered)" : "");
  return surface;
}

}  // namespace grazeling::win::host
