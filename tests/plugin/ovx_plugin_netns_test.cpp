// The Ovx plug-in's search and opening, in-process, against agents with the
// maker's identifiers: its model table, its filters and its model check.
#include <gtest/gtest.h>

#include <string>

#include "plugin/kxp_handles.h"
#include "plugin_support.h"
#include "support/netns.h"
#include "support/snmp_lan.h"

namespace {

using plugintest::no_usm;

// Starts SNMP agents that differ only in the sysObjectID they report and drives one plug-in
// against them, first searching, then opening a device. A search fills a count and a list, which
// GetDeviceNext hands out entry by entry until it returns false, while filters held by Discovery()
// apply to each later search. Opening goes by a stricter rule than searching: it wants the model's
// identifier itself. The fixture opens a new handle for each test, so filters and devices set in
// one do not reach the other.
constexpr char kModel[] = "1.3.6.1.4.1.32473.99.10898.2.100.10.52.1094473225";

testsupport::SnmpdOptions agent_of(const std::string& sys_object_id) {
  testsupport::SnmpdOptions o;
  o.sys_object_id = sys_object_id;
  return o;
}

class OvxPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kxp_open_handle(KXP_FAMILY_OVX, &handle_), KXC_OK);
    // The plug-in is reached through the handle and is not released on its own; TearDown closes
    // just the handle, so plugin_ must not be used after that.
    plugin_ = kxp_plugin_of(handle_, KXP_FAMILY_OVX);
  }
  void TearDown() override { kxp_close_handle(handle_); }

  int search(int* count) {
    return plugin_->FindDevice(nullptr, IKxcNetworkAddress::PROTOCOL_UDP, 0, no_usm(), count, 1500,
                               0, 0);
  }

  void* handle_ = nullptr;
  COvxPlugin* plugin_ = nullptr;
};

TEST_F(OvxPlugin, TheSearchKeepsTheModelsOfItsTableThatPassTheFilters) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  // One component below the model, which the search accepts. The second agent instead lengthens
  // the last number by a digit, so a comparison of bare text prefixes would wrongly take it too.
  const std::string below = std::string(kModel) + ".1";
  ASSERT_TRUE(lan.start(
      {agent_of(below), agent_of(std::string(kModel) + "7"), agent_of("1.3.6.1.4.1.8072.3.2.10")},
      &error))
      << error;
  // Starts at a value no search reports, so a count that was never written is noticed.
  int count = -1;
  ASSERT_EQ(search(&count), KXC_OK);
  ASSERT_EQ(count, 1);
  // The "x" in extra must be overwritten: the empty text expected below shows that the call wrote
  // the field.
  char address[64], model[64], extra[4] = "x", text[512];
  ASSERT_TRUE(plugin_->GetDeviceNext(address, model, extra, text));
  EXPECT_EQ(address, lan.address(0));
  EXPECT_STREQ(model, "Vask 4410qe MFP");
  EXPECT_EQ(text, below);
  EXPECT_STREQ(extra, "");
  EXPECT_FALSE(plugin_->GetDeviceNext(address, model, extra, text));

  // Filters survive searches until cleared.
  ASSERT_EQ(plugin_->Discovery()->AddFilter("1.3.6.1.4.1.32473.99"), KXC_OK);
  ASSERT_EQ(search(&count), KXC_OK);
  EXPECT_EQ(count, 1);
  // Without this the first filter would still stand beside the next one, and the count of 0 could
  // not be put down to the new filter alone.
  plugin_->Discovery()->ClearFilter();
  ASSERT_EQ(plugin_->Discovery()->AddFilter("1.3.6.1.4.1.9"), KXC_OK);
  ASSERT_EQ(search(&count), KXC_OK);
  EXPECT_EQ(count, 0);
  // The previous search found a device that was never fetched; the empty search must have dropped
  // it.
  EXPECT_FALSE(plugin_->GetDeviceNext(address, model, extra, text));

  // IPX without a target: the default target is an IPv4 broadcast address.
  EXPECT_EQ(plugin_->FindDevice(nullptr, IKxcNetworkAddress::PROTOCOL_IPX, 0, no_usm(), &count, 100,
                                0, 0),
            KXC_E_INVALID_ARG);
  EXPECT_EQ(plugin_->FindDevice(nullptr, static_cast<IKxcNetworkAddress::EProtocol>(3), 0, no_usm(),
                                &count, 100, 0, 0),
            KXC_E_NOT_SUPPORTED);
}

TEST_F(OvxPlugin, OpeningChecksTheModelExactlyAndAFailedOpeningLeavesNoDevice) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  // Agent 1 reports the kind of identifier that the search test accepts, and opening must refuse
  // it.
  ASSERT_TRUE(lan.start({agent_of(kModel), agent_of(std::string(kModel) + ".1")}, &error)) << error;
  ASSERT_EQ(plugin_->InitDevice(lan.address(0).c_str(), IKxcNetworkAddress::PROTOCOL_UDP, 0,
                                no_usm(), 2000, 0, 0),
            KXC_OK);
  ASSERT_NE(plugin_->Query(), nullptr);
  DeviceInfoRecord info{};
  // No device table read yet: no row 0.
  EXPECT_EQ(plugin_->GetDeviceInfo(0, &info), KXP_E_ROW_INDEX);
  // The identifier asked about may be shorter than the model's: any leading part shown here
  // matches, down to the empty text.
  EXPECT_TRUE(plugin_->Option()->is_supported_OID("1.3.6.1.4.1.32473"));
  EXPECT_TRUE(plugin_->Option()->is_supported_OID(""));
  EXPECT_FALSE(plugin_->Option()->is_supported_OID("1.3.6.1.4.1.9"));

  // The comparison is exact: an identifier below the model's is refused.
  EXPECT_EQ(plugin_->InitDevice(lan.address(1).c_str(), IKxcNetworkAddress::PROTOCOL_UDP, 0,
                                no_usm(), 2000, 0, 0),
            KXC_E_INVALID_ARG);
  // The device opened first is gone as well. Query() turns null, and row 0 now gives the error for
  // no device instead of the one for a missing row.
  EXPECT_EQ(plugin_->Query(), nullptr);
  EXPECT_EQ(plugin_->GetDeviceInfo(0, &info), KXC_E_EMPTY);
  // Nobody answers: the request's error.
  EXPECT_EQ(
      plugin_->InitDevice("10.77.0.99", IKxcNetworkAddress::PROTOCOL_UDP, 0, no_usm(), 300, 0, 0),
      KXC_E_TIMEOUT);
  // An address of another protocol than asked.
  EXPECT_EQ(plugin_->InitDevice(lan.address(0).c_str(), IKxcNetworkAddress::PROTOCOL_UDP6, 0,
                                no_usm(), 300, 0, 0),
            KXC_E_INVALID_ARG);
}

}  // namespace
