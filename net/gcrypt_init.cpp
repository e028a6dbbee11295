#include "net/gcrypt_init.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <gcrypt.h>

namespace grazeling_net::crypto {
namespace {

void discard_log(void*, int, const char*, va_list) {}

bool initialise() {
  gcry_set_log_handler(discard_log, nullptr);
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    // A libgcrypt older than the headers we were built against: nothing can be sealed.
    std::fputs("libgcrypt is older than " GCRYPT_VERSION "\n", stderr);
    std::abort();
  }
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

}  // namespace

void ensure_gcrypt() {
  [[maybe_unused]] static const bool ready = initialise();
}

}  // namespace grazeling_net::crypto
