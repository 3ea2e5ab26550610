// Log files: appended to line by line, rotated by renaming. A log file is
// never reached through a symbolic link, is created readable by its owner
// only, and is refused when it is not a regular file of this user or has a
// second name (a hard link), so that nobody else can redirect or read what
// the library logs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

class LogFile {
 public:
  constexpr LogFile() noexcept = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the file at `path` for appending, creating it (mode 0600) when
  // missing. False when it cannot be opened or is refused (a link, not a
  // regular file, another user's file, a file with more than one name);
  // nothing is open then.
  bool open_append(const char* path) noexcept;
  void close() noexcept;
  bool is_open() const noexcept { return fd_ >= 0; }

  // The file's length when it was opened.
  std::uint64_t opened_size() const noexcept { return opened_size_; }

  // Appends `length` bytes of `text` and a line feed in one write, so that
  // lines of other writers of the file do not cut into it. `written` gets
  // the bytes that reached the file; false when not all of them did.
  bool append_line(const char* text, std::size_t length, std::size_t& written) noexcept;

 private:
  int fd_ = -1;
  std::uint64_t opened_size_ = 0;
};

// Whether anything, a dangling link included, is at `path`.
bool path_exists(const char* path) noexcept;

// Renames `from` to `to`, replacing what is at `to`. A link is renamed
// itself, not followed.
bool rename_path(const char* from, const char* to) noexcept;

}  // namespace platform
