/*
 * Answers environment lookups from two maps, one for ordinary values and one for values that can
 * be read only as a path. The setters return the object itself, so a test can build a whole
 * environment in one expression.
 */
#pragma once
// An environment made of a map, for tests.
#include <map>
#include <string>

#include "app/env.h"

namespace grazeling::env {

class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment& set(std::string name, std::string value) {
    vars_[std::move(name)] = std::move(value);
    return *this;
  }
  // A value that is set but is no valid Unicode: readable only as a path.
  FakeEnvironment& set_undecodable(std::string name, std::string value) {
    undecodable_[std::move(name)] = std::move(value);
    return *this;
  }
  FakeEnvironment& set_temp(std::filesystem::path folder) {
    temp_ = std::move(folder);
    return *this;
  }

  // Does not look at the undecodable values, so such a variable appears unset here while path()
  // still finds it.
  std::optional<std::string> text(std::string_view name) const override {
    const auto it = vars_.find(std::string(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::filesystem::path> path(std::string_view name) const override {
    // The ordinary value wins when a name is in both maps.
    if (const auto it = vars_.find(std::string(name)); it != vars_.end()) return it->second;
    if (const auto it = undecodable_.find(std::string(name)); it != undecodable_.end()) {
      return it->second;
    }
    return std::nullopt;
  }
  std::filesystem::path temp_folder() const override { return temp_; }

 private:
  std::map<std::string, std::string> vars_;
  std::map<std::string, std::string> undecodable_;
  std::filesystem::path temp_ = "tmp";
};

}  // namespace grazeling::env
