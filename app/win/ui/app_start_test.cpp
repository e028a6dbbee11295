/*
 * Pins down the start-up choices with tables of named rows and with single checks at the edges of
 * the accepted ranges. A row's name is printed when it fails, so it can be told from its
 * neighbours. File checks go to a fixed set of paths, and the language is set before the test that
 * expects translated text.
 */
#include "app/win/ui/app_start.h"

#include <gtest/gtest.h>

#include <set>

#include "core/lang/lang.h"
#include "net/account.h"

namespace grazeling::win::ui {
namespace {

// Must stay a link that parse_signin_callback accepts, or the row "a sign-in link" would give Quit
// instead of Run.
const std::string kLink = std::string(grazeling_net::account::kSigninPrefix) + std::string(64, 'a');

// Owns the vector for the length of the call, since the parser sees it only through a span. The
// result holds its own strings and can outlive it.
AppArguments parse(std::vector<std::string> args) { return parse_app_arguments(args); }

TEST(AppArgumentsTest, Table) {
  using Run = AppArguments::Run;
  using Measure = AppArguments::Measure;
  using Quit = AppArguments::Quit;
  using Usage = AppArguments::Usage;
  const Usage no_folder{"--ci needs a folder: grazeling.exe --ci <dir> [--ci-seconds 40]"};
  const Usage no_seconds{"--ci-seconds needs a number of seconds"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Holding the variant itself makes the comparison check both which outcome was chosen and its
    // fields.
    decltype(AppArguments::value) expected;
  } cases[] = {
      {"nothing", {}, Run{}},
      {"a sign-in link", {"--signin", kLink}, Run{kLink, false}},
      {"--signin without its link", {"--signin"}, Quit{}},
      {"--signin with two more", {"--signin", kLink, "--login"}, Quit{}},
      {"--signin <link> --ci <dir> returns before measuring", {"--signin", kLink, "--ci", "d"},
       Quit{}},
      {"a refused link", {"--signin", "com.quorvex.grazeling://signin/finish"}, Quit{}},
      {"--signin only counts first", {"--login", "--signin", kLink}, Run{std::nullopt, true}},
      {"--login anywhere", {"x", "y", "--login"}, Run{std::nullopt, true}},
      {"--login must be whole", {"--login=1"}, Run{}},
      {"--ci with a folder", {"--ci", "out"}, Measure{"out", 40.0}},
      {"--ci with seconds", {"--ci-seconds", "2.5", "--ci", "out"}, Measure{"out", 2.5}},
      {"--ci then --ci-seconds", {"--ci", "--ci-seconds", "5"}, no_folder},
      {"--ci at the end", {"--ci"}, no_folder},
      {"a one-character folder", {"--ci", "-"}, Measure{"-", 40.0}},
      {"seconds 0", {"--ci", "d", "--ci-seconds", "0"}, no_seconds},
      {"negative seconds", {"--ci", "d", "--ci-seconds", "-3"}, no_seconds},
      {"infinite seconds", {"--ci", "d", "--ci-seconds", "inf"}, no_seconds},
      {"seconds missing", {"--ci", "d", "--ci-seconds"}, no_seconds},
      {"seconds not a number", {"--ci", "d", "--ci-seconds", "5s"}, no_seconds},
      {"--ci-seconds without --ci is ignored", {"--ci-seconds", "x"}, Run{}},
      {"the first --ci counts", {"--ci", "a", "--ci", "b"}, Measure{"a", 40.0}},
      {"with the preview check", {"--ci", "a", "--ci-preview"}, Measure{"a", 40.0, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.args).value, c.expected) << c.name;
  }
}

TEST(AppStartTest, ZoneFromBias) {
  // Two rows traced: 480 with the daylight bias -60 in effect is 420, and 420 / 60 gives +7; 300
  // with the standard bias 60 is 360, which gives +6. In rows outside daylight time the -60 has to
  // be left out.
  const struct {
    const char* name;
    long bias, standard, daylight;
    bool in_daylight;
    std::string expected;
  } cases[] = {
      {"UTC-8", 480, 0, -60, false, "Etc/GMT+8"},
      {"UTC+9", -540, 0, 0, false, "Etc/GMT-9"},
      {"UTC+5", -300, 0, 0, false, "Etc/GMT-5"},
      {"-03:30", 210, 0, -60, false, "UTC"},
      {"UTC", 0, 0, -60, false, "UTC"},
      {"daylight bias in effect", 480, 0, -60, true, "Etc/GMT+7"},
      {"daylight bringing the total to 0", 60, 0, -60, true, "UTC"},
      {"standard bias added", 300, 60, -60, false, "Etc/GMT+6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zone_from_bias(c.bias, c.standard, c.daylight, c.in_daylight), c.expected)
        << c.name;
  }
}

TEST(AppStartTest, IcuZoneAnswers) {
  EXPECT_TRUE(accept_icu_zone(0, u"Europe/Berlin"));
  // A negative ICU status is a warning, not an error, and its answer still counts.
  EXPECT_TRUE(accept_icu_zone(-128, u"UTC"));
  EXPECT_FALSE(accept_icu_zone(1, u"Europe/Berlin")) << "an error status";
  EXPECT_FALSE(accept_icu_zone(0, u"")) << "empty";
  EXPECT_FALSE(accept_icu_zone(0, u"GMT")) << "no slash";
  // The text is full of slashes, so only its length, 127 + 1 = 128, can cause the refusal.
  EXPECT_FALSE(accept_icu_zone(0, std::u16string(127, u'/') + u"x")) << "128 units";
  EXPECT_TRUE(accept_icu_zone(0, std::u16string(127, u'/')));
}

TEST(AppStartTest, NameChain) {
  // Fixes the language so that the last row gets "Me" and not the Chinese text.
  grazeling_core::lang::choose_language({"en"});
  // Text in the circle column becomes a JSON string and 5 a JSON number; the number is passed over
  // and the trimmed display name is taken. Only the system's names are trimmed, so " Ann " keeps
  // its blanks.
  const struct {
    const char* name;
    std::optional<nlohmann::json> circle;
    std::optional<std::string> display, user;
    std::string expected;
  } cases[] = {
      {"circle.name wins", "Ann", "Display", "user", "Ann"},
      {"an empty circle.name counts", "", "Display", "user", ""},
      {"circle.name is used unchanged", " Ann ", std::nullopt, std::nullopt, " Ann "},
      {"circle.name not text", 5, " Display ", "user", "Display"},
      {"a blank display name", std::nullopt, "  ", " user ", "user"},
      {"nothing", std::nullopt, std::nullopt, " ", "Me"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_display_name(c.circle, c.display, c.user), c.expected) << c.name;
  }
}

TEST(AppStartTest, SceneIndexPasturesAndOutfit) {
  EXPECT_EQ(scene_index("golden"), 0);
  EXPECT_EQ(scene_index("first-snow"), 1);
  EXPECT_EQ(scene_index("meadow-dusk"), 2);
  EXPECT_EQ(scene_index("snow-dusk"), 3);
  EXPECT_EQ(scene_index("day"), 0);

  EXPECT_EQ(pastures_folder(std::filesystem::path("/a/b/settings.json")),
            std::filesystem::path("/a/b/pastures"));
  EXPECT_EQ(pastures_folder(std::filesystem::path("settings.json")), std::nullopt);
  EXPECT_EQ(pastures_folder(std::nullopt), std::nullopt);

  const grazeling_core::Outfit fallback{.wool = 0, .flower = 0, .scarf = true};
  EXPECT_EQ(my_outfit(std::nullopt), fallback);
  // Present but of the wrong shape: a JSON string in place of an object falls back just as a
  // missing look does.
  EXPECT_EQ(my_outfit(nlohmann::json("nope")), fallback);
  // Each value differs from the fallback, so a field that was silently defaulted would show.
  const auto read = my_outfit(nlohmann::json{{"wool", 3}, {"flower", 2}, {"scarf", false}});
  EXPECT_EQ(read, (grazeling_core::Outfit{.wool = 3, .flower = 2, .scarf = false}));
}

TEST(AppStartTest, UrlSchemeCommand) {
  EXPECT_EQ(url_scheme_command("C:\\G\\grazeling.exe"),
            "\"C:\\G\\grazeling.exe\" --signin \"%1\"");
  const std::set<std::string> present = {"C:\\G\\grazeling.exe", "D:\\other\\grazeling.exe",
                                         "C:\\Program Files\\G\\grazeling.exe",
                                         "C:\\Tools\\graze.exe"};
  // Compares whole path strings with the set, so the outcome does not depend on the disk of the
  // machine running the test.
  const auto exists = [&](const std::filesystem::path& p) {
    return present.contains(p.string());
  };
  EXPECT_TRUE(url_scheme_needs_writing(std::nullopt, exists)) << "missing";
  EXPECT_TRUE(url_scheme_needs_writing(url_scheme_command("C:\\Gone\\grazeling.exe"), exists))
      << "names a program that is gone";
  EXPECT_FALSE(url_scheme_needs_writing(url_scheme_command("D:\\other\\grazeling.exe"), exists))
      << "another existing copy stays";
  EXPECT_FALSE(url_scheme_needs_writing(url_scheme_command("C:\\G\\grazeling.exe"), exists));
  EXPECT_TRUE(url_scheme_needs_writing("C:\\Gone.exe --signin %1", exists)) << "unquoted";
  EXPECT_FALSE(url_scheme_needs_writing("", exists)) << "no program to tell";
  // Unquoted commands name their program as Windows reads them: the first run of words that
  // is a file, so a blank inside the folder's name does not end it.
  EXPECT_FALSE(url_scheme_needs_writing(
      "C:\\Program Files\\G\\grazeling.exe --signin \"%1\"", exists));
  // No argument follows the program, so the match comes from the last run, which is the whole
  // text.
  EXPECT_FALSE(url_scheme_needs_writing("C:\\Program Files\\G\\grazeling.exe", exists));
  // The run "C:\Tools\graze" has no extension, so it is tried again as "C:\Tools\graze.exe", which
  // is in the set.
  EXPECT_FALSE(url_scheme_needs_writing("C:\\Tools\\graze --signin %1", exists)) << ".exe added";
  // Four runs are tried, from "C:\Program" to the whole text, and none is in the set.
  EXPECT_TRUE(url_scheme_needs_writing("C:\\Program Files\\Gone\\grazeling.exe --signin %1",
                                       exists));
}

}  // namespace
}  // namespace grazeling::win::ui
