/*
 * Wraps the POSIX calls for a TCP connection and sorts errno values into the few NetError classes.
 * The usual path is to resolve a host, open a socket for the first address found, connect, and
 * then send, receive and wait. Opening and connecting both take the head of the resolved list, so
 * they must be given the same list, which has to live until the connect calls are over.
 */
#include "platform/sockets.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

struct ResolvedAddresses {
  addrinfo* list;
};

namespace {

NetError classify(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
      return NetError::would_block;
    case EINPROGRESS:
      return NetError::in_progress;
    case EALREADY:
      return NetError::already;
    case EISCONN:
      return NetError::is_connected;
    case ECONNABORTED:
      return NetError::conn_aborted;
    case ECONNRESET:
    // A send on a connection that is already gone ends with EPIPE; callers see it as a reset.
    case EPIPE:
      return NetError::conn_reset;
    default:
      return NetError::other;
  }
}

Wait wait_for(Socket s, short events, int ms) {
  pollfd p{s, events, 0};
  for (;;) {
    int rc = poll(&p, 1, ms);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return Wait::failed;
    // poll also wakes for errors and hang-ups that were not asked for, so ready does not promise
    // that the next call succeeds.
    return rc == 0 ? Wait::timed_out : Wait::ready;
  }
}

}  // namespace

bool net_startup() { return true; }
void net_cleanup() {}

bool can_create_datagram_socket(bool ipv6) {
  int s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  close(s);
  return true;
}

int numeric_address_family(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(text, "0", &hints, &list) != 0 || list == nullptr) return 0;
  const int family = list->ai_family == AF_INET ? 4 : list->ai_family == AF_INET6 ? 6 : 0;
  freeaddrinfo(list);
  return family;
}

NetError resolve_stream(const char* host, const char* service, ResolvedAddresses** out) {
  *out = nullptr;
  // getaddrinfo would take a null host with a service for this machine itself, so it is refused
  // here.
  if (host == nullptr) return NetError::other;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host, service, &hints, &list);
  if (rc != 0 || list == nullptr) {
    if (list != nullptr) freeaddrinfo(list);
    return rc == EAI_MEMORY ? NetError::out_of_memory : NetError::other;
  }
  // The wrapper takes over the list; free_resolved later gives back both.
  auto* wrapped = new (std::nothrow) ResolvedAddresses{list};
  if (wrapped == nullptr) {
    freeaddrinfo(list);
    return NetError::out_of_memory;
  }
  *out = wrapped;
  return NetError::none;
}

void free_resolved(ResolvedAddresses* list) {
  if (list == nullptr) return;
  freeaddrinfo(list->list);
  delete list;
}

Socket open_stream_socket(const ResolvedAddresses* list) {
  if (list == nullptr) return kInvalidSocket;
  const addrinfo* a = list->list;
  int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
  return s < 0 ? kInvalidSocket : s;
}

bool set_nonblocking(Socket s) {
  int flags = fcntl(s, F_GETFL);
  // The flags already set are read first and kept, since F_SETFL replaces them all.
  return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

NetError connect_first(Socket s, const ResolvedAddresses* list) {
  if (list == nullptr) return NetError::other;
  const addrinfo* a = list->list;
  for (;;) {
    // On a non-blocking socket the first call usually reports in_progress. Once wait_writable says
    // ready, has_error tells whether the connection was made.
    if (connect(s, a->ai_addr, a->ai_addrlen) == 0) return NetError::none;
    // An interrupted connect goes on in the background; asking again tells
    // how far it got.
    if (errno != EINTR) return classify(errno);
  }
}

long send_some(Socket s, const void* data, std::size_t length, NetError* error) {
  for (;;) {
    // May take fewer bytes than `length`; sending the rest is up to the caller.
    ssize_t n = send(s, data, length, MSG_NOSIGNAL);
    if (n >= 0) {
      *error = NetError::none;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    *error = classify(errno);
    return -1;
  }
}

long recv_some(Socket s, void* data, std::size_t length, NetError* error) {
  for (;;) {
    // A count of 0 for a non-empty buffer means that the peer has ended its sending side.
    ssize_t n = recv(s, data, length, 0);
    if (n >= 0) {
      *error = NetError::none;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    *error = classify(errno);
    return -1;
  }
}

Wait wait_writable(Socket s, int ms) { return wait_for(s, POLLOUT, ms); }
Wait wait_readable(Socket s, int ms) { return wait_for(s, POLLIN, ms); }

bool unacknowledged_bytes(Socket s, std::size_t* count) {
  int n = 0;
  // On a TCP socket the count also takes in bytes that wait in the send queue and have not gone
  // out yet.
  if (ioctl(s, SIOCOUTQ, &n) != 0 || n < 0) return false;
  *count = static_cast<std::size_t>(n);
  return true;
}

bool has_error(Socket s) {
  int err = 0;
  socklen_t len = sizeof err;
  // Reading SO_ERROR clears it: a second call can return false for the same failure.
  return getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0;
}

bool shutdown_send(Socket s) { return shutdown(s, SHUT_WR) == 0; }
bool shutdown_both(Socket s) { return shutdown(s, SHUT_RDWR) == 0; }

void close_socket(Socket s) {
  if (s != kInvalidSocket) close(s);
}

}  // namespace platform
