/*
 * Builds JSON text by appending to one string, with need_comma_ recording whether the next item
 * needs a comma before it. Finishing a value or container sets the flag; opening a container or
 * writing a key leaves it clear. Nesting is not checked, so callers must pair begin and end calls
 * themselves.
 */
#include "net/json_writer.h"

#include "core/json_text.h"

namespace grazeling_net::json {

void JsonWriter::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = false;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

// string() places any comma due before the name but then sets the flag, which must be cleared
// again or the value would follow as "a":,1.
JsonWriter& JsonWriter::key(std::string_view name) {
  string(name);
  out_.push_back(':');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  grazeling_core::append_json_string(out_, text);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) { return raw(value ? "true" : "false"); }

JsonWriter& JsonWriter::null() { return raw("null"); }

JsonWriter& JsonWriter::integer(std::uint64_t value) {
  separate();
  grazeling_core::append_json_u64(out_, value);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  separate();
  grazeling_core::append_json_f64(out_, value);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::number(float value) {
  separate();
  grazeling_core::append_json_f32(out_, value);
  need_comma_ = true;
  return *this;
}

// The text is added unescaped, so it must already be one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json_value) {
  separate();
  out_ += json_value;
  need_comma_ = true;
  return *this;
}

}  // namespace grazeling_net::json
