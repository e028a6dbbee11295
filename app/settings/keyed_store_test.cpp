/*
 * Checks that a record saved under a fixed key comes back as compact JSON, cannot be read in the
 * settings file, and is gone when it cannot be kept. Fixture puts two KeyedStores over one
 * SettingsStore and one FakeProtector, with the written file held in memory. A save passes through
 * the protector and Base64 into SettingsStore, which writes the file, so the tests can look at the
 * record, the stored value or the file text, and count the writes.
 */
#include "app/settings/keyed_store.h"

#include <gtest/gtest.h>

#include "app/testing/fake_settings_files.h"
#include "core/base64.h"
#include "core/log_capture.h"

namespace grazeling::settings {
namespace {

using nlohmann::json;

const std::filesystem::path kPath = "/roaming/Grazeling/settings.json";

// Reversible, randomised by a counter and checked by a digest over purpose and text, so that
// an altered or moved value fails as it would with the real protector.
class FakeProtector final : public SecretProtector {
 public:
  bool refuse = false;

  std::optional<std::string> protect(std::string_view plain,
                                     std::string_view purpose) const override {
    if (refuse) return std::nullopt;
    // The counter makes two results for the same text differ, so a needless second protection
    // would show up as a changed file.
    std::string sealed = std::to_string(++counter_) + ":" + digest(plain, purpose) + ":";
    for (const char c : plain) sealed += static_cast<char>(c ^ 0x5a);
    return sealed;
  }
  std::optional<std::string> unprotect(std::string_view sealed,
                                       std::string_view purpose) const override {
    const auto first = sealed.find(':');
    const auto second = sealed.find(':', first == sealed.npos ? 0 : first + 1);
    if (refuse || first == sealed.npos || second == sealed.npos) return std::nullopt;
    std::string plain;
    for (const char c : sealed.substr(second + 1)) plain += static_cast<char>(c ^ 0x5a);
    // The digest is recomputed over the decoded text and the caller's purpose, so a change to
    // either one ends in a mismatch.
    if (sealed.substr(first + 1, second - first - 1) != digest(plain, purpose)) {
      return std::nullopt;
    }
    return plain;
  }

 private:
  static std::string digest(std::string_view plain, std::string_view purpose) {
    // The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // hash the same text.
    return std::to_string(std::hash<std::string>{}(std::string(purpose) + '\0' +
                                                    std::string(plain)));
  }
  mutable int counter_ = 0;
};

// Members are initialised in the order they are declared: files must come before settings, and
// settings and protector before the two stores that share them.
struct Fixture {
  std::shared_ptr<FakeSettingsFiles> files = std::make_shared<FakeSettingsFiles>();
  std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
  std::shared_ptr<SettingsStore> settings = load_settings_from(kPath, files);
  KeyedStore duo{settings, std::string(kDuoKey), protector};
  KeyedStore circle{settings, std::string(kCircleKey), protector};

  // Throws when nothing has been written yet, so call it only after a save that reached the file.
  const std::string& file() const { return files->files.at(kPath); }
};

constexpr std::string_view kPairing =
    R"({ "secret": "r00m-s3cret", "access": "acc-value", "host": "relay", "expires": 12 })";
// The record of kPairing as load() returns it: without spaces and with the keys in byte order.
constexpr std::string_view kPairingCompact =
    R"({"access":"acc-value","expires":12,"host":"relay","secret":"r00m-s3cret"})";

TEST(KeyedStore, RoundTripKeepsTheRecordOutOfTheFile) {
  Fixture f;
  EXPECT_EQ(f.duo.load(), std::nullopt);
  f.duo.save(kPairing);
  EXPECT_EQ(f.duo.load(), kPairingCompact);
  EXPECT_EQ(f.circle.load(), std::nullopt);

  EXPECT_EQ(f.file().find("r00m-s3cret"), std::string::npos) << f.file();
  EXPECT_EQ(f.file().find("acc-value"), std::string::npos) << f.file();
  const auto stored = f.settings->get("duo.v2");
  ASSERT_TRUE(stored && stored->is_string());
  EXPECT_TRUE(grazeling_core::base64_decode(stored->get<std::string>()).has_value());

  // A second store built from the same file shows that the record comes from what was written and
  // not from the first store's memory.
  const auto reloaded = load_settings_from(kPath, f.files);
  EXPECT_EQ(KeyedStore(reloaded, "duo.v2", f.protector).load(), kPairingCompact);
}

TEST(KeyedStore, NothingOrNotJsonRemovesTheKey) {
  Fixture f;
  f.duo.save(kPairing);
  f.circle.save(R"({"owner": true})");
  f.duo.save("{not json");
  EXPECT_EQ(f.duo.load(), std::nullopt);
  EXPECT_FALSE(f.settings->get("duo.v2").has_value());
  f.duo.save(kPairing);
  // Well-formed JSON, but far deeper than kMaxSettingsDepth, so it has to be treated like text
  // that is not JSON.
  f.duo.save(R"({"a":)" + std::string(12000, '[') + std::string(12000, ']') + "}");
  EXPECT_EQ(f.duo.load(), std::nullopt);
  EXPECT_FALSE(f.settings->get("duo.v2").has_value());
  f.circle.save(std::nullopt);
  EXPECT_FALSE(f.settings->get("circle.relay.v1").has_value());
  EXPECT_EQ(f.file(), "{}");

  const int writes = f.files->writes();
  f.duo.save("still not json");  // already absent: nothing to write
  EXPECT_EQ(f.files->writes(), writes);
}

TEST(KeyedStore, TheSameRecordAgainWritesNothing) {
  Fixture f;
  f.duo.save(kPairing);
  const std::string first = f.file();
  f.duo.save(kPairingCompact);  // the same record, spelt differently
  // Protecting the record again would give new bytes under a new counter, so an unchanged count
  // means the records were compared in plain form.
  EXPECT_EQ(f.files->writes(), 1);
  EXPECT_EQ(f.file(), first);
  f.duo.save(R"({"secret":"other"})");
  EXPECT_EQ(f.files->writes(), 2);
  EXPECT_EQ(f.duo.load(), R"({"secret":"other"})");
}

TEST(KeyedStore, ValuesThatCannotBeUnprotectedReadAsAbsent) {
  Fixture f;
  f.duo.save(kPairing);
  const std::string sealed = f.settings->get("duo.v2")->get<std::string>();
  auto bytes = *grazeling_core::base64_decode_to_string(sealed);
  // The last byte belongs to the text part, so flipping its low bit turns the closing brace into
  // another character and the digest no longer matches.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);

  struct Case {
    const char* name;
    json stored;
  };
  const Case cases[] = {
      {"an altered protected value", grazeling_core::base64_encode(bytes)},
      {"a text that is not canonical Base64", sealed + "="},
      {"the record itself in the clear", json::parse(kPairing)},
      {"a number", 7},
  };
  for (const Case& c : cases) {
    // Goes straight to the settings store, past save(), to plant values that save() would not
    // produce.
    f.settings->set("duo.v2", c.stored);
    grazeling_core::log::ScopedLogCapture capture;
    EXPECT_EQ(f.duo.load(), std::nullopt) << c.name;
    EXPECT_TRUE(capture.contains("settings: the stored duo.v2 cannot be read")) << c.name;
  }

  // A value protected for the other key does not open under this one.
  f.settings->set("circle.relay.v1", sealed);
  // The digest was made with "duo.v2" as its purpose, so it does not match here although the bytes
  // are intact.
  EXPECT_EQ(f.circle.load(), std::nullopt);
}

TEST(KeyedStore, ARecordThatCannotBeProtectedIsNotKept) {
  Fixture f;
  f.duo.save(kPairing);
  f.protector->refuse = true;
  grazeling_core::log::ScopedLogCapture capture;
  f.duo.save(R"({"secret":"new-secret"})");
  EXPECT_TRUE(capture.contains("WARN  grazeling::settings: settings: could not protect duo.v2"));
  // The earlier record goes too: after a failed save the key is absent, not left holding the old
  // secret.
  EXPECT_FALSE(f.settings->get("duo.v2").has_value());
  EXPECT_EQ(f.file().find("new-secret"), std::string::npos);
  EXPECT_EQ(f.file(), "{}");
}

}  // namespace
}  // namespace grazeling::settings
