/*
 * Runs the settings store over a fake file layer held in memory, so that a test can plant a file's
 * text, make chosen operations fail, and then inspect the resulting files and the log of
 * operations. The usual path is: fill the fixture, load a store from the settings path, change
 * values through it, and compare both what the store answers and what the fake now holds. Three
 * outcomes of loading are kept apart throughout: no file, a malformed file that is moved aside,
 * and a file that must stay as it is, after which changes live in memory only. The remaining tests
 * cover the key templates, the choice of the settings path, sibling file names and the quality
 * texts.
 */
#include "app/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "app/settings/settings_path.h"
#include "app/testing/fake_environment.h"
#include "app/testing/fake_settings_files.h"
#include "core/log_capture.h"

namespace grazeling::settings {
namespace {

using nlohmann::json;
using grazeling_core::Mood;

const std::filesystem::path kFolder = "/roaming/Grazeling";
const std::filesystem::path kPath = kFolder / "settings.json";
// Both siblings sit in the same folder as the settings file, so putting the temporary file in
// place or setting a bad file aside is a move within one folder.
const std::filesystem::path kTemp = kFolder / "settings.json.tmp";
const std::filesystem::path kBad = kFolder / "settings.json.bad";

struct Fixture {
  // Shared with each store that is loaded, so the fake outlives a store and a second load() in the
  // same test sees what the first store wrote.
  std::shared_ptr<FakeSettingsFiles> files = std::make_shared<FakeSettingsFiles>();

  std::shared_ptr<SettingsStore> load() { return load_settings_from(kPath, files); }
  // Overwrites whatever the settings path held before loading, so a test plants one text per load.
  std::shared_ptr<SettingsStore> load_text(std::string text) {
    files->files[kPath] = std::move(text);
    return load();
  }
};

TEST(SettingsStore, NoFileGivesDefaultsAndTheFirstChangeCreatesIt) {
  Fixture f;
  const auto store = f.load();
  EXPECT_EQ(store->quality(), Quality::Balanced);
  EXPECT_TRUE(store->interactive());
  EXPECT_FALSE(store->paused());
  EXPECT_EQ(store->theme(), "golden");
  EXPECT_FALSE(store->tip_seen("startup"));
  EXPECT_EQ(store->circle_mood(), Mood::Calm);
  EXPECT_TRUE(store->files(1920, 1080).empty());
  // Loading and reading defaults must leave no trace: the folder and the file come into being with
  // the first change, not at start-up.
  EXPECT_TRUE(f.files->log.empty());

  store->set("paused", true);
  // The order matters: the folder must exist before the write, and the text is complete under the
  // temporary name before the move replaces the real file. A failure in either of the first two
  // steps therefore leaves the old settings untouched.
  const std::vector<std::string> want = {"folder " + kFolder.string(), "write " + kTemp.string(),
                                         "move " + kTemp.string() + " " + kPath.string()};
  EXPECT_EQ(f.files->log, want);
  // Only the key that was set is stored. Defaults such as the theme "golden" stay out of the file,
  // so an absent key keeps meaning "use the default".
  EXPECT_EQ(f.files->files.at(kPath), "{\n  \"paused\": true\n}");
  EXPECT_FALSE(f.files->files.contains(kTemp));
}

TEST(SettingsStore, FileFormat) {
  EXPECT_EQ(serialize_settings({}), "{}");
  EXPECT_EQ(serialize_settings({{"paused", false}, {"interactive", true}}),
            "{\n  \"interactive\": true,\n  \"paused\": false\n}");
  // Byte order: upper case before lower case, "é" (0xC3...) after every ASCII key.
  const SettingsMap map = {{"\xc3\xa9t\xc3\xa9", 1},
                           {"b", json::array({1.5, nullptr})},
                           {"Z", json::object({{"y", "\"q\""}, {"x", json::array()}})},
                           {"a", 0.1f}};
  // Keys are sorted at each level, so "x" comes before "y" inside "Z" although it was given
  // second. The float 0.1f is widened to a double before printing, which gives 0.10000000149011612
  // and not 0.1. An empty array stays on one line, and no line break follows the last brace.
  EXPECT_EQ(serialize_settings(map),
            "{\n"
            "  \"Z\": {\n"
            "    \"x\": [],\n"
            "    \"y\": \"\\\"q\\\"\"\n"
            "  },\n"
            "  \"a\": 0.10000000149011612,\n"
            "  \"b\": [\n"
            "    1.5,\n"
            "    null\n"
            "  ],\n"
            "  \"\xc3\xa9t\xc3\xa9\": 1\n"
            "}");
}

TEST(SettingsStore, RoundTripThroughTheFile) {
  Fixture f;
  {
    const auto store = f.load();
    store->set("quality", "smooth");
    store->set("look", json::object({{"wool", 2}, {"flower", nullptr}, {"scarf", true}}));
    // 18446744073709551615 has more digits than a double can hold exactly, so this fails if
    // integers pass through floating point on the way to the file or back.
    store->set("big", std::numeric_limits<std::uint64_t>::max());
    store->set("negative", -7);
    store->set("circle.name", "Ada \xe2\x9c\xbf");
    // Both coordinates are exact in binary, so the comparison after loading needs no tolerance.
    const Point points[] = {{12.25f, 80.5f}};
    store->set_files(1920, 1080, points);
    // A removed key must vanish from the file. Storing null in its place would make the later
    // get() return a value instead of nullopt.
    store->remove("negative");
  }
  // The first store went out of scope with the block, so everything below comes from the file's
  // text and not from memory.
  const auto again = f.load();
  EXPECT_EQ(again->quality(), Quality::Smooth);
  EXPECT_EQ(again->get("look"), json::parse(R"({"wool":2,"flower":null,"scarf":true})"));
  EXPECT_EQ(again->get("big")->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(again->get("negative"), std::nullopt);
  EXPECT_EQ(again->get("circle.name"), "Ada \xe2\x9c\xbf");
  EXPECT_EQ(again->files(1920, 1080), (std::vector<Point>{{12.25f, 80.5f}}));
  EXPECT_FALSE(f.files->files.contains(kBad));
}

// `levels` arrays and objects, one inside the other, around a number.
std::string nested(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    // Even levels are arrays and odd levels are objects, counted from the outside: nested(3) is
    // [{"k":[1]}].
    open += i % 2 == 0 ? "[" : "{\"k\":";
    // Each closer goes in front of the earlier ones, so the innermost level closes first: for
    // three levels the text grows from ] to }] to ]}].
    close.insert(0, i % 2 == 0 ? "]" : "}");
  }
  return open + "1" + close;
}

TEST(SettingsStore, NestingUpToTheDeepestRecordIsKept) {
  Fixture f;
  // The surrounding object is itself one level, so kMaxSettingsDepth - 1 levels inside it reach
  // exactly the limit. The malformed cases use one level more, and together the two tests pin the
  // boundary from both sides.
  const auto store = f.load_text("{\"x\":" + nested(kMaxSettingsDepth - 1) + ", \"paused\": true}");
  EXPECT_TRUE(store->paused());
  EXPECT_EQ(store->get("x"), parse_settings_json(nested(kMaxSettingsDepth - 1)));
  EXPECT_FALSE(f.files->files.contains(kBad));
}

TEST(SettingsStore, MalformedFilesAreMovedAside) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"an empty array", "[]"},
      {"a bare number", "3"},
      {"null", "null"},
      {"an object followed by a character", "{\"paused\": true} x"},
      {"an object followed by a second object", "{}{}"},
      {"an unterminated object", "{\"paused\": true"},
      {"an empty file", ""},
      {"bytes that are no UTF-8 in a text", "{\"a\": \"\xff\"}"},
      {"a look nested 12000 deep", "{\"look\":" + std::string(12000, '[') + std::string(12000, ']') + "}"},
      {"objects nested one past the deepest record",
       "{\"x\":" + nested(kMaxSettingsDepth) + ", \"paused\": true}"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // An older bad file is planted so that the test also shows it being replaced: afterwards the
    // name holds the newest malformed text, and the older one is gone.
    f.files->files[kBad] = "an older quarantined file";
    const auto store = f.load_text(c.text);
    EXPECT_EQ(f.files->files.count(kPath), 0u) << c.name;
    EXPECT_EQ(f.files->files.at(kBad), c.text) << c.name;
    EXPECT_FALSE(store->paused()) << c.name;
    // Several of the texts contain "paused": true ahead of the defect. Nothing may be taken from a
    // file that fails as a whole, so the key has to be absent and not merely false.
    EXPECT_EQ(store->get("paused"), std::nullopt) << c.name;
    // Setting the file aside is a move. No fresh settings file is written in its place until
    // something changes.
    EXPECT_EQ(f.files->writes(), 0) << c.name;
  }
}

TEST(SettingsStore, WhiteSpaceAroundTheObjectIsFine) {
  Fixture f;
  // Carriage return, line feed, tab and space are the white space JSON allows, here on both sides
  // of the object. Compare the malformed case where a single other character follows it.
  const auto store = f.load_text(" \r\n\t{\"paused\": true} \r\n\t");
  EXPECT_TRUE(store->paused());
  EXPECT_TRUE(f.files->files.contains(kPath));
  EXPECT_FALSE(f.files->files.contains(kBad));
}

TEST(SettingsStore, AFailedQuarantineStillStartsEmpty) {
  Fixture f;
  // Has to be set before loading, because the move being tested happens during the load.
  f.files->failing.insert("move");
  grazeling_core::log::ScopedLogCapture capture;
  const auto store = f.load_text("[1]");
  // The array's element must not turn up under its index as if it were a key.
  EXPECT_EQ(store->get("0"), std::nullopt);
  EXPECT_EQ(f.files->files.at(kPath), "[1]");
  EXPECT_TRUE(capture.contains("WARN  grazeling::settings: settings: could not move " +
                               kPath.string()))
      << capture.lines().size();

  // What the file holds was not set aside, so this run's changes must not replace it.
  f.files->failing.clear();
  // Moves work again by now, so a save would succeed if it were tried. That no write follows shows
  // that the store settled at load time not to touch the file.
  store->set("paused", true);
  EXPECT_TRUE(store->paused());
  EXPECT_EQ(f.files->writes(), 0);
  EXPECT_EQ(f.files->files.at(kPath), "[1]");
  EXPECT_FALSE(f.files->files.contains(kBad));
}

TEST(SettingsStore, AnEqualValueWritesNothing) {
  Fixture f;
  const auto store = f.load_text(R"({"paused": false, "look": {"wool": 1, "scarf": true}})");
  store->set("paused", false);
  // The members are given in another order than in the file. Objects compare by content, so this
  // counts as the same value.
  store->set("look", json::parse(R"({"scarf": true, "wool": 1})"));
  store->remove("not-there");
  EXPECT_EQ(f.files->writes(), 0);
  store->set("paused", true);
  store->set("paused", true);
  // The theme already reads as "golden", but only by default. The comparison is with what is
  // stored, so this first call writes and the second does not. With the one write for "paused"
  // that makes the two expected below.
  store->set_theme("golden");
  store->set_theme("golden");
  EXPECT_EQ(f.files->writes(), 2);
}

TEST(SettingsStore, TypedReadersFallBackOnOtherValues) {
  // Each row gives a file's text and what all the typed readers must answer for it, so a wrong
  // value under one key is also shown to leave the other readers at their defaults.
  struct Case {
    const char* name;
    std::string file;
    Quality quality;
    bool interactive;
    bool paused;
    std::string theme;
    bool tip_startup;
    Mood mood;
  };
  const Case cases[] = {
      {"empty object: every default", "{}", Quality::Balanced, true, false, "golden", false,
       Mood::Calm},
      {"the stored values", R"({"quality":"saver","interactive":false,"paused":true,
        "theme":"snow-dusk","tip.startup":true,"circle.mood":"tired"})",
       Quality::Saver, false, true, "snow-dusk", true, Mood::Tired},
      {"Smooth with a capital S is balanced", R"({"quality":"Smooth"})", Quality::Balanced, true,
       false, "golden", false, Mood::Calm},
      {"quality as the number 2 is balanced", R"({"quality":2})", Quality::Balanced, true, false,
       "golden", false, Mood::Calm},
      {"booleans as texts or numbers are defaults",
       R"({"interactive":"false","paused":1,"tip.startup":"true"})", Quality::Balanced, true,
       false, "golden", false, Mood::Calm},
      {"any theme text is taken", R"({"theme":"no-such-scene"})", Quality::Balanced, true, false,
       "no-such-scene", false, Mood::Calm},
      {"a theme that is no text is golden", R"({"theme":["golden"]})", Quality::Balanced, true,
       false, "golden", false, Mood::Calm},
      {"the mood as a one-member object with null", R"({"circle.mood":{"busy":null}})",
       Quality::Balanced, true, false, "golden", false, Mood::Busy},
      {"the member with a value is calm", R"({"circle.mood":{"busy":1}})", Quality::Balanced,
       true, false, "golden", false, Mood::Calm},
      {"two members are calm", R"({"circle.mood":{"busy":null,"happy":null}})",
       Quality::Balanced, true, false, "golden", false, Mood::Calm},
      {"a text that names no mood is calm", R"({"circle.mood":"sleepy"})", Quality::Balanced,
       true, false, "golden", false, Mood::Calm},
      {"a mood name in capitals is calm", R"({"circle.mood":"Happy"})", Quality::Balanced, true,
       false, "golden", false, Mood::Calm},
      {"a mood byte is calm", R"({"circle.mood":1})", Quality::Balanced, true, false, "golden",
       false, Mood::Calm},
  };
  for (const Case& c : cases) {
    Fixture f;
    const auto store = f.load_text(c.file);
    EXPECT_EQ(store->quality(), c.quality) << c.name;
    EXPECT_EQ(store->interactive(), c.interactive) << c.name;
    EXPECT_EQ(store->paused(), c.paused) << c.name;
    EXPECT_EQ(store->theme(), c.theme) << c.name;
    EXPECT_EQ(store->tip_seen("startup"), c.tip_startup) << c.name;
    // No row stores this tip, so it stays unseen even where "tip.startup" is true: each tip has a
    // key of its own.
    EXPECT_FALSE(store->tip_seen("tray")) << c.name;
    EXPECT_EQ(store->circle_mood(), c.mood) << c.name;
  }
}

TEST(SettingsStore, GuestPointsByScreenSize) {
  struct Case {
    const char* name;
    std::string value;
    std::vector<Point> want;
  };
  // The largest unsigned 64-bit integer has no exact float. It rounds up to 2 to the power 64, and
  // the expected point needs that same rounded value.
  const float kBig = static_cast<float>(18446744073709551615.0);
  const Case cases[] = {
      {"non-numbers are skipped before pairing", "[10, null, 20, 30, 40]",
       {{10, 20}, {30, 40}}},
      {"an odd last number is dropped", "[1, 2, 3]", {{1, 2}}},
      {"not an array", R"({"x": 1})", {}},
      {"the three number forms", "[-5, 18446744073709551615, 0.5, 1e40]",
       {{-5, kBig}, {0.5f, std::numeric_limits<float>::infinity()}}},
      {"texts and arrays are skipped", R"(["1", 2, [3], 4])", {{2, 4}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    const auto store = f.load_text(R"({"files.1920x1080": )" + c.value + "}");
    // The size is cut to whole numbers when the key is built, so 1920.7 by 1080.2 finds the points
    // stored under "files.1920x1080".
    EXPECT_EQ(store->files(1920.7f, 1080.2f), c.want) << c.name;
    // Width and height are not interchangeable: a rotated screen has its own key and starts with
    // no points.
    EXPECT_TRUE(store->files(1080, 1920).empty()) << c.name;
  }
}

TEST(SettingsStore, StoringGuestPoints) {
  Fixture f;
  const auto store = f.load();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Point points[] = {{0.1f, 2}, {nan, -inf}};
  store->set_files(1920, 1080, points);
  // JSON has no NaN and no infinity, so both are stored as null. The array keeps four entries for
  // two points.
  EXPECT_EQ(store->get("files.1920x1080"), json::parse("[0.10000000149011612, 2.0, null, null]"));
  EXPECT_NE(f.files->files.at(kPath).find("0.10000000149011612"), std::string::npos);
  // Reading skips the nulls before pairing, so the second point disappears while the first
  // survives exactly, because 0.10000000149011612 narrows back to the same float as 0.1f.
  EXPECT_EQ(store->files(1920, 1080), (std::vector<Point>{{0.1f, 2}}));
  store->set_files(1920, 1080, {});
  // An empty list is stored as an empty array. The key is kept, unlike after remove().
  EXPECT_EQ(store->get("files.1920x1080"), json::array());
}

TEST(SettingsStore, KeysFromTemplates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(files_key(1920, 1080), "files.1920x1080");
  EXPECT_EQ(files_key(1279.99f, 719.5f), "files.1279x719");
  // Fractions are cut towards zero and not rounded down: -0.9 gives 0 and -1.5 gives -1, where
  // rounding down would give -1 and -2.
  EXPECT_EQ(files_key(-0.9f, -1.5f), "files.0x-1");
  // NaN becomes 0, and values beyond the signed 64-bit range stop at its ends. A plain cast of
  // such floats to an integer is undefined in C++, so the key needs these cases settled first.
  EXPECT_EQ(files_key(nan, 1e30f), "files.0x9223372036854775807");
  EXPECT_EQ(files_key(-inf, inf), "files.-9223372036854775808x9223372036854775807");
  EXPECT_EQ(tip_key("startup"), "tip.startup");
}

TEST(SettingsStore, ASaveFailureWarnsAndKeepsTheChange) {
  struct Case {
    const char* name;
    std::string failing;
    // True only when the move fails, since by then the temporary file has been written. In the two
    // earlier failures it never came into being.
    bool temp_left;
  };
  const Case cases[] = {
      {"the folder cannot be made", "create folder", false},
      {"the temporary file cannot be written", "write", false},
      {"the temporary file cannot be put in place", "move", true},
  };
  for (const Case& c : cases) {
    Fixture f;
    const auto store = f.load_text(R"({"paused": false})");
    // Set after loading, so the load itself succeeds and only the save meets the failure.
    f.files->failing.insert(c.failing);
    grazeling_core::log::ScopedLogCapture capture;
    store->set("paused", true);
    EXPECT_TRUE(store->paused()) << c.name;
    // Whichever step fails, the settings file still holds its former text byte for byte, while the
    // store already answers with the new value.
    EXPECT_EQ(f.files->files.at(kPath), R"({"paused": false})") << c.name;
    EXPECT_EQ(f.files->files.contains(kTemp), c.temp_left) << c.name;
    // One failed save gives exactly one warning. This is an ASSERT because the message below reads
    // lines()[0], which needs a line to exist.
    ASSERT_EQ(capture.lines().size(), 1u) << c.name;
    EXPECT_TRUE(capture.contains("WARN  grazeling::settings: settings: could not save " +
                                 kPath.string() + ": "))
        << capture.lines()[0];

    f.files->failing.clear();
    store->set("interactive", false);  // the next change saves everything again
    // "paused" comes from the change whose save failed. It reaches the file now because a save
    // writes the whole map and not just the latest key.
    EXPECT_EQ(f.files->files.at(kPath), "{\n  \"interactive\": false,\n  \"paused\": true\n}")
        << c.name;
  }
}

TEST(SettingsStore, AnUnreadableFileIsNeverReplaced) {
  Fixture f;
  f.files->files[kPath] = R"({"duo.v2": "kept", "paused": true})";
  // An error other than a missing file says that something may be there. Treating it like a
  // missing file would let the first change overwrite settings that were never read.
  f.files->read_errors[kPath] = FileError::Kind::Other;
  grazeling_core::log::ScopedLogCapture capture;
  const auto store = f.load();
  EXPECT_TRUE(capture.contains("settings: could not read " + kPath.string()));
  EXPECT_FALSE(store->paused());  // nothing was read
  store->set("paused", true);
  store->set_theme("first-snow");
  store->remove("paused");
  EXPECT_EQ(store->theme(), "first-snow");  // kept in memory
  // Neither a folder, a write nor a move was tried, so the file is neither replaced nor set aside
  // as malformed: its content is simply not known.
  EXPECT_TRUE(f.files->log.empty());
  EXPECT_EQ(f.files->files.at(kPath), R"({"duo.v2": "kept", "paused": true})");
  EXPECT_FALSE(f.files->files.contains(kBad));
}

TEST(SettingsStore, InMemoryStoreWritesNothing) {
  // A store constructed directly has no path, so changes have nowhere to go and stay in the
  // object.
  SettingsStore store;
  store.set("paused", true);
  EXPECT_TRUE(store.paused());
  store.remove("paused");
  EXPECT_FALSE(store.paused());
  EXPECT_EQ(store.path(), std::nullopt);
}

TEST(SettingsStore, ConcurrentChangesAlwaysLeaveAWholeFile) {
  Fixture f;
  const auto store = f.load();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. By
    // reference, threads could share a number and their keys would collide.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) store->set(fmt::format("k{}.{}", t, i), i);
    });
  }
  // All threads must have ended before the fake's map is read directly below.
  for (auto& thread : threads) thread.join();
  const json written = json::parse(f.files->files.at(kPath));
  // Four threads with 25 keys each, none shared, make 100 members. A smaller number would mean
  // that a late save put an older state of the map over a newer one.
  EXPECT_EQ(written.size(), 100u);
  // Each change is saved on its own, and none is merged with another.
  EXPECT_EQ(f.files->writes(), 100);
}

TEST(SettingsPath, FirstThatApplies) {
  struct Case {
    const char* name;
    env::FakeEnvironment environment;
    std::filesystem::path want;
  };
  const Case cases[] = {
      {"the variable is the whole path, unchanged",
       env::FakeEnvironment()
           .set("GRAZELING_SETTINGS", "/x/my prefs.txt")
           .set("APPDATA", "/roaming"),
       "/x/my prefs.txt"},
      {"a path that is no Unicode is still used",
       env::FakeEnvironment().set_undecodable("GRAZELING_SETTINGS", "/x/\xff.json"),
       "/x/\xff.json"},
      {"APPDATA", env::FakeEnvironment().set("APPDATA", "/roaming"),
       std::filesystem::path("/roaming") / "Grazeling" / "settings.json"},
      {"the temporary folder", env::FakeEnvironment().set_temp("/tmp"),
       std::filesystem::path("/tmp") / "grazeling-dev" / "settings.json"},
  };
  for (const Case& c : cases) {
    // The candidates are tried in the order of the rows: the program's own variable, then APPDATA,
    // then the temporary folder. The first row sets two of them to show which wins, and the last
    // uses a different folder name, "grazeling-dev".
    EXPECT_EQ(settings_path(c.environment), c.want) << c.name;
  }
}

TEST(SettingsPath, SiblingExtensions) {
  EXPECT_EQ(with_extension("/a/settings.json", "json.tmp"), "/a/settings.json.tmp");
  EXPECT_EQ(with_extension("/a/settings.json", "json.bad"), "/a/settings.json.bad");
  EXPECT_EQ(with_extension("/a/prefs", "json.tmp"), "/a/prefs.json.tmp");
  // Only the part after the last dot is replaced, so ".v1" stays. A name without an extension, as
  // in the line above, gains the new one.
  EXPECT_EQ(with_extension("/a/prefs.v1.txt", "json.tmp"), "/a/prefs.v1.json.tmp");
}

TEST(Quality, Texts) {
  EXPECT_EQ(quality_text(Quality::Saver), "saver");
  EXPECT_EQ(quality_text(Quality::Balanced), "balanced");
  EXPECT_EQ(quality_text(Quality::Smooth), "smooth");
  EXPECT_EQ(quality_from_text("smooth"), Quality::Smooth);
  // Matching is exact, including case. An unknown text gives nullopt and not a default, which
  // leaves the fallback to the caller.
  EXPECT_EQ(quality_from_text("Smooth"), std::nullopt);
  EXPECT_EQ(quality_from_text(""), std::nullopt);
}

}  // namespace
}  // namespace grazeling::settings
