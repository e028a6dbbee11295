#include "app/settings/keyed_store.h"

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/log.h"

namespace grazeling::settings {
namespace {

namespace log = grazeling_core::log;
using nlohmann::json;

// The record in its compact form, or nothing when the text is not JSON.
std::optional<std::string> compact_json(std::string_view text) {
  const json parsed = parse_settings_json(text);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

KeyedStore::KeyedStore(std::shared_ptr<SettingsStore> settings, std::string key,
                       std::shared_ptr<const SecretProtector> protector)
    : settings_(std::move(settings)), key_(std::move(key)), protector_(std::move(protector)) {}

std::optional<std::string> KeyedStore::stored_record() const {
  const auto stored = settings_->get(key_);
  if (!stored || !stored->is_string()) return std::nullopt;
  const auto sealed =
      grazeling_core::base64_decode_to_string(stored->get_ref<const std::string&>());
  if (!sealed) return std::nullopt;
  const auto plain = protector_->unprotect(*sealed, key_);
  if (!plain) return std::nullopt;
  return compact_json(*plain);
}

std::optional<std::string> KeyedStore::load() const {
  if (!settings_->get(key_)) return std::nullopt;
  auto record = stored_record();
  if (!record) {
    log::warn(kLogTarget, "settings: the stored {} cannot be read on this account; ignored",
              key_);
  }
  return record;
}

void KeyedStore::save(std::optional<std::string_view> text) {
  const auto record = text ? compact_json(*text) : std::nullopt;
  if (!record) {
    settings_->remove(key_);
    return;
  }
  // Protection is randomised, so comparing stored values would never find them equal: compare
  // the records instead and leave the file alone when nothing changed.
  if (stored_record() == record) return;
  const auto sealed = protector_->protect(*record, key_);
  if (!sealed) {
    // Never in the clear, and never a stale record that contradicts the caller's.
    log::warn(kLogTarget, "settings: could not protect {}; it is not kept", key_);
    settings_->remove(key_);
    return;
  }
  settings_->set(key_, json(grazeling_core::base64_encode(*sealed)));
}

}  // namespace grazeling::settings
