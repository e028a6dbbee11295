#pragma once
// Field access for the records peers send: each record is read from an object by exact key
// (unknown keys skipped, missing and null meaning absent) or from an array of its values in
// declaration order. Duplicate keys never get this far: the strict parser refuses them.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_read.h"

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

// Value readers for required_field and optional_field.
inline constexpr auto read_text = [](const Json& v) { return grazeling_core::read_json_string(v); };
inline constexpr auto read_flag = [](const Json& v) { return grazeling_core::read_json_bool(v); };
inline constexpr auto read_u64 = [](const Json& v) { return grazeling_core::read_json_u64(v); };
inline constexpr auto read_f64 = [](const Json& v) { return grazeling_core::read_json_f64(v); };
inline constexpr auto read_uuid = [](const Json& v) { return grazeling_core::read_json_uuid(v); };

// A required field (from Fields::get) read by `read`: "missing field `key`" when it is absent,
// the reader's error behind "key: " when it does not read.
template <typename T, typename Read>
std::expected<T, std::string> required_field(const Json* v, std::string_view key, Read read) {
  if (v == nullptr) return std::unexpected(grazeling_core::missing_field(key).text);
  auto r = read(*v);
  if (!r) return std::unexpected(grazeling_core::in_field(key, r.error()).text);
  return std::move(*r);
}

// An optional field: absent or null gives nothing.
template <typename T, typename Read>
std::expected<std::optional<T>, std::string> optional_field(const Json* v, std::string_view key,
                                                            Read read) {
  if (v == nullptr || v->is_null()) return std::optional<T>();
  auto r = read(*v);
  if (!r) return std::unexpected(grazeling_core::in_field(key, r.error()).text);
  return std::optional<T>(std::move(*r));
}

}  // namespace grazeling_net::json
