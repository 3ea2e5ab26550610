#include "updater/engine/heap.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/heap.h"

namespace {
std::atomic<bool> g_heapCached{false};
}

void CacheProcessHeap() { g_heapCached.store(true); }

void* HeapAllocZero(std::size_t size) {
  return g_heapCached.load() ? platform::heap_alloc_zero(size) : nullptr;
}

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
