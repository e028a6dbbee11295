#pragma once
// Field access for the records peers send: each record is read from an object by exact key
// (unknown keys skipped, missing and null meaning absent) or from an array of its values in
// declaration order. Duplicate keys never get this far: the strict parser refuses them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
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

std::optional<std::string> read_text(const Json& v);
// Any JSON number, integers included.
std::optional<double> read_number(const Json& v);
std::optional<bool> read_flag(const Json& v);
// Integers written without fraction or exponent only.
std::optional<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max);

enum class WordObject : std::uint8_t {
  NullOnly,          // {"word": null}
  NullOrEmptyObject  // {"word": null} or {"word": {}}
};
// The index of `v`'s word in `words`: the plain string, or an object whose single key is the
// word. Words match exactly.
std::optional<std::size_t> read_word(const Json& v, std::span<const std::string_view> words,
                                     WordObject form);

}  // namespace grazeling_net::json
