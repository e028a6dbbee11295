/*
 * Chooses where the settings file lives and derives the names of the files kept beside it.
 */
#include "app/settings/settings_path.h"

#include <string>

namespace grazeling::settings {

std::filesystem::path settings_path(const env::Environment& environment) {
  if (auto path = environment.path(kSettingsPathVariable)) return std::move(*path);
  if (const auto app_data = environment.path("APPDATA")) {
    return *app_data / "Grazeling" / "settings.json";
  }
  return environment.temp_folder() / "grazeling-dev" / "settings.json";
}

std::filesystem::path with_extension(std::filesystem::path file, std::string_view extension) {
  // Only the last extension is replaced, so callers pass "json.tmp" to turn settings.json into
  // settings.json.tmp in the same folder.
  file.replace_extension(std::filesystem::path(std::string(".") + std::string(extension)));
  return file;
}

}  // namespace grazeling::settings
