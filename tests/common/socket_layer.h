// Shared pieces of the socket layer's tests: every test begins with nothing
// bound and no utility made, and may present socket libraries and adapter
// tables of its own.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kxc_auto_ptr.h"
#include "kxc_datagram_socket.h"
#include "kxc_network_address.h"
#include "kxc_socket_api.h"
#include "kxc_socket_util.h"
#include "platform/ip_helper.h"
#include "platform/module.h"
#include "platform/winsock.h"

namespace sockettest {

using Address = CKxcAutoPtr<IKxcNetworkAddress>;
using Socket = CKxcAutoPtr<IKxcDataGramSocket>;
using Text = CKxcAutoPtr<IKxcStringBuffer<char>>;
using EProtocol = IKxcNetworkAddress::EProtocol;
constexpr EProtocol kNone = IKxcNetworkAddress::PROTOCOL_NONE;
constexpr EProtocol kUdp = IKxcNetworkAddress::PROTOCOL_UDP;
constexpr EProtocol kIpx = IKxcNetworkAddress::PROTOCOL_IPX;
constexpr EProtocol kUdp6 = IKxcNetworkAddress::PROTOCOL_UDP6;

// Start-ups and clean-ups made through a Provider's modules, and what its
// start-up answers (0: it starts).
inline int g_startups = 0;
inline int g_cleanups = 0;
inline int g_startup_error = 0;
// The functions that the counters pass on to. Changed::proc_address fills them in before it hands
// out a counter, so they are set whenever a counter can be reached through a Provider.
inline platform::ws2::WSAStartup_fn g_real_startup = nullptr;
inline platform::ws2::WSACleanup_fn g_real_cleanup = nullptr;

// A refused start-up returns before counting, in keeping with the Winsock rule that only a
// successful start-up is owed a clean-up.
inline int counting_startup(unsigned short version, platform::WSADATA* data) noexcept {
  if (g_startup_error != 0) return g_startup_error;
  ++g_startups;
  return g_real_startup(version, data);
}

inline int counting_cleanup() noexcept {
  ++g_cleanups;
  return g_real_cleanup();
}

// The built-in modules with changes: modules that do not load, functions
// that are missing (with the error their look-up reports), a start-up that
// fails; start-ups and clean-ups are counted.
class Provider : public platform::ModuleProvider {
 public:
  // Installs itself for the whole process and begins with fresh counters. The destructor puts the
  // former provider back, so nested Providers must end in reverse order of their making.
  Provider() {
    g_startups = g_cleanups = g_startup_error = 0;
    previous_ = platform::set_module_provider(this);
  }
  ~Provider() override { platform::set_module_provider(previous_); }

  // Both sets are read afresh at each load and look-up, so a test may change them midway, for
  // instance to let a failed binding succeed. A missing function is missing from every module.
  std::set<std::string> missing_modules;
  std::set<std::string> missing_functions;
  unsigned missing_error = platform::kErrorProcNotFound;

  std::unique_ptr<platform::Module> load(const char* name) noexcept override {
    if (missing_modules.count(name) != 0) return nullptr;
    std::unique_ptr<platform::Module> real = platform::load_builtin_module(name);
    if (real == nullptr) return nullptr;
    return std::make_unique<Changed>(std::move(real), this);
  }

 private:
  // Wraps a built-in module. The binding may keep it after the Provider has ended, until TearDown
  // unloads, so owner_ may be read only in look-ups made while the Provider lives.
  class Changed : public platform::Module {
   public:
    Changed(std::unique_ptr<platform::Module> real, const Provider* owner)
        : real_(std::move(real)), owner_(owner) {}
    void* proc_address(const char* name, unsigned* error) const noexcept override {
      if (owner_->missing_functions.count(name) != 0) {
        // The caller may pass null when it does not want the error code.
        if (error != nullptr) *error = owner_->missing_error;
        return nullptr;
      }
      void* address = real_->proc_address(name, error);
      if (address != nullptr && std::string(name) == "WSAStartup") {
        // The real address is stored before the counter is returned, because the counter calls
        // through it. If both libraries are searched, the later look-up wins.
        g_real_startup = reinterpret_cast<platform::ws2::WSAStartup_fn>(address);
        return reinterpret_cast<void*>(&counting_startup);
      }
      if (address != nullptr && std::string(name) == "WSACleanup") {
        g_real_cleanup = reinterpret_cast<platform::ws2::WSACleanup_fn>(address);
        return reinterpret_cast<void*>(&counting_cleanup);
      }
      return address;
    }

   private:
    std::unique_ptr<platform::Module> real_;
    const Provider* owner_;
  };

  platform::ModuleProvider* previous_;
};

// Adapter lists of the test's own.
class Adapters : public platform::AdapterSource {
 public:
  // Replaces the source of adapter records while this object lives, and like Provider has to end
  // in reverse order when nested.
  Adapters() { previous_ = platform::set_adapter_source(this); }
  ~Adapters() override { platform::set_adapter_source(previous_); }

  bool readable = true;
  std::vector<platform::AdapterRecord> table;

  bool read(std::vector<platform::AdapterRecord>* adapters) override {
    // An unreadable table leaves the caller's vector as it was; a successful read replaces its
    // contents.
    if (!readable) return false;
    *adapters = table;
    return true;
  }

 private:
  platform::AdapterSource* previous_;
};

// Builds one record from address texts. A text that inet_pton rejects fails the test, though
// without stopping it, and leaves a zero address in the record.
inline platform::AdapterRecord adapter(unsigned type, std::vector<const char*> ipv4,
                                       std::vector<const char*> ipv6) {
  platform::AdapterRecord r;
  r.type = type;
  for (const char* text : ipv4) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    r.ipv4.push_back(a);
  }
  for (const char* text : ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &a.sin6_addr), 1) << text;
    r.ipv6.push_back(a);
  }
  return r;
}

// Begins and ends each test with nothing loaded, and checks that every
// start-up made on the platform was matched by a clean-up.
class SocketLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    unload();
    // Taken after unloading and compared as a difference, so start-ups already outstanding before
    // the test are not blamed on it.
    baseline_ = outstanding();
  }
  void TearDown() override {
    // Checked before unload(), so the figure is what the test body left behind. Sockets that are
    // locals of the body have been released by then.
    EXPECT_EQ(outstanding(), baseline_) << "a start-up without its clean-up";
    unload();
  }
  static void unload() {
    NKxcSocketAPI::unload();
    kxc_release_socket_util();
  }
  static int outstanding() { return platform::outstanding_socket_startups(); }

 private:
  int baseline_ = 0;
};

inline const char* loopback(int family) { return family == AF_INET6 ? "::1" : "127.0.0.1"; }

// A plain socket of the test on the loopback address: the far end of the
// library's sockets.
class Peer {
 public:
  // Binds to port 0, which makes the system choose a free port, then reads the choice back with
  // getsockname. Tests can therefore run side by side without agreeing on port numbers.
  explicit Peer(int family) : family_(family) {
    fd_ = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd_, 0);
    sockaddr_storage a{};
    socklen_t length = fill(&a, 0);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), length), 0);
    // getsockname takes the buffer size in and gives the address size out, so length is set back
    // to the full storage first.
    length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  }
  ~Peer() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  unsigned short port() const { return port_; }

  // Waits up to a second for one datagram: its bytes and the sender's port.
  bool receive(std::string* data, unsigned short* from_port) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return false;
    // Larger than the biggest UDP payload, so no datagram is cut short. An empty datagram gives n
    // = 0 and counts as received, with empty data.
    char buffer[70000];
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    ssize_t n =
        recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return false;
    data->assign(buffer, static_cast<std::size_t>(n));
    *from_port = ntohs(family_ == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&from)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&from)->sin_port);
    return true;
  }

  void send_to(const std::string& data, unsigned short port) {
    sockaddr_storage a{};
    socklen_t length = fill(&a, port);
    EXPECT_EQ(sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), length),
              static_cast<ssize_t>(data.size()));
  }

 private:
  // Writes the loopback address of the peer's family and returns the length that bind and sendto
  // need for it. The port is given in host order. Callers pass zeroed storage, since the remaining
  // fields are not set here.
  socklen_t fill(sockaddr_storage* a, unsigned short port) const {
    if (family_ == AF_INET6) {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(a);
      sin6->sin6_family = AF_INET6;
      sin6->sin6_port = htons(port);
      sin6->sin6_addr = in6addr_loopback;
      return sizeof *sin6;
    }
    auto* sin = reinterpret_cast<sockaddr_in*>(a);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(port);
    sin->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sizeof *sin;
  }

  int family_;
  int fd_ = -1;
  unsigned short port_ = 0;
};

}  // namespace sockettest
