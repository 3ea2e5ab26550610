#include "platform/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// A folder only this user can enter, and not a link planted by someone else.
bool is_private_dir(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || dir[0] != '/' || lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string user_runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) {
    std::string dir = xdg;
    if (is_private_dir(dir)) return dir;
  }
  std::string dir = "/tmp/ganlet-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return is_private_dir(dir) ? dir : std::string{};
}

std::unique_ptr<InstanceGuard> InstanceGuard::create(std::string_view name) {
  std::string dir = user_runtime_dir();
  if (dir.empty()) return nullptr;
  return create_in(dir, name);
}

std::unique_ptr<InstanceGuard> InstanceGuard::create_in(const std::string& dir,
                                                        std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return nullptr;
  std::string path = dir + "/" + std::string(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  bool existed = rc != 0 && errno == EWOULDBLOCK;
  if (rc != 0 && !existed) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<InstanceGuard>(new InstanceGuard(fd, existed));
}

// The kernel drops the lock with the last descriptor, also when the holder dies.
InstanceGuard::~InstanceGuard() { close(fd_); }

}  // namespace platform
