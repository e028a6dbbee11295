#pragma once
// Room keys and sealed payloads: everything peers send through the relay is sealed with a key
// that only the room's members can derive, so the relay forwards texts it cannot read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/crypto.h"

namespace grazeling_net::seal {

using crypto::Nonce;

// Protocol constants: every peer must hold exactly these values, or rooms never meet.
inline constexpr std::string_view kRoomSalt = "grazeling/room/1";
inline constexpr std::string_view kPayloadKeyLabel = "gzpk";
inline constexpr std::string_view kRoomIdLabel = "gzri";
static_assert(kRoomSalt.size() == 16);
static_assert(kPayloadKeyLabel.size() == 4 && kRoomIdLabel.size() == 4);

inline constexpr std::size_t kRoomIdChars = 64;
// Nonce, then ciphertext, then tag.
inline constexpr std::size_t kSealOverheadBytes = crypto::kAeadNonceBytes + crypto::kAeadTagBytes;
// The longest sealed text a peer opens (and the link sends): 1152 bytes, 1124 of plaintext.
inline constexpr std::size_t kMaxSealedChars = 1536;
inline constexpr std::size_t kMaxPayloadBytes = kMaxSealedChars / 4 * 3 - kSealOverheadBytes;

// The payload key is a secret: RoomKeys has no text form and is never logged.
struct RoomKeys {
  std::string room;                 // 64 lower-case hex digits: relay room id and file name
  crypto::AeadKey payload_key{};
  friend bool operator==(const RoomKeys&, const RoomKeys&) = default;
};

// The room text's bytes are taken exactly as given.
RoomKeys derive_room_keys(std::string_view room_text);

// The sealed text in standard padded Base64; nothing only beyond ChaCha20's length limit.
std::optional<std::string> seal_payload(const RoomKeys& keys, std::span<const std::uint8_t> plaintext,
                                        const Nonce& nonce);
std::optional<std::string> seal_payload(const RoomKeys& keys, std::string_view plaintext,
                                        const Nonce& nonce);

// Nothing for a text that is too long, not canonical Base64, too short, or not sealed with
// this room's payload key.
std::optional<std::vector<std::uint8_t>> open_sealed(const RoomKeys& keys, std::string_view text);

}  // namespace grazeling_net::seal
