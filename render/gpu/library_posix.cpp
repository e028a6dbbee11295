/*
 * Opens shared libraries through dlopen and finds the running program's folder from the
 * /proc/self/exe link.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "render/gpu/library.h"

namespace grazeling_render::gpu {

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    return std::unexpected(std::string(why != nullptr ? why : "dlopen failed"));
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

std::string executable_directory() {
  std::array<char, 4096> buffer{};
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminator, so the returned length bounds the text. For /opt/app/run the
  // result is "/opt/app/".
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace grazeling_render::gpu
