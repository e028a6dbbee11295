/*
 * Reads the process environment through the core library's readers and hands out one shared
 * constant object for the whole program.
 */
#include <system_error>

#include "app/env.h"
#include "core/lang/environment.h"

namespace grazeling::env {
namespace {

class PosixEnvironment final : public Environment {
 public:
  std::optional<std::string> text(std::string_view name) const override {
    return grazeling_core::lang::read_process_environment(name);
  }
  std::optional<std::filesystem::path> path(std::string_view name) const override {
    return grazeling_core::lang::read_process_environment_path(name);
  }
  std::filesystem::path temp_folder() const override {
    // With an error code the lookup reports failure without throwing, and the result is then an
    // empty path.
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
  }
};

}  // namespace

const Environment& system_environment() {
  static const PosixEnvironment environment;
  return environment;
}

}  // namespace grazeling::env
