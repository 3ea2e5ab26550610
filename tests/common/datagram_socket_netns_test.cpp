// Datagram sockets on the well-known port, broadcast and multicast, and
// protocol availability from the namespace's real interfaces. Each test runs
// in a network namespace of its own.
#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/socket_layer.h"
#include "kxc_result.h"
#include "support/netns.h"

namespace {

using namespace sockettest;

constexpr unsigned short kSnmp = 161;

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The kernel reports a link's carrier a moment after the link changes: wait
// until `name` shows it (or no longer does) before anything reads the flags.
void wait_for_carrier(const char* name, bool carrier) {
  for (int i = 0; i < 500; ++i) {
    bool on = run(std::string("sh -c 'ip -o link show ") + name + " | grep -q LOWER_UP'");
    if (on == carrier) return;
    usleep(10000);
  }
  ADD_FAILURE() << name << " did not change its carrier within 5 s";
}

// A veth pair whose end v0 holds 10.9.0.1/24 and carries the default
// route, so that broadcasts have a way out; or, with `present` false, none.
void veth(bool present) {
  run("ip link del v0");
  if (!present) return;
  // Addresses are usable at once, without duplicate detection.
  ASSERT_TRUE(run("sh -c 'echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad'"));
  ASSERT_TRUE(run("ip link add v0 type veth peer name v1"));
  ASSERT_TRUE(run("ip addr add 10.9.0.1/24 dev v0"));
  ASSERT_TRUE(run("ip link set v0 up"));
  ASSERT_TRUE(run("ip link set v1 up"));
  ASSERT_TRUE(run("ip route add default dev v0"));
  wait_for_carrier("v0", true);
  wait_for_carrier("v1", true);
}

Socket make_socket(EProtocol protocol, unsigned short port = 0) {
  IKxcDataGramSocket* raw = nullptr;
  EXPECT_EQ(kxc_create_datagram_socket_on_port(protocol, port, &raw), KXC_OK);
  return Socket(raw);
}

Address make_address(const char* text, EProtocol protocol, unsigned short port) {
  Address a(kxc_create_network_address());
  EXPECT_EQ(a->set(text, protocol, port), KXC_OK);
  return a;
}

// One datagram within a second, with its sender.
std::string receive(IKxcDataGramSocket& s, Address* sender) {
  char buffer[256];
  int n = 0;
  IKxcNetworkAddress* raw = nullptr;
  if (s.receive(buffer, sizeof buffer, 1000, &n, &raw) != KXC_OK) return "(nothing)";
  sender->reset(raw);
  return std::string(buffer, static_cast<std::size_t>(n));
}

using DataGramNetns = SocketLayer;

TEST_F(DataGramNetns, BindsTheWellKnownPort) {
  REQUIRE_PRIVATE_NETNS();
  for (int family : {AF_INET, AF_INET6}) {
    EProtocol protocol = family == AF_INET6 ? kUdp6 : kUdp;
    Socket agent = make_socket(protocol, kSnmp);
    ASSERT_TRUE(agent);
    IKxcDataGramSocket* second = nullptr;
    EXPECT_EQ(kxc_create_datagram_socket_on_port(protocol, kSnmp, &second), KXC_E_BIND);
    Peer peer(family);
    peer.send_to("get", kSnmp);
    Address sender;
    EXPECT_EQ(receive(*agent, &sender), "get");
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->get_port(), peer.port());
    ASSERT_EQ(agent->send("response", 8, sender.get()), KXC_OK);
    std::string got;
    unsigned short from = 0;
    ASSERT_TRUE(peer.receive(&got, &from));
    EXPECT_EQ(got, "response");
    EXPECT_EQ(from, kSnmp);
  }
}

TEST_F(DataGramNetns, BroadcastsOnlyWhenSwitchedOn) {
  REQUIRE_PRIVATE_NETNS();
  veth(true);
  Socket agent = make_socket(kUdp, kSnmp);
  Socket manager = make_socket(kUdp);
  Address everyone = make_address("255.255.255.255", kUdp, kSnmp);
  EXPECT_EQ(manager->send("find", 4, everyone.get()), KXC_E_SEND);
  ASSERT_EQ(manager->set_broadcast(true), KXC_OK);
  ASSERT_EQ(manager->send("find", 4, everyone.get()), KXC_OK);
  Address sender;
  EXPECT_EQ(receive(*agent, &sender), "find");
  ASSERT_EQ(manager->set_broadcast(false), KXC_OK);
  EXPECT_EQ(manager->send("find", 4, everyone.get()), KXC_E_SEND);
}

// A link-local sender keeps its scope, so that the answer finds the link.
TEST_F(DataGramNetns, MulticastsAndAnswersOverTheLink) {
  REQUIRE_PRIVATE_NETNS();
  veth(true);
  unsigned index = if_nametoindex("v0");
  ASSERT_NE(index, 0u);
  Socket agent = make_socket(kUdp6, kSnmp);
  Socket manager = make_socket(kUdp6);
  EXPECT_EQ(manager->set_broadcast(true), KXC_OK);  // nothing to switch for IPv6
  for (std::string group : {std::string("ff02::1"), "FF02::1%" + std::to_string(index)}) {
    SCOPED_TRACE(group);
    Address all_nodes(kxc_create_network_address_from_text(group.c_str(), kSnmp));
    ASSERT_TRUE(all_nodes);
    ASSERT_EQ(manager->send("find", 4, all_nodes.get()), KXC_OK);
    Address sender;
    ASSERT_EQ(receive(*agent, &sender), "find");
    std::string text = sender->get_address();
    EXPECT_EQ(text.rfind("fe80:", 0), 0u) << text;
    // The link it came in on (either end of the pair), as a number.
    std::size_t zone = text.find('%');
    ASSERT_NE(zone, std::string::npos) << text;
    unsigned link = static_cast<unsigned>(std::stoul(text.substr(zone + 1)));
    EXPECT_TRUE(link == index || link == if_nametoindex("v1")) << text;
    ASSERT_EQ(agent->send("here", 4, sender.get()), KXC_OK);
    Address agent_address;
    EXPECT_EQ(receive(*manager, &agent_address), "here");
  }
}

TEST_F(DataGramNetns, OnlyLoopbackMeansNoNetwork) {
  REQUIRE_PRIVATE_NETNS();
  veth(false);
  bool udp = true;
  bool udp6 = true;
  EXPECT_EQ(kxc_is_protocol_available(kUdp, &udp), KXC_OK);
  EXPECT_EQ(kxc_is_protocol_available(kUdp6, &udp6), KXC_OK);
  EXPECT_FALSE(udp);
  EXPECT_FALSE(udp6);
  // Sockets can still be made on the loopback.
  EXPECT_TRUE(make_socket(kUdp));
}

TEST_F(DataGramNetns, AnInterfaceWithAddressesMakesBothUsable) {
  REQUIRE_PRIVATE_NETNS();
  veth(true);
  bool udp = false;
  bool udp6 = false;
  EXPECT_EQ(kxc_is_protocol_available(kUdp, &udp), KXC_OK);
  EXPECT_EQ(kxc_is_protocol_available(kUdp6, &udp6), KXC_OK);
  EXPECT_TRUE(udp);
  EXPECT_TRUE(udp6);
  // Down, the interface carries nothing.
  ASSERT_TRUE(run("ip link set v0 down"));
  wait_for_carrier("v1", false);
  EXPECT_EQ(kxc_is_protocol_available(kUdp, &udp), KXC_OK);
  EXPECT_EQ(kxc_is_protocol_available(kUdp6, &udp6), KXC_OK);
  EXPECT_FALSE(udp);
  EXPECT_FALSE(udp6);
}

}  // namespace
