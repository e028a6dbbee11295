/*
 * Reads the variable anew on each call and yields 1 unless its whole text is a finite number of at
 * least 1.
 */
#include "app/ring_layout/ring_slow_factor.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace grazeling::ring_layout {

double ring_slow_factor(const env::Environment& environment) {
  const std::optional<std::string> text = environment.text(kRingSlowVariable);
  if (!text) return 1.0;
  double value = 0.0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // Leftover text counts as a failure, so 2x gives 1, not 2.
  if (error != std::errc{} || stop != end) return 1.0;
  if (!std::isfinite(value) || value < 1.0) return 1.0;
  return value;
}

}  // namespace grazeling::ring_layout
