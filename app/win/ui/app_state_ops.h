#pragma once
// Operations on the application record that the commands run: joining with a code, leaving
// the pasture, unpairing, renaming me. Each takes the record's cell for its own length and,
// when the cell is borrowed or empty, does nothing (a result is then the neutral one).
#include <optional>
#include <string>
#include <string_view>

namespace grazeling::win::ui {

// A typed six-digit code for the pasture: the error text to show, if any.
std::optional<std::string> join_with_code(std::string_view digits);
void leave_pasture();
void unpair();
// The pasture's name for me, kept under "circle.name".
void rename_me(const std::string& name);

}  // namespace grazeling::win::ui
