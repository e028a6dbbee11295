#pragma once
// The keyed primitives the relay protocol is built from, over libgcrypt: HMAC-SHA-256,
// HKDF (RFC 5869, which libgcrypt 1.10 lacks) and the ChaCha20-Poly1305 AEAD (RFC 8439).
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace grazeling_net::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kSha256Bytes = 32;
inline constexpr std::size_t kAeadKeyBytes = 32;
inline constexpr std::size_t kAeadNonceBytes = 12;
inline constexpr std::size_t kAeadTagBytes = 16;
// The 32-bit block counter of RFC 8439 starts at 1 for the payload: 2^32 - 1 blocks of 64 bytes.
inline constexpr std::uint64_t kAeadMaxPlaintextBytes = (std::uint64_t{1} << 38) - 64;

using Digest = std::array<std::uint8_t, kSha256Bytes>;
using AeadKey = std::array<std::uint8_t, kAeadKeyBytes>;
using Nonce = std::array<std::uint8_t, kAeadNonceBytes>;

Digest sha256(ByteView data);
// Only where a protocol fixes it (the WebSocket handshake's accept value), never for secrets.
std::array<std::uint8_t, 20> sha1(ByteView data);

// HMAC-SHA-256 of the concatenation of the message parts.
Digest hmac_sha256(ByteView key, std::initializer_list<ByteView> message_parts);

Digest hkdf_extract(ByteView salt, ByteView input_key);
// Nothing when more than 255 blocks (8160 bytes) are asked for.
std::optional<Bytes> hkdf_expand(const Digest& prk, ByteView info, std::size_t length);

// Ciphertext followed by the 16-byte tag; nothing when the plaintext exceeds
// kAeadMaxPlaintextBytes.
std::optional<Bytes> aead_seal(const AeadKey& key, const Nonce& nonce, ByteView aad,
                               ByteView plaintext);
// `sealed` is ciphertext followed by the tag; nothing when it is shorter than a tag or the tag
// does not verify.
std::optional<Bytes> aead_open(const AeadKey& key, const Nonce& nonce, ByteView aad,
                               ByteView sealed);

}  // namespace grazeling_net::crypto
