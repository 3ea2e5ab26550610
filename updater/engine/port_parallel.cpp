// Row 0: the parallel port "LPT1".
#include <atomic>
#include <cstdint>

#include "platform/clock.h"
#include "platform/device_io.h"
#include "updater/engine/ports.h"

namespace {

struct ParallelPort {
  std::int32_t portIndex;
  // A plain int because the record is a raw zeroed block; write and cancel reach it through
  // atomic_ref, so a cancel may come from another thread during a write.
  int cancelled;
  int fd;
  int cancelEvent;
};

PortResult ParallelOpen(int portIndex, PrinterRow*, PortHandle* out) {
  auto* port = static_cast<ParallelPort*>(HeapAllocZero(sizeof(ParallelPort)));
  if (port == nullptr) return PORT_OUT_OF_MEMORY;
  port->portIndex = portIndex;
  port->cancelled = 0;
  port->fd = platform::open_device_for_writing(platform::parallel_port_path().c_str(), true);
  port->cancelEvent = platform::create_cancel_event();
  // Both descriptors are needed, since a write without the event could not be woken by a cancel.
  // If either is missing, both are given back and the open fails.
  if (port->fd < 0 || port->cancelEvent < 0) {
    platform::close_descriptor(port->fd);
    platform::close_descriptor(port->cancelEvent);
    HeapFreeSafe(port);
    return PORT_COMM_FAILURE;
  }
  *out = port;
  return PORT_OK;
}

PortResult ParallelWrite(PortHandle handle, const unsigned char* data, unsigned length,
                         unsigned* written) {
  if (data == nullptr || written == nullptr) return PORT_BAD_ARGUMENT;
  *written = 0;
  auto* port = static_cast<ParallelPort*>(handle);
  // Nothing resets the flag after the open, so once cancelled the handle refuses later writes with
  // a count of 0.
  if (std::atomic_ref<int>(port->cancelled).load()) return PORT_CANCELLED;
  std::size_t done = 0;
  platform::DeviceWrite r = platform::write_device(port->fd, data, length, &done, port->cancelEvent,
                                                   &port->cancelled, g_StallLimitMs);
  *written = static_cast<unsigned>(done);
  // The count is stored before the outcome is judged, so a cancelled or failed write still reports
  // the bytes that went out.
  if (r == platform::DeviceWrite::cancelled) return PORT_CANCELLED;
  return r == platform::DeviceWrite::done ? PORT_OK : PORT_COMM_FAILURE;
}

PortResult ParallelCancel(PortHandle handle) {
  auto* port = static_cast<ParallelPort*>(handle);
  // The flag is set before the event is signalled, so a writer woken by the event finds it set.
  std::atomic_ref<int>(port->cancelled).store(1);
  platform::signal_cancel_event(port->cancelEvent);
  return PORT_OK;
}

PortResult ParallelClose(PortHandle handle) {
  auto* port = static_cast<ParallelPort*>(handle);
  // The record and its event end here, so no write or cancel may still be using the handle.
  platform::close_descriptor(port->cancelEvent);
  platform::close_descriptor(port->fd);
  HeapFreeSafe(port);
  // Gives the printer time before the next open.
  platform::sleep_ms(kClosePauseMs);
  return PORT_OK;
}

}  // namespace

const PortOps kParallelPortOps = {ParallelOpen, ParallelWrite, ParallelCancel, ParallelClose};
