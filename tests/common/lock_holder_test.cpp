/*
 * Checks the small owners that give something back when their scope ends: a lock on a critical
 * section, a pointer that releases its object, a heap block and a loaded module. Each test lets
 * owners end, be reset or be moved from, then reads a log or counter kept outside them to see what
 * was given back, and when.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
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
  // A plain long, so overlapping increments would lose counts: 4 threads of 20000 rounds give
  // 80000 only if the lock excludes. A section that its holder could not enter again would hang at
  // the inner lock.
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
    // The object held before is released at once, not at the end of the scope.
    b.reset(CountingElement::make(log, "c"));
    EXPECT_EQ(log, CountingElement::Log({"b"}));
    CKxcAutoPtr<CountingElement> moved(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(moved->name(), "a");
  }
  // The owner moved into ends first and releases "a", then b releases "c"; the emptied a adds
  // nothing.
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
  // Touches the last of the 4096 bytes, to show that the block has its full size.
  static_cast<char*>(block)[4095] = 1;
  EXPECT_EQ(buffer.reset(0), nullptr);
  EXPECT_EQ(buffer.get(), nullptr);
  // Makes the next allocation fail; reset then gives null instead of throwing.
  kxc_fail_allocation(1);
  EXPECT_EQ(buffer.reset(16), nullptr);
}

int KnownFunction() { return 42; }

// A module that answers one function and counts its unloading.
class CountedModule : public platform::Module {
 public:
  explicit CountedModule(int* unloaded) : unloaded_(unloaded) {}
  ~CountedModule() override { ++*unloaded_; }
  void* proc_address(const char* name, unsigned* error) const noexcept override {
    if (std::string_view(name) == "known") return reinterpret_cast<void*>(&KnownFunction);
    if (error != nullptr) *error = platform::kErrorProcNotFound;
    return nullptr;
  }

 private:
  int* unloaded_;
};

TEST(ModuleHolder, HandsOutFunctionsByNameAndUnloadsItsModuleOnEveryWayOut) {
  int unloaded = 0;
  {
    CKxcModuleHolder none;
    EXPECT_EQ(none.function<int (*)()>("known"), nullptr);
    CKxcModuleHolder holder(std::make_unique<CountedModule>(&unloaded));
    auto known = holder.function<int (*)()>("known");
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known(), 42);
    EXPECT_EQ(holder.function<int (*)()>("unknown"), nullptr);
    // A new module replaces the one held, which goes at once.
    holder.reset(std::make_unique<CountedModule>(&unloaded));
    EXPECT_EQ(unloaded, 1);
    CKxcModuleHolder moved(std::move(holder));
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_NE(moved.get(), nullptr);
  }
  // One unloading comes from the reset and one from the end of the holder moved into. The emptied
  // holder adds none.
  EXPECT_EQ(unloaded, 2);
}

}  // namespace
