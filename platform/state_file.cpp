/*
 * Finds or makes the user's state folder and writes, reads and removes small files by path. A
 * folder is handed out only after its owner and mode are checked; an empty path stands for
 * failure, and replace_private_file refuses it. Writing goes through a second file with the suffix
 * ".new", so two writers of one path must not run at once.
 */
#include "platform/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/current_dir.h"

namespace platform {
namespace {

constexpr std::size_t kMaxStateFile = 1u << 20;

// lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
bool private_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes the folders of the absolute `path` that are missing (0700).
bool make_folders(const std::string& path) {
  // For "/a/b" the rounds make "/a" and then "/a/b". The search starts at 1 to skip the root's
  // slash, and at npos substr yields the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    // EEXIST says only that the name is taken; whether the last one is a proper folder is for
    // private_folder to tell.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string user_state_dir() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (xdg != nullptr && xdg[0] == '/') {
    dir = std::string(xdg) + "/ganlet";
  } else {
    std::string home = home_directory();
    if (home.empty()) return {};
    dir = home + "/.local/state/ganlet";
  }
  return make_folders(dir) && private_folder(dir) ? dir : std::string();
}

bool replace_private_file(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  std::string fresh = path + ".new";
  // A leftover of a run that was killed would make the O_EXCL open fail.
  unlink(fresh.c_str());
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Flushed before the rename, so that a crash cannot leave the final name on contents that never
  // reached the disk.
  bool ok = write_all(fd, data) && fsync(fd) == 0;
  // close stands first, so that it runs even when the write failed.
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(fresh.c_str(), path.c_str()) == 0;
  if (!ok) unlink(fresh.c_str());
  return ok;
}

bool read_private_file(const std::string& path, std::string* out) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
            static_cast<std::size_t>(st.st_size) <= kMaxStateFile;
  char buf[4096];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The file can grow after fstat, so the limit is tested again with each block, before it is
    // added.
    if (n < 0 || out->size() + static_cast<std::size_t>(n) > kMaxStateFile) ok = false;
    if (n <= 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  if (!ok) out->clear();
  return ok;
}

bool remove_private_file(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
