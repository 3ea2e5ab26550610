// SNMPv3 discovery through the find object, on a bridged network of agents
// that each test builds inside its own namespace: engines found by the
// probe, then asked one by one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "Snmp/kxc_get_data.h"
#include "snmp/snmp_support.h"
#include "support/command.h"
#include "support/netns.h"
#include "support/snmp_lan.h"

namespace {

using namespace snmp_test;
using Find = CKxcAutoPtr<IKxcFindDeviceSnmp>;
using Answers = std::set<std::pair<std::string, std::string>>;

// A user that every agent knows; the phrases are this test's own.
const char kUser[] = "v3lan";
const char kAuth[] = "lan auth phrase";
const char kPriv[] = "lan priv phrase";

std::string descr(std::size_t i) { return "ganlet test agent " + std::to_string(i + 1); }

std::string user_lines(const char* priv) {
  return std::string("createUser ") + kUser + " SHA \"" + kAuth + "\" AES \"" + priv + "\"\n" +
         "rwuser " + kUser + " priv -V all\n";
}

// Agents that know the user; agent `odd` (when below `agents`) with another
// privacy phrase.
bool start_lan(testsupport::SnmpLan* lan, int agents, std::string* error, int odd = -1) {
  std::vector<testsupport::SnmpdOptions> each(static_cast<std::size_t>(agents));
  for (int i = 0; i < agents; ++i) {
    each[i].sys_descr = descr(static_cast<std::size_t>(i));
    each[i].extra_config = user_lines(i == odd ? "another priv phrase" : kPriv);
  }
  return lan->start(each, error);
}

struct Found {
  int rc = 1;
  bool listed = false;
  Answers answers;  // sender and sysDescr
  std::set<std::string> engine_ids;
};

Found find_all(const char* address, IKxcNetworkAddress::EProtocol protocol, unsigned retries,
               int timeout = 500) {
  Found out;
  Find find(kxc_create_find_device_snmp());
  EXPECT_EQ(find->init(address, protocol, 161, IKxsSnmpTarget::VERSION_3, kUser,
                       IKxsSnmpUSMTarget::AUTH_PRIV, IKxsSnmpUSMTarget::AUTH_HMAC_SHA1,
                       IKxsSnmpUSMTarget::PRIV_AES128, kAuth, kPriv, "", timeout, retries, 0),
            KXC_OK);
  EXPECT_EQ(find->add_oid_string("1.3.6.1.2.1.1.1"), KXC_OK);
  IKxsSnmpPacketList* list = nullptr;
  out.rc = find->send_broad_cast(&list);
  out.listed = list != nullptr;
  if (list == nullptr) return out;
  CKxcAutoPtr<IKxsSnmpPacketList> packets(list);
  CKxcAutoPtr<IKxcListPosition> at(packets->create_position());
  packets->get_head_position(at.get());
  for (IKxsSnmpPacket* p; (p = packets->get_at(at.get())) != nullptr;
       packets->move_next(at.get())) {
    IKxsSnmpTarget* target = p->get_target();
    EXPECT_EQ(target->get_version(), IKxsSnmpTarget::VERSION_3);
    EXPECT_EQ(target->get_address()->get_port(), 161);
    void* usm = nullptr;
    target->query_interface(KXS_IID_SNMP_USM_TARGET_CLASS, &usm);
    const IKxcStringBuffer<char>* id = static_cast<IKxsSnmpUSMTarget*>(usm)->get_engine_id();
    out.engine_ids.emplace(id->get_buffer(), id->get_length());
    IKxsVarBindList* bindings = p->get_pdu()->get_var_bind_list();
    out.answers.emplace(target->get_address()->get_address(),
                        bindings != nullptr && bindings->count() != 0
                            ? text_of(bindings->get_at(0)->get_value())
                            : "");
  }
  EXPECT_EQ(out.answers.size(), packets->get_count()) << "one packet per engine";
  return out;
}

TEST(Snmpv3Broadcast, EveryEngineIsAskedOnceThoughItAnswersEveryTry) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(start_lan(&lan, 3, &error)) << error;
  Found found = find_all("255.255.255.255", IKxcNetworkAddress::PROTOCOL_UDP, 1);
  EXPECT_EQ(found.rc, KXC_OK);
  Answers expected;
  for (std::size_t i = 0; i < lan.size(); ++i) expected.emplace(lan.address(i), descr(i));
  EXPECT_EQ(found.answers, expected);
  EXPECT_EQ(found.engine_ids.size(), 3u);
}

TEST(Snmpv3Broadcast, AnEngineThatCannotReadItsRequestIsLeftOut) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  // The third agent knows the user with another privacy phrase: it answers
  // the probe but drops the request it cannot decrypt, which times out.
  ASSERT_TRUE(start_lan(&lan, 3, &error, 2)) << error;
  Found found = find_all("255.255.255.255", IKxcNetworkAddress::PROTOCOL_UDP, 0, 400);
  EXPECT_EQ(found.rc, KXC_OK);
  EXPECT_EQ(found.answers, (Answers{{lan.address(0), descr(0)}, {lan.address(1), descr(1)}}));
}

TEST(Snmpv3Broadcast, AnEngineWhoseRequestCannotBeSentEndsTheBroadcast) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(start_lan(&lan, 3, &error)) << error;
  // The second agent's answers come in, but nothing may be sent to it.
  ASSERT_EQ(testsupport::run_command({"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0",
                                      "net.ipv4.conf.default.rp_filter=0"}),
            0);
  ASSERT_EQ(testsupport::run_command({"ip", "route", "add", "prohibit", lan.address(1) + "/32"}),
            0);
  Found found = find_all("255.255.255.255", IKxcNetworkAddress::PROTOCOL_UDP, 0);
  EXPECT_EQ(found.rc, KXC_E_SEND);
  EXPECT_FALSE(found.listed);
}

TEST(Snmpv3Broadcast, LinkLocalEnginesAreAskedOnTheInterfaceTheyAnsweredOn) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(start_lan(&lan, 3, &error)) << error;
  Found found = find_all("ff02::1", IKxcNetworkAddress::PROTOCOL_UDP6, 0);
  EXPECT_EQ(found.rc, KXC_OK);
  Answers expected;
  Answers unscoped;
  for (std::size_t i = 0; i < lan.size(); ++i) expected.emplace(lan.address6(i), descr(i));
  for (const auto& [sender, text] : found.answers) {
    // The zone stays with the address, so that the request went out where
    // the answer came in.
    EXPECT_NE(sender.find('%'), std::string::npos) << sender;
    unscoped.emplace(sender.substr(0, sender.find('%')), text);
  }
  EXPECT_EQ(unscoped, expected);
}

TEST(Snmpv3Broadcast, NoEngineGivesAnEmptyList) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(start_lan(&lan, 0, &error)) << error;
  Found found = find_all("255.255.255.255", IKxcNetworkAddress::PROTOCOL_UDP, 1, 300);
  EXPECT_EQ(found.rc, KXC_OK);
  EXPECT_TRUE(found.listed);
  EXPECT_TRUE(found.answers.empty());
}

}  // namespace
