#include "kxc_alloc.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define KXC_KEPT_BLOCKS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KXC_KEPT_BLOCKS_POISONED 1
#endif
#endif
#ifdef KXC_KEPT_BLOCKS_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Calls left until the armed failure; 0 when none is armed. Production code
// pays one relaxed load per allocation for it.
std::atomic<unsigned> g_fail_countdown{0};

[[gnu::noinline]] bool armed_failure_hits() noexcept {
  unsigned left = g_fail_countdown.load(std::memory_order_relaxed);
  while (left != 0) {
    if (g_fail_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

[[gnu::always_inline]] inline bool allocation_allowed() noexcept {
  return g_fail_countdown.load(std::memory_order_relaxed) == 0 || !armed_failure_hits();
}

// Sized blocks up to kLargestKept bytes come in classes of kClassStep bytes.
// A thread keeps the ones it frees for its next ones of the same class:
// decoding a message makes and ends a few blocks per binding, more than the
// heap's own per-thread cache holds. kKeptPerClass covers a message of a
// few hundred bindings while bounding what a thread holds.
constexpr std::size_t kClassStep = 16;
constexpr std::size_t kLargestKept = 128;
constexpr unsigned kClasses = kLargestKept / kClassStep;
constexpr unsigned kKeptPerClass = 256;

std::size_t class_of(std::size_t size) noexcept { return (size - 1) / kClassStep; }
std::size_t class_size(std::size_t c) noexcept { return (c + 1) * kClassStep; }

// Each kept block's first word links the next.
struct CKeptBlocks {
  void* first[kClasses] = {};
  unsigned count[kClasses] = {};
  // One test on the free path: keeping needs the flush armed and the thread
  // not ending (its blocks then go back to the heap).
  enum : unsigned char { kUnarmed, kOpen, kClosed } state = kUnarmed;
};

thread_local CKeptBlocks t_kept;

// Kept blocks are out of bounds, so that a block used after its free is
// still caught where addresses are checked. The link stays readable: the
// leak check does not follow pointers through poisoned memory, and a thread
// still running at exit holds its kept blocks.
void hide_block(void* block, std::size_t size) noexcept {
#ifdef KXC_KEPT_BLOCKS_POISONED
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), size - sizeof(void*));
#else
  (void)block;
  (void)size;
#endif
}

void show_block(void* block, std::size_t size) noexcept {
#ifdef KXC_KEPT_BLOCKS_POISONED
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

void* take_kept_block(CKeptBlocks& kept, std::size_t c) noexcept {
  void* block = kept.first[c];
  if (block == nullptr) return nullptr;
  show_block(block, class_size(c));
  kept.first[c] = *static_cast<void**>(block);
  --kept.count[c];
  return block;
}

// Hands the blocks back to the heap when the thread ends (the main
// thread's before the static objects go).
struct CKeptBlocksFlush {
  bool armed = false;
  ~CKeptBlocksFlush() {
    CKeptBlocks& kept = t_kept;
    kept.state = CKeptBlocks::kClosed;
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (void* block = take_kept_block(kept, c)) ::operator delete(block);
    }
  }
};

thread_local CKeptBlocksFlush t_flush;

void keep_block(CKeptBlocks& kept, void* block, std::size_t c) noexcept {
  *static_cast<void**>(block) = kept.first[c];
  kept.first[c] = block;
  ++kept.count[c];
  hide_block(block, class_size(c));
}

// A thread keeps blocks only once it has made one: its flush's destructor is
// registered then, while the library is in use. Registered by a free, it
// could be the first one of a thread that only ever frees, during the
// library's unloading (its static objects end on the thread that unloads
// it); the thread's end would then call into a library no longer there.
[[gnu::noinline]] void arm_keeping(CKeptBlocks& kept) noexcept {
  t_flush.armed = true;  // its first use registers its destructor
  kept.state = CKeptBlocks::kOpen;
}

}  // namespace

void* kxc_alloc(std::size_t size) noexcept {
  if (!allocation_allowed()) return nullptr;
  return ::operator new(size, std::nothrow);
}

void kxc_free(void* block) noexcept { ::operator delete(block); }

// A size of 0 wraps to a class beyond the kept ones.
void* kxc_alloc_sized(std::size_t size) noexcept {
  std::size_t c = class_of(size);
  if (c >= kClasses) return kxc_alloc(size);
  // A kept block counts as an allocation for the test hook too.
  if (!allocation_allowed()) return nullptr;
  CKeptBlocks& kept = t_kept;
  if (void* block = take_kept_block(kept, c)) return block;
  if (kept.state == CKeptBlocks::kUnarmed) [[unlikely]]
    arm_keeping(kept);
  return ::operator new(class_size(c), std::nothrow);
}

void kxc_free_sized(void* block, std::size_t size) noexcept {
  std::size_t c = class_of(size);
  CKeptBlocks& kept = t_kept;
  if (block != nullptr && c < kClasses && kept.state == CKeptBlocks::kOpen &&
      kept.count[c] != kKeptPerClass) [[likely]] {
    keep_block(kept, block, c);
  } else {
    ::operator delete(block);
  }
}

bool kxc_allocation_allowed() noexcept { return allocation_allowed(); }

void kxc_fail_allocation(unsigned nth) noexcept {
  g_fail_countdown.store(nth, std::memory_order_relaxed);
}

bool kxc_allocation_failure_pending() noexcept {
  return g_fail_countdown.load(std::memory_order_relaxed) != 0;
}
