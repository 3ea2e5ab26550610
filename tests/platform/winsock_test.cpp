// The socket library and adapter lists served in-process: the shims where the
// Windows library differs from the C library, and the module table.
#include "platform/winsock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/ip_helper.h"
#include "platform/module.h"

namespace {

using Clock = std::chrono::steady_clock;

// The functions as the device library sees them.
class Ws2 : public ::testing::Test {
 protected:
  // Module names are matched without regard to case, as on Windows; the tests below use several
  // spellings.
  void SetUp() override {
    module_ = platform::load_module("WS2_32.DLL");
    ASSERT_NE(module_, nullptr);
  }
  // Fetches an export and casts it to the caller's function type. The cast checks nothing, so Fn
  // must match the real signature. A missing name is recorded as a failure, but the test goes on
  // with a null pointer.
  template <class Fn>
  Fn fn(const char* name) {
    unsigned error = 0;
    void* address = module_->proc_address(name, &error);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Fn>(address);
  }
  // A UDP socket on a free loopback port, and a datagram of `size` bytes to it.
  static int bound_socket(sockaddr_in* where) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    *where = sockaddr_in{};
    where->sin_family = AF_INET;
    where->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks for any free port, and getsockname then puts the real one into where, so that
    // send_bytes can reach this socket.
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(where), sizeof *where), 0);
    socklen_t length = sizeof *where;
    getsockname(s, reinterpret_cast<sockaddr*>(where), &length);
    return s;
  }
  // The sending socket is never bound, so the kernel gives it an address and port on sending; the
  // receive test relies on that port being non-zero.
  static void send_bytes(const sockaddr_in& to, std::size_t size) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::string data(size, 'd');
    EXPECT_EQ(::sendto(s, data.data(), size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(size));
    ::close(s);
  }

  std::unique_ptr<platform::Module> module_;
};

// A module answers only for names in its own table and reports others through the error value. The
// older wsock32 has select but none of the three address-lookup functions. A module name with a
// folder in it, an unknown one and null all load nothing.
TEST_F(Ws2, ModulesServeOnlyTheirFunctions) {
  unsigned error = 0;
  EXPECT_EQ(module_->proc_address("printf", &error), nullptr);
  EXPECT_EQ(error, platform::kErrorProcNotFound);
  EXPECT_NE(module_->proc_address("sendto", &error), nullptr);
  auto old = platform::load_module("wsock32.dll");
  ASSERT_NE(old, nullptr);
  EXPECT_NE(old->proc_address("select", &error), nullptr);
  for (const char* name : {"getaddrinfo", "getnameinfo", "freeaddrinfo"}) {
    // Cleared before each lookup so that the code checked below comes from this call.
    error = 0;
    EXPECT_EQ(old->proc_address(name, &error), nullptr) << name;
    EXPECT_EQ(error, platform::kErrorProcNotFound);
  }
  auto helper = platform::load_module("IpHlpApi.dll");
  ASSERT_NE(helper, nullptr);
  EXPECT_NE(helper->proc_address("GetAdaptersInfo", &error), nullptr);
  EXPECT_NE(helper->proc_address("GetAdaptersAddresses", &error), nullptr);
  EXPECT_EQ(platform::load_module("nosuchlibrary.dll"), nullptr);
  EXPECT_EQ(platform::load_module("../ws2_32.dll"), nullptr);
  EXPECT_EQ(platform::load_module(nullptr), nullptr);
}

TEST_F(Ws2, StartupsAreCounted) {
  auto startup = fn<platform::ws2::WSAStartup_fn>("WSAStartup");
  auto cleanup = fn<platform::ws2::WSACleanup_fn>("WSACleanup");
  // Other code in the process may hold startups already, so the test compares with this count
  // rather than with zero.
  int before = platform::outstanding_socket_startups();
  platform::WSADATA data;
  ASSERT_EQ(startup(0x0101, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  // The version word holds the major number in its low byte: 3.3 is asked for and 2.2, the highest
  // offered, is granted.
  ASSERT_EQ(startup(0x0303, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  // Version 0.0 and a null data pointer both fail, and the count below shows that failed startups
  // add nothing.
  EXPECT_NE(startup(0x0000, &data), 0);
  EXPECT_NE(startup(0x0202, nullptr), 0);
  EXPECT_EQ(platform::outstanding_socket_startups(), before + 2);
  EXPECT_EQ(cleanup(), 0);
  EXPECT_EQ(cleanup(), 0);
  EXPECT_EQ(platform::outstanding_socket_startups(), before);
  // One cleanup too many is an error only when nothing else is counted; otherwise it would take
  // away a startup that belongs to other code.
  if (before == 0) {
    EXPECT_EQ(cleanup(), platform::SOCKET_ERROR);
  }
}

TEST_F(Ws2, SocketsAreLikeTheWindowsOnes) {
  auto make = fn<platform::ws2::socket_fn>("socket");
  auto close = fn<platform::ws2::closesocket_fn>("closesocket");
  platform::SOCKET s6 = make(AF_INET6, SOCK_DGRAM, 0);
  ASSERT_NE(s6, platform::INVALID_SOCKET);
  int only = 0;
  socklen_t length = sizeof only;
  ASSERT_EQ(getsockopt(s6, IPPROTO_IPV6, IPV6_V6ONLY, &only, &length), 0);
  // Windows makes IPv6 sockets IPv6-only by default, while Linux normally leaves this option off,
  // so the shim has to set it.
  EXPECT_EQ(only, 1);
  EXPECT_NE(fcntl(s6, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(close(s6), 0);
  // The descriptor is already gone, so a second close must report an error.
  EXPECT_EQ(close(s6), platform::SOCKET_ERROR);
  // Cleared so that the code read below can only come from the failed call.
  errno = 0;
  EXPECT_EQ(make(AF_IPX, SOCK_DGRAM, platform::NSPROTO_IPX), platform::INVALID_SOCKET);
  EXPECT_EQ(fn<platform::ws2::WSAGetLastError_fn>("WSAGetLastError")(), EAFNOSUPPORT);
}

// Linux cuts a long datagram to the buffer and reports success, while Windows reports an error.
// The 12-byte datagram must therefore fail in the 8-byte buffer, and the 8-byte one, which fits
// exactly, must not.
TEST_F(Ws2, RecvfromReportsADatagramLongerThanTheBuffer) {
  auto recv = fn<platform::ws2::recvfrom_fn>("recvfrom");
  sockaddr_in where;
  int s = bound_socket(&where);
  send_bytes(where, 12);
  send_bytes(where, 8);
  char buffer[8];
  sockaddr_storage from{};
  int from_length = sizeof from;
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length),
            platform::SOCKET_ERROR);
  EXPECT_EQ(errno, EMSGSIZE);
  // Its sender is known all the same, as on Windows.
  auto& sender = reinterpret_cast<const sockaddr_in&>(from);
  EXPECT_EQ(from_length, static_cast<int>(sizeof(sockaddr_in)));
  EXPECT_EQ(from.ss_family, AF_INET);
  EXPECT_EQ(sender.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_NE(sender.sin_port, 0);
  // The sender is wiped so that the checks after the second receive cannot pass on values left by
  // the first.
  from = sockaddr_storage{};
  from_length = sizeof from;
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length), 8);
  EXPECT_EQ(from_length, static_cast<int>(sizeof(sockaddr_in)));
  EXPECT_EQ(from.ss_family, AF_INET);
  // Both datagrams are used up by now, so the negative length must be refused before the socket is
  // read, or the call would wait forever.
  EXPECT_EQ(recv(s, buffer, -1, 0, nullptr, nullptr), platform::SOCKET_ERROR);
  ::close(s);
}

// Windows socket sets hold sockets, not bits: any descriptor value fits.
TEST_F(Ws2, SelectTakesDescriptorsAbove1023) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The C library's fd_set has room for descriptors 0 to 1023, so 1500 would lie outside it.
  constexpr int kHigh = 1500;
  // A limit of n allows descriptors up to n - 1, so 1500 needs a limit of at least 1501. The hard
  // limit cannot be counted on to rise, hence the skip.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kHigh) {
    GTEST_SKIP() << "the descriptor limit is below " << kHigh;
  }
  rlimit raised = limit;
  if (raised.rlim_cur != RLIM_INFINITY && raised.rlim_cur <= kHigh) raised.rlim_cur = kHigh + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  sockaddr_in where;
  int low = bound_socket(&where);
  // The copy at 1500 refers to the same socket, so the low descriptor can be closed and only the
  // high one remains.
  ASSERT_EQ(dup2(low, kHigh), kHigh);
  ::close(low);
  auto select = fn<platform::ws2::select_fn>("select");
  platform::SocketSet set{1, {kHigh}};
  timeval none{0, 0};
  // The first argument is 0 although the descriptor is 1500: as on Windows, it has no effect. With
  // nothing to read and a zero timeout the call returns at once and empties the set.
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), 0);
  EXPECT_EQ(set.fd_count, 0u);
  send_bytes(where, 4);
  // select overwrites the set with the ready sockets, so it must be filled again before the next
  // call.
  set = {1, {kHigh}};
  timeval second{1, 0};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &second), 1);
  EXPECT_EQ(set.fd_count, 1u);
  EXPECT_EQ(set.fd_array[0], kHigh);
  ::close(kHigh);
  // The limit belongs to the whole process, so it is put back for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &limit);
}

// An empty handler is still needed: by default SIGALRM would end the process, and an ignored
// signal would not interrupt the wait.
void on_alarm(int) {}

TEST_F(Ws2, SelectWaitsTheWholeTimeThroughSignals) {
  struct sigaction action {};
  action.sa_handler = on_alarm;  // no SA_RESTART: poll is interrupted
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  // An alarm every 20 ms interrupts the 150 ms wait about seven times. A select that restarted
  // with the full time would never finish, and one that gave up at the first signal would return
  // too early.
  itimerval every{{0, 20000}, {0, 20000}};
  itimerval off{};
  setitimer(ITIMER_REAL, &every, nullptr);
  sockaddr_in where;
  int s = bound_socket(&where);
  auto select = fn<platform::ws2::select_fn>("select");
  platform::SocketSet set{1, {s}};
  timeval wait{0, 150000};
  auto start = Clock::now();
  int ready = select(0, &set, nullptr, nullptr, &wait);
  auto waited = Clock::now() - start;
  // The timer stops before the old handler returns, or a late alarm could meet the default action
  // and end the process.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_EQ(ready, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  ::close(s);
}

TEST_F(Ws2, SelectRefusesWhatWindowsRefuses) {
  auto select = fn<platform::ws2::select_fn>("select");
  sockaddr_in where;
  int s = bound_socket(&where);
  timeval zero{0, 0};
  // With no set at all Windows reports an error, where the C library would treat the call as a
  // plain sleep.
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &zero), platform::SOCKET_ERROR);
  platform::SocketSet set{1, {s}};
  timeval negative{0, -5000};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &negative), platform::SOCKET_ERROR);
  // The count claims one socket more than the set has room for, so it must be refused before the
  // array is read past its end.
  set = {platform::kSocketSetSize + 1, {s}};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &zero), platform::SOCKET_ERROR);
  ::close(s);
  // The descriptor is closed by now, and a set naming it must give an error rather than a ready
  // socket.
  set = {1, {s}};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &zero), platform::SOCKET_ERROR);
}

TEST_F(Ws2, AddressTextsAreStrictlyNumeric) {
  auto inet_addr = fn<platform::ws2::inet_addr_fn>("inet_addr");
  // Leading zeros do not mean octal here: 010 is ten, giving 0x0a, where the C library's inet_addr
  // would read eight.
  EXPECT_EQ(inet_addr("010.1.2.3"), htonl(0x0a010203));
  // The broadcast address has the same bits as INADDR_NONE, so this result cannot be told from a
  // failure.
  EXPECT_EQ(inet_addr("255.255.255.255"), INADDR_NONE);
  for (const char* text : {"1.2.3", "0x7f.0.0.1", "1.2.3.4 ", "localhost", ""}) {
    EXPECT_EQ(inet_addr(text), INADDR_NONE) << text;
  }
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);

  auto getaddrinfo = fn<platform::ws2::getaddrinfo_fn>("getaddrinfo");
  auto freeaddrinfo = fn<platform::ws2::freeaddrinfo_fn>("freeaddrinfo");
  addrinfo hints{};
  // With this flag no name lookup takes place, so "localhost" has to fail below even though the
  // machine can resolve it.
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  ASSERT_EQ(getaddrinfo("010.1.2.3", "161", &hints, &found), 0);
  EXPECT_EQ(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr, htonl(0x0a010203));
  EXPECT_EQ(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_port, htons(161));
  freeaddrinfo(found);
  // The C library would take "1.2.3" and "127.1" as shortened addresses and 0x7f as hexadecimal;
  // all of these must fail here and leave the result null.
  for (const char* text : {"1.2.3", "0x7f.0.0.1", "127.1", "localhost"}) {
    found = nullptr;
    EXPECT_NE(getaddrinfo(text, nullptr, &hints, &found), 0) << text;
    EXPECT_EQ(found, nullptr);
  }
  unsigned char octets[4] = {9, 9, 9, 9};
  // Any run of leading zeros is allowed: the four parts read as 255, 0, 0 and 1, although the
  // first has six digits.
  EXPECT_TRUE(platform::parse_dotted_quad("000255.0.00.1", octets));
  EXPECT_EQ(octets[0], 255);
  EXPECT_EQ(octets[3], 1);
  for (const char* text : {"1.2.3.", ".1.2.3", "1.2.3.4.", "1,2,3,4", "-1.2.3.4", "1.2.3.256"}) {
    EXPECT_FALSE(platform::parse_dotted_quad(text, octets)) << text;
  }
}

// Senders' texts are written from their bytes: as the C library writes them.
TEST(DottedQuad, WritesTheCanonicalText) {
  // The octets sit on both sides of each change in digit count, such as 9 and 10 or 99 and 100,
  // and around 199 and 200.
  const unsigned char cases[][4] = {{0, 0, 0, 0},     {127, 0, 0, 1},     {255, 255, 255, 255},
                                    {9, 10, 99, 100}, {199, 200, 201, 5}, {1, 20, 250, 109}};
  for (const auto& octets : cases) {
    char expected[INET_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET, octets, expected, sizeof expected), nullptr);
    char text[16];
    // Filling the buffer first means the text compares equal only if the function writes its own
    // terminator.
    std::memset(text, 'x', sizeof text);
    char* end = platform::format_dotted_quad(octets, text);
    EXPECT_STREQ(text, expected);
    // The returned pointer stands on the terminator, so a caller can append there without
    // measuring the text.
    EXPECT_EQ(end, text + std::strlen(expected));
    unsigned char back[4];
    EXPECT_TRUE(platform::parse_dotted_quad(text, back));
    EXPECT_EQ(std::memcmp(back, octets, 4), 0) << text;
  }
}

// For a link-local address the C library would print the interface name, "fe80::1%lo", whereas
// Windows prints its number.
TEST_F(Ws2, ScopesPrintAsNumbers) {
  auto getnameinfo = fn<platform::ws2::getnameinfo_fn>("getnameinfo");
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &a.sin6_addr);
  a.sin6_scope_id = if_nametoindex("lo");
  ASSERT_NE(a.sin6_scope_id, 0u);
  char host[1025];
  ASSERT_EQ(getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST),
            0);
  EXPECT_EQ(std::string(host), "fe80::1%" + std::to_string(a.sin6_scope_id));
}

// Adapter lists in IP Helper's shape, from a table.
class TableSource : public platform::AdapterSource {
 public:
  // Installs itself as the source the adapter functions read and remembers the one before, which
  // the destructor puts back. Nested sources must therefore end in reverse order.
  TableSource() { previous_ = platform::set_adapter_source(this); }
  ~TableSource() override { platform::set_adapter_source(previous_); }
  bool readable = true;
  std::vector<platform::AdapterRecord> table;
  bool read(std::vector<platform::AdapterRecord>* adapters) override {
    *adapters = table;
    // With readable false the table is still copied out, but the result says the read failed.
    return readable;
  }

 private:
  platform::AdapterSource* previous_;
};

// Builds an adapter from address texts. The parse results are not checked, so the texts must be
// valid.
platform::AdapterRecord record(unsigned type, std::vector<const char*> v4,
                               std::vector<const char*> v6) {
  platform::AdapterRecord r;
  r.type = type;
  for (const char* t : v4) {
    in_addr a{};
    inet_pton(AF_INET, t, &a);
    r.ipv4.push_back(a);
  }
  for (const char* t : v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, t, &a.sin6_addr);
    r.ipv6.push_back(a);
  }
  return r;
}

class IpHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = platform::load_module("iphlpapi.dll");
    ASSERT_NE(module_, nullptr);
    info_ = reinterpret_cast<platform::GetAdaptersInfo_fn>(
        module_->proc_address("GetAdaptersInfo", nullptr));
    addresses_ = reinterpret_cast<platform::GetAdaptersAddresses_fn>(
        module_->proc_address("GetAdaptersAddresses", nullptr));
  }
  std::unique_ptr<platform::Module> module_;
  platform::GetAdaptersInfo_fn info_ = nullptr;
  platform::GetAdaptersAddresses_fn addresses_ = nullptr;
  // Built along with the fixture, so the table source is in place before SetUp loads the module
  // and replaces the machine's own adapters throughout the test.
  TableSource source_;
};

TEST_F(IpHelper, AdaptersInfoAsksForItsSizeFirst) {
  source_.table = {record(6, {"10.0.0.2", "10.0.0.3"}, {}), record(24, {"127.0.0.1"}, {}),
                   record(6, {}, {"fe80::1"})};
  unsigned long size = 0;
  // Null with size 0 is the usual first call: it fails with buffer overflow and writes the number
  // of bytes needed.
  ASSERT_EQ(info_(nullptr, &size), platform::kErrorBufferOverflow);
  // One byte too few must fail in the same way and report the full size again.
  std::vector<unsigned char> small(size - 1);
  unsigned long short_size = size - 1;
  EXPECT_EQ(info_(reinterpret_cast<platform::IpAdapterInfo*>(small.data()), &short_size),
            platform::kErrorBufferOverflow);
  EXPECT_EQ(short_size, size);
  // Elements of max_align_t give the list suitable alignment, and the extra one makes up for the
  // division rounding down. With 32-byte elements a size of 100 gives 3 + 1 of them, or 128 bytes.
  std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
  auto* list = reinterpret_cast<platform::IpAdapterInfo*>(buffer.data());
  ASSERT_EQ(info_(list, &size), platform::kErrorSuccess);
  EXPECT_EQ(list->Type, 6u);
  EXPECT_STREQ(list->IpAddressList.IpAddress.String, "10.0.0.2");
  ASSERT_NE(list->IpAddressList.Next, nullptr);
  EXPECT_STREQ(list->IpAddressList.Next->IpAddress.String, "10.0.0.3");
  EXPECT_EQ(list->IpAddressList.Next->Next, nullptr);
  ASSERT_NE(list->Next, nullptr);
  EXPECT_EQ(list->Next->Type, 24u);
  ASSERT_NE(list->Next->Next, nullptr);
  EXPECT_STREQ(list->Next->Next->IpAddressList.IpAddress.String, "0.0.0.0");
  EXPECT_EQ(list->Next->Next->Next, nullptr);
  EXPECT_EQ(info_(list, nullptr), platform::kErrorInvalidParameter);
}

TEST_F(IpHelper, AdaptersAddressesListOneFamilyOrBoth) {
  source_.table = {record(6, {"10.0.0.2"}, {"fe80::1", "2001:db8::1"}), record(131, {}, {})};
  // The family filters addresses, not adapters: the second adapter has none at all and must still
  // appear after the first.
  for (unsigned long family : {AF_INET6, AF_INET, AF_UNSPEC}) {
    SCOPED_TRACE(family);
    unsigned long size = 0;
    ASSERT_EQ(addresses_(family, 0x1e, nullptr, nullptr, &size), platform::kErrorBufferOverflow);
    std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
    auto* list = reinterpret_cast<platform::IpAdapterAddresses*>(buffer.data());
    ASSERT_EQ(addresses_(family, 0x1e, nullptr, list, &size), platform::kErrorSuccess);
    std::vector<std::string> texts;
    for (auto* u = list->FirstUnicastAddress; u != nullptr; u = u->Next) {
      char text[64];
      const sockaddr* a = u->Address.lpSockaddr;
      // The address bytes lie at different places in the two structures, so the family decides
      // which one to read before inet_ntop.
      const void* bytes =
          a->sa_family == AF_INET6
              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr)
              : &reinterpret_cast<const sockaddr_in*>(a)->sin_addr;
      inet_ntop(a->sa_family, bytes, text, sizeof text);
      texts.push_back(text);
    }
    std::vector<std::string> want;
    // AF_INET6 expects the two IPv6 texts, AF_INET the single IPv4 one, and AF_UNSPEC all three
    // with IPv4 first.
    if (family != AF_INET6) want.push_back("10.0.0.2");
    if (family != AF_INET) want.insert(want.end(), {"fe80::1", "2001:db8::1"});
    EXPECT_EQ(texts, want);
    ASSERT_NE(list->Next, nullptr);
    EXPECT_EQ(list->Next->IfType, 131u);
    EXPECT_EQ(list->Next->FirstUnicastAddress, nullptr);
  }
  unsigned long size = 0;
  // An unknown family is refused outright, before any size is reported.
  EXPECT_EQ(addresses_(12345, 0, nullptr, nullptr, &size), platform::kErrorInvalidParameter);
}

TEST_F(IpHelper, EmptyAndUnreadableLists) {
  unsigned long size = 0;
  // The table starts empty, and that is reported as no data rather than as a buffer that is too
  // small.
  EXPECT_EQ(info_(nullptr, &size), platform::kErrorNoData);
  EXPECT_EQ(addresses_(AF_INET6, 0, nullptr, nullptr, &size), platform::kErrorNoData);
  source_.readable = false;
  // Callers answer buffer overflow by allocating and calling again, so a failed read must not
  // report it.
  EXPECT_NE(info_(nullptr, &size), platform::kErrorBufferOverflow);
  EXPECT_NE(addresses_(AF_INET6, 0, nullptr, nullptr, &size), platform::kErrorBufferOverflow);
}

TEST(AdapterTypes, FollowTheHardwareType) {
  struct Row {
    unsigned flags;
    unsigned short hardware;
    unsigned type;
  };
  // Hardware number 772 is enough for loopback even without the flag, as the second row shows.
  // Five different numbers count as tunnels, and the last row shows the catch-all type.
  const Row rows[] = {
      {IFF_UP | IFF_LOOPBACK, 772, platform::kIfTypeSoftwareLoopback},
      {IFF_UP, 772, platform::kIfTypeSoftwareLoopback},
      {IFF_UP, 1, platform::kIfTypeEthernet},
      {IFF_UP, 768, platform::kIfTypeTunnel},
      {IFF_UP, 769, platform::kIfTypeTunnel},
      {IFF_UP, 776, platform::kIfTypeTunnel},
      {IFF_UP, 778, platform::kIfTypeTunnel},
      {IFF_UP, 823, platform::kIfTypeTunnel},
      {IFF_UP, 801, platform::kIfTypeWireless},
      {IFF_UP | IFF_POINTOPOINT, 0xfffe, platform::kIfTypePropVirtual},
      {IFF_UP, 0xffff, platform::kIfTypeOther},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(platform::adapter_type(r.flags, r.hardware), r.type) << r.hardware;
  }
}

// Reads the real machine, so it needs a loopback interface that carries 127.0.0.1. Other adapters
// are passed over, since their number and kind vary.
TEST(MachineAdapters, ListTheLoopback) {
  std::vector<platform::AdapterRecord> adapters;
  ASSERT_TRUE(platform::read_machine_adapters(&adapters));
  bool loopback = false;
  for (const auto& a : adapters) {
    if (a.type != platform::kIfTypeSoftwareLoopback) continue;
    for (const in_addr& v4 : a.ipv4) loopback |= v4.s_addr == htonl(INADDR_LOOPBACK);
  }
  EXPECT_TRUE(loopback);
}

}  // namespace
