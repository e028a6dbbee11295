#pragma once
// Keeps secrets (room secrets, relay access values) out of the settings file in the clear:
// protect gives bytes that only this user on this machine can turn back, unprotect refuses
// bytes that were altered or protected for another purpose.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace grazeling::settings {

class SecretProtector {
 public:
  virtual ~SecretProtector() = default;
  // purpose binds the result to one use (the settings key): it unprotects only with the same.
  virtual std::optional<std::string> protect(std::string_view plain,
                                             std::string_view purpose) const = 0;
  virtual std::optional<std::string> unprotect(std::string_view sealed,
                                               std::string_view purpose) const = 0;
};

// Windows: the user's data protection (DPAPI). Elsewhere there is no per-user secret store, so
// the protector refuses everything and secrets are never written.
std::shared_ptr<const SecretProtector> platform_secret_protector();

}  // namespace grazeling::settings
