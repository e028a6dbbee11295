/*
 * Checks both upload targets: the mapped one through its staging bytes and pending list, the queue
 * one by reading the buffer back from the GPU.
 */
#include "render/upload.h"

#include <gtest/gtest.h>

#include "render/test_context.h"

namespace grazeling_render {
namespace {

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(v));
  return out;
}

TEST(WriteRange, MappedTargetCopiesAndListsThePendingCopy) {
  std::vector<std::byte> staging(16, std::byte{0});
  std::vector<PendingCopy> pending;
  UploadTarget target = MappedUpload{staging, &pending};
  write_range(target, 4, bytes({1, 2, 3}));
  // Ends exactly at the mapping's end, 13 + 3 = 16, which is still accepted.
  write_range(target, 13, bytes({9, 9, 9}));
  EXPECT_EQ(staging, bytes({0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 9, 9, 9}));
  EXPECT_EQ(pending, (std::vector<PendingCopy>{{4, 3}, {13, 3}}));
}

TEST(WriteRange, NoDataLeavesTargetAndPendingCopiesUnchanged) {
  std::vector<std::byte> staging(8, std::byte{7});
  std::vector<PendingCopy> pending{{0, 8}};
  // Offset 8 with no bytes would pass the range check, so only the early return for empty data
  // keeps a {8, 0} entry off the list.
  write_range(MappedUpload{staging, &pending}, 8, {});
  EXPECT_EQ(staging, std::vector<std::byte>(8, std::byte{7}));
  EXPECT_EQ(pending.size(), 1u);
}

TEST(WriteRangeDeathTest, AMappedWriteOutsideTheMappingStopsTheProgram) {
  std::vector<std::byte> staging(8);
  std::vector<PendingCopy> pending;
  // The offset lies inside the mapping, but 3 bytes exceed the 2 left after it.
  EXPECT_DEATH(write_range(MappedUpload{staging, &pending}, 6, bytes({1, 2, 3})),
               "outside the staging mapping");
}

TEST(WriteRange, QueueTargetWritesIntoTheFrameDataBuffer) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  // CopyDst lets the queue write into the buffer, CopySrc lets the test read it back.
  auto buffer = context->device().create_buffer(
      "frame data", gpu::BufferDesc{32, gpu::BufferUsage::CopyDst | gpu::BufferUsage::CopySrc});
  ASSERT_TRUE(buffer.has_value()) << buffer.error().message();
  write_range(QueueUpload{&context->queue(), &*buffer}, 8, bytes({5, 6, 7, 8}));
  auto back = gpu::read_buffer(context->device(), *buffer, 8, 4);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, bytes({5, 6, 7, 8}));
}

}  // namespace
}  // namespace grazeling_render
