/*
 * Checks that a table value of the wrong JSON type aborts the program; EXPECT_DEATH runs tr in a
 * child process and matches its stderr.
 */
#include <gtest/gtest.h>

#include "core/lang/language_state.h"

namespace grazeling_core::lang {
namespace {

TEST(LanguageStateDeathTest, UnreadableTableStopsTheProgram) {
  const EmbeddedFile tables[] = {{"de.json", R"({"Calm": 3})"}};
  LanguageState state(tables, [](std::string_view) { return std::nullopt; });
  state.choose(3);
  EXPECT_DEATH((void)state.tr("平常", "Calm"), "validated embedded locale: the value of \"Calm\"");
}

}  // namespace
}  // namespace grazeling_core::lang
