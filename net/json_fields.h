#pragma once
// Field access for the records peers send: each record is read from an object by exact key
// (unknown keys skipped, missing and null meaning absent) or from an array of its values in
// declaration order. Duplicate keys never get this far: the strict parser refuses them.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace grazeling_net::json {

using Json = nlohmann::json;

class Fields {
 public:
  // Nothing unless `value` is an object, or an array of `min_values` to names.size() values.
  static std::optional<Fields> of(const Json& value, std::span<const std::string_view> names,
                                  std::size_t min_values);
  // The field's value, or null when it is missing or JSON null.
  const Json* get(std::size_t index) const;

 private:
  Fields(const Json& value, std::span<const std::string_view> names)
      : value_(&value), names_(names) {}
  const Json* value_;
  std::span<const std::string_view> names_;
};

// The object with the array's values under `names` (null and missing values left out), or the
// value itself when it is not an array; for readers that only take the object form.
Json as_object(const Json& value, std::span<const std::string_view> names);

}  // namespace grazeling_net::json
