#pragma once
// One fixed key of the settings file for the pair controller ("duo.v2") and the shared-pasture
// client ("circle.relay.v1"). Their records carry room secrets and relay access values, so the
// value on disk is the record protected for the current user (SecretProtector), in Base64; a
// value that cannot be unprotected reads as absent.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/secret_protector.h"
#include "app/settings/settings_store.h"
#include "net/keyed_store.h"

namespace grazeling::settings {

inline constexpr std::string_view kDuoKey = "duo.v2";
inline constexpr std::string_view kCircleKey = "circle.relay.v1";

class KeyedStore final : public grazeling_net::KeyedStore {
 public:
  KeyedStore(std::shared_ptr<SettingsStore> settings, std::string key,
             std::shared_ptr<const SecretProtector> protector);

  std::optional<std::string> load() const override;
  void save(std::optional<std::string_view> text) override;

  const std::string& key() const { return key_; }

 private:
  // The record behind the stored value, or nothing when absent, altered or not ours.
  std::optional<std::string> stored_record() const;

  std::shared_ptr<SettingsStore> settings_;
  std::string key_;
  std::shared_ptr<const SecretProtector> protector_;
};

}  // namespace grazeling::settings
