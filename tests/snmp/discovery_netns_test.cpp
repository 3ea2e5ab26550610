// Finding agents by broadcast and multicast, on a bridged network of agents
// that each test builds inside its own namespace.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "Snmp/kxc_get_data.h"
#include "session_support.h"
#include "support/netns.h"
#include "support/snmp_lan.h"

namespace {

using namespace snmp_test;
using Find = CKxcAutoPtr<IKxcFindDeviceSnmp>;
using Answers = std::set<std::pair<std::string, std::string>>;

// Every answer of one find: sender (without a zone) and sysDescr.
Answers find_all(const char* address, IKxcNetworkAddress::EProtocol protocol, unsigned retries,
                 int* result) {
  // The last four arguments are a wait of 400, the retries and a size of 0. Checks here are
  // EXPECT, since a function returning a value cannot use ASSERT.
  Find find(kxc_create_find_device_snmp());
  EXPECT_EQ(find->init(address, protocol, 161, 0, "", 0, 0, 0, "", "", "", 400, retries, 0),
            KXC_OK);
  EXPECT_EQ(find->add_oid_string("1.3.6.1.2.1.1.1"), KXC_OK);
  IKxsSnmpPacketList* out = nullptr;
  *result = find->send_broad_cast(&out);
  Answers answers;
  // Without a list the set stays empty, and the caller learns the reason from result.
  if (out == nullptr) return answers;
  // The caller owns the list it was handed, so the pointer releases it on return.
  CKxcAutoPtr<IKxsSnmpPacketList> list(out);
  CKxcAutoPtr<IKxcListPosition> at(list->create_position());
  list->get_head_position(at.get());
  for (IKxsSnmpPacket* p; (p = list->get_at(at.get())) != nullptr; list->move_next(at.get())) {
    IKxcNetworkAddress* from = p->get_target()->get_address();
    EXPECT_EQ(from->get_port(), 161);
    EXPECT_EQ(from->get_protocol(), protocol);
    std::string host = from->get_address();
    std::vector<std::string> values = values_of(p->get_pdu());
    // A link-local sender such as fe80::1%eth0 is cut to fe80::1. Without a % find gives npos and
    // substr keeps the whole text. A packet without values is kept with an empty text, so it shows
    // up as a mismatch.
    answers.emplace(host.substr(0, host.find('%')), values.empty() ? "" : values[0]);
  }
  // The set merges equal pairs, so an agent listed twice gives a count of 2 against a size of 1.
  EXPECT_EQ(answers.size(), list->get_count()) << "one packet per responder";
  return answers;
}

TEST(LanDiscovery, FindsEveryAgentThroughTheBroadcastAndTheMulticast) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(3, &error)) << error;
  Answers v4, v6;
  for (std::size_t i = 0; i < lan.size(); ++i) {
    // Agents are named from 1 but indexed from 0: address(1) belongs to "ganlet test agent 2",
    // which the last test relies on.
    std::string descr = "ganlet test agent " + std::to_string(i + 1);
    v4.emplace(lan.address(i), descr);
    v6.emplace(lan.address6(i), descr);
  }
  int result = 1;
  // Every agent answers both tries: each is listed once.
  EXPECT_EQ(find_all("255.255.255.255", IKxcNetworkAddress::PROTOCOL_UDP, 1, &result), v4);
  EXPECT_EQ(result, KXC_OK);
  EXPECT_EQ(find_all("ff02::1", IKxcNetworkAddress::PROTOCOL_UDP6, 0, &result), v6);
  EXPECT_EQ(result, KXC_OK);
}

TEST(LanDiscovery, ANetworkWithoutAgentsGivesAnEmptyList) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(0, &error)) << error;
  int result = 1;
  // Silence is a normal end for a find, unlike a GET, where it is a timeout.
  EXPECT_TRUE(find_all("255.255.255.255", IKxcNetworkAddress::PROTOCOL_UDP, 1, &result).empty());
  EXPECT_EQ(result, KXC_OK);
}

TEST(LanDiscovery, AnAgentFoundIsAskedOnPort161) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(2, &error)) << error;
  CKxcAutoPtr<IKxcGetData> get(kxc_create_get_data());
  ASSERT_EQ(get->init(lan.address(1).c_str(), IKxcNetworkAddress::PROTOCOL_UDP, 161, 0, "", 0, 0, 0,
                      "", "", "", 1000, 1, 0),
            KXC_OK);
  ASSERT_EQ(get->add_oid_string("1.3.6.1.2.1.1.1", true), KXC_OK);
  CKxcString text;
  ASSERT_EQ(get->get_data(&text), KXC_OK);
  EXPECT_STREQ(text.get_text(), "ganlet test agent 2");
}

}  // namespace
