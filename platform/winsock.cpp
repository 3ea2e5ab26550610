/*
 * Resolves Windows socket function names to addresses, either of shims defined here or of the C
 * library's own functions. open_socket_module finds the C library the process already runs on and
 * hands it to a SocketModule, whose proc_address walks the kExports table for each lookup. The
 * shims that fail with SOCKET_ERROR or INVALID_SOCKET leave the reason in errno, which the
 * last-error shim returns, so a caller must ask for it before another call overwrites it. The
 * start-up count is the one piece of state the shims change and share, and it is atomic.
 */
#include "platform/winsock.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/builtin_modules.h"
#include "platform/library.h"

namespace platform {

bool parse_dotted_quad(const char* text, unsigned char octets[4]) noexcept {
  if (text == nullptr) return false;
  // The octets are collected here first, so the caller's array stays untouched when a later part
  // of the text is refused.
  unsigned char read[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      // Testing inside the loop keeps value at 2559 or less (255 * 10 + 9), so a long run of
      // digits cannot overflow. Leading zeros add nothing and pass in any number.
      if (value > 255) return false;
    }
    read[i] = static_cast<unsigned char>(value);
  }
  if (*p != '\0') return false;
  std::memcpy(octets, read, sizeof read);
  return true;
}

// For the octet 105 the three steps write '1', then '0' (105 / 10 % 10), then '5'; the tens test
// looks at the whole value, so the inner zero is kept. The longest text has 15 characters and
// fills text with its terminator. The returned pointer is at the terminator, so its distance from
// text is the length.
char* format_dotted_quad(const unsigned char octets[4], char text[16]) noexcept {
  char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) *p++ = '.';
    unsigned value = octets[i];
    if (value >= 100) *p++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
  }
  *p = '\0';
  return p;
}

namespace {

// Relaxed ordering is enough throughout: the count guards no other data.
std::atomic<int> g_startups{0};

constexpr int kWsaEFault = 10014;
constexpr int kWsaVerNotSupported = 10092;
constexpr unsigned short kHighestVersion = 0x0202;

// Returns its error code directly instead of through errno, and counts only a successful start-up,
// so a refused one needs no clean-up.
int ws_startup(unsigned short version, WSADATA* data) noexcept {
  if (data == nullptr) return kWsaEFault;
  unsigned major = version & 0xffu;
  unsigned minor = version >> 8;
  if (major == 0) return kWsaVerNotSupported;
  *data = WSADATA{};
  // The parts are compared one by one because the word does not sort by version: 3.1 is 0x0103,
  // below 0x0202. A request for 1.1 (0x0101) is granted as asked, one for 3.1 is answered with
  // 2.2.
  bool above = major > 2 || (major == 2 && minor > 2);
  data->wVersion = above ? kHighestVersion : version;
  data->wHighVersion = kHighestVersion;
  std::snprintf(data->szDescription, sizeof data->szDescription, "Linux sockets");
  std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  g_startups.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int ws_cleanup() noexcept {
  int n = g_startups.load(std::memory_order_relaxed);
  // A failed exchange reloads n, so the test for a positive count is repeated on the current
  // value. A plain decrement could take the count below zero when clean-ups outnumber start-ups.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
  // n is the count before this call's decrement; it is zero only when there was nothing to
  // release.
  if (n > 0) return 0;
  errno = EPERM;  // a clean-up without a start-up
  return SOCKET_ERROR;
}

// The value is the calling thread's errno, in the C library's numbering, and reading it does not
// clear it.
int ws_last_error() noexcept { return errno; }

// Sockets stay out of programs we start, IPv6 sockets carry only IPv6 as
// the Windows library's do, and IPX has no transport here.
SOCKET ws_socket(int family, int type, int protocol) noexcept {
  if (family == AF_IPX) {
    errno = EAFNOSUPPORT;
    return INVALID_SOCKET;
  }
  // Passing the flag with the type sets it as the socket is made, leaving no moment in which
  // another thread's fork and exec could inherit the descriptor.
  SOCKET s = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (s < 0) return INVALID_SOCKET;
  if (family == AF_INET6) {
    int one = 1;
    // This has to happen before the socket is bound. Without it the system-wide default would
    // decide whether IPv4 traffic arrives here too.
    if (::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0) {
      // close may change errno, and the caller needs the reason setsockopt failed.
      int saved = errno;
      ::close(s);
      errno = saved;
      return INVALID_SOCKET;
    }
  }
  return s;
}

int ws_closesocket(SOCKET s) noexcept { return ::close(s) == 0 ? 0 : SOCKET_ERROR; }

in_addr_t ws_inet_addr(const char* text) noexcept {
  unsigned char octets[4];
  if (!parse_dotted_quad(text, octets)) return INADDR_NONE;
  in_addr_t address;
  // The octets are already in network byte order, first number first, so they are copied as bytes
  // and not assembled arithmetically.
  std::memcpy(&address, octets, sizeof address);
  return address;
}

// A datagram longer than the buffer is an error, as on Windows; it is gone
// from the queue either way, and its sender is filled in all the same.
int ws_recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from,
                int* from_length) noexcept {
  // A negative length would turn into a huge size when converted to size_t below.
  if (length < 0 || (from != nullptr && from_length != nullptr && *from_length < 0)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  iovec piece{buffer, static_cast<std::size_t>(length)};
  msghdr message{};
  // The sender is requested only when both pointers are given; otherwise msg_name stays null,
  // which also guards the write to from_length later.
  if (from != nullptr && from_length != nullptr) {
    message.msg_name = from;
    message.msg_namelen = static_cast<socklen_t>(*from_length);
  }
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(s, &message, flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return SOCKET_ERROR;
  if (message.msg_name != nullptr) *from_length = static_cast<int>(message.msg_namelen);
  // recvmsg reports a cut datagram in msg_flags, which a plain length would hide: with flags 0,
  // 100 bytes arriving for a 64-byte buffer give n = 64. The first 64 bytes are in the buffer
  // although the call fails.
  if ((message.msg_flags & MSG_TRUNC) != 0) {
    errno = EMSGSIZE;
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

// select over socket arrays, waiting in poll (no limit on descriptor values);
// a signal does not end the wait early.
int ws_select(int, SocketSet* read, SocketSet* write, SocketSet* except,
              const timeval* timeout) noexcept {
  // The three arrays share one index. Errors and hang-ups count as readable and writable, because
  // poll reports them unasked and the next read or write would not block.
  SocketSet* sets[3] = {read, write, except};
  constexpr short kWanted[3] = {POLLIN, POLLOUT, POLLPRI};
  constexpr short kSeen[3] = {POLLIN | POLLERR | POLLHUP, POLLOUT | POLLERR | POLLHUP, POLLPRI};
  // There is room for three full sets. A socket named in two sets takes two entries and is counted
  // twice when both are ready.
  pollfd fds[3 * kSocketSetSize];
  nfds_t count = 0;
  for (int k = 0; k < 3; ++k) {
    if (sets[k] == nullptr) continue;
    // The count comes from the caller; a larger one would read past fd_array and write past fds.
    if (sets[k]->fd_count > kSocketSetSize) {
      errno = EINVAL;
      return SOCKET_ERROR;
    }
    for (unsigned i = 0; i < sets[k]->fd_count; ++i) {
      fds[count++] = pollfd{sets[k]->fd_array[i], kWanted[k], 0};
    }
  }
  if (count == 0) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  using Clock = std::chrono::steady_clock;
  bool forever = timeout == nullptr;
  // The end is fixed once on a clock that is never set back, so waits resumed after a signal do
  // not add up to more than the time-out.
  Clock::time_point deadline{};
  if (!forever) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0 || timeout->tv_usec >= 1000000) {
      errno = EINVAL;
      return SOCKET_ERROR;
    }
    deadline = Clock::now() + std::chrono::seconds(timeout->tv_sec) +
               std::chrono::microseconds(timeout->tv_usec);
  }
  int rc;
  for (;;) {
    int ms = -1;
    if (!forever) {
      // Rounding up matters: with 0.4 ms left, rounding down would poll with 0 and spin until the
      // deadline. A wait beyond INT_MAX milliseconds is cut to that and resumed by the loop.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    rc = ::poll(fds, count, ms);
    if (rc >= 0) {
      // poll may wake a little early on a long wait; the time-out is whole.
      if (rc == 0 && !forever && Clock::now() < deadline) continue;
      break;
    }
    if (errno != EINTR) return SOCKET_ERROR;
  }
  for (nfds_t i = 0; i < count; ++i) {
    // All entries are checked before a set is rewritten, so a bad descriptor leaves the caller's
    // sets as they were.
    if ((fds[i].revents & POLLNVAL) != 0) {
      errno = EBADF;
      return SOCKET_ERROR;
    }
  }
  int ready = 0;
  nfds_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (sets[k] == nullptr) continue;
    unsigned kept = 0;
    // at must advance exactly as count did while filling, null sets skipped alike. A read set {5,
    // 7, 9} with 5 and 9 ready becomes {5, 9}; after a time-out each given set is emptied and the
    // result is 0.
    for (unsigned i = 0; i < sets[k]->fd_count; ++i, ++at) {
      if ((fds[at].revents & kSeen[k]) != 0) sets[k]->fd_array[kept++] = fds[at].fd;
    }
    sets[k]->fd_count = kept;
    ready += static_cast<int>(kept);
  }
  return ready;
}

// Numeric texts are read as the Windows library reads them: IPv4 only in
// strict dotted decimal (the C library would take "010.1.2.3" as octal and
// "1.2.3" as 1.2.0.3).
int ws_getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                   addrinfo** result) noexcept {
  if (node != nullptr) {
    unsigned char octets[4];
    if (parse_dotted_quad(node, octets)) {
      char canonical[16];
      format_dotted_quad(octets, canonical);
      // The caller's hints are const, so a copy takes the extra flag; family and socket type carry
      // over. The flag keeps an address text from ever causing a name lookup.
      addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
      numeric.ai_flags |= AI_NUMERICHOST;
      return ::getaddrinfo(canonical, service, &numeric, result);
    }
    // A numeric-only request without a colon cannot be IPv6, and strict IPv4 has already been
    // ruled out, so it is refused before the C library applies its looser reading.
    if (hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0 &&
        std::strchr(node, ':') == nullptr) {
      return EAI_NONAME;
    }
  }
  return ::getaddrinfo(node, service, hints, result);
}

// Scope ids print as numbers, as on Windows (the C library prints the
// interface's name), so that an address text keeps naming its link whatever
// case folding it goes through.
int ws_getnameinfo(const sockaddr* address, socklen_t length, char* host, socklen_t host_length,
                   char* service, socklen_t service_length, int flags) noexcept {
  int rc = ::getnameinfo(address, length, host, host_length, service, service_length, flags);
  if (rc != 0 || host == nullptr || (flags & NI_NUMERICHOST) == 0 || address == nullptr ||
      address->sa_family != AF_INET6 || length < sizeof(sockaddr_in6)) {
    return rc;
  }
  char* zone = std::strchr(host, '%');
  if (zone == nullptr) return rc;
  auto scope = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
  // The space is counted from the '%' to the end of the buffer, terminator included. With scope id
  // 2, a text ending in "%eth0" then ends in "%2"; a number that does not fit is reported as an
  // overflow.
  std::size_t room = host_length - static_cast<std::size_t>(zone - host);
  if (std::snprintf(zone, room, "%%%u", static_cast<unsigned>(scope)) >= static_cast<int>(room)) {
    return EAI_OVERFLOW;
  }
  return rc;
}

struct Export {
  const char* name;
  void* shim;         // null: the C library's own function
  bool name_service;  // only in the newer library
};

// Naming the ws2 type at each use makes the compiler reject a shim whose signature differs from
// the one callers will cast the address to.
template <class Fn>
void* as_address(Fn fn) noexcept {
  return reinterpret_cast<void*>(fn);
}

// A name missing here is not found even if the C library has it. freeaddrinfo can be the library's
// own because the getaddrinfo shim returns lists the library allocated.
const Export kExports[] = {
    {"WSAStartup", as_address<ws2::WSAStartup_fn>(ws_startup), false},
    {"WSACleanup", as_address<ws2::WSACleanup_fn>(ws_cleanup), false},
    {"WSAGetLastError", as_address<ws2::WSAGetLastError_fn>(ws_last_error), false},
    {"socket", as_address<ws2::socket_fn>(ws_socket), false},
    {"bind", nullptr, false},
    {"htons", nullptr, false},
    {"ntohs", nullptr, false},
    {"getsockname", nullptr, false},
    {"gethostname", nullptr, false},
    {"gethostbyname", nullptr, false},
    {"getsockopt", nullptr, false},
    {"setsockopt", nullptr, false},
    {"inet_addr", as_address<ws2::inet_addr_fn>(ws_inet_addr), false},
    {"inet_ntoa", nullptr, false},
    {"sendto", nullptr, false},
    {"recvfrom", as_address<ws2::recvfrom_fn>(ws_recvfrom), false},
    {"select", as_address<ws2::select_fn>(ws_select), false},
    {"closesocket", as_address<ws2::closesocket_fn>(ws_closesocket), false},
    {"gethostbyaddr", nullptr, false},
    {"getservbyname", nullptr, false},
    {"getaddrinfo", as_address<ws2::getaddrinfo_fn>(ws_getaddrinfo), true},
    {"getnameinfo", as_address<ws2::getnameinfo_fn>(ws_getnameinfo), true},
    {"freeaddrinfo", nullptr, true},
};

class SocketModule : public Module {
 public:
  SocketModule(std::unique_ptr<Library> libc, bool with_name_service) noexcept
      : libc_(std::move(libc)), with_name_service_(with_name_service) {}

  void* proc_address(const char* name, unsigned* error) const noexcept override {
    void* address = nullptr;
    for (const Export& e : kExports) {
      // A null name skips every row and ends as not found.
      if (name == nullptr || std::strcmp(e.name, name) != 0) continue;
      // Leaving the loop with a null address reports the name as missing, just like an unknown
      // one.
      if (e.name_service && !with_name_service_) break;
      address = e.shim != nullptr ? e.shim : libc_->symbol(name);
      break;
    }
    if (address == nullptr && error != nullptr) *error = kErrorProcNotFound;
    return address;
  }

 private:
  std::unique_ptr<Library> libc_;
  bool with_name_service_;
};

}  // namespace

// The C library is already loaded; it is opened again by the absolute path it
// was loaded from, which takes nothing new into the process.
std::unique_ptr<Module> open_socket_module(bool with_name_service) noexcept {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info) == 0 ||
      info.dli_fname == nullptr) {
    return nullptr;
  }
  try {
    std::unique_ptr<Library> libc = Library::load_path(info.dli_fname);
    if (libc == nullptr) return nullptr;
    // If this allocation fails the result is null, and the library handle is still released on
    // return.
    return std::unique_ptr<Module>(new (std::nothrow)
                                       SocketModule(std::move(libc), with_name_service));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int outstanding_socket_startups() noexcept { return g_startups.load(std::memory_order_relaxed); }

}  // namespace platform
