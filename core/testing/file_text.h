#pragma once
// Whole files as bytes, for tests that check what the program wrote to disk.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace grazeling_core::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates or truncates the file.
inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace grazeling_core::testing
