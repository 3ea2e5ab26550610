#include "platform/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/current_dir.h"

namespace platform {
namespace {

// A folder only this user can enter, and not a link planted by someone else.
bool is_private_dir(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || dir[0] != '/' || lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// `dir`, made 0700 when missing, if it then is a private folder of ours.
bool made_private_dir(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return false;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return is_private_dir(dir);
}

}  // namespace

RuntimePlaces default_runtime_places() {
  RuntimePlaces places;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) places.runtime = xdg;
  places.temp = "/tmp";
  places.home = home_directory();
  return places;
}

std::string user_runtime_dir(const RuntimePlaces& places) {
  if (is_private_dir(places.runtime)) return places.runtime;
  // Anyone can make this name first; then it is not ours and the home serves.
  if (!places.temp.empty()) {
    std::string dir = places.temp + "/ganlet-" + std::to_string(getuid());
    if (made_private_dir(dir)) return dir;
  }
  if (!places.home.empty()) {
    // The cache folder may be the user's own link elsewhere; ours in it is checked.
    std::string cache = places.home + "/.cache";
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
    std::string dir = cache + "/ganlet";
    if (made_private_dir(dir)) return dir;
  }
  return {};
}

std::string user_runtime_dir() { return user_runtime_dir(default_runtime_places()); }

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
