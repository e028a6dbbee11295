#pragma once
// A shared library opened at run time. It is never closed: Dawn keeps threads of its own.
#include <expected>
#include <string>

namespace grazeling_render::gpu {

class DynamicLibrary {
 public:
  // Opens the library at `path` (a file name alone uses the system's search).
  // The error is the system's own text.
  static std::expected<DynamicLibrary, std::string> open(const std::string& path);
  // The address of an exported symbol, or null.
  void* symbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The folder of the running program, ending in its path separator; empty if unknown.
std::string executable_directory();

}  // namespace grazeling_render::gpu
