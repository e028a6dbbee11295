/*
 * Turns flock records into bytes and back, merges two records and computes the digest that peers
 * compare. The writer emits entries in id order, so equal records give equal bytes and therefore
 * equal digests under one seed. The reader checks each length before it reads and returns a record
 * only once the last entry has passed. Merging works on records in memory and ends by pruning,
 * which keeps the result within the placed sheep limit that the reader enforces.
 */
#include "core/simulation/flock_record.h"

#include <cstdlib>
#include <set>

#include "core/base64.h"
#include "core/simulation/random.h"

namespace grazeling_core::simulation {
namespace {

constexpr std::uint8_t kPlacedMarker = 0xFF;
constexpr std::uint8_t kGoneCode = 255;
// Limits in hundredths of a ground unit: x runs from -160 to 160 and z from -70 to -6, both ends
// included.
constexpr std::int32_t kMaxAbsXCentis = 16000;
constexpr std::int32_t kMinZCentis = -7000;
constexpr std::int32_t kMaxZCentis = -600;

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Going through the unsigned type gives the two's complement bytes: -600 is 0xFDA8 and is written
// as A8 FD.
void put_i16(std::vector<std::uint8_t>& out, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

// Reads from a span whose length the caller has checked.
std::uint64_t get_u64(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

std::int16_t get_i16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

// Gone is tested first, so a gone entry loses its state in the bytes. States move up by one to
// leave 0 for no state.
std::uint8_t state_code(const FlockEntry& e) {
  if (e.gone) return kGoneCode;
  if (!e.state) return 0;
  return static_cast<std::uint8_t>(*e.state + 1);
}

}  // namespace

std::vector<std::uint8_t> write_flock_record(const FlockRecord& record) {
  std::vector<std::uint8_t> out;
  // 22 bytes is the larger entry size, so this reserves enough for a mix of both kinds.
  out.reserve(kFlockRecordHeaderBytes + record.entries.size() * 22);
  out.push_back('F');
  out.push_back('L');
  out.push_back(1);
  put_u64(out, record.clear_stamp);
  put_u64(out, record.mode_stamp);
  out.push_back(record.mode);
  for (const auto& [id, entry] : record.entries) {
    if (entry.position) {
      out.push_back(kPlacedMarker);
      put_u64(out, id);
      put_i16(out, entry.position->x);
      put_i16(out, entry.position->z);
    } else {
      // An entry without a position must have an id of at most 55; a larger one would be cut to a
      // byte or refused on reading.
      out.push_back(static_cast<std::uint8_t>(id));
    }
    put_u64(out, entry.stamp);
    out.push_back(state_code(entry));
  }
  return out;
}

std::vector<std::uint8_t> write_flock_record(const Flock& flock) {
  return write_flock_record(flock.record);
}

std::optional<FlockRecord> read_flock_record(std::span<const std::uint8_t> b) {
  // This has to come first, because the header is then read without further length checks.
  if (b.size() < kFlockRecordHeaderBytes || b.size() > kMaxFlockRecordBytes) return std::nullopt;
  if (b[0] != 'F' || b[1] != 'L' || b[2] != 1) return std::nullopt;
  FlockRecord record;
  record.clear_stamp = get_u64(b, 3);
  record.mode_stamp = get_u64(b, 11);
  record.mode = b[19];
  if (record.clear_stamp > kMaxFlockStamp || record.mode_stamp > kMaxFlockStamp) {
    return std::nullopt;
  }
  if (record.mode >= kFlockModeCount) return std::nullopt;

  std::size_t at = kFlockRecordHeaderBytes;
  std::size_t placed = 0;
  while (at < b.size()) {
    std::uint64_t id = 0;
    FlockEntry entry;
    const std::uint8_t first = b[at];
    if (first == kPlacedMarker) {
      // The marker, id, x and z take 1 + 8 + 2 + 2 bytes. The loop condition keeps the subtraction
      // from wrapping.
      if (b.size() - at < 13) return std::nullopt;
      if (++placed > kMaxPlacedSheep) return std::nullopt;
      id = get_u64(b, at + 1);
      const std::int16_t x = get_i16(b, at + 9);
      const std::int16_t z = get_i16(b, at + 11);
      if (id < kFirstPlacedId || id <= record.clear_stamp) return std::nullopt;
      if (std::abs(std::int32_t{x}) > kMaxAbsXCentis) return std::nullopt;
      if (z < kMinZCentis || z > kMaxZCentis) return std::nullopt;
      entry.position = FlockPosition{x, z};
      at += 13;
    } else if (first <= kMaxSlotId) {
      id = first;
      at += 1;
    } else {
      return std::nullopt;
    }
    if (b.size() - at < 9) return std::nullopt;
    entry.stamp = get_u64(b, at);
    const std::uint8_t code = b[at + 8];
    at += 9;
    // A placed sheep's id is the stamp of its placement, so later changes can only raise the
    // entry's stamp above it.
    if (entry.stamp > kMaxFlockStamp || entry.stamp <= record.clear_stamp || entry.stamp < id) {
      return std::nullopt;
    }
    if (code == kGoneCode) {
      entry.gone = true;
    } else if (code >= 1 && code <= 5) {
      entry.state = static_cast<std::uint8_t>(code - 1);
    } else if (code != 0) {
      return std::nullopt;
    }
    // A repeated id rejects the record, so the outcome never depends on which copy came first.
    if (!record.entries.emplace(id, entry).second) return std::nullopt;
  }
  return record;
}

std::optional<FlockRecord> read_flock_record(std::string_view bytes) {
  return read_flock_record(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void merge_flock(FlockRecord& local, const FlockRecord& received) {
  // The mode merges before the clear stamps are compared, so a record with an older clear stamp
  // can still bring a newer mode.
  if (received.mode_stamp > local.mode_stamp) {
    local.mode_stamp = received.mode_stamp;
    local.mode = received.mode;
  }
  if (received.clear_stamp < local.clear_stamp) return;
  if (received.clear_stamp > local.clear_stamp) {
    local.clear_stamp = received.clear_stamp;
    local.entries.clear();
  }
  for (const auto& [id, theirs] : received.entries) {
    auto it = local.entries.find(id);
    if (it == local.entries.end()) {
      local.entries.emplace(id, theirs);
      continue;
    }
    FlockEntry& ours = it->second;
    // On equal stamps the local entry stays. A live entry meeting a local gone one matches neither
    // branch and changes nothing.
    if (ours.gone == theirs.gone) {
      if (ours.stamp < theirs.stamp) ours = theirs;
    } else if (theirs.gone) {
      ours = theirs;
    }
  }
  // The union can exceed the limit even when both sides kept it: 10 and 10 placed sheep make 20,
  // and 18 remain.
  prune_placed(local);
}

std::uint64_t flock_digest(const FlockRecord& record, std::uint64_t seed) {
  return mix(salted_hash(base64_encode(write_flock_record(record)), seed));
}

std::uint64_t flock_digest(const Flock& flock) { return flock_digest(flock.record, flock.seed); }

}  // namespace grazeling_core::simulation
