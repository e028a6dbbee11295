#include "core/os_random.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace grazeling_core {
namespace {

TEST(OsRandom, FillsBuffersOfEverySize) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{4096}}) {
    std::vector<std::uint8_t> a(size, 0), b(size, 0);
    ASSERT_TRUE(os_random_source().fill(a).has_value());
    ASSERT_TRUE(os_random_source().fill(b).has_value());
    if (size >= 16) {
      EXPECT_NE(a, b);  // 2^-128 chance of a false failure
    }
  }
}

TEST(OsRandom, BytesAreNotConstant) {
  std::array<std::uint8_t, 4096> bytes{};
  ASSERT_TRUE(os_random_source().fill(bytes).has_value());
  std::array<int, 256> counts{};
  for (std::uint8_t b : bytes) counts[b] += 1;
  // 16 expected per value; a stuck or short source puts most bytes in one bucket.
  EXPECT_LT(*std::max_element(counts.begin(), counts.end()), 64);
}

TEST(OsRandom, NamesItsProvider) {
  const std::string_view provider = os_random_provider();
#ifdef _WIN32
  EXPECT_TRUE(provider == "ProcessPrng" || provider == "BCryptGenRandom") << provider;
#else
  EXPECT_EQ(provider, "getrandom");
#endif
}

}  // namespace
}  // namespace grazeling_core
