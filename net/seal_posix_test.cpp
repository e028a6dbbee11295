#include <sys/mman.h>

#include <cstdint>
#include <span>

#include <gtest/gtest.h>

#include "net/seal.h"

namespace grazeling_net::seal {
namespace {

// 2^38 bytes of address space that may not be read: a seal at the length limit must refuse
// before it looks at (or allocates for) a single byte.
class Unreadable {
 public:
  explicit Unreadable(std::size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
  }
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;
  ~Unreadable() {
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  std::span<const std::uint8_t> first(std::size_t n) const { return {data_, n}; }
  bool ok() const { return data_ != nullptr; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

TEST(SealLimit, PlaintextsFromTwoToThe38Minus64BytesAreNotSealed) {
  constexpr std::uint64_t kLimit = (std::uint64_t{1} << 38) - 64;
  const Unreadable region(std::size_t{1} << 38);
  ASSERT_TRUE(region.ok());
  const RoomKeys keys = derive_room_keys("duo/limit");
  EXPECT_FALSE(seal_payload(keys, region.first(kLimit), Nonce{}));
  EXPECT_FALSE(seal_payload(keys, region.first(kLimit + 1), Nonce{}));
}

}  // namespace
}  // namespace grazeling_net::seal
