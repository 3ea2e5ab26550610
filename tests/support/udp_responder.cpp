/*
 * Binds two loopback UDP sockets and serves the first on a thread of its own: a datagram is
 * recorded and passed to the script, whose replies are sent back in order from either socket. The
 * mutex guards only the list of received datagrams, which the test reads through received() and
 * count(). A pipe wakes the thread for shutdown, both while it waits for a datagram and while it
 * delays a reply.
 */
#include "support/udp_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

int bound_socket(bool ipv6, uint16_t* port) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *a;
  }
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("UdpResponder: cannot bind a loopback socket");
  }
  *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

}  // namespace

UdpResponder::UdpResponder(Script script, bool ipv6) : script_(std::move(script)), ipv6_(ipv6) {
  fd_ = bound_socket(ipv6, &port_);
  other_fd_ = bound_socket(ipv6, &other_port_);
  if (pipe2(stop_fd_, O_CLOEXEC) != 0) throw std::runtime_error("UdpResponder: pipe");
  // Started last, since run() uses the sockets and the pipe.
  thread_ = std::thread([this] { run(); });
}

UdpResponder::~UdpResponder() {
  // The byte is never read, so the pipe stays readable for whichever poll in run() comes next. The
  // descriptors close only after the join, when the thread no longer uses them.
  char c = 0;
  (void)!write(stop_fd_[1], &c, 1);
  thread_.join();
  for (int fd : {fd_, other_fd_, stop_fd_[0], stop_fd_[1]}) close(fd);
}

std::vector<UdpResponder::Received> UdpResponder::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::size_t UdpResponder::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

void UdpResponder::run() {
  std::vector<char> buf(65536);
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    ssize_t n =
        recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) continue;
    std::string request(buf.data(), static_cast<std::size_t>(n));
    std::size_t index = 0;
    {
      // Recorded before any answer goes out, so a test that holds an answer finds its request
      // counted. The lock ends before the script runs, which may therefore call received().
      std::lock_guard<std::mutex> lock(mutex_);
      index = received_.size();
      received_.push_back({request, std::chrono::steady_clock::now()});
    }
    for (const Reply& r : script_(request, index)) {
      if (r.delay_ms > 0) {
        pollfd stop = {stop_fd_[0], POLLIN, 0};
        if (poll(&stop, 1, r.delay_ms) > 0) return;
      }
      sendto(r.from_other_port ? other_fd_ : fd_, r.bytes.data(), r.bytes.size(), 0,
             reinterpret_cast<sockaddr*>(&from), from_len);
    }
  }
}

}  // namespace testsupport
