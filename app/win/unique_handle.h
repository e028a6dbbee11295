#pragma once
// The application's files name the handle owner from their own namespace.
#include "core/win/unique_handle.h"

namespace grazeling::win {
using grazeling_core::win::UniqueHandle;
}  // namespace grazeling::win
