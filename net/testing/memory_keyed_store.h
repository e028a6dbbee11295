#pragma once
// A keyed store in memory that records what it was given, for the controllers' tests.
#include <optional>
#include <string>
#include <vector>

#include "net/keyed_store.h"

namespace grazeling_net::testing {

class MemoryKeyedStore final : public KeyedStore {
 public:
  std::optional<std::string> value;
  std::vector<std::optional<std::string>> saves;

  std::optional<std::string> load() const override { return value; }
  void save(std::optional<std::string_view> text) override {
    saves.emplace_back(text);
    value = text ? std::optional<std::string>(*text) : std::nullopt;
  }
};

}  // namespace grazeling_net::testing
