#pragma once
#include <filesystem>
#include <string_view>

#include "app/env.h"

namespace grazeling::settings {

inline constexpr std::string_view kSettingsPathVariable = "GRAZELING_SETTINGS";

// GRAZELING_SETTINGS unchanged; else "Grazeling\settings.json" under APPDATA; else
// "grazeling-dev/settings.json" under the temporary folder.
std::filesystem::path settings_path(const env::Environment& environment);

// The file's sibling with its extension replaced: settings.json -> settings.json.tmp.
std::filesystem::path with_extension(std::filesystem::path file, std::string_view extension);

}  // namespace grazeling::settings
