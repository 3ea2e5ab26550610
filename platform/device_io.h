// Writing to a local printer device (the parallel port, a USB printer): the
// device is opened without blocking and written in a loop that a cancel
// event from another thread can end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens an existing device for writing, non-blocking and exclusive; never
// creates anything. Character devices only, and FIFOs when `allow_fifo`
// (a FIFO must already have a reader). -1 on failure.
[[nodiscard]] int open_device_for_writing(const char* path, bool allow_fifo);

// An unnamed event that ends a running write_device. -1 on failure.
[[nodiscard]] int create_cancel_event();
void signal_cancel_event(int event);
void close_descriptor(int fd);

enum class DeviceWrite { done, cancelled, failed };

// How long a printer may take no byte before its write fails: the tool's
// transports and the USB library give up after the same time.
inline constexpr std::uint32_t kStallLimitMs = 120000;

// Writes all `length` bytes. Ends early with `cancelled` when `*cancelled`
// is set or `cancel_event` is signalled, and with `failed` on an error or
// when no byte was taken for `stall_ms`. `written` always receives the
// bytes the device took. SIGPIPE is never raised.
[[nodiscard]] DeviceWrite write_device(int fd, const void* data, std::size_t length,
                                       std::size_t* written, int cancel_event, int* cancelled,
                                       std::uint32_t stall_ms);

}  // namespace platform

namespace platform {

// The device that stands for "LPT1": the tool setting "parallel.device",
// /dev/lp0 when it is not set.
std::string parallel_port_path();

}  // namespace platform
