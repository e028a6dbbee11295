/*
 * Derives a room's identifier and payload key from its text, and seals and opens payloads with
 * that key. Sealing produces nonce, ciphertext and tag as one Base64 text; opening undoes these
 * steps in reverse and gives nothing when one of them fails. No state is kept between calls.
 */
#include "net/seal.h"

#include <algorithm>

#include "core/base64.h"

namespace grazeling_net::seal {
namespace {

// A view, not a copy: the text must outlive it.
crypto::ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

RoomKeys derive_room_keys(std::string_view room_text) {
  const crypto::Digest prk = crypto::hkdf_extract(bytes_of(kRoomSalt), bytes_of(room_text));
  // One HMAC block each: both outputs are exactly one digest long.
  const auto payload_key = crypto::hkdf_expand(prk, bytes_of(kPayloadKeyLabel), 32);
  // The separate label makes this output independent of the payload key, so the public room id
  // doesn't reveal the key.
  const auto room_id = crypto::hkdf_expand(prk, bytes_of(kRoomIdLabel), 32);
  RoomKeys keys;
  std::copy(payload_key->begin(), payload_key->end(), keys.payload_key.begin());
  static constexpr char kHex[] = "0123456789abcdef";
  keys.room.reserve(kRoomIdChars);
  for (std::uint8_t b : *room_id) {
    // High digit first, and two digits for each byte, so 0x0a gives "0a" and 32 bytes give 64
    // characters.
    keys.room.push_back(kHex[b >> 4]);
    keys.room.push_back(kHex[b & 15]);
  }
  return keys;
}

// The caller must not use a nonce twice with the same room's key, since ChaCha20 would then repeat
// its key stream.
std::optional<std::string> seal_payload(const RoomKeys& keys,
                                        std::span<const std::uint8_t> plaintext,
                                        const Nonce& nonce) {
  // The bound every peer holds: from 2^38 - 64 bytes on, at the end of ChaCha20's block counter.
  if (static_cast<std::uint64_t>(plaintext.size()) >= crypto::kAeadMaxPlaintextBytes) {
    return std::nullopt;
  }
  auto sealed = crypto::aead_seal(keys.payload_key, nonce, {}, plaintext);
  if (!sealed) return std::nullopt;
  std::vector<std::uint8_t> wire;
  // For a 13-byte plaintext this is 12 + 13 + 16 = 41 bytes, or 56 characters of Base64.
  wire.reserve(nonce.size() + sealed->size());
  wire.insert(wire.end(), nonce.begin(), nonce.end());
  wire.insert(wire.end(), sealed->begin(), sealed->end());
  return grazeling_core::base64_encode(wire);
}

std::optional<std::string> seal_payload(const RoomKeys& keys, std::string_view plaintext,
                                        const Nonce& nonce) {
  return seal_payload(keys, bytes_of(plaintext), nonce);
}

std::optional<std::vector<std::uint8_t>> open_sealed(const RoomKeys& keys, std::string_view text) {
  // Checked before decoding: an oversized frame costs nothing.
  if (text.size() > kMaxSealedChars) return std::nullopt;
  const auto wire = grazeling_core::base64_decode(text);
  // The length must be checked before the nonce is split off. Exactly 28 bytes is valid and opens
  // to an empty plaintext, which differs from nothing.
  if (!wire || wire->size() < kSealOverheadBytes) return std::nullopt;
  Nonce nonce{};
  std::copy_n(wire->begin(), nonce.size(), nonce.begin());
  return crypto::aead_open(keys.payload_key, nonce, {},
                           crypto::ByteView(*wire).subspan(nonce.size()));
}

}  // namespace grazeling_net::seal
