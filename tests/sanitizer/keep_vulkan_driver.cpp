// Linked into the GPU test programs of the sanitizer build only. The software Vulkan driver
// keeps 128 bytes from its adapter enumeration in its own globals, and the Vulkan loader
// unloads it when the last instance goes: the leak checker then finds the block unreachable
// and reports it from an unknown module. Held open until the process ends, the driver's
// globals still point at it, and every leak the checker reports is one of ours.
#include <dlfcn.h>

namespace {

[[maybe_unused]] void* const vulkan_driver = dlopen("libvulkan_lvp.so", RTLD_LAZY | RTLD_NODELETE);

}  // namespace
