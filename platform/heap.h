// Process heap: zero-filled blocks, as the update engine's records expect.
#pragma once
#include <cstddef>

namespace platform {

// A zero-filled block of `size` bytes (a size of 0 still gives a block), or
// null when memory runs out.
[[nodiscard]] void* heap_alloc_zero(std::size_t size) noexcept;

// Frees a block from heap_alloc_zero; null is ignored.
void heap_free(void* block) noexcept;

}  // namespace platform
