// The tool's printer search through the real device library, against a
// printer on port 161 behind the bridge of the test's own namespace that
// answers SNMPv3 only (its communities are none the tool uses).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/library.h"
#include "support/netns.h"
#include "support/snmp_lan.h"
#include "updater/engine/device_library.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/engine/printer_search.h"

namespace {

const char kSerial[] = "V3SN-0042";

// The printer knows the tool's SNMPv3 user with the tool's own settings.
testsupport::SnmpdOptions v3_only_printer(const UsmSettings& usm) {
  testsupport::SnmpdOptions options;
  options.sys_descr = "Vask 7 v3 printer";
  options.ro_community = "not-the-tools-ro";
  options.rw_community = "not-the-tools-rw";
  const char* auth = usm.authProtocol == 2 ? "SHA" : "MD5";
  const char* priv = usm.privProtocol == 2 ? "AES" : "DES";
  const char* level = usm.securityLevel == 2 ? "priv" : usm.securityLevel == 1 ? "auth" : "noauth";
  std::string user = std::string("createUser ") + usm.userName;
  if (usm.securityLevel >= 1) user += std::string(" ") + auth + " \"" + usm.authPassword + "\"";
  if (usm.securityLevel == 2) user += std::string(" ") + priv + " \"" + usm.privPassword + "\"";
  options.extra_config = user + "\n" + "rwuser " + usm.userName + " " + level + " -V all\n" +
                         "override .1.3.6.1.2.1.43.5.1.1.17.1 octet_str \"" + kSerial + "\"\n";
  return options;
}

TEST(SearchSnmpv3, APrinterThatAnswersOnlySnmpv3IsFoundAndItsSerialReadWithVersion3First) {
  REQUIRE_PRIVATE_NETNS();
  CacheProcessHeap();
  UsmSettings usm;
  SetDefaultUsmSettings(&usm);
  ASSERT_NE(usm.userName[0], '\0') << "the tool's settings name no SNMPv3 user";
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(1, &error, v3_only_printer(usm))) << error;
  ASSERT_EQ(BindDeviceLibrary(platform::Library::load_path(DEVICE_LIBRARY)), 1);
  g_IPStackMask = 1;

  ModelNameNode vask{};
  std::strncpy(vask.name, "Vask 7", sizeof vask.name - 1);
  PrinterRow* rows = nullptr;
  int count = 0;
  ASSERT_EQ(FindNetworkPrinters(2, 1, &vask, "public", SEARCH_BROADCAST, nullptr, 0, 0, 1000, &rows,
                                &count),
            PORT_OK);
  ASSERT_EQ(count, 1);
  // One printer, seen over IPv4 and IPv6: one row, with either address.
  std::string address = rows[0].pszAddress;
  EXPECT_TRUE(address == lan.address(0) || address.rfind(lan.address6(0), 0) == 0) << address;
  EXPECT_NE(std::string(rows[0].pszName).find("Vask 7"), std::string::npos);
  EXPECT_EQ(FreePrinterRows(rows, count), PORT_OK);

  // SNMPv1 first would wait out its whole time-out before asking again.
  char serial[256] = {};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QueryPrinterSerial(address.c_str(), "public", 4000, serial, sizeof serial), PORT_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_STREQ(serial, kSerial);
  UnloadDeviceLibrary();
  g_IPStackMask = 0;
}

}  // namespace
