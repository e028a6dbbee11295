#pragma once
#include "core/testing/file_text.h"

namespace grazeling::testing_support {
using grazeling_core::testing::read_text;
using grazeling_core::testing::write_text;
}  // namespace grazeling::testing_support
