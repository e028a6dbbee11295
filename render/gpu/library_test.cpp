/*
 * Checks how loading Dawn's functions fails and succeeds: with no library, with a library lacking
 * the functions, and with the real one.
 */
#include <gtest/gtest.h>

#include "render/gpu/dawn.h"

namespace grazeling_render::gpu {
namespace {

#ifdef _WIN32
// A system library that loads but exports no WebGPU functions, so the test gets past loading and
// fails at symbol lookup.
constexpr const char* kLibraryWithoutDawn = "kernel32.dll";
#else
constexpr const char* kLibraryWithoutDawn = "libm.so.6";
#endif

TEST(DawnLibrary, MissingLibraryIsAnErrorNamingTheFile) {
  auto procs = dawn::load_procs("grazeling-no-such-library.bin");
  ASSERT_FALSE(procs.has_value());
  EXPECT_EQ(procs.error().kind, GpuErrorKind::LibraryUnavailable);
  EXPECT_NE(procs.error().message().find("cannot load grazeling-no-such-library.bin"),
            std::string::npos)
      << procs.error().message();
}

TEST(DawnLibrary, LibraryWithoutTheFunctionsIsAnErrorNamingTheFunction) {
  auto procs = dawn::load_procs(kLibraryWithoutDawn);
  ASSERT_FALSE(procs.has_value());
  EXPECT_EQ(procs.error().kind, GpuErrorKind::FunctionMissing);
  EXPECT_NE(procs.error().message().find("has no function wgpuCreateInstance"), std::string::npos)
      << procs.error().message();
}

TEST(DawnLibrary, ShippedLibraryBesideTheProgramHasEveryFunction) {
  auto procs = dawn::procs();
  // Ends the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(procs.has_value()) << procs.error().message();
  EXPECT_NE((*procs)->InstanceProcessEvents, nullptr);
}

}  // namespace
}  // namespace grazeling_render::gpu
