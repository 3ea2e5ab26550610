/*
 * Hands out zero-filled blocks and string copies through one gate, HeapAllocZero, which refuses
 * until CacheProcessHeap has run and lets a test make a chosen allocation fail. The string copies
 * pass through that gate, so both conditions reach them too; the converting ones change the
 * encoding first and then duplicate the result.
 */
#include "updater/engine/heap.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/heap.h"

namespace {
std::atomic<bool> g_heapCached{false};
std::atomic<unsigned> g_failCountdown{0};

// True when this allocation is the one a test asked to fail.
bool FailThisOne() {
  unsigned n = g_failCountdown.load();
  // A failed exchange reloads n, so two threads cannot use up the same count. Armed with 2, the
  // first call moves it to 1 and returns false, the second moves it to 0 and returns true.
  while (n != 0 && !g_failCountdown.compare_exchange_weak(n, n - 1)) {
  }
  return n == 1;
}
}  // namespace

void CacheProcessHeap() { g_heapCached.store(true); }

void* HeapAllocZero(std::size_t size) {
  if (!g_heapCached.load() || FailThisOne()) return nullptr;
  return platform::heap_alloc_zero(size);
}

void HeapFailAllocation(unsigned nth) { g_failCountdown.store(nth); }

bool HeapAllocationFailurePending() { return g_failCountdown.load() != 0; }

void HeapFreeSafe(void* block) { platform::heap_free(block); }

char16_t* HeapDupStringW(const char16_t* text) {
  if (text == nullptr) return nullptr;
  std::size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
  auto* copy = static_cast<char16_t*>(HeapAllocZero(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

char* HeapDupStringA(const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t bytes = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(HeapAllocZero(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

char* HeapNarrowCopy(const char16_t* text) {
  if (text == nullptr) return nullptr;
  // The conversion builds a standard string, which may throw; callers here expect null instead.
  try {
    return HeapDupStringA(platform::utf16_to_system_cp(text).c_str());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

char16_t* HeapWideCopy(const char* text) {
  if (text == nullptr) return nullptr;
  try {
    return HeapDupStringW(platform::system_cp_to_utf16(text).c_str());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
