#pragma once
// The settings store's file operations are the program's common file layer.
#include <memory>

#include "core/files.h"

namespace grazeling::settings {

using FileError = grazeling_core::files::FileError;
using SettingsFiles = grazeling_core::files::Files;
using grazeling_core::files::create_folders_with_parents;
using grazeling_core::files::display_path;

inline std::shared_ptr<SettingsFiles> platform_settings_files() {
  return grazeling_core::files::platform_files();
}

}  // namespace grazeling::settings
