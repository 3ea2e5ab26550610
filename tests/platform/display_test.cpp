// Which displays count as real: real listeners stand for X11 servers and
// Wayland compositors (sockets at paths of the test's own, a TCP port on
// loopback), so no display of the machine is ever touched.
#include "platform/display.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using platform::DisplayEnvironment;

// A stream socket bound at `path`, listening unless told not to.
class UnixListener {
 public:
  // Failures are kept for ok() instead of being thrown, so the test can assert on them. Without
  // listen() the socket file exists but connections to it are refused.
  explicit UnixListener(const std::string& path, bool listening = true) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the field leaves the last zero of the cleared address as
    // terminator.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          (!listening || listen(fd_, 4) == 0);
  }
  ~UnixListener() { close(fd_); }
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_;
};

// A TCP socket on an ephemeral loopback port; one that is bound but does not
// listen refuses connections.
class TcpPort {
 public:
  explicit TcpPort(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so bind lets the kernel pick a free one; getsockname then
    // writes the chosen port back into addr for port_ below.
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
          (!listening || listen(fd_, 4) == 0);
    port_ = ntohs(addr.sin_port);
  }
  ~TcpPort() { close(fd_); }
  // X display n listens on TCP port 6000 + n, so the port must lie above 6000 for display() to
  // subtract without wrapping: port 40000 becomes display 34000.
  bool ok() const { return ok_ && port_ > 6000; }
  // The display name whose TCP port this is.
  std::string display() const { return "127.0.0.1:" + std::to_string(port_ - 6000); }

 private:
  int fd_;
  bool ok_;
  unsigned port_ = 0;
};

// Feeds hand-made environments to the check, so the result depends on the listeners opened here
// and not on the variables of the session that runs the test.
TEST(RealDisplay, OnlyAReachableX11OrWaylandDisplayThatQtWouldUseCounts) {
  testsupport::TempDir dir;
  UnixListener compositor(dir.file("wayland-7"));
  UnixListener deaf_compositor(dir.file("wayland-deaf"), /*listening=*/false);
  UnixListener x_server(dir.file("X3"));
  TcpPort tcp_x_server(/*listening=*/true);
  // Staying bound keeps the port taken, so no other program can start listening there and turn the
  // expected refusal into a connection.
  TcpPort refusing(/*listening=*/false);
  ASSERT_TRUE(compositor.ok() && deaf_compositor.ok() && x_server.ok());
  ASSERT_TRUE(tcp_x_server.ok() && refusing.ok());
  const std::string wayland = dir.file("wayland-7");
  // A display name may carry a socket path before its number, so this one leads to the listener at
  // X3.
  const std::string x11 = dir.file("X3") + ":0";

  struct Case {
    const char* what;
    // As the rows use them, the four strings are the Qt platform list, the X display, the Wayland
    // display and the runtime folder.
    DisplayEnvironment env;
    bool real;
  };
  // The platform list decides which displays are tried, and in what order. "xcb;wayland" with no
  // socket at X9 moves on to the compositor and counts as real, while "offscreen;wayland" stops at
  // its first entry and does not. An empty list lets either kind of display count.
  const Case cases[] = {
      {"nothing set", {}, false},
      {"a compositor", {"", "", wayland, ""}, true},
      {"a compositor named in the runtime folder", {"", "", "wayland-7", dir.path()}, true},
      {"a relative name without a runtime folder", {"", "", "wayland-7", ""}, false},
      {"a socket no one listens on", {"", "", dir.file("wayland-deaf"), ""}, false},
      {"a name with no socket", {"", "", dir.file("wayland-none"), ""}, false},
      {"offscreen beside a compositor", {"offscreen", "", wayland, ""}, false},
      {"minimal beside an X server", {"minimal", x11, "", ""}, false},
      {"wayland asked for", {"wayland", "", wayland, ""}, true},
      {"wayland-egl asked for", {"wayland-egl", "", wayland, ""}, true},
      {"xcb asked for, only Wayland there", {"xcb", "", wayland, ""}, false},
      {"offscreen first in the list", {"offscreen;wayland", "", wayland, ""}, false},
      {"xcb failing, wayland next", {"xcb;wayland", dir.file("X9") + ":0", wayland, ""}, true},
      {"an X server at a socket path", {"", x11, "", ""}, true},
      {"xcb with options", {"xcb:nograb", x11 + ".0", "", ""}, true},
      {"an X server over TCP", {"", tcp_x_server.display(), "", ""}, true},
      {"an X server over TCP with its screen",
       {"xcb", tcp_x_server.display() + ".1", "", ""},
       true},
      {"a TCP display that refuses", {"", refusing.display(), "", ""}, false},
      {"a display name without a number", {"", "127.0.0.1:", "", ""}, false},
      {"a display name that is not one", {"", "nonsense", "", ""}, false},
      {"a display number that is not a number", {"", dir.file("X3") + ":x", "", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::real_display_reachable(c.env), c.real) << c.what;
  }
}

}  // namespace
