#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "kxc_alloc.h"

namespace {

TEST(Allocation, TheArmedCallFailsOnce) {
  kxc_fail_allocation(3);
  void* first = kxc_alloc(8);
  void* second = kxc_alloc(8);
  EXPECT_TRUE(kxc_allocation_failure_pending());
  EXPECT_EQ(kxc_alloc(8), nullptr);
  EXPECT_FALSE(kxc_allocation_failure_pending());
  void* fourth = kxc_alloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(fourth, nullptr);
  kxc_free(first);
  kxc_free(second);
  kxc_free(fourth);

  kxc_fail_allocation(1);
  kxc_fail_allocation(0);
  void* block = kxc_alloc(8);
  EXPECT_NE(block, nullptr);
  kxc_free(block);
}

TEST(Allocation, CountsAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  std::atomic<int> failed{0};
  kxc_fail_allocation(kThreads * kEach / 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        void* block = kxc_alloc(16);
        if (block == nullptr) ++failed;
        kxc_free(block);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed.load(), 1);
  EXPECT_FALSE(kxc_allocation_failure_pending());
}

TEST(Allocation, ImpossibleSizesGiveNull) {
  EXPECT_EQ(kxc_alloc(~std::size_t{0} / 2), nullptr);
  CKxcAllocator<long> allocator;
  EXPECT_THROW(allocator.allocate(~std::size_t{0} / 4), std::bad_alloc);
}

}  // namespace
