// Millisecond tick counter and sleep.
#pragma once
#include <cstdint>

namespace platform {

// Milliseconds on a monotonic clock. The 32-bit form wraps like the classic
// tick counter, so callers compare ticks by unsigned difference.
std::uint32_t tick_count() noexcept;
std::uint64_t tick_count64() noexcept;

// Sleeps at least `ms` milliseconds, resuming after signals.
void sleep_ms(std::uint32_t ms) noexcept;

}  // namespace platform
