// The functions of the Windows socket library as the device library binds
// them by name from "ws2_32.dll" (platform/module.h): the C library's own
// where they behave as the library expects, shims of ours where the Windows
// library differs (start-up and clean-up, the last error, closing, select
// over socket arrays, datagrams longer than the buffer, strictly numeric
// address texts).
#pragma once
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
// The last error after a datagram longer than the receive buffer.
constexpr int WSAEMSGSIZE = EMSGSIZE;

// Version words hold the major version in the low byte.
struct WSADATA {
  unsigned short wVersion;
  unsigned short wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

// A socket set of select: the sockets themselves, so any descriptor fits.
constexpr unsigned kSocketSetSize = 64;
struct SocketSet {
  unsigned fd_count;
  SOCKET fd_array[kSocketSetSize];
};

// IPX has an address family but no transport on this platform: its sockets
// cannot be made.
constexpr int NSPROTO_IPX = 1000;
struct SockAddrIpx {
  unsigned short sa_family;
  unsigned char sa_netnum[4];
  unsigned char sa_nodenum[6];
  unsigned short sa_socket;
};

// The types of the functions bound by name.
namespace ws2 {
using WSAStartup_fn = int (*)(unsigned short version, WSADATA* data) noexcept;
using WSACleanup_fn = int (*)() noexcept;
using WSAGetLastError_fn = int (*)() noexcept;
using socket_fn = SOCKET (*)(int family, int type, int protocol) noexcept;
using bind_fn = decltype(&::bind);
using htons_fn = decltype(&::htons);
using ntohs_fn = decltype(&::ntohs);
using getsockname_fn = decltype(&::getsockname);
using gethostname_fn = decltype(&::gethostname);
using gethostbyname_fn = decltype(&::gethostbyname);
using getsockopt_fn = decltype(&::getsockopt);
using setsockopt_fn = decltype(&::setsockopt);
using inet_addr_fn = decltype(&::inet_addr);
using inet_ntoa_fn = decltype(&::inet_ntoa);
using sendto_fn = decltype(&::sendto);
using recvfrom_fn = int (*)(SOCKET s, char* buffer, int length, int flags, sockaddr* from,
                            int* from_length) noexcept;
using select_fn = int (*)(int ignored, SocketSet* read, SocketSet* write, SocketSet* except,
                          const timeval* timeout) noexcept;
using closesocket_fn = int (*)(SOCKET s) noexcept;
using gethostbyaddr_fn = decltype(&::gethostbyaddr);
using getservbyname_fn = decltype(&::getservbyname);
using getaddrinfo_fn = decltype(&::getaddrinfo);
using getnameinfo_fn = decltype(&::getnameinfo);
using freeaddrinfo_fn = decltype(&::freeaddrinfo);
}  // namespace ws2

// The one reading of IPv4 texts: exactly four decimal numbers of at most 255
// joined by dots, nothing before or after ("010.1.2.3" is 10.1.2.3; "1.2.3",
// "0x7f.0.0.1" and " 1.2.3.4" are not addresses). Address recognition,
// canonical texts, inet_addr and numeric getaddrinfo all read through it.
bool parse_dotted_quad(const char* text, unsigned char octets[4]) noexcept;

// The canonical text of four octets ("10.0.0.1", no leading zeros) and a
// terminator, at most 16 characters in all; the end of the text.
char* format_dotted_quad(const unsigned char octets[4], char text[16]) noexcept;

// Start-ups not yet matched by a clean-up, in this process (for tests).
int outstanding_socket_startups() noexcept;

}  // namespace platform
