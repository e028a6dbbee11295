/*
 * Checks that the lookup returns the matching entry's data and needs the exact name.
 */
#include "core/embedded.h"

#include <gtest/gtest.h>

namespace grazeling_core {
namespace {

TEST(Embedded, FindsByExactName) {
  const EmbeddedFile files[] = {{"a.json", "{}"}, {"b.json", "[1]"}};
  EXPECT_EQ(find_embedded(files, "b.json"), std::optional<std::string_view>("[1]"));
  EXPECT_EQ(find_embedded(files, "B.json"), std::nullopt);
  // No entry has an empty name, so nothing matches.
  EXPECT_EQ(find_embedded(files, ""), std::nullopt);
}

}  // namespace
}  // namespace grazeling_core
