#pragma once
// The program's persistent preferences: settings.json held in memory as a map from key to JSON
// value, written back (whole, atomically) after every change and never at exit.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/env.h"
#include "app/settings/prefs_store.h"
#include "app/settings/settings_files.h"
#include "core/mood.h"

namespace grazeling::settings {

inline constexpr std::string_view kLogTarget = "grazeling::settings";
inline constexpr std::string_view kDefaultTheme = "golden";

// Ordered by the keys' UTF-8 bytes, as the file is written.
using SettingsMap = std::map<std::string, nlohmann::json, std::less<>>;

// "tip.{name}".
std::string tip_key(std::string_view tip_name);
// "files.{width}x{height}", each side truncated toward zero to a saturated 64-bit integer (NaN
// gives 0): 1920 x 1080 gives "files.1920x1080".
std::string files_key(float width, float height);

// Arrays and objects open at once, the file's own object counted: no settings record nests
// deeper than a few levels.
inline constexpr int kMaxSettingsDepth = 8;

// The JSON value of a settings file or a stored record; discarded when the text is not JSON
// or nests deeper than kMaxSettingsDepth, which is refused while parsing (the library's
// parser does not recurse) and so never reaches the recursive copy, compare or dump.
nlohmann::json parse_settings_json(std::string_view text);

// The file's text: pretty-printed with two-space indents, keys in byte order, "{}" when empty,
// no line feed at the end.
std::string serialize_settings(const SettingsMap& map);

class SettingsStore final : public PrefsStore {
 public:
  // Keeps every change in memory only.
  SettingsStore() = default;
  // save_allowed false: the file exists but could not be read, or is malformed and could not be
  // moved aside, so it must not be replaced.
  SettingsStore(std::filesystem::path path, std::shared_ptr<SettingsFiles> files, SettingsMap map,
                bool save_allowed);

  std::optional<nlohmann::json> get(std::string_view key) const;
  // A value deep-equal to the stored one changes nothing and writes nothing.
  void set(std::string_view key, nlohmann::json value);
  void remove(std::string_view key);

  Quality quality() const override;
  bool interactive() const override;
  bool paused() const override;
  std::string theme() const override;
  void set_theme(std::string_view scene_id) override;
  std::vector<Point> files(float width, float height) const override;
  void set_files(float width, float height, std::span<const Point> points) override;

  bool tip_seen(std::string_view tip_name) const;
  grazeling_core::Mood circle_mood() const;

  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  void save_locked();

  std::optional<std::filesystem::path> path_;
  std::shared_ptr<SettingsFiles> files_;
  bool save_allowed_ = true;
  mutable std::mutex mutex_;
  SettingsMap map_;  // guarded by mutex_
};

// Reads the file once at start-up. Never fails: a missing or unreadable file gives an empty
// store, a malformed one is moved aside to "json.bad" first. An unreadable file, or a malformed
// one that cannot be moved, is never replaced during the run.
std::shared_ptr<SettingsStore> load_settings_from(std::filesystem::path path,
                                                  std::shared_ptr<SettingsFiles> files);
// The same for the file the environment names, with this platform's files.
std::shared_ptr<SettingsStore> load_settings(const env::Environment& environment);

}  // namespace grazeling::settings
