/*
 * Assembles the two links for the UI: it picks a relay endpoint and a store, fills in the user's
 * details, and wraps the finished object in its adapter. Being signed in decides both where the
 * pair meets and whether its pairing outlasts the controller. The mood comes from the settings and
 * goes both into the configuration and to the adapter, which must start out equal.
 */
#include "app/win/ui/link_builders.h"

#include "app/settings/keyed_store.h"
#include "app/settings/secret_protector.h"
#include "app/settings/settings_store.h"
#include "app/win/ui/link_adapters.h"
#include "net/account.h"
#include "net/live_session.h"

namespace grazeling::win::ui {

namespace {

// A pairing that lives only as long as its controller.
class MemoryStore final : public grazeling_net::KeyedStore {
 public:
  std::optional<std::string> load() const override { return value_; }
  // Copies the text, since the view need not outlive the call. Saving nullopt empties the store,
  // and `load` then finds nothing.
  void save(std::optional<std::string_view> text) override {
    value_ = text ? std::optional<std::string>(*text) : std::nullopt;
  }

 private:
  std::optional<std::string> value_;
};

// Ties a store to one settings key, with the platform's protector for secrets. The store shares
// ownership of the settings.
std::shared_ptr<grazeling_net::KeyedStore> settings_key(
    const std::shared_ptr<settings::SettingsStore>& settings, std::string_view key) {
  return std::make_shared<settings::KeyedStore>(settings, std::string(key),
                                                settings::platform_secret_protector());
}

}  // namespace

std::unique_ptr<PairLink> build_pair_controller(
    const std::shared_ptr<settings::SettingsStore>& settings, grazeling_net::pasture::Waker waker,
    bool signed_in) {
  namespace duo = grazeling_net::duo;
  // Only one branch runs, so `waker` is moved from once.
  auto config =
      signed_in ? duo::duo_config(grazeling_net::account::account_endpoint(),
                                  std::make_shared<MemoryStore>(), std::move(waker))
                : duo::duo_config(grazeling_net::live::relay_endpoint(),
                                  settings_key(settings, settings::kDuoKey), std::move(waker));
  config.mood = settings->circle_mood();
  // Copied out first, because the configuration is moved away in the next statement.
  const auto mood = config.mood;
  return std::make_unique<DuoLink>(duo::DuoController(std::move(config)), mood);
}

std::unique_ptr<PastureLink> build_pasture_client(
    const std::shared_ptr<settings::SettingsStore>& settings, grazeling_net::pasture::Waker waker,
    std::string name, std::string time_zone) {
  auto config = grazeling_net::circle::circle_config(settings_key(settings, settings::kCircleKey),
                                                     std::move(waker));
  config.name = std::move(name);
  config.time_zone = std::move(time_zone);
  config.mood = settings->circle_mood();
  // Read before `config` is moved into the client, for the adapter's own copy.
  const auto mood = config.mood;
  return std::make_unique<CircleLink>(
      std::make_unique<grazeling_net::circle::CircleClient>(std::move(config)), mood);
}

}  // namespace grazeling::win::ui
