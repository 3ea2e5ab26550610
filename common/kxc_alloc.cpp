#include "kxc_alloc.h"

#include <atomic>

namespace {

// Calls left until the armed failure; 0 when none is armed. Production code
// pays one relaxed load per allocation for it.
std::atomic<unsigned> g_fail_countdown{0};

bool armed_failure_hits() noexcept {
  unsigned left = g_fail_countdown.load(std::memory_order_relaxed);
  while (left != 0) {
    if (g_fail_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

}  // namespace

void* kxc_alloc(std::size_t size) noexcept {
  if (g_fail_countdown.load(std::memory_order_relaxed) != 0 && armed_failure_hits()) return nullptr;
  return ::operator new(size, std::nothrow);
}

void kxc_free(void* block) noexcept { ::operator delete(block); }

bool kxc_allocation_allowed() noexcept {
  return g_fail_countdown.load(std::memory_order_relaxed) == 0 || !armed_failure_hits();
}

void kxc_fail_allocation(unsigned nth) noexcept {
  g_fail_countdown.store(nth, std::memory_order_relaxed);
}

bool kxc_allocation_failure_pending() noexcept {
  return g_fail_countdown.load(std::memory_order_relaxed) != 0;
}
