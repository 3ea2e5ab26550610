// Reading files a user names (update files, the configuration file). They
// are opened without blocking and read only when they are regular files, so
// that a FIFO or a device named by mistake neither hangs the open nor feeds
// the reader for ever.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

class InputFile {
 public:
  enum class Open { ok, cannot_open, not_regular };

  InputFile() noexcept = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` (its bytes as the file system has them; relative to the
  // current folder) for reading. Anything but a regular file is refused and
  // left closed.
  Open open(const char* path) noexcept;
  void close() noexcept;

  // The file's length when it was opened.
  std::uint64_t size() const noexcept { return size_; }

  // Reads up to `length` bytes from the current position: the count, 0 at
  // the end, -1 on an error.
  long read(void* buffer, std::size_t length) noexcept;

  // The first size() bytes, mapped read-only until close: no copy is made
  // and nothing is read before it is used. Null when the file cannot be
  // mapped. Should the file be cut shorter meanwhile, a system call handed
  // the lost part fails (write and send give EFAULT); code of ours that
  // reads it would be stopped by a signal, so the bytes are for handing to
  // system calls only.
  const std::uint8_t* map() noexcept;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  void* mapping_ = nullptr;
};

}  // namespace platform
