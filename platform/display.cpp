/*
 * Finds out whether a window could be seen by connecting to the display's socket and closing it
 * again. DisplayEnvironment::current takes a snapshot of the variables, and real_display_reachable
 * walks Qt's platform list over it, passing entries to the X11 or the Wayland check. Both checks
 * turn their setting into a socket address and end in a probe; TCP is used for X11 hosts alone.
 * Nothing is sent after connecting, so success means that something listens there, not that it
 * would admit this user.
 */
#include "platform/display.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr int kTcpConnectWaitMs = 2000;

// Unset and empty both come out as "", so the callers' empty() tests cover the two cases.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Closes the probe's socket on each way out. Copying is off because two owners would close the
// same descriptor twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// `abstract`: the name lives in the abstract namespace (a leading NUL).
bool unix_socket_accepts(std::string_view path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  // An abstract name is as long as the length says, so a closing NUL would become part of it; a
  // file path counts its NUL. "/tmp/.X11-unix/X0" has 17 characters and gives 18 bytes either way,
  // with the NUL in front or behind.
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                         (abstract ? 0 : 1));
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  int r;
  do {
    r = connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool tcp_accepts(const std::string& host, unsigned port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* ai = found; ai != nullptr && !ok; ai = ai->ai_next) {
    Fd fd(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (fd.get() < 0) continue;
    if (connect(fd.get(), ai->ai_addr, ai->ai_addrlen) == 0) {
      ok = true;
      break;
    }
    if (errno != EINPROGRESS) continue;
    pollfd p{fd.get(), POLLOUT, 0};
    if (poll(&p, 1, kTcpConnectWaitMs) != 1) continue;
    int error = 0;
    socklen_t size = sizeof error;
    // Writable means that the attempt is over, not that it worked: a refused connection wakes poll
    // too, and SO_ERROR tells the two apart.
    ok = getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  freeaddrinfo(found);
  return ok;
}

bool x11_reachable(std::string_view display) {
  // The last colon splits, so a host may hold colons itself. "box:10.0" gives host "box" and
  // number 10, hence TCP port 6010.
  std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = display.substr(0, colon);
  std::string_view rest = display.substr(colon + 1);
  rest = rest.substr(0, rest.find('.'));  // the screen does not matter
  unsigned number = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (ec != std::errc{} || end != rest.data() + rest.size() || rest.empty()) return false;
  if (!host.empty() && host.front() == '/') return unix_socket_accepts(host, false);
  if (std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    host = host.substr(slash + 1);  // "protocol/host": the protocol follows from the host
  }
  if (host.empty() || host == "unix") {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return unix_socket_accepts(path, true) || unix_socket_accepts(path, false);
  }
  // Numbers above 59535 have no TCP port; the test also keeps the sum from wrapping.
  if (number > 65535 - 6000) return false;
  return tcp_accepts(std::string(host), 6000 + number);
}

bool wayland_reachable(const DisplayEnvironment& env) {
  const std::string& name = env.wayland_display;
  if (name.empty()) return false;
  if (name.front() == '/') return unix_socket_accepts(name, false);
  if (env.runtime_dir.empty()) return false;
  return unix_socket_accepts(env.runtime_dir + "/" + name, false);
}

}  // namespace

DisplayEnvironment DisplayEnvironment::current() {
  return {env_text("QT_QPA_PLATFORM"), env_text("DISPLAY"), env_text("WAYLAND_DISPLAY"),
          env_text("XDG_RUNTIME_DIR")};
}

bool real_display_reachable(const DisplayEnvironment& env) {
  if (env.qpa_platform.empty()) {
    return wayland_reachable(env) || (!env.x11_display.empty() && x11_reachable(env.x11_display));
  }
  std::string_view list = env.qpa_platform;
  while (!list.empty()) {
    std::string_view entry = list.substr(0, list.find(';'));
    // Takes the entry and its ';' off the front. The last entry has no ';' and empties the list,
    // which ends the loop.
    list = entry.size() < list.size() ? list.substr(entry.size() + 1) : std::string_view{};
    std::string_view name = entry.substr(0, entry.find(':'));  // options follow a ':'
    if (name.empty()) continue;
    if (name == "xcb") {
      if (!env.x11_display.empty() && x11_reachable(env.x11_display)) return true;
    } else if (name.starts_with("wayland")) {
      if (wayland_reachable(env)) return true;
    } else {
      return false;  // Qt would take this one, and it has no screen anyone sees
    }
  }
  return false;
}

}  // namespace platform
