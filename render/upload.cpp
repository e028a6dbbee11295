/*
 * Sends a byte range either through the GPU queue at once or into mapped staging memory, where it
 * is also listed for a later copy.
 */
#include "render/upload.h"

#include <cstring>

#include <fmt/format.h>

#include "render/fatal.h"

namespace grazeling_render {

void write_range(const UploadTarget& target, std::uint64_t offset,
                 std::span<const std::byte> data) {
  if (data.empty()) return;
  if (const auto* queue = std::get_if<QueueUpload>(&target)) {
    queue->queue->write_buffer(*queue->frame_data, offset, data);
    return;
  }
  const auto& mapped = std::get<MappedUpload>(target);
  // Comparing the size with the room left avoids offset + size wrapping around; the first test
  // keeps that subtraction from going below zero.
  if (offset > mapped.mapping.size() || data.size() > mapped.mapping.size() - offset) {
    stop_program("grazeling_render::compositor",
                 fmt::format("frame data range {}+{} outside the staging mapping of {} bytes",
                             offset, data.size(), mapped.mapping.size()));
  }
  std::memcpy(mapped.mapping.data() + offset, data.data(), data.size());
  mapped.pending->push_back(PendingCopy{offset, data.size()});
}

}  // namespace grazeling_render
