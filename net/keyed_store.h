#pragma once
// One key of the application's settings file, as the pair controller and the shared-pasture
// client keep their stored records in it without knowing about the file. The application
// implements it; failures of the file are its own business and never reach the caller.
#include <optional>
#include <string>
#include <string_view>

namespace grazeling_net {

class KeyedStore {
 public:
  virtual ~KeyedStore() = default;
  // The stored value as compact JSON text; nothing when the key is absent.
  virtual std::optional<std::string> load() const = 0;
  // A text that reads as JSON is stored under the key; nothing, or a text that is not JSON,
  // removes the key. Written to disk at once.
  virtual void save(std::optional<std::string_view> text) = 0;
};

}  // namespace grazeling_net
