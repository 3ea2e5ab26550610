// The process-heap routines the update engine's records and strings use.
#pragma once
#include <cstddef>

// Remembers the process heap; until then HeapAllocZero gives null.
void CacheProcessHeap();
// A zero-filled block, or null.
void* HeapAllocZero(std::size_t size);
// Frees a block; null is ignored.
void HeapFreeSafe(void* block);
// Heap copies with their NUL; null for a null text or a failed allocation.
char16_t* HeapDupStringW(const char16_t* text);
char* HeapDupStringA(const char* text);
