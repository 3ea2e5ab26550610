/*
 * Reads its ids and the time straight from the system; the thread id is fetched once per thread
 * and then kept.
 */
#include "platform/process.h"

#include <sys/types.h>
#include <unistd.h>

#include <ctime>

namespace platform {

std::uint32_t process_id() noexcept { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t thread_id() noexcept {
  // One system call per thread, not per log line.
  thread_local const std::uint32_t id = static_cast<std::uint32_t>(gettid());
  return id;
}

LocalTime local_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  // tm counts years from 1900 and months from 0; the nanoseconds are cut, not rounded: 999999999
  // gives 999.
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace platform
