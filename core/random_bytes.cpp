/*
 * Produces repeatable bytes from a 64-bit state and turns 16 bytes of any source into a UUID.
 */
#include "core/random_bytes.h"

namespace grazeling_core {

void SeededRandomBytes::fill(std::span<std::uint8_t> out) {
  std::size_t i = 0;
  while (i < out.size()) {
    state_ += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // Unused bytes are dropped when the call ends: 13 bytes take two draws and discard three.
    for (int b = 0; b < 8 && i < out.size(); ++b, ++i) {
      out[i] = static_cast<std::uint8_t>(z >> (8 * b));
    }
  }
}

Uuid new_uuid_v4(RandomBytes& source) {
  Uuid id{};
  source.fill(id);
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
  return id;
}

}  // namespace grazeling_core
