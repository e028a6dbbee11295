/*
 * Lets records be read alike from an object or from an array of values, with the position in names
 * linking the two forms. Fields keeps a pointer to the JSON value and a view of the names, so both
 * must outlive it.
 */
#include "net/json_fields.h"

namespace grazeling_net::json {

std::optional<Fields> Fields::of(const Json& value, std::span<const std::string_view> names,
                                 std::size_t min_values) {
  if (value.is_object()) return Fields(value, names);
  if (value.is_array() && value.size() >= min_values && value.size() <= names.size()) {
    return Fields(value, names);
  }
  return std::nullopt;
}

const Json* Fields::get(std::size_t index) const {
  const Json* found = nullptr;
  if (value_->is_object()) {
    const auto it = value_->find(names_[index]);
    if (it != value_->end()) found = &*it;
  } else if (index < value_->size()) {
    // A shorter array that passed of() simply has its last fields absent.
    found = &(*value_)[index];
  }
  return found != nullptr && !found->is_null() ? found : nullptr;
}

Json as_object(const Json& value, std::span<const std::string_view> names) {
  if (!value.is_array()) return value;
  Json out = Json::object();
  for (std::size_t i = 0; i < value.size() && i < names.size(); ++i) {
    if (!value[i].is_null()) out[std::string(names[i])] = value[i];
  }
  return out;
}

}  // namespace grazeling_net::json
