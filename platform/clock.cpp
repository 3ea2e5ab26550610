/*
 * Reads milliseconds from the monotonic clock and sleeps until a deadline on that same clock.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

std::uint64_t tick_count64() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t tick_count() noexcept { return static_cast<std::uint32_t>(tick_count64()); }

void sleep_ms(std::uint32_t ms) noexcept {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // Absolute deadline so that signals do not stretch or shorten the sleep.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += req.tv_sec;
  deadline.tv_nsec += req.tv_nsec;
  // Both parts are below one second, so a single carry is enough: 0.7 s + 0.5 s becomes 1 s and
  // 200000000 ns. Without it clock_nanosleep would refuse the deadline and return at once.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform
