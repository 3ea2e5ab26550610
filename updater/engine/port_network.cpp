// Row 2: raw TCP to the printer's port 9100.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "updater/engine/ports.h"

namespace {

using platform::NetError;

struct NetworkPort {
  std::int32_t portIndex;
  char* name;
  char* address;
  char* spare[4];
  int cancelled;
  platform::Socket socket;
  // A failed write leaves bytes that will never be acknowledged: close then
  // does not wait for them.
  int failed;
};

constexpr int kConnectCalls = 5;
constexpr std::uint32_t kFirstConnectWaitMs = 100;
constexpr std::uint32_t kWritableWaitMs = 200;
// How often the close looks at what the printer has acknowledged.
constexpr int kAckPollMs = 10;
// What the printer may still send while the connection closes.
constexpr std::size_t kDrainLimit = 1 << 20;

bool Cancelled(NetworkPort* port) { return std::atomic_ref<int>(port->cancelled).load() != 0; }

bool StillUnderWay(NetError e) {
  return e == NetError::would_block || e == NetError::in_progress || e == NetError::already;
}

PortResult Connect(NetworkPort* port) {
  platform::ResolvedAddresses* list = nullptr;
  NetError e = platform::resolve_stream(port->address, "9100", &list);
  if (e != NetError::none)
    return e == NetError::out_of_memory ? PORT_OUT_OF_MEMORY : PORT_COMM_FAILURE;
  PortResult result = PORT_COMM_FAILURE;
  platform::Socket s = platform::open_stream_socket(list);
  if (s != platform::kInvalidSocket && platform::set_nonblocking(s)) {
    std::uint32_t wait = kFirstConnectWaitMs;
    for (int call = 1; call <= kConnectCalls; ++call) {
      e = platform::connect_first(s, list);
      if (e == NetError::none || e == NetError::is_connected) {
        result = PORT_OK;
        break;
      }
      if (!StillUnderWay(e) || call == kConnectCalls) break;
      // The attempt goes on meanwhile; the socket turns writable as soon as
      // it is connected or refused, and that ends the wait.
      platform::wait_writable(s, static_cast<int>(wait));
      wait *= 2;
    }
  }
  platform::free_resolved(list);
  if (result == PORT_OK) {
    port->socket = s;
  } else {
    platform::close_socket(s);
  }
  return result;
}

void FreeStrings(NetworkPort* port) {
  HeapFreeSafe(port->name);
  HeapFreeSafe(port->address);
  for (char*& p : port->spare) HeapFreeSafe(p);
  port->name = port->address = nullptr;
  for (char*& p : port->spare) p = nullptr;
}

PortResult NetworkOpen(int portIndex, PrinterRow* target, PortHandle* out) {
  auto* port = static_cast<NetworkPort*>(HeapAllocZero(sizeof(NetworkPort)));
  if (port == nullptr) return PORT_OUT_OF_MEMORY;
  port->portIndex = portIndex;
  port->socket = platform::kInvalidSocket;
  port->name = HeapDupStringA(target->pszName);
  port->address = HeapDupStringA(target->pszAddress);
  PortResult result = PORT_OUT_OF_MEMORY;
  if ((target->pszName == nullptr || port->name != nullptr) &&
      (target->pszAddress == nullptr || port->address != nullptr)) {
    result = Connect(port);
  }
  if (result != PORT_OK) {
    FreeStrings(port);
    HeapFreeSafe(port);
    return result;
  }
  *out = port;
  return PORT_OK;
}

PortResult NetworkWrite(PortHandle handle, const unsigned char* data, unsigned length,
                        unsigned* written) {
  if (data == nullptr || written == nullptr) return PORT_BAD_ARGUMENT;
  *written = 0;
  auto* port = static_cast<NetworkPort*>(handle);
  PortResult result = PORT_OK;
  unsigned sent = 0;
  std::uint64_t lastProgress = platform::tick_count64();
  if (port->socket == platform::kInvalidSocket) result = PORT_COMM_FAILURE;
  if (Cancelled(port)) result = PORT_CANCELLED;
  while (result == PORT_OK && sent < length) {
    NetError e = NetError::none;
    long n = platform::send_some(port->socket, data + sent, length - sent, &e);
    if (n > 0 && static_cast<unsigned long>(n) <= length - sent) {
      sent += static_cast<unsigned>(n);
      lastProgress = platform::tick_count64();
      continue;
    }
    if (n >= 0 || !(e == NetError::would_block || e == NetError::in_progress)) {
      result = PORT_COMM_FAILURE;
    } else if (Cancelled(port)) {
      result = PORT_CANCELLED;
    } else if (platform::tick_count64() - lastProgress >= g_StallLimitMs) {
      result = PORT_COMM_FAILURE;
    } else if (platform::wait_writable(port->socket, kWritableWaitMs) == platform::Wait::failed) {
      result = PORT_COMM_FAILURE;
    } else if (Cancelled(port)) {
      result = PORT_CANCELLED;
    }
  }
  *written = sent;
  if (result == PORT_CANCELLED && port->socket != platform::kInvalidSocket) {
    platform::close_socket(port->socket);
    port->socket = platform::kInvalidSocket;
  }
  if (result == PORT_COMM_FAILURE) port->failed = 1;
  return result;
}

PortResult NetworkCancel(PortHandle handle) {
  std::atomic_ref<int>(static_cast<NetworkPort*>(handle)->cancelled).store(1);
  return PORT_OK;
}

// Reads and drops what the printer sends, at most `budget` bytes in all.
// False once the connection has failed.
bool DrainSome(platform::Socket s, std::size_t& budget, bool& ended) {
  char buf[1024];
  while (budget > 0 && !ended) {
    NetError e = NetError::none;
    long n = platform::recv_some(s, buf, std::min(sizeof buf, budget), &e);
    if (n > 0) {
      budget -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      ended = true;
    } else {
      return e == NetError::would_block;
    }
  }
  return true;
}

// Keeps the pause the close must give the printer and, with `acknowledge`,
// waits, as long as the queue keeps shrinking, until the printer has
// acknowledged every byte and the end of sending; what it sends meanwhile
// is read and dropped. A printer that stops taking data or resets fails.
PortResult Linger(platform::Socket s, std::size_t& budget, std::uint64_t pauseEnd,
                  bool acknowledge) {
  bool ended = false;
  std::size_t lastQueued = SIZE_MAX;
  std::uint64_t lastProgress = platform::tick_count64();
  for (;;) {
    std::uint64_t now = platform::tick_count64();
    std::size_t queued = 0;
    if (acknowledge) {
      if (!platform::unacknowledged_bytes(s, &queued)) return PORT_COMM_FAILURE;
      if (queued < lastQueued) {
        lastQueued = queued;
        lastProgress = now;
      } else if (queued > 0 && now - lastProgress >= g_StallLimitMs) {
        return PORT_COMM_FAILURE;
      }
    }
    if (queued == 0 && now >= pauseEnd) return PORT_OK;
    // Nothing tells when the last acknowledgement comes: the queue is looked
    // at every kAckPollMs while it holds bytes, and the pause runs meanwhile.
    int step = queued > 0 ? kAckPollMs : static_cast<int>(pauseEnd - now);
    if (budget > 0 && !ended) {
      if (platform::wait_readable(s, step) == platform::Wait::ready &&
          !DrainSome(s, budget, ended)) {
        return PORT_COMM_FAILURE;
      }
    } else {
      if (acknowledge && platform::has_error(s)) return PORT_COMM_FAILURE;
      platform::sleep_ms(static_cast<std::uint32_t>(step));
    }
  }
}

PortResult NetworkClose(PortHandle handle) {
  auto* port = static_cast<NetworkPort*>(handle);
  FreeStrings(port);
  PortResult result = PORT_OK;
  if (port->socket != platform::kInvalidSocket) {
    std::size_t budget = kDrainLimit;
    platform::shutdown_send(port->socket);
    // A failed write's bytes will never be acknowledged: only the pause then.
    PortResult lingered =
        Linger(port->socket, budget, platform::tick_count64() + kClosePauseMs, !port->failed);
    if (!port->failed) result = lingered;
    bool ended = false;
    DrainSome(port->socket, budget, ended);
    platform::shutdown_both(port->socket);
    platform::close_socket(port->socket);
  }
  HeapFreeSafe(port);
  return result;
}

}  // namespace

const PortOps kNetworkPortOps = {NetworkOpen, NetworkWrite, NetworkCancel, NetworkClose};
