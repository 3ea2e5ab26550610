/*
 * Checks that heap blocks from zero bytes up to one megabyte come back non-null and zeroed, and
 * that both tick counters see a sleep pass.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/heap.h"

namespace {

TEST(Heap, BlocksAreZeroFilled) {
  for (std::size_t size : {0u, 1u, 4096u, 1u << 20}) {
    auto* p = static_cast<unsigned char*>(platform::heap_alloc_zero(size));
    ASSERT_NE(p, nullptr);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
    platform::heap_free(p);
  }
  platform::heap_free(nullptr);
  EXPECT_EQ(platform::heap_alloc_zero(~std::size_t{0}), nullptr);
}

TEST(Clock, SleepWaitsAtLeastItsTime) {
  std::uint64_t start = platform::tick_count64();
  std::uint32_t start32 = platform::tick_count();
  platform::sleep_ms(50);
  EXPECT_GE(platform::tick_count64() - start, 50u);
  // Unsigned subtraction works modulo 2^32, so the elapsed time stays right even if this counter
  // wraps during the sleep.
  EXPECT_GE(static_cast<std::uint32_t>(platform::tick_count() - start32), 50u);
}

}  // namespace
