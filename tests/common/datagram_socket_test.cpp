// Datagram sockets on the loopback addresses against plain sockets of the
// test: sending, receiving with time-outs, empty and oversize datagrams, and
// the failures of each step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/socket_layer.h"
#include "kxc_result.h"
#include "support/alloc_failure.h"

namespace {

using namespace sockettest;
using Clock = std::chrono::steady_clock;

// The pointer is wrapped whatever the result, so a failed creation shows up as a failed
// expectation and an empty Socket. With port 0 the platform picks a free port, which the tests
// then learn from the peer.
Socket make_socket(EProtocol protocol, unsigned short port = 0) {
  IKxcDataGramSocket* raw = nullptr;
  EXPECT_EQ(kxc_create_datagram_socket_on_port(protocol, port, &raw), KXC_OK);
  return Socket(raw);
}

// Setting succeeds even for texts such as "printer" or "", because the address only keeps the
// text; send is what converts it and reports a bad one.
Address make_address(const char* text, EProtocol protocol, unsigned short port) {
  Address a(kxc_create_network_address());
  EXPECT_EQ(a->set(text, protocol, port), KXC_OK);
  return a;
}

struct Received {
  int result;
  int length;
  std::string data;
  Address sender;
};

Received receive(IKxcDataGramSocket& s, int size, int timeout) {
  std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
  Received r{};
  // A junk pointer that is not null, so the check below proves that a failing receive clears it.
  // Starting from null would let an untouched pointer pass.
  IKxcNetworkAddress* sender = reinterpret_cast<IKxcNetworkAddress*>(1);
  // No receive gives a length of -7, so a length that was never written cannot pass for a real
  // one.
  r.length = -7;
  r.result = s.receive(buffer.data(), size, timeout, &r.length, &sender);
  // A datagram, whole or cut to the buffer, comes with its sender.
  if (r.result != KXC_OK && r.result != KXC_E_RECEIVE) {
    // Returning here also keeps the junk pointer out of the owning Address if this expectation
    // fails.
    EXPECT_EQ(sender, nullptr);
    return r;
  }
  // Takes ownership of the sender. It may still be null: a refused time-out gives KXC_E_RECEIVE
  // too, but names no sender.
  r.sender.reset(sender);
  if (r.result == KXC_OK) r.data.assign(buffer.data(), static_cast<std::size_t>(r.length));
  return r;
}

// The parameter is the address family, so each TEST_P below runs once over IPv4 and once over
// IPv6.
class DataGramFamily : public SocketLayer, public ::testing::WithParamInterface<int> {
 protected:
  int family() const { return GetParam(); }
  EProtocol protocol() const { return family() == AF_INET6 ? kUdp6 : kUdp; }
};

TEST_P(DataGramFamily, SendsAndReceivesOverLoopback) {
  Socket s = make_socket(protocol());
  Peer peer(family());
  Address to = make_address(loopback(family()), protocol(), peer.port());
  ASSERT_EQ(s->send("hello", 5, to.get()), KXC_OK);
  std::string got;
  unsigned short ours = 0;
  // The peer reads the socket's port off the datagram. Nothing can be sent back before this, which
  // is why the socket has to send first.
  ASSERT_TRUE(peer.receive(&got, &ours));
  EXPECT_EQ(got, "hello");
  EXPECT_NE(ours, 0);

  peer.send_to("world", ours);
  Received r = receive(*s, 2048, 1000);
  ASSERT_EQ(r.result, KXC_OK);
  EXPECT_EQ(r.data, "world");
  EXPECT_STREQ(r.sender->get_address(), loopback(family()));
  EXPECT_EQ(r.sender->get_protocol(), protocol());
  EXPECT_EQ(r.sender->get_port(), peer.port());
  EXPECT_TRUE(r.sender->equals(to.get()));

  // An empty datagram is one, with its sender.
  peer.send_to("", ours);
  r = receive(*s, 2048, 1000);
  ASSERT_EQ(r.result, KXC_OK);
  // The length is checked rather than the data, which would be empty for a failed receive as well.
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(r.sender->get_port(), peer.port());

  // Longer than the buffer: a receive failure that still names its sender,
  // and the socket goes on.
  peer.send_to(std::string(100, 'x'), ours);
  // Both datagrams are queued before the first is read. The receive after the cut one must
  // therefore give "after", which shows that the 90 bytes beyond the buffer were dropped and not
  // handed out as a datagram of their own.
  peer.send_to("after", ours);
  r = receive(*s, 10, 1000);
  EXPECT_EQ(r.result, KXC_E_RECEIVE);
  ASSERT_NE(r.sender.get(), nullptr);
  EXPECT_STREQ(r.sender->get_address(), loopback(family()));
  EXPECT_EQ(r.sender->get_protocol(), protocol());
  EXPECT_EQ(r.sender->get_port(), peer.port());
  r = receive(*s, 10, 1000);
  ASSERT_EQ(r.result, KXC_OK);
  EXPECT_EQ(r.data, "after");
  // Exactly the buffer's size fits.
  peer.send_to("0123456789", ours);
  // The boundary case: 10 bytes into a buffer of 10. If it counted as cut, the helper would leave
  // data empty and the comparison would fail.
  EXPECT_EQ(receive(*s, 10, 1000).data, "0123456789");
}

TEST_P(DataGramFamily, WaitsAsLongAsTheTimeOutSays) {
  Socket s = make_socket(protocol());
  Peer peer(family());
  Address to = make_address(loopback(family()), protocol(), peer.port());
  ASSERT_EQ(s->send("x", 1, to.get()), KXC_OK);
  std::string got;
  unsigned short ours = 0;
  ASSERT_TRUE(peer.receive(&got, &ours));

  // The peer has sent nothing yet, so a time-out of 0 looks once and gives up.
  EXPECT_EQ(receive(*s, 64, 0).result, KXC_E_TIMEOUT);
  auto start = Clock::now();
  EXPECT_EQ(receive(*s, 64, 60).result, KXC_E_TIMEOUT);
  // Only the lower bound is checked, because a busy machine may wake the test later than asked.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
  // A time-out below -1 is no time-out: the platform refuses it.
  Received refused = receive(*s, 64, -5);
  EXPECT_EQ(refused.result, KXC_E_RECEIVE);
  EXPECT_EQ(refused.sender.get(), nullptr);

  // Waiting without limit ends with the datagram.
  std::thread later([&] {
    // The pause makes it likely that the receive below is already blocked when the datagram
    // arrives. If it is not, the test still holds, as the datagram simply waits in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.send_to("late", ours);
  });
  Received r = receive(*s, 64, -1);
  // Joined before the assertion, which returns from the test on failure: destroying a thread that
  // is still joinable would terminate the process.
  later.join();
  ASSERT_EQ(r.result, KXC_OK);
  EXPECT_EQ(r.data, "late");
  // One already waiting is taken by a single look.
  peer.send_to("ready", ours);
  // Gives the datagram time to arrive, since a time-out of 0 does not wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(receive(*s, 64, 0).data, "ready");
}

TEST_P(DataGramFamily, RefusesDestinationsItCannotConvert) {
  Socket s = make_socket(protocol());
  std::vector<std::pair<const char*, int>> cases;
  if (family() == AF_INET) {
    // Near misses as well as plain names: three numbers instead of four, a trailing letter, and a
    // text of 16 characters where the longest dotted IPv4 address has 15.
    cases = {{"printer", KXC_E_INVALID_ARG},
             {"::1", KXC_E_INVALID_ARG},
             {"1.2.3", KXC_E_INVALID_ARG},
             {"010.0.0.1x", KXC_E_INVALID_ARG},
             {"255.255.255.2550", KXC_E_INVALID_ARG},
             {"", KXC_E_INVALID_ARG}};
  } else {
    // An IPv4 text gives an IPv4 socket address, which this socket cannot reach.
    cases = {{"printer", KXC_E_INVALID_ARG},
             {"ip6-localhost", KXC_E_INVALID_ARG},
             {"", KXC_E_INVALID_ARG},
             {"127.0.0.1", KXC_E_SEND}};
  }
  for (const auto& [text, result] : cases) {
    Address to = make_address(text, protocol(), 9);
    EXPECT_EQ(s->send("x", 1, to.get()), result) << text;
  }
  // A good destination, so that each refusal below can only come from the one argument that is
  // wrong.
  Address to = make_address(loopback(family()), protocol(), 9);
  Address no_text(kxc_create_network_address());
  EXPECT_EQ(s->send("x", 1, no_text.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(s->send(nullptr, 1, to.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(s->send("x", 1, nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(s->send("x", -1, to.get()), KXC_E_INVALID_ARG);
  char buffer[8];
  int n;
  IKxcNetworkAddress* sender;
  // The time-out is 0 in these calls, so one that got past its argument check would return at once
  // instead of hanging the test.
  EXPECT_EQ(s->receive(nullptr, 8, 0, &n, &sender), KXC_E_INVALID_ARG);
  EXPECT_EQ(s->receive(buffer, 8, 0, nullptr, &sender), KXC_E_INVALID_ARG);
  EXPECT_EQ(s->receive(buffer, 8, 0, &n, nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(s->receive(buffer, -1, 0, &n, &sender), KXC_E_INVALID_ARG);
  // The broadcast switch answers without sending anything.
  EXPECT_EQ(s->set_broadcast(true), KXC_OK);
  EXPECT_EQ(s->set_broadcast(false), KXC_OK);
}

TEST_P(DataGramFamily, ATakenPortCannotBeBound) {
  Peer peer(family());
  IKxcDataGramSocket* raw = reinterpret_cast<IKxcDataGramSocket*>(1);
  // The peer holds its port until the end of the test, so the bind has to fail, and the junk
  // pointer must come back as null.
  EXPECT_EQ(kxc_create_datagram_socket_on_port(protocol(), peer.port(), &raw), KXC_E_BIND);
  EXPECT_EQ(raw, nullptr);
}

TEST_P(DataGramFamily, MemoryRunningOutLosesNothingButTheDatagram) {
  Peer peer(family());
  unsigned failed = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    // Armed only around the library's own call, here and at the receive below, so that the test's
    // allocations are not the ones that fail.
    f.arm();
    IKxcDataGramSocket* raw = nullptr;
    int created = kxc_create_datagram_socket(protocol(), &raw);
    f.disarm();
    Socket s(raw);
    // Reading the bound address back (or a sender's) reports any failure,
    // memory included, as KXC_E_FAIL.
    ASSERT_TRUE(created == KXC_OK || created == KXC_E_OUT_OF_MEMORY || created == KXC_E_FAIL)
        << created;
    // A socket is handed out exactly when creation reports KXC_OK.
    ASSERT_EQ(created == KXC_OK, s.operator bool());
    // Ends this round only; without a socket there is nothing to receive with.
    if (!s) return;
    Address to = make_address(loopback(family()), protocol(), peer.port());
    ASSERT_EQ(s->send("x", 1, to.get()), KXC_OK);
    std::string got;
    unsigned short ours = 0;
    ASSERT_TRUE(peer.receive(&got, &ours));
    // A datagram that fits, then one cut to the buffer.
    for (const auto& [bytes, done] :
         {std::pair<std::string, int>{"y", KXC_OK},
          std::pair<std::string, int>{std::string(20, 'z'), KXC_E_RECEIVE}}) {
      peer.send_to(bytes, ours);
      char buffer[8];
      int n = 0;
      IKxcNetworkAddress* sender = nullptr;
      f.arm();
      // With 8 bytes of buffer, "y" fits and gives KXC_OK, while the 20 bytes of 'z' are cut and
      // give KXC_E_RECEIVE.
      int r = s->receive(buffer, sizeof buffer, 1000, &n, &sender);
      f.disarm();
      Address hold(sender);
      EXPECT_TRUE(r == done || r == KXC_E_OUT_OF_MEMORY || r == KXC_E_FAIL) << r;
      EXPECT_EQ(r == done, hold.operator bool());
      // A sender handed out is whole.
      if (hold) {
        EXPECT_STREQ(hold->get_address(), loopback(family()));
        EXPECT_EQ(hold->get_port(), peer.port());
        EXPECT_EQ(hold->get_protocol(), protocol());
      }
    }
  });
  // Without a lower bound the test would also pass if no allocation had ever been made to fail.
  EXPECT_GE(failed, 3u);
}

// The generator names the runs by family; without it the test framework would number them.
INSTANTIATE_TEST_SUITE_P(Families, DataGramFamily, ::testing::Values(AF_INET, AF_INET6),
                         [](const auto& info) {
                           return std::string(info.param == AF_INET6 ? "IPv6" : "IPv4");
                         });

using DataGramFactory = SocketLayer;

TEST_F(DataGramFactory, RefusesWhatItCannotMake) {
  for (int p : {0, 3, 5, -1, 0x7fffffff}) {
    IKxcDataGramSocket* raw = reinterpret_cast<IKxcDataGramSocket*>(1);
    EXPECT_EQ(kxc_create_datagram_socket(static_cast<EProtocol>(p), &raw), KXC_E_INVALID_ARG) << p;
    EXPECT_EQ(raw, nullptr) << p;
  }
  EXPECT_EQ(kxc_create_datagram_socket(kUdp, nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_create_datagram_socket_on_port(kUdp, 1, nullptr), KXC_E_INVALID_ARG);
  // IPX has no transport on this platform.
  IKxcDataGramSocket* raw = nullptr;
  // A protocol that is known but cannot be opened fails as KXC_E_SOCKET, unlike the unknown values
  // above, which are invalid arguments.
  EXPECT_EQ(kxc_create_datagram_socket(kIpx, &raw), KXC_E_SOCKET);
  EXPECT_EQ(raw, nullptr);
}

// Without the name service the IPv6 any-address cannot be set.
TEST_F(DataGramFactory, TheOldVariantMakesNoIPv6Sockets) {
  Provider provider;
  provider.missing_functions = {"getaddrinfo"};
  IKxcDataGramSocket* raw = nullptr;
  EXPECT_EQ(kxc_create_datagram_socket(kUdp6, &raw), KXC_E_OUT_OF_RANGE);
  EXPECT_EQ(raw, nullptr);
  // IPv4 sockets do not depend on the missing function, so the same provider still makes one.
  EXPECT_EQ(kxc_create_datagram_socket(kUdp, &raw), KXC_OK);
  Socket hold(raw);
}

}  // namespace
