// The measurement's view of the screens: their snapshots for the report, and their captures.
#include <cstring>

#include "app/win/host/capture_png.h"
#include "app/win/host/ci_run_win.h"
#include "app/win/host/controller.h"
#include "app/win/host/surface.h"
#include "core/simulation/draw.h"
#include "render/gpu/readback.h"

namespace grazeling::win::host {
namespace {

namespace gpu = grazeling_render::gpu;

// How long a capture waits for its pixels before the run goes on without them.
constexpr std::chrono::milliseconds kReadBackLimit{1000};

// Any other format is taken to be blue first already, so its rows are left as they are.
bool red_first(gpu::TextureFormat format) {
  return format == gpu::TextureFormat::Rgba8Unorm || format == gpu::TextureFormat::Rgba8UnormSrgb;
}

// The screen's meadow rendered off screen, rows tightly packed in blue-first order; none when
// any GPU step fails.
std::optional<std::vector<std::uint8_t>> read_back_frame(grazeling_render::GpuContext& context,
                                                          Screen& screen, std::uint32_t width,
                                                          std::uint32_t height) {
  gpu::Device& device = context.device();
  // The target has the compositor's own format, because a render pipeline draws only to the format
  // it was built for.
  const gpu::TextureFormat format = screen.compositor_format;
  auto target = device.create_texture(
      "frame read back", gpu::TextureDesc{{width, height, 1}, format,
                                          gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  if (!target) return std::nullopt;
  auto view = target->create_view("frame read back");
  if (!view) return std::nullopt;
  // A GPU copy needs aligned rows, so a row in the buffer can be longer than width × 4; the buffer
  // size and every offset into it use this padded length.
  const std::uint32_t row = gpu::padded_bytes_per_row(width, 4);
  auto buffer = device.create_buffer(
      "frame read back",
      gpu::BufferDesc{std::uint64_t{row} * height, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
  if (!buffer) return std::nullopt;
  gpu::CommandEncoder encoder = device.create_command_encoder("frame read back");
  // Draws the simulation's present state afresh instead of reading the window's surface, so a
  // capture does not depend on what was last presented.
  screen.compositor->render_frame(
      grazeling_core::simulation::drawing::build_frame(screen.simulation, screen.pixels_per_unit),
      *screen.plate, *view, width, height, encoder, context.queue());
  encoder.copy_texture_to_buffer(gpu::TextureCopy{&*target}, gpu::BufferCopy{&*buffer, 0, row, height},
                                 gpu::Extent3D{width, height, 1});
  auto commands = encoder.finish("frame read back");
  // The commands must be on the queue before the buffer is mapped, or the map would not wait for
  // this copy.
  if (!commands || !context.queue().submit(std::move(*commands))) return std::nullopt;
  // Comes after the submit, once the commands that use the staging memory have been handed over.
  screen.compositor->recycle_staging();
  // A GPU that never answers costs this capture, not the run.
  if (!buffer->map(gpu::MapMode::Read, 0, std::uint64_t{row} * height, kReadBackLimit)) {
    return std::nullopt;
  }
  std::span<const std::byte> mapped = buffer->const_mapped_range(0, std::uint64_t{row} * height);
  // The loop below reads up to row × height bytes, so a shorter range ends the capture here.
  if (mapped.size() != std::size_t{row} * height) return std::nullopt;
  const std::size_t tight = std::size_t{width} * 4;
  std::vector<std::uint8_t> pixels(tight * height);
  // Drops the padding: a picture 3 pixels wide keeps 12 bytes of each row and skips to the next
  // multiple of `row`.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + y * tight, mapped.data() + std::size_t{y} * row, tight);
  }
  buffer->unmap();
  // write_capture_png expects blue first, so red-first rows are turned round before they leave.
  if (red_first(format)) swap_red_blue(pixels);
  return pixels;
}

}  // namespace

std::vector<MonitorSnapshot> monitor_snapshots(const HostController& controller) {
  std::vector<MonitorSnapshot> out;
  for (const Screen& screen : controller.screens()) {
    MonitorSnapshot m;
    m.device = screen.monitor.device;
    m.left = screen.monitor.monitor.left;
    m.top = screen.monitor.monitor.top;
    m.right = screen.monitor.monitor.right;
    m.bottom = screen.monitor.monitor.bottom;
    m.dpi = screen.monitor.dpi;
    m.render_width = screen.render_width;
    m.render_height = screen.render_height;
    // A screen without a surface keeps the snapshot's default `present`.
    if (screen.surface) m.present = std::string(present_target_name(screen.surface->target));
    m.pace = debug_text(screen.run_state);
    m.revealed = screen.revealed;
    m.frames_drawn = screen.frames_drawn;
    out.push_back(std::move(m));
  }
  return out;
}

// Returns the names of the files really written. A screen that is not ready, cannot be read back
// or cannot be saved is passed over and the rest still get their turn, so the list can be shorter
// than the list of screens.
std::vector<std::string> capture_screens(HostController& controller,
                                         const std::filesystem::path& folder) {
  std::vector<std::string> written;
  // This copy of the pointer keeps the GPU context alive until the last capture is done.
  const std::shared_ptr<grazeling_render::GpuContext> gpu = controller.host_status().gpu;
  if (!gpu) return written;
  std::vector<Screen>& screens = controller.screens();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    Screen& screen = screens[i];
    // read_back_frame dereferences both without checking, so they have to be tested here.
    if (!screen.plate || !screen.compositor) continue;
    // At least one pixel each way, as a texture cannot have a zero side and write_capture_png
    // refuses one.
    const std::uint32_t width = std::max(screen.render_width, 1u);
    const std::uint32_t height = std::max(screen.render_height, 1u);
    const auto pixels = read_back_frame(*gpu, screen, width, height);
    if (!pixels) continue;
    // Numbered by the screen's place, not by files written: if the second of three screens is
    // skipped, the names are frame-0.png and frame-2.png.
    const std::string name = "frame-" + std::to_string(i) + ".png";
    if (write_capture_png(folder / name, width, height, *pixels)) written.push_back(name);
  }
  return written;
}

}  // namespace grazeling::win::host
