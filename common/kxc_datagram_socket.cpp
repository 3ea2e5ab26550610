/*
 * Sends and receives datagrams over IPv4, IPX and IPv6 behind one interface. A shared base class
 * creates, binds, sends, waits and receives; a class per protocol starts the socket library, opens
 * the socket and converts between address texts and socket addresses. Creation first fills the
 * local address with protocol, port and wildcard text, then binds to it and reads back what was
 * bound. Sending, receiving and the broadcast switch rely on that local address and the open
 * socket, and the destructor undoes whatever part of the creation was reached.
 */
#include "kxc_datagram_socket.h"

#include <cstdio>
#include <cstring>

#include "kxc_alloc.h"
#include "kxc_auto_ptr.h"
#include "kxc_ipx_text.h"
#include "kxc_log.h"
#include "kxc_result.h"
#include "kxc_socket_api.h"
#include "kxc_socket_util.h"

namespace {

// The log channel of the socket layer.
IKxcLogSession* trace() noexcept { return kxc_socket_log_holder.get_session(); }

using EProtocol = IKxcNetworkAddress::EProtocol;
using platform::INVALID_SOCKET;
using platform::SOCKET;
using platform::SOCKET_ERROR;

// Socket addresses are built in and read from buffers of 128 bytes.
using CKxcSockAddr = sockaddr_storage;
constexpr int kSockAddrSize = 128;
// The constant is passed to the socket calls as the buffer length, so it must not exceed the real
// size of the type.
static_assert(sizeof(CKxcSockAddr) == kSockAddrSize);

const SKxcSocketFunctions& api() noexcept { return NKxcSocketAPI::functions(); }

sockaddr* as_sockaddr(CKxcSockAddr* address) noexcept {
  return reinterpret_cast<sockaddr*>(address);
}

// A text made from a socket address of a known family: its protocol needs
// no recognition (which would ask the name service for every datagram).
bool set_sender(IKxcNetworkAddress* out, const char* text, EProtocol protocol,
                unsigned short port) noexcept {
  // The port is set in a second step, once the text has been accepted; if either step fails, the
  // conversion fails.
  return out->set(text, protocol, 0) == KXC_OK && out->set_port(port) == KXC_OK;
}

// Owns the local address, the socket handle and one start-up of the library. An object is ready
// for use after adopt_local, set_any_address and create, in that order: set_any_address writes
// through m_local, and create converts m_local for bind.
class CKxcDataGramSocket : public IKxcDataGramSocket {
 public:
  CKxcDataGramSocket() noexcept = default;
  // A copy would close the same handle and release the same address a second time.
  CKxcDataGramSocket(const CKxcDataGramSocket&) = delete;
  CKxcDataGramSocket& operator=(const CKxcDataGramSocket&) = delete;

  void release() noexcept override { delete this; }
  int send(const void* buffer, int length, const IKxcNetworkAddress* destination) noexcept override;
  int receive(void* buffer, int size, int timeout, int* received,
              IKxcNetworkAddress** sender) noexcept override;
  int set_broadcast(bool on) noexcept override;
  int get_handle() const noexcept override { return m_socket; }
  // Virtual because release and the owning pointer in create_datagram_socket delete through this
  // base.
  virtual ~CKxcDataGramSocket();

  // Per protocol.
  virtual int startup() noexcept = 0;
  virtual int set_any_address() noexcept = 0;
  virtual bool from_sockaddr(const CKxcSockAddr& address, socklen_t length,
                             IKxcNetworkAddress* out) noexcept = 0;
  // Returns false for a text that cannot be converted. Callers pass a zeroed buffer and send all
  // of it, so bytes not written here go out as zeros.
  virtual bool to_sockaddr(const IKxcNetworkAddress* address, CKxcSockAddr* out) noexcept = 0;
  virtual int create_socket() noexcept = 0;

  // Takes ownership; the destructor releases the address. To be called once, as an earlier address
  // would not be released.
  void adopt_local(IKxcNetworkAddress* local) noexcept { m_local = local; }
  // Does not clean up when it fails; the caller must then destroy the object, and the destructor
  // undoes the steps already done.
  int create() noexcept;

 protected:
  SOCKET m_socket = INVALID_SOCKET;
  IKxcNetworkAddress* m_local = nullptr;

 private:
  bool m_started = false;  // a start-up to end
};

// Each step checks its own state, so this also works after a create that stopped halfway: a failed
// start-up leaves just the address to release, a failed bind leaves all three. The socket has to
// be closed before the library is shut down.
CKxcDataGramSocket::~CKxcDataGramSocket() {
  if (m_local != nullptr) m_local->release();
  if (m_socket != INVALID_SOCKET) api().closesocket(m_socket);
  if (m_started) NKxcSocketAPI::cleanup();
}

int CKxcDataGramSocket::create() noexcept {
  if (int r = startup(); r != KXC_OK) return r;
  // Set only after a successful start-up, so that a failed one is not matched by a cleanup.
  m_started = true;
  if (create_socket() != KXC_OK) {
    trace()->print(KXC_LOG_ERROR, "fail socket(). WSAGetLastError()=%d", api().WSAGetLastError());
    return KXC_E_SOCKET;
  }
  CKxcSockAddr local{};
  if (!to_sockaddr(m_local, &local)) return KXC_E_BIND;
  // The length is that of the whole buffer for each protocol, not that of the address inside it.
  if (api().bind(m_socket, as_sockaddr(&local), kSockAddrSize) != 0) {
    trace()->print(KXC_LOG_ERROR, "fail bind(). WSAGetLastError()=%d", api().WSAGetLastError());
    return KXC_E_BIND;
  }
  // The local address becomes what was actually bound.
  CKxcSockAddr bound{};
  socklen_t length = kSockAddrSize;
  if (api().getsockname(m_socket, as_sockaddr(&bound), &length) != 0 ||
      !from_sockaddr(bound, length, m_local)) {
    return KXC_E_FAIL;
  }
  // Read after the conversion above, so a socket asked for with port 0 logs the port the system
  // gave it.
  unsigned short port = m_local->get_port();
  trace()->print(KXC_LOG_DEBUG, "create socket. id:0x%x port:%d(0x%x)",
                 static_cast<unsigned>(m_socket), port, port);
  return KXC_OK;
}

int CKxcDataGramSocket::send(const void* buffer, int length,
                             const IKxcNetworkAddress* destination) noexcept {
  // Length 0 is allowed, as an empty datagram is a valid one, but the buffer must not be null even
  // then.
  if (buffer == nullptr || destination == nullptr || length < 0) return KXC_E_INVALID_ARG;
  unsigned short from = m_local->get_port();
  unsigned short to = destination->get_port();
  trace()->print(KXC_LOG_DEBUG, "[DataGramSocket::send] send packet. port:%d(0x%x) -> %s:%d(0x%x).",
                 from, from, destination->get_address(), to, to);
  CKxcSockAddr address{};
  // An address text the protocol cannot convert is the caller's error and is reported before
  // anything is sent.
  if (!to_sockaddr(destination, &address)) return KXC_E_INVALID_ARG;
  ssize_t sent = api().sendto(m_socket, buffer, static_cast<std::size_t>(length), 0,
                              as_sockaddr(&address), kSockAddrSize);
  if (sent < 0) {
    trace()->print(KXC_LOG_ERROR, "fail send(). WSAGetLastError()=%d", api().WSAGetLastError());
    return KXC_E_SEND;
  }
  // A short count is logged and the call still succeeds; sending the rest would make a separate
  // datagram.
  if (sent < length) {
    trace()->print(KXC_LOG_WARN, "send(). size of sended bytes is not same that of buffer.");
  }
  return KXC_OK;
}

int CKxcDataGramSocket::receive(void* buffer, int size, int timeout, int* received,
                                IKxcNetworkAddress** sender) noexcept {
  if (buffer == nullptr || received == nullptr || sender == nullptr || size < 0) {
    return KXC_E_INVALID_ARG;
  }
  *sender = nullptr;
  platform::SocketSet readable{1, {m_socket}};
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000.
  timeval limit{timeout / 1000, (timeout % 1000) * 1000};
  // A timeout of -1 passes a null limit, which waits without end, and 0 only polls. The first
  // argument is 0 because Winsock ignores it.
  int ready = api().select(0, &readable, nullptr, nullptr, timeout == -1 ? nullptr : &limit);
  if (ready == SOCKET_ERROR) {
    trace()->print(KXC_LOG_ERROR, "fail select(). WSAGetLastError()=%d", api().WSAGetLastError());
    return KXC_E_RECEIVE;
  }
  if (ready == 0) {
    trace()->print(KXC_LOG_TRACE, "select API timeout.");
    return KXC_E_TIMEOUT;
  }
  CKxcSockAddr from{};
  // Goes in as the room available and comes back as the length of the sender's address.
  int from_length = kSockAddrSize;
  *received = api().recvfrom(m_socket, static_cast<char*>(buffer), size, 0, as_sockaddr(&from),
                             &from_length);
  bool cut = false;
  if (*received < 0) {
    // Fetched once, before logging, so that nothing done while logging can alter the code tested
    // below.
    int error = api().WSAGetLastError();
    trace()->print(KXC_LOG_ERROR, "fail recvfrom(). WSAGetLastError()=%d", error);
    // A datagram cut to the buffer still names its sender, so that the
    // caller can tell whether it is the one waited for.
    if (error != platform::WSAEMSGSIZE) return KXC_E_RECEIVE;
    cut = true;
  }
  int err = KXC_OK;
  // The owning pointer releases the address on the early returns below, until detach hands it to
  // the caller.
  CKxcAutoPtr<IKxcNetworkAddress> address(kxc_create_network_address(&err));
  if (!address) return err;
  // The sign is tested before the cast: socklen_t is unsigned here, so a negative length would
  // turn into a huge one and pass the length checks in from_sockaddr.
  if (from_length < 0 || !from_sockaddr(from, static_cast<socklen_t>(from_length), address.get())) {
    trace()->print(
        KXC_LOG_ERROR,
        "[DataGramSocket::receive] fail create CKxcNetworkAddress ( success recvfrom() ).");
    return KXC_E_FAIL;
  }
  if (!cut) {
    unsigned short local = m_local->get_port();
    unsigned short remote = address->get_port();
    trace()->print(KXC_LOG_DEBUG,
                   "[DataGramSocket::receive] receive packet port:%d(0x%x) <- %s:%d(0x%x).", local,
                   local, address->get_address(), remote, remote);
  }
  *sender = address.detach();
  // For a cut datagram the caller gets KXC_E_RECEIVE, a negative *received and a sender that it
  // must release. After the other receive failures *sender is null.
  return cut ? KXC_E_RECEIVE : KXC_OK;
}

int CKxcDataGramSocket::set_broadcast(bool on) noexcept {
  EProtocol protocol = m_local->get_protocol();
  if (protocol != IKxcNetworkAddress::PROTOCOL_UDP &&
      protocol != IKxcNetworkAddress::PROTOCOL_IPX) {
    return KXC_OK;  // IPv6 has no broadcast
  }
  // The option is read as an int, so the bool is widened first.
  int value = on ? 1 : 0;
  if (api().setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
    trace()->print(KXC_LOG_ERROR,
                   "fail setsockopt(). can't set broadcast flag. WSAGetLastError()=%d",
                   api().WSAGetLastError());
    return KXC_E_FAIL;
  }
  return KXC_OK;
}

// The IPv4 and IPX sockets start version 1.1 of the socket library.
class CKxcDataGramSocket1 : public CKxcDataGramSocket {
 public:
  int startup() noexcept override { return NKxcSocketAPI::startup_1_1(); }
};

class CKxcUDPSocket : public CKxcDataGramSocket1 {
 public:
  // The wildcard address: the socket receives on all local IPv4 interfaces.
  int set_any_address() noexcept override { return m_local->set_address("0.0.0.0"); }

  bool from_sockaddr(const CKxcSockAddr& address, socklen_t length,
                     IKxcNetworkAddress* out) noexcept override {
    // Family and length are checked before the bytes are read as a sockaddr_in; with a shorter
    // length the port or address might not have been filled in.
    if (address.ss_family != AF_INET || length < sizeof(sockaddr_in)) return false;
    const auto& sin = reinterpret_cast<const sockaddr_in&>(address);
    unsigned char octets[4];
    std::memcpy(octets, &sin.sin_addr, sizeof octets);
    char text[16];
    platform::format_dotted_quad(octets, text);
    // The parentheses around the name keep a function-like macro called ntohs from being expanded
    // here; htons below is written the same way.
    return set_sender(out, text, IKxcNetworkAddress::PROTOCOL_UDP, (api().ntohs)(sin.sin_port));
  }

  // Only dotted decimal: no host name is looked up.
  bool to_sockaddr(const IKxcNetworkAddress* address, CKxcSockAddr* out) noexcept override {
    const char* text = address->get_address();
    in_addr_t value = api().inet_addr(text);
    // The broadcast address is also the conversion's error value.
    if (value == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return false;
    auto& sin = reinterpret_cast<sockaddr_in&>(*out);
    sin.sin_family = AF_INET;
    sin.sin_port = (api().htons)(address->get_port());
    // inet_addr already gives network byte order, so unlike the port this value is not swapped.
    sin.sin_addr.s_addr = value;
    return true;
  }

  int create_socket() noexcept override {
    m_socket = api().socket(AF_INET, SOCK_DGRAM, 0);
    return m_socket == INVALID_SOCKET ? KXC_E_SOCKET : KXC_OK;
  }
};

class CKxcIPXSocket : public CKxcDataGramSocket1 {
 public:
  // Eight hexadecimal digits of network, a colon and twelve of node, matching the 4 and 6 bytes
  // copied in the conversions below.
  int set_any_address() noexcept override { return m_local->set_address("00000000:000000000000"); }

  bool from_sockaddr(const CKxcSockAddr& address, socklen_t length,
                     IKxcNetworkAddress* out) noexcept override {
    if (address.ss_family != AF_IPX || length < sizeof(platform::SockAddrIpx)) return false;
    platform::SockAddrIpx ipx;
    std::memcpy(&ipx, &address, sizeof ipx);
    unsigned char bytes[KXC_IPX_ADDRESS_BYTES];
    // Network in bytes 0 to 3, node in bytes 4 to 9; to_sockaddr takes them apart in the same
    // layout.
    std::memcpy(bytes, ipx.sa_netnum, 4);
    std::memcpy(bytes + 4, ipx.sa_nodenum, 6);
    char text[KXC_IPX_TEXT_LENGTH + 1];
    kxc_format_ipx_text(bytes, text);
    return set_sender(out, text, IKxcNetworkAddress::PROTOCOL_IPX, (api().ntohs)(ipx.sa_socket));
  }

  bool to_sockaddr(const IKxcNetworkAddress* address, CKxcSockAddr* out) noexcept override {
    unsigned char bytes[KXC_IPX_ADDRESS_BYTES];
    // A text that does not parse leaves *out untouched.
    if (!kxc_parse_ipx_text(address->get_address(), bytes)) return false;
    platform::SockAddrIpx ipx{};
    ipx.sa_family = AF_IPX;
    std::memcpy(ipx.sa_netnum, bytes, 4);
    std::memcpy(ipx.sa_nodenum, bytes + 4, 6);
    ipx.sa_socket = (api().htons)(address->get_port());
    std::memcpy(out, &ipx, sizeof ipx);
    return true;
  }

  int create_socket() noexcept override {
    m_socket = api().socket(AF_IPX, SOCK_DGRAM, platform::NSPROTO_IPX);
    return m_socket == INVALID_SOCKET ? KXC_E_SOCKET : KXC_OK;
  }
};

// A port text of the name service: decimal, at most 65535.
bool read_port(const char* text, unsigned short* port) noexcept {
  unsigned value = 0;
  // Without this test an empty text would pass the loop and be read as port 0.
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<unsigned>(*text - '0');
    // Checked after each digit, so value is at most 65535 before the next step and cannot
    // overflow, however long the text. "65536" fails at its last digit, when 6553 becomes 65536.
    if (value > 0xffff) return false;
  }
  *port = static_cast<unsigned short>(value);
  return true;
}

// UDP over IPv6 starts version 2.2 and converts through the name service,
// numerically only.
class CKxcDataGramSocket2 : public CKxcDataGramSocket {
 public:
  int startup() noexcept override { return NKxcSocketAPI::startup_2_2(); }

  int set_any_address() noexcept override {
    return m_local->set_address("0000:0000:0000:0000:0000:0000:0000:0000");
  }

  bool from_sockaddr(const CKxcSockAddr& address, socklen_t length,
                     IKxcNetworkAddress* out) noexcept override {
    // getnameinfo is told the fixed size of a sockaddr_in6, so a shorter address must be refused
    // first.
    if (length < sizeof(sockaddr_in6)) return false;
    char host[1025];
    char service[32];
    // The numeric flags prevent a name lookup for each datagram and yield the digits that
    // read_port needs; without NI_NUMERICSERV, port 53 could come back as "domain".
    if (api().getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in6), host,
                          sizeof host, service, sizeof service,
                          NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
      return false;
    }
    unsigned short port = 0;
    return read_port(service, &port) &&
           set_sender(out, host, kxc_protocol_from_family(address.ss_family), port);
  }

  bool to_sockaddr(const IKxcNetworkAddress* address, CKxcSockAddr* out) noexcept override {
    char service[32];
    std::snprintf(service, sizeof service, "%d", address->get_port());
    addrinfo hints{};
    // AI_NUMERICHOST makes a host name fail instead of being looked up. AI_PASSIVE has an effect
    // only when no host text is given.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (api().getaddrinfo(address->get_address(), service, &hints, &found) != 0) return false;
    // The size is checked before the copy, since the result's length comes from the library. Only
    // the first entry of the list is used.
    bool fits = found != nullptr && found->ai_addrlen <= sizeof *out;
    if (fits) std::memcpy(out, found->ai_addr, found->ai_addrlen);
    // The list is freed after the copy, because ai_addr points into it, and also when the address
    // did not fit.
    if (found != nullptr) api().freeaddrinfo(found);
    return fits;
  }

  int create_socket() noexcept override {
    m_socket = api().socket(AF_INET6, SOCK_DGRAM, 0);
    return m_socket == INVALID_SOCKET ? KXC_E_SOCKET : KXC_OK;
  }
};

int create_datagram_socket(EProtocol protocol, unsigned short port,
                           IKxcDataGramSocket** out) noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  CKxcDataGramSocket* made = nullptr;
  switch (protocol) {
    case IKxcNetworkAddress::PROTOCOL_UDP:
      made = kxc_new<CKxcUDPSocket>();
      break;
    case IKxcNetworkAddress::PROTOCOL_IPX:
      made = kxc_new<CKxcIPXSocket>();
      break;
    case IKxcNetworkAddress::PROTOCOL_UDP6:
      made = kxc_new<CKxcDataGramSocket2>();
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  if (made == nullptr) return KXC_E_OUT_OF_MEMORY;
  // From here on an early return destroys the socket, and with it the address once adopted.
  CKxcAutoPtr<CKxcDataGramSocket> socket(made);
  int err = KXC_OK;
  IKxcNetworkAddress* local = kxc_create_network_address(&err);
  if (local == nullptr) return err;
  socket->adopt_local(local);
  // Protocol, port and wildcard text must all be in the local address before create, which binds
  // to them.
  local->set_protocol(protocol);
  local->set_port(port);
  if (int r = socket->set_any_address(); r != KXC_OK) return r;
  if (int r = socket->create(); r != KXC_OK) return r;
  *out = socket.detach();
  return KXC_OK;
}

}  // namespace

int kxc_create_datagram_socket(EProtocol protocol, IKxcDataGramSocket** out) noexcept {
  // Port 0 leaves the choice to the system at bind; create then reads the chosen port back into
  // the local address.
  return create_datagram_socket(protocol, 0, out);
}

int kxc_create_datagram_socket_on_port(EProtocol protocol, unsigned short port,
                                       IKxcDataGramSocket** out) noexcept {
  return create_datagram_socket(protocol, port, out);
}
