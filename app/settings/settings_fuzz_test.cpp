// Mutated settings files and stored values: the reader never crashes, a file it refuses leaves
// an empty store, and whatever it accepts is written back as the same map.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "app/settings/keyed_store.h"
#include "app/settings/settings_store.h"
#include "app/testing/fake_settings_files.h"
#include "core/base64.h"

namespace grazeling::settings {
namespace {

using nlohmann::json;

// The seed text for the mutations mixes nested objects, null, numbers in several notations,
// booleans and strings, so that small edits reach many branches of the parser and the getters.
constexpr std::string_view kValidFile = R"({
  "circle.mood": {"busy": null},
  "files.1920x1080": [10.5, 20, -3, 4e2],
  "interactive": false,
  "look": {"flower": 3, "scarf": true, "wool": 2},
  "quality": "smooth",
  "theme": "first-snow",
  "tip.startup": true
})";

std::string mutate(std::string text, std::mt19937_64& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  // Erasing can empty the text, and the modulo by its size below would then divide by zero, so the
  // loop stops there.
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = rng() % text.size();
    switch (rng() % 4) {
      case 0: text[at] = static_cast<char>(rng()); break;
      case 1: text.erase(at, 1 + rng() % 3); break;
      // The literal has 14 characters, most of them JSON punctuation, so an insertion often
      // changes the structure and not just a value.
      case 2: text.insert(at, 1, "{}[]\":,0e-.nt\\"[rng() % 14]); break;
      // Repeats a piece of one to eight bytes from elsewhere in the text, which can give duplicate
      // keys or extra nesting.
      default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 8)); break;
    }
  }
  return text;
}

// The results are dropped: the point is that the getters cope with a value of an unexpected type.
void exercise(const SettingsStore& store) {
  (void)store.quality();
  (void)store.interactive();
  (void)store.paused();
  (void)store.theme();
  (void)store.tip_seen("startup");
  (void)store.circle_mood();
  (void)store.files(1920, 1080);
}

TEST(SettingsFuzz, MutatedFiles) {
  // The fixed seed gives the same sequence of inputs on every run; the deadline only decides how
  // far into it a slow machine gets.
  std::mt19937_64 rng(0x5e771e);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  int accepted = 0;
  int refused = 0;
  for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < deadline; ++round) {
    std::string text;
    // One round in five uses up to 63 random bytes; the others start from the valid file.
    if (round % 5 == 0) {
      text.resize(rng() % 64);
      for (char& c : text) c = static_cast<char>(rng());
    } else {
      text = mutate(std::string(kValidFile), rng);
    }
    const auto files = std::make_shared<FakeSettingsFiles>();
    files->files["/s/settings.json"] = text;
    const auto store = load_settings_from("/s/settings.json", files);
    exercise(*store);
    if (files->files.contains("/s/settings.json.bad")) {
      ++refused;
      // Moving the file aside must keep its bytes exactly, as it is the only copy of what the user
      // had.
      EXPECT_EQ(files->files.at("/s/settings.json.bad"), text);
      EXPECT_EQ(store->get("theme"), std::nullopt);
      continue;
    }
    ++accepted;
    // Throws on text that is not JSON, so a loader that accepted such a file would fail the test
    // here.
    const json parsed = json::parse(text);
    store->set("fuzz.round", round);  // forces a save of everything that was read
    json saved = json::parse(files->files.at("/s/settings.json"));
    saved.erase("fuzz.round");
    EXPECT_EQ(saved, parsed) << text;
  }
  // Both counts must be above zero, or one half of the checks above would have passed without
  // running.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// Passes bytes through unchanged, so the mutated text gets as far as KeyedStore's own reading of
// the record and is not stopped by a digest.
class EchoProtector final : public SecretProtector {
 public:
  std::optional<std::string> protect(std::string_view plain, std::string_view) const override {
    return std::string(plain);
  }
  std::optional<std::string> unprotect(std::string_view sealed, std::string_view) const override {
    return std::string(sealed);
  }
};

TEST(SettingsFuzz, StoredKeyedValues) {
  std::mt19937_64 rng(0xd0e);
  // Built without a path, so the 3000 changes stay in memory.
  const auto settings = std::make_shared<SettingsStore>();
  KeyedStore duo(settings, "duo.v2", std::make_shared<EchoProtector>());
  int loaded_count = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string stored;
    std::optional<json> plain;
    if (round % 2 == 0) {
      stored.resize(rng() % 40);
      // Mostly Base64 characters, so that some of these strings decode and others fail on length
      // or padding.
      for (char& c : stored) c = "ABCDEFabcdef0123456789+/=e3sZ"[rng() % 29];
    } else {
      const std::string text = mutate(R"({"secret":"s","access":"a","expires":12})", rng);
      plain = json::parse(text, nullptr, false);
      stored = grazeling_core::base64_encode(text);
    }
    settings->set("duo.v2", stored);
    const auto loaded = duo.load();
    if (plain && !plain->is_discarded()) {
      ++loaded_count;
      // Whatever parses as JSON must load as its compact form, whether or not the mutation left it
      // an object.
      EXPECT_EQ(loaded, plain->dump());
    } else if (loaded) {
      EXPECT_FALSE(json::parse(*loaded, nullptr, false).is_discarded());
    }
    EXPECT_EQ(settings->get("duo.v2"), json(stored));  // reading changes nothing
  }
  EXPECT_GT(loaded_count, 0);
}

}  // namespace
}  // namespace grazeling::settings
