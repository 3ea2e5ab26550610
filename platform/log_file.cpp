#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

LogFile::~LogFile() { close(); }

bool LogFile::open_append(const char* path) noexcept {
  close();
  if (path == nullptr || path[0] == '\0') return false;
  // O_NONBLOCK: a FIFO planted at the path must not hang the caller; it is
  // refused below like every other file that is not a regular one.
  int fd;
  do {
    fd = ::open(
        path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  // A second name (a hard link) would let lines land in a file that the
  // path does not show.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
    ::close(fd);
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  opened_size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void LogFile::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  opened_size_ = 0;
}

bool LogFile::append_line(const char* text, std::size_t length, std::size_t& written) noexcept {
  written = 0;
  if (fd_ < 0) return false;
  char line_end = '\n';
  iovec parts[2] = {{const_cast<char*>(text), length}, {&line_end, 1}};
  iovec* part = parts;
  int count = 2;
  while (count > 0) {
    ssize_t n = ::writev(fd_, part, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
    // A short write (a full disk, a signal) goes on with what is left.
    std::size_t left = static_cast<std::size_t>(n);
    while (count > 0 && left >= part->iov_len) {
      left -= part->iov_len;
      ++part;
      --count;
    }
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + left;
      part->iov_len -= left;
    }
  }
  return true;
}

bool path_exists(const char* path) noexcept {
  struct stat st {};
  return path != nullptr && lstat(path, &st) == 0;
}

bool rename_path(const char* from, const char* to) noexcept {
  return from != nullptr && to != nullptr && std::rename(from, to) == 0;
}

}  // namespace platform
