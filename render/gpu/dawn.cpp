/*
 * Finds Dawn's shared library at run time and fills the function table through which the rest of
 * this layer calls it. The outcome of the first load, success or failure, is kept for the whole
 * process.
 */
#include "render/gpu/dawn.h"

#include "render/gpu/library.h"

namespace grazeling_render::gpu::dawn {

std::expected<Procs, GpuError> load_procs(const std::string& file_name) {
  std::string beside = executable_directory() + file_name;
  auto library = DynamicLibrary::open(beside);
  // Saved before the second attempt overwrites library, so the final message can give both
  // reasons.
  std::string first_failure;
  if (!library) {
    first_failure = library.error();
    library = DynamicLibrary::open(file_name);
  }
  if (!library) {
    return std::unexpected(GpuError{
        GpuErrorKind::LibraryUnavailable,
        "cannot load " + file_name + " (beside the program: " + first_failure +
            "; on the search path: " + library.error() + ")"});
  }
  Procs procs;
// Expands once per name in the list, looking up "wgpu" plus that name; CreateInstance becomes
// wgpuCreateInstance. The first missing function fails the whole load, so a table that is returned
// has no null entries.
#define GRAZELING_DAWN_RESOLVE(name)                                                      \
  procs.name = reinterpret_cast<WGPUProc##name>(library->symbol("wgpu" #name));           \
  if (procs.name == nullptr) {                                                            \
    return std::unexpected(                                                               \
        GpuError{GpuErrorKind::FunctionMissing, file_name + " has no function wgpu" #name}); \
  }
  GRAZELING_DAWN_PROCS(GRAZELING_DAWN_RESOLVE)
#undef GRAZELING_DAWN_RESOLVE
  return procs;
}

std::expected<const Procs*, GpuError> procs() {
  // Initialization of a local static is thread-safe, so concurrent first callers share one load. A
  // failure is not retried.
  static const std::expected<Procs, GpuError> loaded = load_procs(GRAZELING_DAWN_LIBRARY_NAME);
  if (!loaded) return std::unexpected(loaded.error());
  // Points into the static, so it stays valid until static destruction at exit.
  return &*loaded;
}

}  // namespace grazeling_render::gpu::dawn
