/*
 * Holds the settings map in memory and writes the file again after a change. load_settings_from
 * reads and parses the text once, decides whether this run may write, and hands the map to a
 * SettingsStore. The typed getters go through get(), which copies a value out under mutex_, and
 * fall back to a default when the value is missing or of the wrong type. set() and remove() change
 * the map and call save_locked() under that same lock, so the file is written in the order of the
 * changes.
 */
#include "app/settings/settings_store.h"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/settings/settings_path.h"
#include "core/log.h"
#include "core/mood_json.h"

namespace grazeling::settings {
namespace {

namespace log = grazeling_core::log;
using nlohmann::json;

// Converting a NaN or out-of-range float to an integer is undefined behaviour, so those cases are
// settled before the cast. The cast truncates toward zero: 1920.9 gives 1920 and -0.5 gives 0.
std::int64_t saturating_i64(float value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a float; INT64_MAX is not.
  constexpr float kTwoPow63 = 9223372036854775808.0f;
  if (value >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Indexed by the numeric value of Quality, so the order here must match the enum: "smooth" at
// index 2 is Quality::Smooth.
constexpr std::array<std::string_view, 3> kQualityTexts = {"saver", "balanced", "smooth"};

}  // namespace

std::string_view quality_text(Quality quality) {
  return kQualityTexts[static_cast<std::size_t>(quality)];
}

std::optional<Quality> quality_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kQualityTexts.size(); ++i) {
    if (kQualityTexts[i] == text) return static_cast<Quality>(i);
  }
  return std::nullopt;
}

std::string tip_key(std::string_view tip_name) { return fmt::format("tip.{}", tip_name); }

std::string files_key(float width, float height) {
  return fmt::format("files.{}x{}", saturating_i64(width), saturating_i64(height));
}

json parse_settings_json(std::string_view text) {
  bool too_deep = false;
  const json::parser_callback_t refuse_deep = [&too_deep](int depth, json::parse_event_t event,
                                                          json&) {
    // `depth` counts the containers around this one.
    const bool opens = event == json::parse_event_t::object_start ||
                       event == json::parse_event_t::array_start;
    // The outermost container arrives with depth 0, so with a limit of 8 the eighth nested one
    // (depth 7) passes and the ninth (depth 8) is refused. From then on the callback drops
    // whatever follows.
    if (opens && depth >= kMaxSettingsDepth) too_deep = true;
    return !too_deep;
  };
  json parsed = json::parse(text, refuse_deep, /*allow_exceptions=*/false);
  // The parser carries on after the callback refuses something and turns a dropped root into null,
  // which would pass for valid JSON. Returning a discarded value gives callers one sign for both
  // kinds of failure.
  if (too_deep) return json(json::value_t::discarded);
  return parsed;
}

std::string serialize_settings(const SettingsMap& map) {
  // Starts as an object and not as null, so that an empty map is written as "{}".
  json object = json::object();
  for (const auto& [key, value] : map) object[key] = value;
  // Texts the program stores may carry bytes that are no UTF-8 (a name typed in an old code
  // page); they are written as U+FFFD rather than failing the whole save.
  return object.dump(2, ' ', false, json::error_handler_t::replace);
}

SettingsStore::SettingsStore(std::filesystem::path path, std::shared_ptr<SettingsFiles> files,
                             SettingsMap map, bool save_allowed)
    : path_(std::move(path)),
      files_(std::move(files)),
      save_allowed_(save_allowed),
      map_(std::move(map)) {}

std::optional<json> SettingsStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  // Returns a copy, so the caller can use the value after the lock is released and another thread
  // may change the map meanwhile.
  return it->second;
}

void SettingsStore::set(std::string_view key, json value) {
  std::lock_guard lock(mutex_);
  const auto it = map_.find(key);
  if (it != map_.end()) {
    // Returns before the save. JSON numbers compare by value, so 1 and 1.0 count as equal and the
    // stored form stays.
    if (it->second == value) return;
    it->second = std::move(value);
  } else {
    map_.emplace(std::string(key), std::move(value));
  }
  // Saving under the lock keeps two changes from using the same temporary file at once.
  save_locked();
}

void SettingsStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = map_.find(key);
  // Removing an absent key writes nothing.
  if (it == map_.end()) return;
  map_.erase(it);
  save_locked();
}

// The caller must hold mutex_, because the map is read here. A failed step is logged and ends the
// save; the change stays in memory, and the next change tries again with the whole map.
void SettingsStore::save_locked() {
  if (!path_ || !files_ || !save_allowed_) return;
  const std::filesystem::path& path = *path_;
  const auto fail = [&](const FileError& error) {
    log::warn(kLogTarget, "settings: could not save {}: {}", display_path(path), error.message());
  };
  // A bare file name has an empty parent path, and then there is no folder to create.
  if (const auto folder = path.parent_path(); !folder.empty()) {
    if (auto made = files_->create_folders(folder); !made) return fail(made.error());
  }
  const std::filesystem::path temp = with_extension(path, "json.tmp");
  // The complete text goes to a sibling file first. If writing fails halfway, the old settings
  // file is still whole, and the move below puts the new one in place in a single step.
  if (auto written = files_->write_flushed(temp, serialize_settings(map_)); !written) {
    return fail(written.error());
  }
  if (auto moved = files_->move_replacing(temp, path); !moved) return fail(moved.error());
}

Quality SettingsStore::quality() const {
  const auto value = get("quality");
  if (value && value->is_string()) {
    // A text that is none of the three names falls through to Balanced; the stored value itself is
    // left as it is.
    if (const auto quality = quality_from_text(value->get_ref<const std::string&>())) {
      return *quality;
    }
  }
  return Quality::Balanced;
}

bool SettingsStore::interactive() const {
  const auto value = get("interactive");
  // A value of another type, such as the text "false", counts as absent and gives the default,
  // here true.
  return value && value->is_boolean() ? value->get<bool>() : true;
}

bool SettingsStore::paused() const {
  const auto value = get("paused");
  return value && value->is_boolean() ? value->get<bool>() : false;
}

std::string SettingsStore::theme() const {
  const auto value = get("theme");
  // Any string is passed on as it stands; whether such a scene exists is not checked here.
  if (value && value->is_string()) return value->get<std::string>();
  return std::string(kDefaultTheme);
}

void SettingsStore::set_theme(std::string_view scene_id) { set("theme", json(scene_id)); }

std::vector<Point> SettingsStore::files(float width, float height) const {
  std::vector<Point> points;
  const auto value = get(files_key(width, height));
  if (!value || !value->is_array()) return points;
  std::vector<float> coordinates;
  for (const json& element : *value) {
    if (element.is_number()) coordinates.push_back(static_cast<float>(element.get<double>()));
  }
  // Coordinates are taken two at a time, so [10.5, 20, -3] gives the single point (10.5, 20) and
  // the last number is left out. Writing the test as i + 1 < size also avoids unsigned wrap-around
  // on an empty list.
  for (std::size_t i = 0; i + 1 < coordinates.size(); i += 2) {
    points.push_back(Point{coordinates[i], coordinates[i + 1]});
  }
  return points;
}

// Stores the points as one flat array: (10.5, 20) and (-3, 400) become [10.5, 20.0, -3.0, 400.0],
// the layout that files() reads in pairs.
void SettingsStore::set_files(float width, float height, std::span<const Point> points) {
  json array = json::array();
  const auto coordinate = [](float c) {
    return std::isfinite(c) ? json(static_cast<double>(c)) : json(nullptr);
  };
  for (const Point& p : points) {
    array.push_back(coordinate(p.x));
    array.push_back(coordinate(p.y));
  }
  set(files_key(width, height), std::move(array));
}

bool SettingsStore::tip_seen(std::string_view tip_name) const {
  const auto value = get(tip_key(tip_name));
  return value && value->is_boolean() && value->get<bool>();
}

grazeling_core::Mood SettingsStore::circle_mood() const {
  const auto value = get("circle.mood");
  if (!value) return grazeling_core::Mood::Calm;
  // A value that does not read as a mood gives Calm, the same as a missing one.
  return grazeling_core::read_mood_json(*value).value_or(grazeling_core::Mood::Calm);
}

std::shared_ptr<SettingsStore> load_settings_from(std::filesystem::path path,
                                                  std::shared_ptr<SettingsFiles> files) {
  auto bytes = files->read(path);
  if (!bytes) {
    // With no file there is nothing to lose, so saving is allowed and the first change creates the
    // file.
    if (bytes.error().kind == FileError::Kind::Missing) {
      return std::make_shared<SettingsStore>(std::move(path), std::move(files), SettingsMap{},
                                             true);
    }
    // The settings it holds may be fine (a sharing or permission problem): never replace it
    // with the defaults of this run.
    log::warn(kLogTarget, "settings: could not read {}: {}; changes stay unsaved this run",
              display_path(path), bytes.error().message());
    return std::make_shared<SettingsStore>(std::move(path), std::move(files), SettingsMap{},
                                           false);
  }
  json parsed = parse_settings_json(*bytes);
  // A discarded value is not an object either, so broken JSON, text nested too deeply and a valid
  // array or number all take this path.
  if (!parsed.is_object()) {
    const std::filesystem::path bad = with_extension(path, "json.bad");
    if (auto moved = files->move_replacing(path, bad); !moved) {
      // Still the only copy of what it holds: replacing it with this run's settings would lose
      // that, so the run keeps its changes in memory and the next start tries the move again.
      log::warn(kLogTarget,
                "settings: could not move {} (not a JSON object) aside: {}; changes stay unsaved "
                "this run",
                display_path(path), moved.error().message());
      return std::make_shared<SettingsStore>(std::move(path), std::move(files), SettingsMap{},
                                             false);
    }
    log::warn(kLogTarget, "settings: {} is not a JSON object; moved to {}", display_path(path),
              display_path(bad));
    // The name is free again after the move, so this run may write a new file there.
    return std::make_shared<SettingsStore>(std::move(path), std::move(files), SettingsMap{},
                                           true);
  }
  SettingsMap map;
  // The reference to the underlying object lets the values be moved out of the parsed tree instead
  // of copied; parsed is not used afterwards.
  for (auto& [key, value] : parsed.get_ref<json::object_t&>()) map.emplace(key, std::move(value));
  return std::make_shared<SettingsStore>(std::move(path), std::move(files), std::move(map), true);
}

std::shared_ptr<SettingsStore> load_settings(const env::Environment& environment) {
  return load_settings_from(settings_path(environment), platform_settings_files());
}

}  // namespace grazeling::settings
