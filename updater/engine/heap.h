// The process-heap routines the update engine's records and strings use.
#pragma once
#include <cstddef>

// Remembers the process heap; until then HeapAllocZero gives null.
void CacheProcessHeap();
// A zero-filled block, or null.
[[nodiscard]] void* HeapAllocZero(std::size_t size);
// Frees a block; null is ignored.
void HeapFreeSafe(void* block);
// Heap copies with their NUL; null for a null text or a failed allocation.
[[nodiscard]] char16_t* HeapDupStringW(const char16_t* text);
[[nodiscard]] char* HeapDupStringA(const char* text);
// Heap copies converted to or from the system code page; null as above.
[[nodiscard]] char* HeapNarrowCopy(const char16_t* text);
[[nodiscard]] char16_t* HeapWideCopy(const char* text);

// Tests: the nth HeapAllocZero from now on gives null (0 disarms); pending
// while that allocation has not happened yet.
void HeapFailAllocation(unsigned nth);
bool HeapAllocationFailurePending();
