// A settings file from disk: loaded (or moved aside), read through every typed getter, changed
// and saved; a stored keyed record read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/settings/keyed_store.h"
#include "app/settings/settings_store.h"
#include "app/testing/fake_settings_files.h"

namespace {

class PlainProtector final : public grazeling::settings::SecretProtector {
 public:
  std::optional<std::string> protect(std::string_view plain, std::string_view) const override {
    return std::string(plain);
  }
  std::optional<std::string> unprotect(std::string_view sealed, std::string_view) const override {
    return std::string(sealed);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace gs = grazeling::settings;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path path = "/roaming/Grazeling/settings.json";
  auto files = std::make_shared<gs::FakeSettingsFiles>();
  files->files[path] = text;
  const auto store = gs::load_settings_from(path, files);
  (void)store->quality();
  (void)store->interactive();
  (void)store->paused();
  (void)store->theme();
  (void)store->tip_seen("startup");
  (void)store->circle_mood();
  (void)store->files(1920, 1080);
  store->set("fuzz", true);
  // What was kept is saved and reads back as the same map.
  if (files->files.contains(path)) {
    const auto again = gs::load_settings_from(path, files);
    if (again->get("fuzz") != nlohmann::json(true)) __builtin_trap();
  }
  gs::KeyedStore keyed(store, "duo.v2", std::make_shared<PlainProtector>());
  keyed.save(text);
  (void)keyed.load();
  return 0;
}
