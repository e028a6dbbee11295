/*
 * Checks both paths of the Windows source on whatever system runs the tests. The first test
 * repeats the lookup on its own and expects the source to agree; the second forces
 * BCryptGenRandom, so that path is covered even where ProcessPrng exists.
 */
#include <windows.h>

#include <array>

#include <gtest/gtest.h>

#include "core/os_random_win.h"

namespace grazeling_core {
namespace {

bool system_has_process_prng() {
  HMODULE module =
      ::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module != nullptr && ::GetProcAddress(module, "ProcessPrng") != nullptr;
}

TEST(WindowsRandom, UsesProcessPrngOnlyWhereItExists) {
  WindowsRandomSource preferred(/*allow_process_prng=*/true);
  EXPECT_EQ(preferred.api(), system_has_process_prng() ? WindowsRandomApi::ProcessPrng
                                                       : WindowsRandomApi::BCryptGenRandom);
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(preferred.fill(a).has_value());
  ASSERT_TRUE(preferred.fill(b).has_value());
  // Two equal 32-byte fills have a chance of 2^-256.
  EXPECT_NE(a, b);
}

TEST(WindowsRandom, BCryptFallbackDelivers) {
  WindowsRandomSource fallback(/*allow_process_prng=*/false);
  EXPECT_EQ(fallback.api(), WindowsRandomApi::BCryptGenRandom);
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(fallback.fill(a).has_value());
  ASSERT_TRUE(fallback.fill(b).has_value());
  EXPECT_NE(a, b);
  // An empty span skips the loop and counts as success.
  EXPECT_TRUE(fallback.fill(std::span<std::uint8_t>()).has_value());
}

}  // namespace
}  // namespace grazeling_core
