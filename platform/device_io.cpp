/*
 * Opens a character device or FIFO for output and writes to it with a stall limit and two ways to
 * cancel. The descriptor is opened non-blocking, so write_device gets EAGAIN from a busy device
 * and waits in poll() instead of hanging in write(). The cancel flag is checked before each write,
 * while the cancel event also wakes a wait in progress.
 */
#include "platform/device_io.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/clock.h"
#include "platform/settings.h"

namespace platform {
namespace {

// Keeps a write to a FIFO whose reader left from killing the process: the
// signal is blocked in this thread and, when the write raised it, taken back.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending beforehand is not ours, so the destructor must leave it in place.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~NoSigpipe() {
    // The signal has to be taken before the old mask returns, or it would be delivered at that
    // moment. The zero timeout keeps this from waiting.
    if (raised_ && !was_pending_) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void raised() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
  bool raised_ = false;
};

bool is_cancelled(int* flag) {
  return flag != nullptr && std::atomic_ref<int>(*flag).load(std::memory_order_acquire) != 0;
}

}  // namespace

int open_device_for_writing(const char* path, bool allow_fifo) {
  if (path == nullptr || path[0] == '\0') return -1;
  int fd;
  do {
    // With O_NONBLOCK, opening a FIFO that has no reader fails instead of waiting for one.
    fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && (S_ISCHR(st.st_mode) || (allow_fifo && S_ISFIFO(st.st_mode)));
  // Exclusive like the port itself: a second writer would interleave.
  if (ok) {
    int rc;
    do {
      rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Only a lock held elsewhere turns the device down; if flock fails for another reason, the
    // device is used unlocked.
    ok = rc == 0 || errno != EWOULDBLOCK;
  }
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// write_device polls this event without reading it, so once signalled it also cancels later writes
// that are given it.
int create_cancel_event() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signal_cancel_event(int event) {
  if (event < 0) return;
  std::uint64_t one = 1;
  while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void close_descriptor(int fd) {
  if (fd >= 0) close(fd);
}

DeviceWrite write_device(int fd, const void* data, std::size_t length, std::size_t* written,
                         int cancel_event, int* cancelled, std::uint32_t stall_ms) {
  *written = 0;
  NoSigpipe guard;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t last_progress = tick_count64();
  while (*written < length) {
    if (is_cancelled(cancelled)) return DeviceWrite::cancelled;
    std::size_t want = length - *written;
    ssize_t n = write(fd, bytes + *written, want);
    if (n > 0 && static_cast<std::size_t>(n) <= want) {
      *written += static_cast<std::size_t>(n);
      last_progress = tick_count64();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) guard.raised();
    // A write that returns 0 counts as a failure too; only a full device goes on to the wait
    // below.
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return DeviceWrite::failed;
    std::uint64_t idle = tick_count64() - last_progress;
    if (idle >= stall_ms) return DeviceWrite::failed;
    pollfd p[2] = {{fd, POLLOUT, 0}, {cancel_event, POLLIN, 0}};
    // The limit covers time without progress, not the whole transfer: with stall_ms = 5000 and
    // 1200 ms idle, the wait is at most 3800 ms. After a timeout the loop tries one more write
    // before giving up.
    int rc = poll(p, cancel_event >= 0 ? 2 : 1, static_cast<int>(stall_ms - idle));
    if (rc < 0 && errno != EINTR) return DeviceWrite::failed;
    if (rc > 0 && cancel_event >= 0 && (p[1].revents & POLLIN) != 0) return DeviceWrite::cancelled;
  }
  return DeviceWrite::done;
}

}  // namespace platform

namespace platform {

std::string parallel_port_path() { return tool_setting("parallel.device", "/dev/lp0"); }

}  // namespace platform
