// SNMPv3 through the exported TEKA functions, called in-process, against an
// agent on port 161 behind the bridge of the test's own namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/plugin_support.h"
#include "plugin/teka_api.h"
#include "support/netns.h"
#include "support/snmp_lan.h"

namespace {

using plugintest::usm;

// Used in the agent's configuration and in the client's settings, which have to name the same
// user.
const char kUser[] = "v3teka";

// Gives the agent one user with MD5 and DES who may read and write at the priv level. The phrases
// are quoted because they contain spaces, and each directive needs its line end.
testsupport::SnmpdOptions agent_with_user() {
  testsupport::SnmpdOptions options;
  options.sys_descr = "ganlet v3 printer";
  options.extra_config = std::string("createUser ") + kUser +
                         " MD5 \"teka auth phrase\" DES \"teka priv phrase\"\n" + "rwuser " +
                         kUser + " priv -V all\n";
  return options;
}

// Must agree with agent_with_user in user, protocols and phrases; a change to one side alone makes
// the search find nothing.
UsmSettings right() { return usm(kUser, 2, 1, 1, "teka auth phrase", "teka priv phrase", ""); }

TEST(TekaSnmpv3, TheSearchFindsAndTheDeviceAnswersOverSnmpv3) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(1, &error, agent_with_user())) << error;
  TekaHandle h = nullptr;
  ASSERT_EQ(TEKAInit(&h), TEKA_OK);

  int count = -1;
  ASSERT_EQ(TEKAFindDeviceSNMPEx(h, nullptr, TEKA_TRANSPORT_UDP_IPV4, TEKA_SNMP_V3, right(), 1000,
                                 0, "", &count),
            TEKA_OK);
  ASSERT_EQ(count, 1);
  // TEKAGetDeviceNext reads on from a stored position, so that is put at the start first.
  TEKAFindResetPosition(h);
  char address[64] = {}, model[64] = {}, extra[16] = {}, description[512] = {};
  ASSERT_EQ(TEKAGetDeviceNext(h, address, model, extra, description), 1);
  EXPECT_EQ(std::string(address), lan.address(0));
  // The fixture adds the agent's number to the configured description, hence the trailing 1.
  EXPECT_STREQ(description, "ganlet v3 printer 1");

  // Takes the address the search returned, so the second half also proves that it can be used as
  // it stands.
  ASSERT_EQ(TEKAInitDeviceEx(h, address, TEKA_SNMP_V3, right(), 1000, 1, ""), TEKA_OK);
  DeviceInfoRecord info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(TEKAGetDeviceInfo(h, &info), TEKA_OK);
  EXPECT_STREQ(info.description, "ganlet v3 printer 1");

  // A wrong authentication phrase is a security failure, and the record
  // stays as it was.
  UsmSettings wrong = usm(kUser, 2, 1, 1, "not the phrase", "teka priv phrase", "");
  // Setting up the device succeeds even with the wrong phrase; the failure shows at the request
  // that follows.
  ASSERT_EQ(TEKAInitDeviceEx(h, address, TEKA_SNMP_V3, wrong, 1000, 1, ""), TEKA_OK);
  DeviceInfoRecord untouched;
  // A non-zero fill makes any write to the record visible, even one that just clears it.
  std::memset(&untouched, 0x55, sizeof untouched);
  EXPECT_EQ(TEKAGetDeviceInfo(h, &untouched), -214);
  EXPECT_EQ(static_cast<unsigned char>(untouched.description[0]), 0x55);
  TEKAUnInit(h);
}

}  // namespace
