// The bridged network of agents: one request to the IPv4 broadcast address
// or to the IPv6 all-nodes group reaches every agent, and each answers from
// its own address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "support/netns.h"
#include "support/snmp_lan.h"
#include "support/snmp_wire.h"

namespace {

// Sends one GET of sysDescr.0 to host:161 and collects the answers' senders
// and texts for half a second.
std::set<std::pair<std::string, std::string>> ask_all(const char* host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* ai = nullptr;
  EXPECT_EQ(getaddrinfo(host, "161", &hints, &ai), 0);
  if (ai == nullptr) return {};
  int fd = socket(ai->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  testsupport::wire::Message m;
  m.pdu_tag = 0xA0;
  m.request_id = 77;
  m.bindings = {testsupport::wire::null(testsupport::kSysDescr)};
  std::string bytes = testsupport::wire::encode(m);
  EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, ai->ai_addr, ai->ai_addrlen),
            static_cast<ssize_t>(bytes.size()));
  freeaddrinfo(ai);
  timeval tv{0, 500000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::set<std::pair<std::string, std::string>> answers;
  for (;;) {
    char buf[2048];
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) break;
    char text[NI_MAXHOST];
    getnameinfo(reinterpret_cast<sockaddr*>(&from), len, text, sizeof text, nullptr, 0,
                NI_NUMERICHOST);
    std::string sender = text;
    sender = sender.substr(0, sender.find('%'));
    auto a = testsupport::wire::decode(std::string(buf, static_cast<std::size_t>(n)));
    EXPECT_TRUE(a && a->request_id == 77 && a->bindings.size() == 1);
    if (a && !a->bindings.empty()) answers.emplace(sender, a->bindings[0].content);
  }
  close(fd);
  return answers;
}

TEST(SnmpLan, EveryAgentAnswersTheBroadcastAndTheMulticast) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(3, &error)) << error;
  std::set<std::pair<std::string, std::string>> v4, v6;
  for (std::size_t i = 0; i < lan.size(); ++i) {
    std::string descr = "ganlet test agent " + std::to_string(i + 1);
    v4.emplace(lan.address(i), descr);
    ASSERT_FALSE(lan.address6(i).empty());
    v6.emplace(lan.address6(i), descr);
  }
  EXPECT_EQ(ask_all("255.255.255.255"), v4);
  EXPECT_EQ(ask_all("ff02::1"), v6);
}

}  // namespace
