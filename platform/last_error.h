// The thread's last error: a code an operation leaves behind so that its
// caller can tell one failure from another after a plain 0 result.
#pragma once
#include <cstdint>

namespace platform {

// A buffer or allocation was too small: memory ran out.
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;

// Per thread; 0 until something sets it.
void SetLastError(std::uint32_t code) noexcept;
[[nodiscard]] std::uint32_t GetLastError() noexcept;

}  // namespace platform
