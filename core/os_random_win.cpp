/*
 * Supplies the operating system source on Windows. The constructor looks up ProcessPrng once and
 * keeps the pointer; from then on that pointer alone decides which path fill() takes and what
 * api() reports. The shared source is a function static, so the lookup runs on first use.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/os_random_win.h"

namespace grazeling_core {
namespace {

// The module stays loaded for the life of the process.
void* find_process_prng() {
  HMODULE module =
      ::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  // Null when the library lacks the function, which the constructor stores as is and fill() takes
  // as the sign to use BCryptGenRandom.
  return reinterpret_cast<void*>(::GetProcAddress(module, "ProcessPrng"));
}

}  // namespace

WindowsRandomSource::WindowsRandomSource(bool allow_process_prng)
    : process_prng_(allow_process_prng ? reinterpret_cast<ProcessPrngFn>(find_process_prng())
                                       : nullptr) {}

std::expected<void, RandomError> WindowsRandomSource::fill(std::span<std::uint8_t> out) {
  if (process_prng_ != nullptr) {
    // Documented to always succeed; the result is checked all the same.
    if (process_prng_(out.data(), out.size()) == FALSE) {
      return std::unexpected(RandomError{"ProcessPrng failed"});
    }
    return {};
  }
  std::size_t done = 0;
  while (done < out.size()) {
    // ULONG has 32 bits, so the cap of 1 GiB keeps the cast from cutting off a larger size: 2.5
    // GiB goes out as 1, 1 and 0.5 GiB.
    const ULONG chunk =
        static_cast<ULONG>(std::min<std::size_t>(out.size() - done, std::size_t{1} << 30));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data() + done, chunk,
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Failure codes of NTSTATUS have the top bit set and are negative when signed.
    if (status < 0) {
      return std::unexpected(RandomError{
          fmt::format("BCryptGenRandom failed: 0x{:08x}", static_cast<std::uint32_t>(status))});
    }
    done += chunk;
  }
  return {};
}

WindowsRandomApi WindowsRandomSource::api() const {
  return process_prng_ != nullptr ? WindowsRandomApi::ProcessPrng
                                  : WindowsRandomApi::BCryptGenRandom;
}

RandomSource& os_random_source() {
  static WindowsRandomSource source(/*allow_process_prng=*/true);
  return source;
}

std::string_view os_random_provider() {
  // The downcast holds because os_random_source() above returns a WindowsRandomSource; it must
  // change along with that function.
  static WindowsRandomSource& source = static_cast<WindowsRandomSource&>(os_random_source());
  return source.api() == WindowsRandomApi::ProcessPrng ? "ProcessPrng" : "BCryptGenRandom";
}

}  // namespace grazeling_core
