#pragma once
// A file built into the program: its name (without folders) and its bytes.
#include <optional>
#include <span>
#include <string_view>

namespace grazeling_core {

struct EmbeddedFile {
  std::string_view name;
  std::string_view data;
};

// The file called `name` in `files`, if there is one.
inline std::optional<std::string_view> find_embedded(std::span<const EmbeddedFile> files,
                                                     std::string_view name) {
  for (const EmbeddedFile& f : files) {
    if (f.name == name) return f.data;
  }
  return std::nullopt;
}

}  // namespace grazeling_core
