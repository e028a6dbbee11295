#pragma once
#include "app/settings/settings_files.h"
#include "core/testing/fake_files.h"

namespace grazeling::settings {
using FakeSettingsFiles = grazeling_core::testing::FakeFiles;
}  // namespace grazeling::settings
