#pragma once
// The process environment as the program reads it, behind an interface so that decisions
// taken from it are tested without touching the real environment.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace grazeling::env {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable as UTF-8 text; nothing when it is unset or not valid Unicode.
  virtual std::optional<std::string> text(std::string_view name) const = 0;
  // The variable taken unchanged as a path; nothing when it is unset.
  virtual std::optional<std::filesystem::path> path(std::string_view name) const = 0;
  // The system's folder for temporary files.
  virtual std::filesystem::path temp_folder() const = 0;
};

// The real environment of this process.
const Environment& system_environment();

}  // namespace grazeling::env
