#pragma once
// Typed reading of values out of a parsed JSON document, for the records exchanged with
// peers. Errors name what was found and what was expected ("invalid type: string \"x\",
// expected u64"), so a log line says why a record was dropped.
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/uuid.h"

namespace grazeling_core {

struct JsonReadError {
  std::string text;
  const std::string& message() const { return text; }
};

template <typename T>
using JsonRead = std::expected<T, JsonReadError>;

// How a value appears in error texts.
template <typename Json>
std::string describe_json(const Json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", v.template get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", v.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", v.template get<double>());
    case nlohmann::json::value_t::string:
      return fmt::format("string \"{}\"", v.template get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

template <typename Json>
JsonReadError invalid_type(const Json& v, std::string_view expected) {
  return JsonReadError{fmt::format("invalid type: {}, expected {}", describe_json(v), expected)};
}

inline JsonReadError missing_field(std::string_view key) {
  return JsonReadError{fmt::format("missing field `{}`", key)};
}

inline JsonReadError invalid_length(std::size_t got, std::string_view expected) {
  return JsonReadError{fmt::format("invalid length {}, expected {}", got, expected)};
}

// Adds the field's name in front of an error raised while reading its value.
inline JsonReadError in_field(std::string_view key, JsonReadError e) {
  return JsonReadError{fmt::format("{}: {}", key, e.text)};
}

template <typename Json>
JsonRead<std::uint64_t> read_json_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.template get<std::uint64_t>();
  if (v.is_number_integer()) {
    // The parser keeps "-0" signed, and a value built in code from an int is signed too.
    const std::int64_t i = v.template get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
    return std::unexpected(JsonReadError{
        fmt::format("invalid value: {}, expected u64", describe_json(v))});
  }
  return std::unexpected(invalid_type(v, "u64"));
}

template <typename Json>
JsonRead<std::int64_t> read_json_i64(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.template get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.template get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    return std::unexpected(
        JsonReadError{fmt::format("invalid value: {}, expected i64", describe_json(v))});
  }
  return std::unexpected(invalid_type(v, "i64"));
}

template <typename Json>
JsonRead<std::uint8_t> read_json_u8(const Json& v) {
  auto wide = read_json_u64(v);
  if (!wide) return std::unexpected(invalid_type(v, "u8"));
  if (*wide > 255) {
    return std::unexpected(
        JsonReadError{fmt::format("invalid value: {}, expected u8", describe_json(v))});
  }
  return static_cast<std::uint8_t>(*wide);
}

// Any JSON number; integers are taken as doubles.
template <typename Json>
JsonRead<double> read_json_f64(const Json& v) {
  if (v.is_number()) return v.template get<double>();
  return std::unexpected(invalid_type(v, "f64"));
}

// Any JSON number rounded to single precision; magnitudes beyond the float range become
// infinities (a plain conversion would be undefined there).
template <typename Json>
JsonRead<float> read_json_f32(const Json& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
  const double d = v.template get<double>();
  // Round to nearest: from the midpoint between the largest float and 2^128 upwards the
  // result is an infinity, below it the largest float.
  constexpr double kOverflow = 0x1.ffffffp127;
  constexpr float kMaxFloat = std::numeric_limits<float>::max();
  if (std::fabs(d) >= kOverflow) {
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  if (std::fabs(d) > kMaxFloat) return d > 0 ? kMaxFloat : -kMaxFloat;
  return static_cast<float>(d);
}

template <typename Json>
JsonRead<bool> read_json_bool(const Json& v) {
  if (v.is_boolean()) return v.template get<bool>();
  return std::unexpected(invalid_type(v, "a boolean"));
}

template <typename Json>
JsonRead<std::string> read_json_string(const Json& v) {
  if (v.is_string()) return v.template get<std::string>();
  return std::unexpected(invalid_type(v, "a string"));
}

template <typename Json>
JsonRead<Uuid> read_json_uuid(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a UUID string"));
  if (auto id = parse_uuid(v.template get_ref<const std::string&>())) return *id;
  return std::unexpected(JsonReadError{"not a UUID"});
}

// A unit variant's word: the word itself, or an object whose single key is the word and
// whose value is null.
template <typename Json>
JsonRead<std::string> read_json_variant_word(const Json& v) {
  if (v.is_string()) return v.template get<std::string>();
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) return v.begin().key();
  return std::unexpected(invalid_type(v, "variant identifier"));
}

// The enumerator whose position in `names` holds `word`.
template <typename Enum, std::size_t N>
JsonRead<Enum> read_json_enum(std::string_view word, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == word) return static_cast<Enum>(i);
  }
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) {
    expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  }
  return std::unexpected(
      JsonReadError{fmt::format("unknown variant `{}`, expected one of {}", word, expected)});
}

}  // namespace grazeling_core
