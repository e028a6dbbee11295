#include "net/gcrypt_init.h"

#include <gtest/gtest.h>

#include "net/crypto.h"
#include "net/testing/hex.h"

namespace grazeling_net::crypto {
namespace {

// ctest runs every test in a process of its own, so this sees the library's first start.
TEST(GcryptInit, FirstUsePrintsNothingOnStderr) {
  ::testing::internal::CaptureStderr();
  ensure_gcrypt();
  ensure_gcrypt();
  const AeadKey key{};
  const Nonce nonce{};
  const auto sealed = aead_seal(key, nonce, {}, testing::bytes_of("x"));
  EXPECT_TRUE(sealed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace grazeling_net::crypto
