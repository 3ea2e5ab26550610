// Binding the socket library by name: full, older and broken libraries,
// and start-ups matched by clean-ups on every path.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "common/socket_layer.h"
#include "kxc_result.h"

namespace {

using namespace sockettest;

// One row of the table: what the libraries lack, and what loading must then give. missing_error is
// the code reported for each missing function; it decides whether the lack of an optional one is
// tolerated.
struct BindingCase {
  const char* name;
  std::set<std::string> missing_modules;
  std::set<std::string> missing_functions;
  unsigned missing_error;
  int load;  // result of loading
  bool new_api;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its name
// instead of its raw bytes.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class Binding : public SocketLayer, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(Binding, LoadsTheVariantTheLibraryAllows) {
  const BindingCase& c = GetParam();
  // Has to be in place before the first call into the library, since modules are asked for at
  // loading; the fixture has already unloaded whatever was bound.
  Provider provider;
  provider.missing_modules = c.missing_modules;
  provider.missing_functions = c.missing_functions;
  provider.missing_error = c.missing_error;

  EXPECT_EQ(NKxcSocketAPI::load(), c.load);
  EXPECT_EQ(NKxcSocketAPI::is_loaded(), c.load == KXC_OK);
  EXPECT_EQ(NKxcSocketAPI::is_new_api(), c.new_api);

  // The utility follows: only the new variant knows IPv6 texts.
  EProtocol protocol = kUdp;
  // protocol starts as kUdp, so finding kNone afterwards shows that a refused text still
  // overwrites the output. The IPv4 text below is recognised in every row, even when no library
  // loads at all.
  EXPECT_EQ(kxc_get_address_protocol("fe80::1", &protocol),
            c.new_api ? KXC_OK : KXC_E_OUT_OF_RANGE);
  EXPECT_EQ(protocol, c.new_api ? kUdp6 : kNone);
  EXPECT_EQ(kxc_get_address_protocol("10.1.2.3", &protocol), KXC_OK);
  EXPECT_EQ(protocol, kUdp);

  IKxcDataGramSocket* raw = nullptr;
  int created = kxc_create_datagram_socket(kUdp, &raw);
  // Takes over the new socket, or null when creation failed.
  Socket socket(raw);
  if (c.load == KXC_OK) {
    EXPECT_EQ(created, KXC_OK);
  } else {
    // Nothing is called through a binding that failed.
    EXPECT_EQ(created, c.load);
    // Both start-ups report the loading error itself, so NoLibrary gives KXC_E_LOAD_FAILED here
    // and NoBind gives KXC_E_FAIL. The counters show that neither these calls nor the clean-up
    // reached a real function.
    EXPECT_EQ(NKxcSocketAPI::startup_1_1(), c.load);
    EXPECT_EQ(NKxcSocketAPI::startup_2_2(), c.load);
    EXPECT_EQ(g_startups, 0);
    NKxcSocketAPI::cleanup();
    EXPECT_EQ(g_cleanups, 0);
  }
}

const unsigned k127 = platform::kErrorProcNotFound;

INSTANTIATE_TEST_SUITE_P(
    Libraries, Binding,
    ::testing::Values(
        BindingCase{"Full", {}, {}, k127, KXC_OK, true},
        BindingCase{"NoGetnameinfo", {}, {"getnameinfo"}, k127, KXC_OK, false},
        BindingCase{"NoGetaddrinfoModuleGone",
                    {},
                    {"getaddrinfo"},
                    platform::kErrorModuleNotFound,
                    KXC_OK,
                    false},
        BindingCase{"NoFreeaddrinfo", {}, {"freeaddrinfo"}, k127, KXC_OK, false},
        BindingCase{"OptionalFailsOtherwise", {}, {"getnameinfo"}, 5, KXC_E_FAIL, false},
        BindingCase{"NoStartup", {}, {"WSAStartup"}, k127, KXC_E_FAIL, false},
        BindingCase{"NoBind", {}, {"bind"}, k127, KXC_E_FAIL, false},
        BindingCase{"NoGetservbyname", {}, {"getservbyname"}, k127, KXC_E_FAIL, false},
        BindingCase{"OnlyTheOlderLibrary", {"ws2_32.dll"}, {}, k127, KXC_OK, false},
        BindingCase{
            "NoLibrary", {"ws2_32.dll", "wsock32.dll"}, {}, k127, KXC_E_LOAD_FAILED, false}),
    [](const auto& info) { return std::string(info.param.name); });

using BindingLifetime = SocketLayer;

// A failure is not remembered: once select can be found, the next load succeeds without an unload
// in between.
TEST_F(BindingLifetime, AFailedBindingIsTriedAgainLater) {
  Provider provider;
  provider.missing_functions = {"select"};
  EXPECT_EQ(NKxcSocketAPI::load(), KXC_E_FAIL);
  EXPECT_EQ(NKxcSocketAPI::load(), KXC_E_FAIL);
  provider.missing_functions.clear();
  EXPECT_EQ(NKxcSocketAPI::load(), KXC_OK);
  EXPECT_TRUE(NKxcSocketAPI::is_new_api());
}

TEST_F(BindingLifetime, TheVariantIsChosenOnce) {
  Provider provider;
  provider.missing_modules = {"ws2_32.dll", "wsock32.dll"};
  // Makes the utility while neither library loads, which still succeeds but settles on the old
  // variant.
  ASSERT_EQ(kxc_get_socket_util(), KXC_OK);
  provider.missing_modules.clear();
  // The library loads now, but the old variant stays.
  EXPECT_TRUE(NKxcSocketAPI::is_new_api());
  EProtocol protocol;
  EXPECT_EQ(kxc_get_address_protocol("::1", &protocol), KXC_E_OUT_OF_RANGE);
}

TEST_F(BindingLifetime, NoNameMeansNoModule) { EXPECT_EQ(load_library(nullptr), nullptr); }

TEST_F(BindingLifetime, AFailedStartupIsNotCleanedUp) {
  Provider provider;
  // Set after the Provider is made, because its constructor zeroes this value. The refused
  // start-ups are not counted either, so one clean-up anywhere below would show.
  g_startup_error = 10091;
  EXPECT_EQ(NKxcSocketAPI::startup_1_1(), KXC_E_FAIL);
  EXPECT_EQ(NKxcSocketAPI::startup_2_2(), KXC_E_FAIL);
  IKxcDataGramSocket* raw = nullptr;
  EXPECT_EQ(kxc_create_datagram_socket(kUdp6, &raw), KXC_E_FAIL);
  EXPECT_EQ(raw, nullptr);
  EProtocol protocol = kUdp;
  EXPECT_EQ(kxc_get_address_protocol("10.0.0.1", &protocol), KXC_E_FAIL);
  EXPECT_EQ(protocol, kUdp);  // untouched: nothing was asked
  IKxcStringBuffer<char>* text = nullptr;
  EXPECT_EQ(kxc_get_host_address("10.0.0.1", &text), KXC_E_FAIL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(g_cleanups, 0);
}

// Every way through the operations that start the socket library ends it
// once: successes, failures of the name service, sockets that cannot be made
// or bound.
TEST_F(BindingLifetime, EveryStartupIsMatchedByOneCleanup) {
  Provider provider;
  // Each entry runs one operation from start to end, with any socket or text it obtains released
  // before the lambda returns. Most results are ignored on purpose: what matters is the balance of
  // the counters, also where the operation fails.
  const std::vector<std::pair<const char*, std::function<void()>>> paths = {
      {"protocol of an address",
       [] {
         EProtocol p;
         kxc_get_address_protocol("::1", &p);
       }},
      {"protocol of a name",
       [] {
         EProtocol p;
         kxc_get_address_protocol("printer", &p);
       }},
      {"protocol of an IPX text",
       [] {
         EProtocol p;
         kxc_get_address_protocol("00000001:0a0b0c0d0e0f", &p);
       }},
      {"canonical text",
       [] {
         IKxcStringBuffer<char>* t = nullptr;
         kxc_get_host_address("FE80::0001", &t);
         Text hold(t);
       }},
      {"canonical text of a name",
       [] {
         IKxcStringBuffer<char>* t = nullptr;
         kxc_get_host_address("printer", &t);
       }},
      {"same host",
       [] {
         bool b;
         kxc_is_same_host("::1", "0::1", &b);
       }},
      {"availability by a trial socket",
       [] {
         bool b;
         kxc_is_protocol_available(kIpx, &b);
       }},
      {"IPv4 socket",
       [] {
         IKxcDataGramSocket* s = nullptr;
         kxc_create_datagram_socket(kUdp, &s);
         Socket hold(s);
       }},
      {"IPv6 socket",
       [] {
         IKxcDataGramSocket* s = nullptr;
         kxc_create_datagram_socket(kUdp6, &s);
         Socket hold(s);
       }},
      {"IPX socket",
       [] {
         IKxcDataGramSocket* s = nullptr;
         kxc_create_datagram_socket(kIpx, &s);
       }},
      {"socket on a taken port",
       [] {
         // The peer holds the port, so the library's socket is made but cannot be bound, and the
         // start-up must still be undone.
         Peer peer(AF_INET);
         IKxcDataGramSocket* s = nullptr;
         EXPECT_EQ(kxc_create_datagram_socket_on_port(kUdp, peer.port(), &s), KXC_E_BIND);
       }},
  };
  for (const auto& [name, run] : paths) {
    // One Provider serves all paths and its counters keep growing, so each path is judged by the
    // difference it makes.
    int before_start = g_startups;
    int before_clean = g_cleanups;
    run();
    // Without this, a path that never started the library would pass the next check as 0 equal to
    // 0.
    EXPECT_GT(g_startups, before_start) << name;
    EXPECT_EQ(g_startups - before_start, g_cleanups - before_clean) << name;
  }
}

// Threads that come first together share one binding and one utility (also
// run under ThreadSanitizer).
using SocketThreads = SocketLayer;

// The fixture has unloaded everything, so the eight threads race for the very first load and the
// making of the utility. Each works on its own socket and protocol; the atomic counter is all the
// test shares between them.
TEST_F(SocketThreads, ShareOneBindingAndOneUtility) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&failures] {
      IKxcDataGramSocket* s = nullptr;
      EProtocol p = kNone;
      if (kxc_create_datagram_socket(kUdp, &s) != KXC_OK) ++failures;
      Socket hold(s);
      if (kxc_get_address_protocol("::1", &p) != KXC_OK || p != kUdp6) ++failures;
    });
  }
  // Joining comes before the count is read, and also before TearDown unloads what the threads are
  // using.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
