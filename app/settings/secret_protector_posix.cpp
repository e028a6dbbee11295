/*
 * Supplies a protector that refuses both directions, so a KeyedStore built on it keeps no record.
 */
#include "app/settings/secret_protector.h"

namespace grazeling::settings {
namespace {

class RefusingProtector final : public SecretProtector {
 public:
  std::optional<std::string> protect(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  std::optional<std::string> unprotect(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<const SecretProtector> platform_secret_protector() {
  // Created on the first call and shared by later ones; it has no state, so sharing needs no lock.
  static const auto protector = std::make_shared<const RefusingProtector>();
  return protector;
}

}  // namespace grazeling::settings
