/*
 * Builds the window's own meadow and GPU view, advances them and draws them. make_view creates the
 * GPU objects without touching the window's record, and install_view puts them there, adding a
 * simulation if none exists. For a frame, advance_view steps the simulation and places the ring
 * around its sheep, and encode_view_frame records the meadow, copies parts of it as backdrops, and
 * lays the glass, text and fade on top. Layout is in DIPs and drawing in pixels, with the client's
 * scale between them.
 */
#include "app/win/ui/main_window_frame.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/env.h"
#include "app/ring_layout/ring_slow_factor.h"
#include "app/ring_layout/simulation_ring_scene.h"
#include "app/win/host/proxy_geometry.h"
#include "core/lang/lang.h"
#include "core/simulation/draw.h"
#include "core/simulation/members.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/step.h"

namespace grazeling::win::ui {

namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::lang::tr;
using host::saturating_i32;

// Sizes and offsets here are in DIPs, with text placed from the bar's top left corner; they are
// scaled when drawn.
constexpr float kTitleSize = 17.0f;
constexpr float kHintSize = 12.5f;
constexpr double kTextLeft = 21.0;
constexpr double kTitleTop = 13.0;
constexpr double kHintTop = 38.0;
constexpr double kButtonTextTop = 27.0;
constexpr double kTitleRightGap = 150.0;
constexpr double kRingAreaInset = 6.0;
// The two backdrop margins are added unscaled to coordinates that are already in pixels.
constexpr double kDropBackdropMargin = 12.0;
constexpr double kLabelBackdropMargin = 10.0;
constexpr double kBarCornerRadius = 21.0;
constexpr double kBarBorder = 0.7;
constexpr double kButtonCornerRadius = 7.0;
constexpr double kDropMerge = 10.0;

// Written as a negated comparison so that NaN gives 0 as well as negatives. Casting a double that
// does not fit would be undefined, hence the upper limit.
std::uint32_t saturating_u32(double v) {
  if (!(v > 0.0)) return 0;
  return static_cast<std::uint32_t>(std::min(v, 4294967295.0));
}

// Read from the environment once; later changes to it have no effect while the process runs.
double slow_factor() {
  static const double slow = ring_layout::ring_slow_factor(env::system_environment());
  return slow;
}

using grazeling_core::simulation::members::member_table;

glass::Rect pixels_of(const DipRect& r, double s) {
  return {static_cast<float>(r.x * s), static_cast<float>(r.y * s), static_cast<float>(r.width * s),
          static_cast<float>(r.height * s)};
}

// Takes edges but stores a size. A rect at (10, 10) sized 20 by 20, grown by left 0, top 15, right
// 25, bottom 40, becomes (0, 10) sized 30 by 30.
void grow(std::optional<glass::Rect>& into, double left, double top, double right, double bottom) {
  if (!into) {
    into = glass::Rect{static_cast<float>(left), static_cast<float>(top),
                       static_cast<float>(right - left), static_cast<float>(bottom - top)};
    return;
  }
  const double l = std::min<double>(into->x, left), t = std::min<double>(into->y, top);
  const double r = std::max<double>(into->x + into->width, right);
  const double b = std::max<double>(into->y + into->height, bottom);
  *into = {static_cast<float>(l), static_cast<float>(t), static_cast<float>(r - l),
           static_cast<float>(b - t)};
}

std::optional<glass::TextLayer> upload_layer(MainWindowView& view, const TextPixels& pixels) {
  auto layer = glass::make_text_layer(view.gpu->device(), view.gpu->queue(), pixels.width,
                                      pixels.height, pixels.bytes);
  if (!layer) return std::nullopt;
  return std::move(*layer);
}

// The bar's text layer, redrawn only when its key changed; an older layer stays when drawing
// the new one fails.
void refresh_bar_text(MainWindowState& state, const BarTexts& texts, const DipRect& bar,
                      const DipRect& button, double s) {
  if (!state.text) return;
  // The key is stored only along with a finished layer, so a drawing that failed is tried again at
  // the next frame.
  const std::string key = bar_text_key(texts, s, state.button_hover);
  if (state.bar_text && state.bar_text->key == key) return;
  const double text_width = state.text->measure(texts.button, kButtonLabelSize).width;
  const auto items = bar_text_items(texts, button.x - bar.x, button.width, text_width);
  const auto pixels = state.text->rasterise(saturating_u32(std::ceil(kBarWidth * s)),
                                            saturating_u32(std::ceil(kBarHeight * s)),
                                            static_cast<float>(s), items);
  if (!pixels) return;
  auto layer = upload_layer(*state.view, *pixels);
  if (!layer) return;
  state.bar_text = CachedLayer{key, std::move(*layer)};
}

void refresh_name_layer(MainWindowState& state, RingSlot slot, double s) {
  if (!state.text) return;
  // A name layer is keyed by the scale alone. Anything else that alters the names has to clear
  // label_layers, or the old picture stays.
  const std::string key = fmt::format("{}", s);
  const auto found = state.label_layers.find(slot);
  if (found != state.label_layers.end() && found->second.key == key) return;
  const auto pixels = slot_name_pixels(*state.text, slot, s);
  if (!pixels) return;
  auto layer = upload_layer(*state.view, *pixels);
  if (!layer) return;
  state.label_layers[slot] = CachedLayer{key, std::move(*layer)};
}

}  // namespace

sim::Simulation make_view_simulation(float width, float height,
                                     const grazeling_core::scene::ScenePreset& scene,
                                     std::uint64_t seed) {
  sim::Simulation meadow = sim::new_simulation(width, height, scene, seed);
  // The view draws its own ring: a held sheep is picked for it as on a desktop with a ring window.
  meadow.ring_attached = true;
  return meadow;
}

// Divides by the units per DIP and turns y upwards: with k = 2 and a height of 600, meadow point
// (200, 100) becomes (100, 550).
ring_layout::RingPoint ring_point_to_view(double k, double client_height, float x, float y) {
  return {x / k, client_height - y / k};
}

void advance_view(MainWindowState& state, const ClientArea& client, double dt) {
  const DipSize dips = client.dips();
  if (state.simulation) {
    sim::Simulation& meadow = *state.simulation;
    sim::step(meadow, static_cast<float>(dt));
    // Taking the whole list leaves it empty for the next step. Requests other than moods are
    // dropped here.
    for (const auto& request : std::exchange(meadow.outgoing, {})) {
      if (const auto* mood = std::get_if<sim::MoodRequest>(&request)) {
        // The mood's number is used directly as the action's number, so the two numberings have to
        // stay in step.
        hand_over(state, static_cast<MainWindowAction>(mood->mood));
      }
    }
    // The view nudges nobody; its presses on members' sheep would otherwise pile up here.
    meadow.nudge_names.clear();
    // The events stay in the meadow; this only wakes the UI to see to them.
    if (!meadow.pending_events.empty()) wake_ui();

    const double k = static_cast<double>(meadow.viewport.x) / std::max(dips.width, 1.0);
    const DipRect bar = bar_rect(dips);
    ring_layout::RingSurroundings around;
    // Given in the ring's coordinates, where y runs up from the bottom, so the gap below the bar
    // is its y.
    around.obstacles = {{bar.x, kBarBottomGap, kBarWidth, kBarHeight}};
    const TextDrawing* text = state.text.get();
    around.label_size = [text](RingSlot slot) { return ring_label_size(text, slot); };
    around.area = {kRingAreaInset, kRingAreaInset, dips.width - 2 * kRingAreaInset,
                   dips.height - 2 * kRingAreaInset};
    ring_layout::SimulationRingScene scene(meadow);
    const double height = dips.height;
    // Placed after the step, so the ring follows where the sheep is now and not where it was a
    // frame ago.
    ring_layout::place_ring(
        state.rings, scene, state.meadow_pressed,
        [k, height](float x, float y) { return ring_point_to_view(k, height, x, y); }, 1.0 / k,
        around, slow_factor());
  }
  // Outside the simulation check, so drops go on moving when there is no meadow.
  ring_layout::step_drops(state.rings, dt);
}

// The origin rounds down and the size rounds up with 2 to spare, so the region covers the rect
// despite the shift. For x = 10.6 and w = 20.2 it starts at 10 and is 23 wide, reaching 33 where
// the rect ends at 30.8.
glass::Region capture_region(double x, double y, double w, double h) {
  const auto side = [](double v) -> std::uint32_t {
    // NaN would pass the comparison below and reach the cast, which is undefined for it.
    if (std::isnan(v)) return 2;
    const double c = std::ceil(v);
    if (c <= 0.0) return 2;
    // The limit is 2 below the 32-bit maximum, so that adding 2 cannot wrap round.
    return static_cast<std::uint32_t>(std::min(c, 4294967293.0)) + 2;
  };
  return {saturating_i32(std::floor(x)), saturating_i32(std::floor(y)), side(w), side(h)};
}

// One rect around every drop and label, empty when there are none. A drop of radius 30 at (100,
// 100) contributes the span from 58 to 142 on both axes.
std::optional<glass::Rect> drops_backdrop_rect(const RingGlass& glass) {
  std::optional<glass::Rect> out;
  for (const auto& d : glass.drops) {
    const double m = static_cast<double>(d.radius) + kDropBackdropMargin;
    grow(out, d.x - m, d.y - m, d.x + m, d.y + m);
  }
  for (const auto& l : glass.labels) {
    grow(out, l.rect.x - kLabelBackdropMargin, l.rect.y - kLabelBackdropMargin,
         static_cast<double>(l.rect.x) + l.rect.width + kLabelBackdropMargin,
         static_cast<double>(l.rect.y) + l.rect.height + kLabelBackdropMargin);
  }
  return out;
}

BarTexts bar_texts(const MainWindowSnapshot& snapshot, const grazeling_core::scene::ScenePreset& scene) {
  return {grazeling_core::lang::scene_title(scene),
          tr("向下拽一片云变成羊；按住羊，给它选个心情，或者让它回到云上",
             "Pull down a cloud to make a sheep. Hold a sheep to give it a mood, or send it back "
             "to the clouds."),
          snapshot.kinfold_label, button_label(snapshot)};
}

std::string bar_text_key(const BarTexts& texts, double scale, bool hover) {
  // The hint is left out: it varies only with the language, and so does the button label, which is
  // in the key.
  return fmt::format("{}|{}|{}|{}|{}", texts.title, texts.button, scale, hover, texts.kinfold);
}

std::vector<TextItem> bar_text_items(const BarTexts& texts, double button_x, double button_width,
                                     double button_text_width) {
  // Room for the title and hint before the buttons: with the button at 600 it is 600 - 150 - 21 =
  // 429. On a narrow bar it stops at 0 and does not go negative.
  const float text_room = static_cast<float>(std::max(button_x - kTitleRightGap - kTextLeft, 0.0));
  std::vector<TextItem> items(4);
  items[0] = {texts.title, true, text_room, {1, 1, 1, 1}, kTitleSize, 600,
              static_cast<float>(kTextLeft), static_cast<float>(kTitleTop), false};
  items[1] = {texts.hint, true, text_room, {1, 1, 1, 0.84f}, kHintSize, 400,
              static_cast<float>(kTextLeft), static_cast<float>(kHintTop), false};
  items[2] = {texts.kinfold, true, static_cast<float>(kKinfoldWidth), {1, 1, 1, 1},
              kButtonLabelSize, 600, static_cast<float>(button_x - kKinfoldLeftOfButton),
              static_cast<float>(kButtonTextTop), true};
  // Centred by the measured width: text 80 wide in a button 120 wide starts 20 in.
  items[3] = {texts.button, false, 0.0f, {0.08f, 0.14f, 0.05f, 1}, kButtonLabelSize, 600,
              static_cast<float>(button_x + (button_width - button_text_width) * 0.5),
              static_cast<float>(kButtonTextTop), false};
  return items;
}

std::expected<MainWindowView, std::string> make_view(const host::DesktopScene& scene,
                                                     std::optional<gpu::Surface> surface,
                                                     const gpu::SurfaceConfiguration& configuration) {
  // Each failure returns a message before the window's record is touched, and the half-made view
  // is released with the local.
  if (!scene.gpu || !scene.plate) return std::unexpected("the desktop scene has no GPU or plate");
  MainWindowView view;
  view.surface = std::move(surface);
  view.configuration = configuration;
  // Drawing goes through a texture view in this format, so the overlay and compositor are created
  // for it, and encode_view_frame has to ask for the same one.
  view.drawing_format =
      configuration.view_formats.empty() ? configuration.format : configuration.view_formats.front();
  view.gpu = scene.gpu;
  view.plate = scene.plate;
  view.scene = scene;
  gpu::Device& device = view.gpu->device();
  auto overlay = glass::GlassOverlay::create(device, view.drawing_format);
  if (!overlay) return std::unexpected(overlay.error().message());
  view.overlay.emplace(std::move(*overlay));
  // Both formats are asked for here, so that a failure ends make_view with its message.
  if (auto down = view.overlay->down_pipeline(device, view.drawing_format); !down) {
    return std::unexpected(down.error().message());
  }
  if (auto down = view.overlay->down_pipeline(device, scene.plate->plate.format()); !down) {
    return std::unexpected(down.error().message());
  }
  auto compositor = grazeling_render::Compositor::create(view.gpu, view.drawing_format);
  if (!compositor) return std::unexpected(compositor.error().message());
  view.compositor = std::move(*compositor);
  return view;
}

void sync_view_members(MainWindowState& state, const grazeling_core::Roster& roster) {
  // Without a simulation the roster is not applied; install_view applies the snapshot's roster
  // when it creates one.
  if (state.simulation) sim::members::sync_members(*state.simulation, member_table(roster));
}

void install_view(MainWindowState& state, MainWindowView view, double now, std::uint64_t seed) {
  // A meadow that outlived its view, as after a failed resize, is kept with its sheep, and the
  // seed is then unused. The scene is read here, before the view is moved away.
  if (!state.simulation) {
    state.simulation = make_view_simulation(view.scene.width, view.scene.height, view.scene.scene, seed);
    sim::members::sync_members(*state.simulation, member_table(state.snapshot.roster));
  }
  state.view = std::move(view);
  state.fade_active = true;
  state.fade_start = now;
}

// Needs an installed view. Gives true only once the commands are submitted; after a failure the
// text layers and the fade may still have moved on.
bool encode_view_frame(MainWindowState& state, const ClientArea& client, const gpu::Texture& target,
                       double now) {
  MainWindowView& view = *state.view;
  gpu::Device& device = view.gpu->device();
  gpu::Queue& queue = view.gpu->queue();
  const double s = client.scale;
  const DipSize dips = client.dips();
  const auto width = static_cast<std::uint32_t>(std::max(client.pixels.width, 1));
  const auto height = static_cast<std::uint32_t>(std::max(client.pixels.height, 1));
  const DipRect bar = bar_rect(dips);
  const DipRect button = primary_button(state, dips);
  const BarTexts texts = bar_texts(state.snapshot, view.scene.scene);

  gpu::TextureViewDesc view_desc;
  view_desc.format = view.drawing_format;
  auto target_view = target.create_view("main window", view_desc);
  if (!target_view) return false;
  gpu::CommandEncoder encoder = device.create_command_encoder("main window");

  if (state.simulation) {
    // Pixels per meadow unit: a target 1600 pixels wide over a viewport of 800 units gives 2.
    const float k = static_cast<float>(width) / state.simulation->viewport.x;
    const auto frame = sim::drawing::build_frame(*state.simulation, k);
    view.compositor->render_frame(frame, *view.plate, *target_view, width, height, encoder, queue);
  }

  const RingGlass ring = gather_ring_glass(state.rings, {s, dips.height, 0.0, 0.0});
  // A surface whose textures cannot be copied from gives plain glass: a copy would make the
  // GPU refuse the whole frame, and a drawn copy would need to sample the texture it draws to.
  const bool copyable = gpu::has(view.configuration.usage, gpu::TextureUsage::CopySrc);
  if (!copyable) {
    view.backdrops = {};
  } else if (const auto rect = drops_backdrop_rect(ring)) {
    const glass::Region region = capture_region(rect->x, rect->y, rect->width, rect->height);
    // The copy is recorded after the meadow and before the overlay, so the glass shows the meadow
    // and not itself. The origin passed is the region's rounded one, which keeps the backdrop
    // aligned with what it was cut from.
    if (view.backdrops[0].capture_copy(device, encoder, target, region, static_cast<float>(region.x),
                                       static_cast<float>(region.y), 1.0f)) {
      view.backdrops[0].soften(device, queue, encoder, *view.overlay);
    }
  } else if (!state.rings.current && state.rings.leaving.empty()) {
    // Let go only when no ring is current or leaving; a ring that shows no glass this frame keeps
    // its set.
    view.backdrops[0] = glass::BackdropSet{};
  }
  const glass::Rect bar_px = pixels_of(bar, s);
  if (copyable) {
    const glass::Region region = capture_region(bar_px.x, bar_px.y, bar_px.width, bar_px.height);
    if (view.backdrops[1].capture_copy(device, encoder, target, region, static_cast<float>(region.x),
                                       static_cast<float>(region.y), 1.0f)) {
      view.backdrops[1].soften(device, queue, encoder, *view.overlay);
    }
  }

  // Layers are refreshed before any element is built, because the bar element points into the
  // cached layer and replacing it later would change what is drawn.
  refresh_bar_text(state, texts, bar, button, s);
  for (const auto& label : ring.labels) refresh_name_layer(state, label.slot, s);

  std::vector<glass::GlassElement> elements;
  for (auto& group : glass::chunk_drops(ring.drops)) {
    // The leading number is the backdrop set: 0 for the ring's glass and 1 for the bar. The fade
    // has none.
    elements.push_back({0, 1.0f, glass::GlassDrops{std::move(group), static_cast<float>(kDropMerge * s)}});
  }
  for (const auto& label : ring.labels) {
    // A label whose name has no layer (no text system, or drawing it failed) is not drawn.
    const auto found = state.label_layers.find(label.slot);
    if (found == state.label_layers.end()) continue;
    elements.push_back({0, label.alpha, glass::GlassLabel{label.rect, centred_layer(found->second.layer, label.rect)}});
  }
  // Without a text layer the whole bar is left out, not just its text.
  if (state.bar_text) {
    glass::GlassBar shape;
    shape.rect = bar_px;
    shape.corner_radius = static_cast<float>(kBarCornerRadius * s);
    shape.border_width = static_cast<float>(kBarBorder * s);
    shape.button = pixels_of(button, s);
    shape.button_radius = static_cast<float>(kButtonCornerRadius * s);
    shape.hover = state.button_hover;
    // Looks pressed only while the pointer is over it, matching pointer_release, which acts only
    // there.
    shape.pressed = state.button_pressed && state.button_hover;
    // Rounded to whole pixels, so the text picture is not smeared across neighbouring ones.
    shape.text = {&state.bar_text->layer, std::round(bar_px.x), std::round(bar_px.y)};
    elements.push_back({1, 1.0f, shape});
  }
  // Added last, to lie over everything else. Asking for the alpha also ends a fade that has run
  // out.
  if (const auto alpha = fade_alpha(state, now)) elements.push_back({std::nullopt, *alpha, glass::GlassFade{}});

  view.overlay->draw(device, queue, encoder, *target_view, width, height, static_cast<float>(s),
                     view.backdrops, elements, false);
  auto commands = encoder.finish("main window");
  if (!commands) return false;
  if (!queue.submit(std::move(*commands))) return false;
  ++state.frames_drawn;
  // Comes after the submit, since the staging memory belongs to the commands just handed over.
  view.compositor->recycle_staging();
  return true;
}

}  // namespace grazeling::win::ui
