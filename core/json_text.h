#pragma once
// Pieces of compact JSON text for the records whose exact bytes matter to peers: strings
// with the minimal escapes, and numbers in the shortest form that reads back to the same
// value at their precision.
#include <cstdint>
#include <string>
#include <string_view>

namespace grazeling_core {

// Quotation mark, backslash and control characters escaped; every other byte as it is.
void append_json_string(std::string& out, std::string_view text);

// Shortest decimal form that reads back to the same float, always with a decimal point or
// an exponent ("0.5", "1.0", "1e-07"); a value that is not finite is written as null.
void append_json_f32(std::string& out, float value);
// The same at double precision.
void append_json_f64(std::string& out, double value);

void append_json_u64(std::string& out, std::uint64_t value);
void append_json_i64(std::string& out, std::int64_t value);

}  // namespace grazeling_core
