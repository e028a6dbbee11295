/*
 * Shows the desktop ring in a borderless popup window and reports pointer activity on it to the
 * application window. A caller runs ensure_window first and then render, which computes the ring's
 * bounds and hands them to the composition path or the layered path, as chosen when the window was
 * made. Both paths draw through encode_glass, which also refreshes the drop circles that the
 * window procedure uses to choose the cursor. The window procedure finds those circles through a
 * per-thread map from window handle to shared state, and the mouse hook works from per-thread
 * state too, so windows, hook and calls belong on one thread. hide releases the drawing resources
 * but keeps the window, while destroy_window and reset remove it as well.
 */
#include "app/win/ui/desktop_ring_win.h"

#include <dcomp.h>
#include <windowsx.h>
#include <wrl/client.h>

#include <cstring>
#include <map>

#include "app/presentation/presentation.h"
#include "app/win/ui/app_messages.h"
#include "app/win/ui/text_drawing_win.h"
#include "core/log.h"

namespace grazeling::win::ui {

namespace {

using Microsoft::WRL::ComPtr;

constexpr std::string_view kLogTarget = "grazeling::win::ui::desktop_ring";

#ifndef WS_EX_NOREDIRECTIONBITMAP
constexpr DWORD WS_EX_NOREDIRECTIONBITMAP = 0x00200000L;
#endif

// WS_EX_TRANSPARENT is the one flag here that changes later: set_interactive removes it while the
// ring takes the pointer and puts it back afterwards.
constexpr DWORD kRingStyleEx = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;

// A composition visual draws where the window has no bitmap of its own; a layered bitmap
// needs that bitmap, and a window given layered attributes refuses the bitmap.
DWORD ring_style_ex(RingPresentPath path) {
  return path == RingPresentPath::Composition ? kRingStyleEx | WS_EX_NOREDIRECTIONBITMAP : kRingStyleEx;
}

using UniqueDc = UniqueSystemObject<HDC, ::DeleteDC>;
using UniqueBitmap = UniqueSystemObject<HBITMAP, ::DeleteObject>;

using UniqueHook = UniqueSystemObject<HHOOK, ::UnhookWindowsHookEx>;

// The ring that currently takes the pointer. It is kept apart from DesktopRing because a hook
// callback receives no user pointer.
struct HookState {
  bool armed = false;
  HWND ring = nullptr;
  HWND app = nullptr;
};

// An entry is added once CreateWindowExW has returned and is erased on WM_NCDESTROY. Messages sent
// during creation therefore find no entry, and handlers must accept a null result from shared_of.
thread_local std::map<HWND, std::shared_ptr<RingWindowShared>> window_map;
thread_local HookState hook_state;
// One hook serves the rings of this thread. Windows calls a low-level mouse hook on the thread
// that installed it, so the callback sees this same hook_state; that thread must keep pumping
// messages.
thread_local UniqueHook hook;

std::shared_ptr<RingWindowShared> shared_of(HWND window) {
  const auto found = window_map.find(window);
  return found != window_map.end() ? found->second : nullptr;
}

void register_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ring_wndproc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kDesktopRingClass;
  RegisterClassExW(&wc);  // fails harmlessly once the class exists
}

// The pointer's phase for the application window, with the screen point packed as the
// message's low and high 16 bits.
LPARAM screen_point_param(POINT p) {
  // Masking before the shift keeps a negative x from spilling into the y half. The point (40, 60)
  // packs to 0x003C0028, and x = -5 becomes 0xFFFB, which the receiver must read back as a signed
  // 16-bit value.
  return static_cast<LPARAM>((static_cast<std::uint32_t>(p.x) & 0xFFFFu) |
                             ((static_cast<std::uint32_t>(p.y) & 0xFFFFu) << 16));
}

using CreateDevice2Fn = HRESULT(WINAPI*)(IUnknown*, REFIID, void**);

// DirectComposition is looked up at run time: a system without it only loses the ring.
CreateDevice2Fn composition_entry() {
  // The static runs the lookup once and remembers a null result too. The module is not freed, so
  // the function pointer stays valid.
  static const auto entry = [] {
    HMODULE module = LoadLibraryW(L"dcomp.dll");
    return module ? reinterpret_cast<CreateDevice2Fn>(
                        reinterpret_cast<void*>(GetProcAddress(module, "DCompositionCreateDevice2")))
                  : nullptr;
  }();
  return entry;
}

}  // namespace

struct DesktopRing::Composition {
  // Members are destroyed from last to first, so this order releases the surface first and the
  // device last. Keep it when adding fields.
  ComPtr<IDCompositionDevice> device;
  ComPtr<IDCompositionTarget> target;
  ComPtr<IDCompositionVisual> visual;
  std::optional<gpu::Surface> surface;
  gpu::SurfaceConfiguration configuration;
};

// The layered path: the off-screen frames, and the bitmap the window is handed, selected into
// a memory device context. Each frame remembers the bounds it was drawn for, since the one
// shown may be older than the one drawn.
struct DesktopRing::Layered {
  explicit Layered(LayeredFrames::ReadbackFault fault) : frames(std::move(fault)) {}

  // A top-down 32-bit bitmap of this size; false when the system refuses it.
  bool fit_bitmap(std::uint32_t w, std::uint32_t h) {
    // An unchanged size keeps the bitmap and its current pixels. Otherwise the fields are emptied
    // before anything new is made, so a failure leaves an empty pixel span and not a stale
    // pointer.
    if (bitmap && w == width && h == height) return true;
    // The device context goes first because GDI does not delete a bitmap that is still selected
    // into one. For the same reason bitmap is declared before dc, and made before memory.
    dc.reset();
    bitmap.reset();
    bits = nullptr;
    width = height = 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    // A negative height asks for a top-down bitmap, so the first byte of bits belongs to the top
    // row.
    info.bmiHeader.biHeight = -static_cast<LONG>(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    UniqueBitmap made(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    UniqueDc memory(CreateCompatibleDC(nullptr));
    if (!made || !memory || pixels == nullptr) return false;
    SelectObject(memory.get(), made.get());
    bitmap = std::move(made);
    dc = std::move(memory);
    bits = static_cast<std::uint8_t*>(pixels);
    width = w;
    height = h;
    return true;
  }
  // Rows of 32-bit pixels need no padding, so 200 by 100 pixels give exactly 80,000 bytes. The
  // span is empty while no bitmap is fitted.
  std::span<std::uint8_t> pixels() const { return {bits, std::size_t{width} * height * 4}; }

  LayeredFrames frames;
  // Keyed by frame number. An entry is added after a successful submit and erased once that frame
  // or a newer one is taken for showing.
  std::map<std::uint64_t, PixelRect> frame_bounds;
  UniqueBitmap bitmap;
  UniqueDc dc;
  std::uint8_t* bits = nullptr;
  std::uint32_t width = 0, height = 0;
  PixelRect shown_bounds;
  std::uint64_t updates = 0;
};

DesktopRing::DesktopRing(std::shared_ptr<grazeling_render::GpuContext> gpu, HWND app_window,
                         LayeredFrames::ReadbackFault readback_fault)
    : gpu_(std::move(gpu)),
      shared_(std::make_shared<RingWindowShared>()),
      app_window_(app_window),
      text_(text_drawing(new_text_system())),
      readback_fault_(std::move(readback_fault)) {
  shared_->app_window = app_window;
}

DesktopRing::~DesktopRing() { destroy_window(); }

void DesktopRing::destroy_window() {
  // Hiding comes first because disarming the hook and blanking the layered bitmap both need a live
  // window handle.
  hide();
  window_.reset();
  path_.reset();
}

void DesktopRing::reset(std::shared_ptr<grazeling_render::GpuContext> gpu) {
  destroy_window();
  config_.reset();
  // A value that real bounds do not reach, so the next composition render sees a changed offset
  // and commits it.
  last_offset_ = {INT32_MIN, INT32_MIN};
  glass_.reset();
  gpu_ = std::move(gpu);
  // The old window has already left the map, so a new shared state can replace the old one without
  // a window procedure still reading the previous circles.
  shared_ = std::make_shared<RingWindowShared>();
  shared_->app_window = app_window_;
  labels_.clear();
  text_ = text_drawing(new_text_system());
  last_scale_ = 0.0f;
  backdrop_grabbed_ = false;
}

void DesktopRing::drop_surface() {
  composition_.reset();  // the surface before the visual, target and device it lives on
  layered_.reset();
  last_offset_ = {INT32_MIN, INT32_MIN};
}

std::expected<void, std::uint32_t> DesktopRing::ensure_window(const RingWindowConfig& config) {
  // A different owner or rectangle calls for a new window, even if only the position moved. A
  // change of scale alone keeps the window and is dealt with by the label check below.
  if (!config_ || config_->owner != config.owner || config_->rect != config.rect) {
    if (window_) {
      // Runs while the handle is still valid, so that the hook is not left armed for a window that
      // no longer exists.
      set_interactive(false);
      drop_surface();
      window_.reset();
      path_.reset();
    }
  }
  if (labels_stale(last_scale_, config.scale)) {
    labels_.clear();
    last_scale_ = config.scale;
  }
  // Stored before the window is created. If creation fails, the next call with the same
  // configuration still finds window_ empty and tries again.
  config_ = config;
  const host::ScreenRect& r = config.rect;
  shared_->origin = {r.left, r.top};
  if (!window_) {
    register_class();
    const RingPresentPath path = choose_ring_present_path(
        gpu_ ? gpu_->adapter().backend : gpu::Backend::Noop, kGpuLayerHasVisualSurfaces);
    HWND window = CreateWindowExW(ring_style_ex(path), kDesktopRingClass, L"", WS_POPUP, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, static_cast<HWND>(config.owner),
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return std::unexpected(static_cast<std::uint32_t>(GetLastError()));
    window_ = UniqueWindow(window);
    path_ = path;
    // A layered window stays invisible until it gets either attributes or a bitmap. The
    // composition path sets full opacity here; the layered path must not, because
    // UpdateLayeredWindow fails once attributes have been set.
    if (path == RingPresentPath::Composition) SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    grazeling_core::log::info(kLogTarget, "desktop menu window {}x{} at {},{} drawing through {}", r.right - r.left,
                              r.bottom - r.top, r.left, r.top, ring_present_path_name(path));
    window_map[window] = shared_;
  }
  // Runs for an existing window too: it shows the window again after hide and restores the full
  // rectangle, which a layered update shrinks to the ring's bounds. SWP_NOACTIVATE leaves the
  // focus where it was.
  if (!SetWindowPos(window_.get(), HWND_BOTTOM, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    SWP_SHOWWINDOW | SWP_NOACTIVATE)) {
    return std::unexpected(static_cast<std::uint32_t>(GetLastError()));
  }
  return {};
}

bool DesktopRing::render(const ring_layout::RingLayout& layout) {
  if (!window_ || !gpu_ || !path_) return false;
  // The bounds are relative to the top-left of the configured rectangle. A layout without a ring
  // has none, and render then returns false.
  const auto b = ring_bounds(layout, config_);
  if (!b) return false;
  return *path_ == RingPresentPath::Composition ? render_composition(layout, *b) : render_layered(layout, *b);
}

bool DesktopRing::encode_glass(gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                               gpu::TextureFormat format, const ring_layout::RingLayout& layout,
                               const PixelRect& b) {
  gpu::Device& device = gpu_->device();
  const double s = ring_scale(config_);
  // The overlay is built for one target format, so it is made again when the format differs. If
  // that fails, the circles still describe the previous frame.
  if (!glass_ || glass_->target_format() != format) {
    auto made = glass::GlassOverlay::create(device, format);
    if (!made) return false;
    glass_.emplace(std::move(*made));
  }
  const RingGlass glass = ring_window_glass(layout, config_, b);
  shared_->circles.clear();
  for (const auto& d : glass.drops) {
    // Glass positions are relative to the bounds, while the window procedure needs them relative
    // to the origin. With bounds starting at x = 60, a drop at 90 is stored as 150.
    shared_->circles.push_back({d.x + static_cast<double>(b.left), d.y + static_cast<double>(b.top), d.radius});
  }
  if (backdrop_grabbed_) {
    backdrop_.soften(device, gpu_->queue(), encoder, *glass_);
  } else {
    backdrop_ = glass::BackdropSet{};
  }
  const bool with_backdrop = backdrop_grabbed_;
  // A grab serves one encoded frame: the flag is consumed here, so grab_backdrop has to run again
  // before the next frame that should have a backdrop. Softening is recorded in the same encoder
  // ahead of the glass that samples it.
  backdrop_grabbed_ = false;
  if (text_) fill_label_cache(labels_, glass, *text_, s, device, gpu_->queue());
  encode_ring_glass(device, gpu_->queue(), encoder, *glass_, target, static_cast<std::uint32_t>(b.right - b.left),
                    static_cast<std::uint32_t>(b.bottom - b.top), s, glass, labels_,
                    with_backdrop ? &backdrop_ : nullptr);
  return true;
}

bool DesktopRing::render_composition(const ring_layout::RingLayout& layout, const PixelRect& b) {
  const auto width = static_cast<std::uint32_t>(b.right - b.left);
  const auto height = static_cast<std::uint32_t>(b.bottom - b.top);
  if (composition_ && composition_->surface) {
    Composition& c = *composition_;
    if (c.configuration.width != width || c.configuration.height != height) {
      if (!presentation::reconfigure_surface(*gpu_, *c.surface, presentation::SurfaceRole::Ring,
                                             c.configuration, width, height)) {
        return false;
      }
    }
  } else {
    const CreateDevice2Fn create = composition_entry();
    if (!create) return false;
    auto c = std::make_unique<Composition>();
    if (FAILED(create(nullptr, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(c->device.GetAddressOf())))) {
      return false;
    }
    if (FAILED(c->device->CreateTargetForHwnd(window_.get(), TRUE, &c->target))) return false;
    if (FAILED(c->device->CreateVisual(&c->visual))) return false;
    if (FAILED(c->target->SetRoot(c->visual.Get()))) return false;
    // Only a GPU layer that makes surfaces for a visual chooses this path; without one there
    // is nothing to present through, and what was made is released.
    return false;
  }

  Composition& c = *composition_;
  // DirectComposition applies property changes at Commit. last_offset_ is updated after the commit
  // succeeds, so a failed one is repeated at the next render.
  if (b.left != last_offset_.x || b.top != last_offset_.y) {
    c.visual->SetOffsetX(static_cast<float>(b.left));
    c.visual->SetOffsetY(static_cast<float>(b.top));
    if (FAILED(c.device->Commit())) return false;
    last_offset_ = {b.left, b.top};
  }

  gpu::SurfaceTexture frame = c.surface->current_texture(gpu_->device());
  // A timeout gives no texture to draw into. It counts as success if circles from an earlier
  // encoded frame exist, and as failure if nothing has been drawn yet.
  if (frame.status == gpu::SurfaceTextureStatus::Timeout) return !shared_->circles.empty();
  if (frame.status != gpu::SurfaceTextureStatus::Good &&
      frame.status != gpu::SurfaceTextureStatus::Suboptimal) {
    return false;
  }
  auto target = frame.texture.create_view("desktop ring");
  if (!target) return false;
  gpu::CommandEncoder encoder = gpu_->device().create_command_encoder("desktop ring");
  if (!encode_glass(encoder, *target, frame.texture.format(), layout, b)) return false;
  auto commands = encoder.finish("desktop ring");
  // The commands must be submitted before present, which hands the finished texture to the visual.
  if (!commands || !gpu_->queue().submit(std::move(*commands))) return false;
  c.surface->present();
  return true;
}

// Draws into an off-screen frame, copies it to a read-back buffer and gives the window the newest
// frame that has come back, which may be from an earlier call. True means that nothing failed, not
// that the window now shows this layout.
bool DesktopRing::render_layered(const ring_layout::RingLayout& layout, const PixelRect& b) {
  const auto width = static_cast<std::uint32_t>(b.right - b.left);
  const auto height = static_cast<std::uint32_t>(b.bottom - b.top);
  if (!layered_) layered_ = std::make_unique<Layered>(readback_fault_);
  Layered& l = *layered_;
  gpu::Device& device = gpu_->device();
  // Frames and bitmap are fitted to the same size before drawing, because the read-back rows are
  // later written into the bitmap with this width and height.
  if (!l.frames.fit(device, width, height)) return false;
  if (!l.fit_bitmap(width, height)) return false;

  // A new frame only when a read-back buffer is free: a busy GPU is not handed more.
  if (const auto frame = l.frames.begin_frame()) {
    gpu::CommandEncoder encoder = device.create_command_encoder("desktop ring");
    if (!encode_glass(encoder, l.frames.view(), kLayeredFrameFormat, layout, b)) {
      // Once begin_frame has handed out a frame, each way onward reports its outcome through
      // submitted, including this early return.
      l.frames.submitted(false);
      return false;
    }
    l.frames.encode_copy(encoder);
    auto commands = encoder.finish("desktop ring");
    // The submit is skipped when finish fails, and both failures reach submitted as false.
    const bool submitted = commands && gpu_->queue().submit(std::move(*commands));
    l.frames.submitted(submitted);
    if (!submitted) return false;
    l.frame_bounds[*frame] = b;
  }

  // A frame that failed to come back, or is still on its way, leaves the last bitmap up.
  const bool fresh = l.frames.take_newest(device, kReadbackWaitS, [&](std::span<const std::byte> rows,
                                                                       std::uint32_t row_bytes) {
    // row_bytes is passed separately from width because GPU read-back rows can carry padding that
    // the bitmap's rows do not have.
    layered_bitmap_rows(rows, row_bytes, width, height, l.pixels());
  });
  if (!fresh) return true;
  const auto drawn = l.frame_bounds.find(l.frames.shown_frame());
  // Uses the bounds the frame was drawn for, so a moving ring's older picture is not placed at its
  // newer position. If frames 3 and 4 are pending and 3 comes back, the bounds of 3 are used,
  // entries up to 3 are erased and 4 stays.
  const PixelRect at = drawn != l.frame_bounds.end() ? drawn->second : b;
  std::erase_if(l.frame_bounds, [&](const auto& entry) { return entry.first <= l.frames.shown_frame(); });
  // UpdateLayeredWindow takes screen coordinates and moves the window there: an origin of (30, 40)
  // and bounds at (60, 60) put it at (90, 100).
  POINT destination{shared_->origin.x + at.left, shared_->origin.y + at.top};
  SIZE size{static_cast<LONG>(width), static_cast<LONG>(height)};
  POINT source{0, 0};
  // The constant alpha of 255 leaves the opacity to the bitmap's own alpha channel, which
  // AC_SRC_ALPHA expects to be premultiplied into the colours.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(window_.get(), nullptr, &destination, &size, l.dc.get(), &source, 0, &blend, ULW_ALPHA)) {
    return false;
  }
  l.shown_bounds = at;
  ++l.updates;
  return true;
}

// The returned span borrows the bitmap's memory. A later render can overwrite it, and hide, reset
// or a change of size frees it.
LayeredBitmapView DesktopRing::layered_bitmap() const {
  if (!layered_) return {};
  const Layered& l = *layered_;
  return {l.width, l.height, l.pixels(), l.shown_bounds, l.frames.shown_frame(), l.updates};
}

void DesktopRing::set_interactive(bool on) {
  if (!window_) return;
  HWND window = window_.get();
  shared_->interactive = on;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR wanted = on ? (style & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT))
                             : (style | static_cast<LONG_PTR>(WS_EX_TRANSPARENT));
  if (wanted != style) {
    SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
    // Windows caches some window style data, so the changed style is applied with
    // SWP_FRAMECHANGED; the other flags keep position, size, order and focus as they are.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (on) {
    hook_state = {true, window, app_window_};
  } else if (hook_state.armed && hook_state.ring == window) {
    hook_state = {};
  }
  // The hook sees mouse input across the desktop, so it exists only while a ring is armed. If
  // installing fails, the handle stays empty and the next call that arms a ring tries again.
  if (hook_state.armed && !hook) {
    hook = UniqueHook(SetWindowsHookExW(WH_MOUSE_LL, ring_mouse_hook, GetModuleHandleW(nullptr), 0));
  } else if (!hook_state.armed && hook) {
    hook.reset();
  }
}

void DesktopRing::grab_backdrop(const ring_layout::RingLayout& layout, gpu::CommandEncoder& encoder,
                                const gpu::Texture& frame, float scale) {
  // Cleared first, so that an early return leaves no claim to a backdrop from an earlier grab.
  backdrop_grabbed_ = false;
  if (!gpu_) return;
  const auto b = ring_bounds(layout, config_);
  if (!b) return;
  // The lower limit keeps the divisions below from dividing by zero.
  const float s = std::max(scale, 0.01f);
  const glass::Region region = backdrop_source(*b, scale);
  backdrop_grabbed_ = backdrop_.capture_copy(gpu_->device(), encoder, frame, region,
                                             static_cast<float>(region.x / s - b->left),
                                             static_cast<float>(region.y / s - b->top), s);
}

// The order matters: disarming needs the window, and blanking needs the bitmap and device context
// that drop_surface releases. Without a window the resources and circles are still cleared.
void DesktopRing::hide() {
  set_interactive(false);
  if (window_ && layered_ && layered_->updates > 0) {
    // The window keeps its last bitmap while hidden: cleared, the next ring does not open on
    // the last frame of this one.
    Layered& l = *layered_;
    // Zero bytes are fully transparent premultiplied pixels. The null destination in the update
    // below keeps the window where it is.
    std::memset(l.bits, 0, l.pixels().size());
    SIZE size{static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window_.get(), nullptr, nullptr, &size, l.dc.get(), &source, 0, &blend, ULW_ALPHA);
  }
  if (window_) ShowWindow(window_.get(), SW_HIDE);
  drop_surface();
  backdrop_ = glass::BackdropSet{};
  shared_->circles.clear();
}

ring_layout::LabelSize DesktopRing::label_size(RingSlot slot) { return ring_label_size(text_.get(), slot); }

bool ring_hook_installed() { return static_cast<bool>(hook); }

LRESULT CALLBACK ring_mouse_hook(int code, WPARAM wparam, LPARAM lparam) {
  // Windows requires a negative code to be passed on unprocessed. Just the presses of the left,
  // right and middle buttons count as clicks; moves, releases and the wheel do not.
  if (code >= 0 && (wparam == WM_LBUTTONDOWN || wparam == WM_RBUTTONDOWN || wparam == WM_MBUTTONDOWN) &&
      hook_state.armed) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    if (WindowFromPoint(event->pt) != hook_state.ring) {
      // Posted rather than sent, so the hook returns quickly and does not hold up mouse input. The
      // click itself is not swallowed and still reaches the window under it.
      PostMessageW(hook_state.app, WM_RING_OUTSIDE_CLICK, 0, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK ring_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETCURSOR: {
      // WM_SETCURSOR carries no position, so the pointer is asked for in screen coordinates.
      POINT p{};
      GetCursorPos(&p);
      bool over = false;
      if (const auto shared = shared_of(window)) {
        for (const auto& c : shared->circles) {
          // Subtracts the stored origin, not the window's position, which layered updates change.
          // With origin (30, 40), a drop at (150, 150) of radius 20 and the pointer at (190, 200),
          // dx and dy are both 10, and 200 is at most 400, so the hand shows.
          const double dx = p.x - shared->origin.x - c.x, dy = p.y - shared->origin.y - c.y;
          if (dx * dx + dy * dy <= c.radius * c.radius) over = true;
        }
      }
      SetCursor(LoadCursorW(nullptr, over ? IDC_HAND : IDC_ARROW));
      // A nonzero result ends the handling; DefWindowProcW would otherwise set the class's arrow
      // again.
      return 1;
    }
    case WM_MOUSEACTIVATE:
      // Keeps the focus where it is, yet still lets the button message through to the cases below.
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      const auto shared = shared_of(window);
      if (!shared) return 0;
      POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // Screen coordinates stay meaningful even if a layered update moves the window between press
      // and release.
      ClientToScreen(window, &p);
      // The phase is 0 for a move, 1 for a press and 2 for a release.
      WPARAM phase = 0;
      if (message == WM_LBUTTONDOWN) {
        // With the capture held, moves and the release still arrive here after the pointer has
        // left the window.
        SetCapture(window);
        phase = 1;
      } else if (message == WM_LBUTTONUP) {
        ReleaseCapture();
        phase = 2;
      }
      PostMessageW(shared->app_window, WM_RING_POINTER, phase, screen_point_param(p));
      return 0;
    }
    case WM_NCDESTROY:
      // The last message a window receives. Dropping the entry releases the map's share of the
      // state and keeps a reused handle from finding old circles.
      window_map.erase(window);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace grazeling::win::ui
