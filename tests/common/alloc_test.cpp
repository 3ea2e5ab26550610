#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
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

// A kept block is still an allocation for the test hook.
TEST(Allocation, SizedBlocksCountForTheHookEvenWhenKept) {
  void* block = kxc_alloc_sized(40);
  ASSERT_NE(block, nullptr);
  kxc_free_sized(block, 40);
  kxc_fail_allocation(1);
  EXPECT_EQ(kxc_alloc_sized(40), nullptr);
  block = kxc_alloc_sized(40);
  EXPECT_NE(block, nullptr);
  kxc_free_sized(block, 40);
}

// Blocks made by one thread and freed by another go back to the heap while
// the freeing thread has made none of its own, and join its kept ones once
// it has; those go back to the heap when it ends (the leak check sees any
// that do not). Sizes around the class bounds and beyond the largest.
TEST(AllocationThreads, SizedBlocksFreedByAnotherThreadAndKeptAtItsEnd) {
  constexpr std::size_t kSizes[] = {1, 16, 17, 64, 100, 128, 129, 4096};
  constexpr int kEach = 300;
  std::vector<std::pair<void*, std::size_t>> made;
  std::thread maker([&] {
    for (int i = 0; i < kEach; ++i) {
      for (std::size_t size : kSizes) {
        auto* block = static_cast<unsigned char*>(kxc_alloc_sized(size));
        ASSERT_NE(block, nullptr);
        block[0] = block[size - 1] = static_cast<unsigned char>(i);
        made.emplace_back(block, size);
      }
    }
  });
  maker.join();
  std::thread freer([&] {
    std::size_t half = made.size() / 2;
    for (std::size_t i = 0; i < half; ++i) kxc_free_sized(made[i].first, made[i].second);
    kxc_free_sized(kxc_alloc_sized(40), 40);
    for (std::size_t i = half; i < made.size(); ++i) {
      kxc_free_sized(made[i].first, made[i].second);
    }
    // Taken back from this thread's kept ones, whole.
    for (std::size_t size : kSizes) {
      auto* block = static_cast<unsigned char*>(kxc_alloc_sized(size));
      ASSERT_NE(block, nullptr);
      std::memset(block, 0xA5, size);
      kxc_free_sized(block, size);
    }
  });
  freer.join();
}

TEST(Allocation, ImpossibleSizesGiveNull) {
  EXPECT_EQ(kxc_alloc(~std::size_t{0} / 2), nullptr);
  CKxcAllocator<long> allocator;
  EXPECT_THROW(allocator.allocate(~std::size_t{0} / 4), std::bad_alloc);
}

}  // namespace
