// The bridged network of agents: one request to the IPv4 broadcast address
// or to the IPv6 all-nodes group reaches every agent, and each answers from
// its own address.
#include <gtest/gtest.h>

#include <set>

#include "support/netns.h"
#include "support/snmp_lan.h"
#include "support/snmp_wire.h"

namespace {

// Every agent that answers one GET of sysDescr.0 to `host`, its address
// without a zone.
std::set<std::pair<std::string, std::string>> ask_all(const char* host) {
  std::set<std::pair<std::string, std::string>> answers;
  for (const auto& [sender, text] : testsupport::wire::ask_everyone(host, testsupport::kSysDescr)) {
    answers.emplace(sender.substr(0, sender.find('%')), text);
  }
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
