// What a log line tells of its writer: process, thread and the local time.
#pragma once
#include <cstdint>

namespace platform {

std::uint32_t process_id() noexcept;
// The calling thread's id, unique in the system while the thread runs.
std::uint32_t thread_id() noexcept;

struct LocalTime {
  int year;
  int month;  // 1 to 12
  int day;
  int hour;
  int minute;
  int second;
  int millisecond;
};

// The wall-clock time in the machine's time zone.
LocalTime local_time() noexcept;

}  // namespace platform
