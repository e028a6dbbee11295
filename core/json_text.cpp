/*
 * Appends compact JSON fragments to the end of a string the caller owns, so a record is built by
 * calling these in output order. Nothing is written between fragments: commas, colons and brackets
 * are the caller's to add.
 */
#include "core/json_text.h"

#include <cmath>

#include <fmt/format.h>

namespace grazeling_core {
namespace {

template <typename Float>
void append_float(std::string& out, Float value) {
  // JSON has no spelling for NaN or infinity. Returning here also keeps the suffix step below from
  // turning the word into "null.0".
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // fmt's default presentation is the shortest round-trip form at the argument's own
  // precision (so 0.1f prints as 0.1, not as the double nearest to it).
  const std::size_t start = out.size();
  fmt::format_to(std::back_inserter(out), "{}", value);
  // The search begins at this number's own first character, so a point or "e" written earlier
  // cannot count for it. 1.0f prints as "1" and gains ".0"; "1e+20" stays as it is.
  if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        // Where char is signed, the bytes of multi-byte UTF-8 text are negative and would pass for
        // control characters without the cast; 0xC3 must reach the plain copy below.
        if (static_cast<unsigned char>(c) < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_json_f32(std::string& out, float value) { append_float(out, value); }
void append_json_f64(std::string& out, double value) { append_float(out, value); }

void append_json_u64(std::string& out, std::uint64_t value) {
  fmt::format_to(std::back_inserter(out), "{}", value);
}

void append_json_i64(std::string& out, std::int64_t value) {
  fmt::format_to(std::back_inserter(out), "{}", value);
}

}  // namespace grazeling_core
