/*
 * Wraps libgcrypt's hash, HMAC and ChaCha20-Poly1305 calls in functions that return owned bytes.
 * The public functions reach ensure_gcrypt() before their first libgcrypt call, the HKDF pair
 * through hmac_sha256 and the AEAD pair through Cipher. Setup failures abort the process, whereas
 * refused lengths and failed tags come back as an empty optional that callers have to check.
 */
#include "net/crypto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gcrypt.h>

#include "net/gcrypt_init.h"

namespace grazeling_net::crypto {
namespace {

[[noreturn]] void fail(const char* what, gcry_error_t err) {
  // Only reachable with a broken libgcrypt build (unknown algorithm) or without memory.
  std::fprintf(stderr, "libgcrypt %s failed: %s\n", what, gcry_strerror(err));
  std::abort();
}

// The result borrows the view's memory, so the bytes have to stay alive until the hash call
// returns.
gcry_buffer_t buffer(ByteView bytes) {
  gcry_buffer_t b{};
  b.size = bytes.size();
  b.off = 0;
  b.len = bytes.size();
  // libgcrypt only reads message buffers; its struct has no const member.
  b.data = const_cast<std::uint8_t*>(bytes.data());
  return b;
}

// One owner for an open cipher handle.
class Cipher {
 public:
  explicit Cipher(const AeadKey& key, const Nonce& nonce) {
    ensure_gcrypt();
    if (auto err = gcry_cipher_open(&h_, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, 0)) {
      fail("cipher_open", err);
    }
    // The key has to be set before the nonce. Both are fixed for the object's life, so one Cipher
    // handles one message.
    if (auto err = gcry_cipher_setkey(h_, key.data(), key.size())) fail("setkey", err);
    if (auto err = gcry_cipher_setiv(h_, nonce.data(), nonce.size())) fail("setiv", err);
  }
  // A copy would make two objects close the same handle.
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;
  ~Cipher() { gcry_cipher_close(h_); }
  gcry_cipher_hd_t get() const { return h_; }

 private:
  gcry_cipher_hd_t h_ = nullptr;
};

}  // namespace

Digest sha256(ByteView data) {
  ensure_gcrypt();
  Digest out{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, out.data(), data.data(), data.size());
  return out;
}

std::array<std::uint8_t, 20> sha1(ByteView data) {
  ensure_gcrypt();
  std::array<std::uint8_t, 20> out{};
  gcry_md_hash_buffer(GCRY_MD_SHA1, out.data(), data.data(), data.size());
  return out;
}

Digest hmac_sha256(ByteView key, std::initializer_list<ByteView> message_parts) {
  ensure_gcrypt();
  // gcry_md_hash_buffers takes the HMAC key as its first buffer.
  std::vector<gcry_buffer_t> iov;
  iov.reserve(message_parts.size() + 1);
  iov.push_back(buffer(key));
  for (ByteView part : message_parts) iov.push_back(buffer(part));
  Digest out{};
  if (auto err = gcry_md_hash_buffers(GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC, out.data(), iov.data(),
                                      static_cast<int>(iov.size()))) {
    fail("HMAC-SHA-256", err);
  }
  return out;
}

// The salt is the HMAC key and the input key is the message; swapping them still compiles but
// gives another PRK.
Digest hkdf_extract(ByteView salt, ByteView input_key) { return hmac_sha256(salt, {input_key}); }

std::optional<Bytes> hkdf_expand(const Digest& prk, ByteView info, std::size_t length) {
  constexpr std::size_t kMaxBlocks = 255;
  if (length > kMaxBlocks * kSha256Bytes) return std::nullopt;
  Bytes out;
  out.reserve(length);
  Digest block{};
  // Zero at first, so the first block is computed over info and the counter alone; later blocks
  // begin with the preceding one.
  std::size_t block_len = 0;
  // The 255-block cap keeps the one-byte counter from wrapping into a reused value. For 42 bytes
  // the loop runs twice, taking 32 and then 10; for 0 it does not run and the result is empty but
  // present.
  for (std::uint8_t counter = 1; out.size() < length; ++counter) {
    const std::uint8_t c[1] = {counter};
    block = hmac_sha256(prk, {ByteView(block.data(), block_len), info, ByteView(c)});
    block_len = block.size();
    const std::size_t take = std::min(block.size(), length - out.size());
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

std::optional<Bytes> aead_seal(const AeadKey& key, const Nonce& nonce, ByteView aad,
                               ByteView plaintext) {
  if (static_cast<std::uint64_t>(plaintext.size()) > kAeadMaxPlaintextBytes) return std::nullopt;
  Cipher c(key, nonce);
  // Associated data has to go in before the payload, and aead_open must be given the same bytes or
  // the tag will not match.
  if (!aad.empty()) {
    if (gcry_cipher_authenticate(c.get(), aad.data(), aad.size())) return std::nullopt;
  }
  const std::size_t n = plaintext.size();
  // A 114-byte plaintext gives 130 bytes, with the tag starting at offset n.
  Bytes out(n + kAeadTagBytes);
  // An empty input is skipped: libgcrypt reads a null input pointer as "in place".
  if (n > 0 && (gcry_cipher_final(c.get()) ||
                gcry_cipher_encrypt(c.get(), out.data(), n, plaintext.data(), n))) {
    return std::nullopt;
  }
  if (gcry_cipher_gettag(c.get(), out.data() + n, kAeadTagBytes)) return std::nullopt;
  return out;
}

std::optional<Bytes> aead_open(const AeadKey& key, const Nonce& nonce, ByteView aad,
                               ByteView sealed) {
  if (sealed.size() < kAeadTagBytes) return std::nullopt;
  // A 16-byte input leaves n at 0: decryption is skipped and the tag alone decides.
  const std::size_t n = sealed.size() - kAeadTagBytes;
  Cipher c(key, nonce);
  if (!aad.empty()) {
    if (gcry_cipher_authenticate(c.get(), aad.data(), aad.size())) return std::nullopt;
  }
  Bytes out(n);
  if (n > 0 && (gcry_cipher_final(c.get()) ||
                gcry_cipher_decrypt(c.get(), out.data(), n, sealed.data(), n))) {
    return std::nullopt;
  }
  // Constant-time comparison inside libgcrypt; the decrypted bytes are discarded on mismatch.
  if (gcry_cipher_checktag(c.get(), sealed.data() + n, kAeadTagBytes)) return std::nullopt;
  return out;
}

}  // namespace grazeling_net::crypto
