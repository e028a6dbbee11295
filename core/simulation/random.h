#pragma once
// The meadow's random numbers and the peer-deterministic hashes. Peers of one pasture
// derive colours, home spots, periods, the room seed and the flock digest from these,
// so every formula here must agree bit for bit on every peer: integer arithmetic is
// modulo 2^64 and draws are exact multiples of 2^-24.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace grazeling_core::simulation {

// The splitmix64 increment.
inline constexpr std::uint64_t kGamma = 0x9e3779b97f4a7c15ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;

// The splitmix64 finaliser.
constexpr std::uint64_t mix(std::uint64_t v) {
  v = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ull;
  v = (v ^ (v >> 27)) * 0x94d049bb133111ebull;
  return v ^ (v >> 31);
}

// The top 24 bits of mix(v) as a float in [0, 1).
constexpr float draw(std::uint64_t v) {
  return static_cast<float>(mix(v) >> 40) * (1.0f / 16777216.0f);
}

// One splitmix64 step on `state`: advance by kGamma, then draw. Draw k after a state S
// is therefore draw(S + k * kGamma).
constexpr float next_random(std::uint64_t& state) {
  state += kGamma;
  return draw(state);
}

// FNV-1a 64 over the bytes of `text`, starting from `basis`.
constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (const char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * kFnvPrime;
  return h;
}

// FNV-1a 64 with the offset basis (standard basis XOR salt * prime), plus kGamma.
constexpr std::uint64_t salted_hash(std::string_view text, std::uint64_t salt) {
  return fnv1a64(text, kFnvOffsetBasis ^ (salt * kFnvPrime)) + kGamma;
}

// Identifies a member's sheep on every peer: mix(salted_hash(text, 7)).
constexpr std::uint64_t name_hash(std::string_view text) { return mix(salted_hash(text, 7)); }

// floor(v) as a signed 64-bit number, saturating; not a number gives 0. Periods and path
// legs are counted this way on every peer.
inline std::int64_t floor_to_i64(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (f < -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

// (3 - 2a) a^2, for a already clamped to [0, 1].
constexpr float smoothstep(float a) { return (3.0f - 2.0f * a) * a * a; }

}  // namespace grazeling_core::simulation
