#pragma once
// Compact JSON text in a fixed key order, as the relay records are written on every peer. The
// separators are kept here; the value texts come from the shared JSON text pieces.
#include <cstdint>
#include <string>
#include <string_view>

namespace grazeling_net::json {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  JsonWriter& integer(std::uint64_t value);
  // Shortest text that reads back to the same value at the given precision, always with a
  // decimal point or an exponent (1.0, 0.5, 1e+20); null when not finite.
  JsonWriter& number(double value);
  JsonWriter& number(float value);
  // A value that is already JSON text.
  JsonWriter& raw(std::string_view json_value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
};

}  // namespace grazeling_net::json
