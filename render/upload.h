#pragma once
// Writing byte ranges of the compositor's frame-data buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "render/gpu/gpu.h"

namespace grazeling_render {

// A range of a staging buffer that the compositor later copies into the frame-data buffer.
struct PendingCopy {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  friend bool operator==(const PendingCopy&, const PendingCopy&) = default;
};

// Through the queue, straight into the frame-data buffer.
struct QueueUpload {
  gpu::Queue* queue = nullptr;
  const gpu::Buffer* frame_data = nullptr;
};

// Into a staging buffer mapped for writing: `mapping` is its mapped bytes from offset 0.
struct MappedUpload {
  std::span<std::byte> mapping;
  std::vector<PendingCopy>* pending = nullptr;
};

using UploadTarget = std::variant<QueueUpload, MappedUpload>;

// Writes `data` at `offset`. Empty data changes nothing. A mapped write outside the mapping is
// a fault of the buffer layout and stops the program.
void write_range(const UploadTarget& target, std::uint64_t offset, std::span<const std::byte> data);

}  // namespace grazeling_render
