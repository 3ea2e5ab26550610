// The TEKA functions called in-process: the set of live handles with their
// family, allocation failures, and what an opened device keeps of the
// caller's settings. Nothing here sends a request: every search is refused
// before it starts, and opening a TEKA device does no input or output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/kxp_handles.h"
#include "plugin_support.h"
#include "support/alloc_failure.h"

namespace {

using plugintest::no_usm;
using plugintest::usm;

TEST(TekaHandles, AnOvxHandleIsRefusedByTheTekaOnlyFunctionsAndServedByTheSharedOnes) {
  void* ovx = nullptr;
  ASSERT_EQ(kxp_open_handle(KXP_FAMILY_OVX, &ovx), KXC_OK);
  int count = 5;
  DeviceInfoRecord info{};
  char serial[256] = "untouched";
  // Targets of another protocol than asked: whatever happens, nothing is sent.
  EXPECT_EQ(TEKAFindDeviceSNMPEx(ovx, "10.0.0.1", 5, 0, no_usm(), 100, 0, "public", &count),
            TEKA_E_INVALID_ARG);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(kxp_plugin_of(ovx, KXP_FAMILY_OVX)->Settings()->GetVersion(), -1);
  EXPECT_EQ(TEKAInitDeviceEx(ovx, "192.0.2.1", 0, no_usm(), 100, 0, "public"), TEKA_E_INVALID_ARG);
  EXPECT_EQ(TEKAGetDeviceInfo(ovx, &info), TEKA_E_INVALID_ARG);
  EXPECT_EQ(TEKAGetPrtSerialNumberInfo(ovx, serial), TEKA_E_INVALID_ARG);
  EXPECT_STREQ(serial, "untouched");
  EXPECT_EQ(kxp_plugin_of(ovx, KXP_FAMILY_OVX)->Query(), nullptr);
  // Stepping and release are shared by both families.
  char a[64], m[64], e[1], d[512];
  TEKAFindResetPosition(ovx);
  EXPECT_EQ(TEKAGetDeviceNext(ovx, a, m, e, d), 0);
  TEKAUnInit(ovx);
  EXPECT_EQ(kxp_plugin_of(ovx, KXP_FAMILY_ANY), nullptr);
}

TEST(TekaHandles, AReleasedOrUnknownHandleIsRefusedLikeANullOne) {
  TekaHandle h = nullptr;
  ASSERT_EQ(TEKAInit(&h), TEKA_OK);
  ASSERT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 0, no_usm(), 100, 0, "public"), TEKA_OK);
  TEKAUnInit(h);
  int stack_thing = 0;
  for (TekaHandle bad : {h, static_cast<TekaHandle>(&stack_thing)}) {
    int count = 5;
    DeviceInfoRecord info{};
    char serial[256] = "untouched";
    char a[64] = "a", m[64] = "m", e[1] = {'e'}, d[512] = "d";
    EXPECT_EQ(TEKAFindDeviceSNMPEx(bad, "10.0.0.1", 5, 0, no_usm(), 100, 0, "public", &count),
              TEKA_E_INVALID_ARG);
    EXPECT_EQ(TEKAInitDeviceEx(bad, "192.0.2.1", 0, no_usm(), 100, 0, "public"),
              TEKA_E_INVALID_ARG);
    EXPECT_EQ(TEKAGetDeviceInfo(bad, &info), TEKA_E_INVALID_ARG);
    EXPECT_EQ(TEKAGetPrtSerialNumberInfo(bad, serial), TEKA_E_INVALID_ARG);
    EXPECT_EQ(TEKAGetDeviceNext(bad, a, m, e, d), 0);
    TEKAFindResetPosition(bad);
    // A second release frees nothing twice (AddressSanitizer watches).
    TEKAUnInit(bad);
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(serial, "untouched");
    EXPECT_STREQ(a, "a");
  }
}

TEST(TekaHandles, AFailedAllocationGivesThreeOrMinusThreeAndLeavesTheHandleUntouched) {
  TekaHandle untouched = reinterpret_cast<TekaHandle>(0x1234);
  unsigned failures = testsupport::each_allocation_failure([&](auto& failure) {
    TekaHandle h = untouched;
    failure.arm();
    int rc = TEKAInit(&h);
    bool hit = failure.disarm();
    if (!hit) {
      ASSERT_EQ(rc, TEKA_OK);
      TEKAUnInit(h);
      return;
    }
    // The first allocation is the plug-in itself.
    EXPECT_TRUE(rc == TEKA_NO_PLUGIN_MEMORY || rc == TEKA_E_OUT_OF_MEMORY) << rc;
    EXPECT_EQ(h, untouched);
  });
  EXPECT_GE(failures, 3u);  // plug-in, discovery object, holder (and the handle's entry)
  testsupport::AllocationFailure first(1);
  TekaHandle h = untouched;
  first.arm();
  EXPECT_EQ(TEKAInit(&h), TEKA_NO_PLUGIN_MEMORY);
  EXPECT_TRUE(first.disarm());
}

TEST(TekaOpen, TheTransportFollowsTheAddressAndASecondOpenReplacesTheFirst) {
  TekaHandle h = nullptr;
  ASSERT_EQ(TEKAInit(&h), TEKA_OK);
  CTEKAPlugin* plugin = kxp_teka_plugin_of(h);
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(TEKAInitDeviceEx(h, "fe80::1", 0, no_usm(), 100, 0, "public"), TEKA_OK);
  ASSERT_NE(plugin->Query(), nullptr);
  EXPECT_EQ(plugin->Query()->Device().protocol, IKxcNetworkAddress::PROTOCOL_UDP6);
  EXPECT_EQ(plugin->Query()->Device().port, 161);
  // The TEKA option object stores protocol 0 and does no input or output.
  auto* option = static_cast<COvxDevCommOption*>(plugin->Option());
  EXPECT_EQ(option->Device().protocol, IKxcNetworkAddress::PROTOCOL_NONE);
  EXPECT_STREQ(option->Device().address, "fe80::1");

  ASSERT_EQ(TEKAInitDeviceEx(h, "192.168.0.5", 0, no_usm(), 100, 0, "public"), TEKA_OK);
  EXPECT_EQ(plugin->Query()->Device().protocol, IKxcNetworkAddress::PROTOCOL_UDP);
  EXPECT_STREQ(plugin->Query()->Device().address, "192.168.0.5");
  TEKAUnInit(h);
}

TEST(TekaOpen, TheOpenedDeviceKeepsItsSettingsWhenALaterSearchResetsTheHolder) {
  TekaHandle h = nullptr;
  ASSERT_EQ(TEKAInit(&h), TEKA_OK);
  CTEKAPlugin* plugin = kxp_teka_plugin_of(h);
  ASSERT_EQ(TEKAInitDeviceEx(h, "192.0.2.7", 2,
                             usm("alice", 1, 2, 2, "alice-auth", "alice-priv", "alice-ctx"), 100, 0,
                             nullptr),
            TEKA_OK);
  // A search with other settings sets the holder anew; its target is no
  // IPv6 address, so it ends there and sends nothing.
  int count = 0;
  EXPECT_EQ(TEKAFindDeviceSNMPEx(h, "10.0.0.1", 5, 2, usm("bob", 0, 1, 1, "bob-auth", "", ""), 100,
                                 0, nullptr, &count),
            TEKA_E_INVALID_ARG);
  EXPECT_STREQ(plugin->Settings()->GetUser(), "bob");

  for (const SKxpDevice* d :
       {&plugin->Query()->Device(), &static_cast<COvxDevCommOption*>(plugin->Option())->Device()}) {
    EXPECT_EQ(d->usm.version, 2);
    EXPECT_STREQ(d->usm.userName, "alice");
    EXPECT_EQ(d->usm.securityLevel, 1);
    EXPECT_STREQ(d->usm.authPassword, "alice-auth");
    EXPECT_STREQ(d->usm.privPassword, "alice-priv");
    EXPECT_STREQ(d->usm.contextName, "alice-ctx");
  }
  TEKAUnInit(h);
}

TEST(TekaOpen, VersionOneNeedsACommunityThatFitsAndOtherVersionsDoNotLookAtIt) {
  TekaHandle h = nullptr;
  ASSERT_EQ(TEKAInit(&h), TEKA_OK);
  CTEKAPlugin* plugin = kxp_teka_plugin_of(h);
  const std::string longest(255, 'c');
  const std::string too_long(256, 'c');
  EXPECT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 0, no_usm(), 100, 0, nullptr), TEKA_E_INVALID_ARG);
  EXPECT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 0, no_usm(), 100, 0, ""), TEKA_E_INVALID_ARG);
  EXPECT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 0, no_usm(), 100, 0, too_long.c_str()),
            TEKA_E_INVALID_ARG);
  EXPECT_EQ(plugin->Query(), nullptr);
  ASSERT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 0, no_usm(), 100, 0, longest.c_str()), TEKA_OK);
  EXPECT_EQ(plugin->Query()->Device().readCommunity, longest);
  // Version 3 with no community: the record's settings are taken.
  ASSERT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 2, usm("carol", 2, 1, 1, "", "", ""), 100, 0, nullptr),
            TEKA_OK);
  EXPECT_STREQ(plugin->Settings()->GetUser(), "carol");
  EXPECT_EQ(plugin->Settings()->GetVersion(), 2);
  // The communities stay as the last version 1 call left them.
  EXPECT_EQ(plugin->Query()->Device().readCommunity, longest);
  TEKAUnInit(h);
}

TEST(TekaOpen, OverLongTextsAreRefusedAndChangeNothing) {
  TekaHandle h = nullptr;
  ASSERT_EQ(TEKAInit(&h), TEKA_OK);
  CTEKAPlugin* plugin = kxp_teka_plugin_of(h);
  ASSERT_EQ(TEKAInitDeviceEx(h, "192.0.2.1", 0, no_usm(), 100, 0, "public"), TEKA_OK);
  COvxPluginBiDi* opened = plugin->Query();
  const std::string address(64, '1');
  const std::string community(256, 'c');
  UsmSettings unterminated = no_usm();
  plugintest::fill_without_nul(unterminated.privPassword);
  const UsmSettings zed = usm("zed", 0, 1, 1, "", "", "");
  int count = 0;
  // The searches name a target of another protocol than asked: even if one
  // got through, it would send nothing, but reset the holder.
  struct Case {
    const char* what;
    ApiResult got;
  } cases[] = {
      {"address", TEKAInitDeviceEx(h, address.c_str(), 0, zed, 100, 0, "public")},
      {"community", TEKAInitDeviceEx(h, "192.0.2.2", 0, zed, 100, 0, community.c_str())},
      {"settings", TEKAInitDeviceEx(h, "192.0.2.2", 2, unterminated, 100, 0, nullptr)},
      {"target", TEKAFindDeviceSNMPEx(h, address.c_str(), 5, 0, zed, 100, 0, "public", &count)},
      {"search community",
       TEKAFindDeviceSNMPEx(h, "10.0.0.1", 5, 0, zed, 100, 0, community.c_str(), &count)},
      {"search settings",
       TEKAFindDeviceSNMPEx(h, "10.0.0.1", 5, 2, unterminated, 100, 0, nullptr, &count)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, TEKA_E_INVALID_ARG) << c.what;
  // The device opened before is still the opened one, as it was.
  EXPECT_EQ(plugin->Query(), opened);
  EXPECT_STREQ(opened->Device().address, "192.0.2.1");
  EXPECT_STREQ(opened->Device().readCommunity, "public");
  EXPECT_STREQ(plugin->Settings()->GetUser(), "devagent");
  EXPECT_EQ(plugin->Settings()->GetVersion(), 0);
  TEKAUnInit(h);
}

}  // namespace
