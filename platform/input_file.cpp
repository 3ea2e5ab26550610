#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InputFile::~InputFile() { close(); }

InputFile::Open InputFile::open(const char* path) noexcept {
  close();
  if (path == nullptr || path[0] == '\0') return Open::cannot_open;
  // O_NONBLOCK: a FIFO without a writer would block the open itself.
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Open::cannot_open;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Open::not_regular;
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return Open::ok;
}

void InputFile::close() noexcept {
  if (mapping_ != nullptr) munmap(mapping_, static_cast<std::size_t>(size_));
  mapping_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

long InputFile::read(void* buffer, std::size_t length) noexcept {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

const std::uint8_t* InputFile::map() noexcept {
  if (mapping_ != nullptr) return static_cast<const std::uint8_t*>(mapping_);
  if (fd_ < 0 || size_ == 0 || size_ > SIZE_MAX) return nullptr;
  // Not populated up front: pages come in as the bytes go out, and read
  // ahead, so a file not yet in memory is read while it is sent.
  void* p = mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, static_cast<std::size_t>(size_), MADV_SEQUENTIAL);
  mapping_ = p;
  return static_cast<const std::uint8_t*>(p);
}

}  // namespace platform
