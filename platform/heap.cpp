/*
 * Passes requests to the C allocator, raising a zero size to one byte.
 */
#include "platform/heap.h"

#include <cstdlib>

namespace platform {

void* heap_alloc_zero(std::size_t size) noexcept { return std::calloc(1, size == 0 ? 1 : size); }

void heap_free(void* block) noexcept { std::free(block); }

}  // namespace platform
