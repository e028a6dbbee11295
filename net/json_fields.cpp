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
    found = &(*value_)[index];
  }
  return found != nullptr && !found->is_null() ? found : nullptr;
}

std::optional<std::string> read_text(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<double> read_number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<bool> read_flag(const Json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

std::optional<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max) {
  if (!v.is_number_unsigned()) return std::nullopt;
  const auto n = v.get<std::uint64_t>();
  if (n > max) return std::nullopt;
  return n;
}

std::optional<std::size_t> read_word(const Json& v, std::span<const std::string_view> words,
                                     WordObject form) {
  const std::string* word = nullptr;
  if (v.is_string()) {
    word = v.get_ptr<const std::string*>();
  } else if (v.is_object() && v.size() == 1) {
    const Json& inner = v.begin().value();
    const bool empty_object = inner.is_object() && inner.empty();
    if (!inner.is_null() && !(form == WordObject::NullOrEmptyObject && empty_object)) {
      return std::nullopt;
    }
    word = &v.begin().key();
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == *word) return i;
  }
  return std::nullopt;
}

}  // namespace grazeling_net::json
