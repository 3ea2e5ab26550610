#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "counting_element.h"
#include "kxc_auto_ptr.h"
#include "kxc_lock.h"
#include "kxc_resource.h"

namespace {

// Process-wide sections are constant-initialised globals.
constinit CKxcCriticalSection g_section;

TEST(Lock, ExcludesOtherThreadsAndLetsTheHolderEnterAgain) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CKxcLock outer(g_section);
        CKxcLock inner(g_section);  // the same thread enters again
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(AutoPtr, ReleasesOnEveryWayOut) {
  CountingElement::Log log;
  {
    CKxcAutoPtr<CountingElement> a(CountingElement::make(log, "a"));
    CKxcAutoPtr<CountingElement> b(CountingElement::make(log, "b"));
    CKxcAutoPtr<CountingElement> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(a->name(), "a");
    b.reset(CountingElement::make(log, "c"));
    EXPECT_EQ(log, CountingElement::Log({"b"}));
    CKxcAutoPtr<CountingElement> moved(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(moved->name(), "a");
  }
  EXPECT_EQ(log, CountingElement::Log({"b", "a", "c"}));  // reverse order of declaration

  CountingElement* kept = nullptr;
  {
    CKxcAutoPtr<CountingElement> d(CountingElement::make(log, "d"));
    kept = d.detach();
  }
  EXPECT_EQ(log.size(), 3u);
  kept->release();
  EXPECT_EQ(log.back(), "d");
}

TEST(HeapBuffer, HoldsOneBlockAtATime) {
  CKxcHeapBuffer none;
  EXPECT_EQ(none.get(), nullptr);
  CKxcHeapBuffer buffer(64);
  ASSERT_NE(buffer.get(), nullptr);
  void* block = buffer.reset(4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(buffer.get(), block);
  static_cast<char*>(block)[4095] = 1;
  EXPECT_EQ(buffer.reset(0), nullptr);
  EXPECT_EQ(buffer.get(), nullptr);
  kxc_fail_allocation(1);
  EXPECT_EQ(buffer.reset(16), nullptr);
}

}  // namespace
