#pragma once
#include "core/testing/temp_folder.h"

namespace grazeling::testing_support {
using grazeling_core::testing::TempFolder;
}  // namespace grazeling::testing_support
