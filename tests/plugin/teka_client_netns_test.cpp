// The exported interface as a third party uses it: the C client loads the
// built library and talks to agents in namespaces of their own behind one
// bridge, which each test builds inside its own namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin_support.h"
#include "support/netns.h"
#include "support/snmp_lan.h"
#include "teka_client.h"

namespace {

using plugintest::no_usm;

// The serial number column of the Printer MIB, without the leading dot and the row index;
// printer() adds both.
constexpr char kSerialColumn[] = "1.3.6.1.2.1.43.5.1.1.17";

// A printer's agent: its sysDescr, and serial numbers as rows of its general
// table (none: no Printer MIB at all).
testsupport::SnmpdOptions printer(const std::string& descr,
                                  const std::vector<std::string>& serials = {}) {
  testsupport::SnmpdOptions o;
  o.sys_descr = descr;
  o.extra_config = "view public included .1.3.6.1.2.1.43\n";
  for (std::size_t i = 0; i < serials.size(); ++i) {
    // Rows count from 1: {"A1", "B2"} gives row .1 with A1 and row .2 with B2. The text goes
    // between the quotes as it is, so a serial with a quote in it would break the configuration
    // line.
    o.extra_config += std::string("override .") + kSerialColumn + "." + std::to_string(i + 1) +
                      " octet_str \"" + serials[i] + "\"\n";
  }
  return o;
}

// An agent whose sysDescr comes after a delay, so that agents answer a
// broadcast in a known order.
testsupport::SnmpdOptions slow_printer(const std::string& descr, int delay_ms) {
  testsupport::SnmpdOptions o = printer(descr);
  o.extra_config +=
      testsupport::slow_text_config("1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.1.0", descr, delay_ms);
  return o;
}

// An IPv6 address may carry a zone: fe80::1%eth0 gives fe80::1. Without a percent sign find gives
// npos, and substr then keeps the whole text.
std::string host_of(const std::string& address) { return address.substr(0, address.find('%')); }

// Loads the library before a test and unloads it after. Handles have to be released within the
// test body, because TearDown drops the library that their functions live in.
class TekaClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[256] = {};
    // A fatal failure here keeps the test body from running. TearDown still runs, on a client that
    // the failed load has cleared.
    ASSERT_EQ(teka_client_load(&c_, NORVOTEKAS3_LIBRARY, error, sizeof error), 0) << error;
  }
  void TearDown() override { teka_client_unload(&c_); }

  TekaHandle open_handle() {
    TekaHandle h = nullptr;
    // ASSERT_EQ needs a void function, so a failure is only recorded here and h goes back as Init
    // left it.
    EXPECT_EQ(c_.Init(&h), TEKA_OK);
    return h;
  }
  // Asks for SNMPv1 with empty user settings, which makes the community the credential. A case
  // that needs another version calls FindDeviceSNMPEx directly.
  ApiResult search(TekaHandle h, const char* target, TransportCode transport, uint32_t timeout,
                   const char* community, int* count) {
    return c_.FindDeviceSNMPEx(h, target, transport, TEKA_SNMP_V1, no_usm(), timeout, 0, community,
                               count);
  }
  std::vector<TekaDevice> step(TekaHandle h) {
    std::vector<TekaDevice> found(8);
    // Room for eight devices, cut down to the number copied. Stepping goes on from the handle's
    // current position, so once the list is used up a further call gives an empty vector until
    // FindResetPosition or a new search.
    found.resize(static_cast<std::size_t>(teka_step_devices(&c_, h, found.data(), 8)));
    return found;
  }

  TekaClient c_{};
};

// The wanted results are written as plain numbers, the way a caller in another language would see
// them, so a renumbered result makes a case fail.
TEST_F(TekaClientTest, TheArgumentEdgeCasesAnswerAsTheInterfaceSays) {
  REQUIRE_PRIVATE_NETNS();
  // No agents and a target that no host has: whatever gets through sends
  // into the test's own namespace only.
  TekaHandle h = open_handle();
  // No other handle is opened successfully after this release. A later one could be given the same
  // value, and the calls at the end would then reach a live handle.
  TekaHandle released = open_handle();
  c_.UnInit(released);
  int stack_thing = 0;
  TekaHandle unknown = &stack_thing;
  // Both texts are one character over their limit: 256 against 255 for a community, 64 against 63
  // for an address.
  const std::string long_text(256, 'c');
  const std::string long_address(64, '1');
  UsmSettings unterminated = no_usm();
  plugintest::fill_without_nul(unterminated.contextName);
  int count = 99;
  DeviceInfoRecord info;
  // A pattern in place of zeros lets a stray write show, even a write of zero: untouched,
  // deviceType reads 0x5a5a5a5a.
  std::memset(&info, 0x5a, sizeof info);
  char serial[256] = "untouched";
  char a[64] = "a", m[64] = "m", e[1] = {'e'}, d[512] = "d";
  const UsmSettings none = no_usm();

  // The calls are stored here and run in table order by the loop below. The order counts: the
  // cases "before any search" and "before an opening" hold only while no earlier case gets a
  // search or an opening through on h.
  struct Case {
    const char* what;
    std::function<int()> call;
    int want;
  } cases[] = {
      {"TEKAInit without a place for the handle", [&] { return c_.Init(nullptr); }, -2},
      {"search with a null handle",
       [&] { return search(nullptr, nullptr, 1, 100, "public", &count); }, -2},
      {"search without a count", [&] { return search(h, nullptr, 1, 100, "public", nullptr); }, -2},
      {"transport 0", [&] { return search(h, nullptr, 0, 100, "public", &count); }, -2},
      {"transport 4", [&] { return search(h, nullptr, 4, 100, "public", &count); }, -2},
      {"transport 6", [&] { return search(h, nullptr, 6, 100, "public", &count); }, -2},
      {"transport -1", [&] { return search(h, nullptr, -1, 100, "public", &count); }, -2},
      {"transport 2 (IPX)", [&] { return search(h, nullptr, 2, 100, "public", &count); }, -5},
      {"transport 3 (none)", [&] { return search(h, nullptr, 3, 100, "public", &count); }, -5},
      {"version 1 without a community", [&] { return search(h, nullptr, 1, 100, nullptr, &count); },
       -2},
      {"version 1 with an empty community", [&] { return search(h, nullptr, 1, 100, "", &count); },
       -2},
      {"a community over 255 characters",
       [&] { return search(h, nullptr, 1, 100, long_text.c_str(), &count); }, -2},
      {"a target over 63 characters",
       [&] { return search(h, long_address.c_str(), 1, 100, "public", &count); }, -2},
      {"settings without their NUL",
       [&] { return c_.FindDeviceSNMPEx(h, nullptr, 1, 2, unterminated, 100, 0, nullptr, &count); },
       -2},
      {"a next device before any search", [&] { return c_.GetDeviceNext(h, a, m, e, d); }, 0},
      {"a next device without a buffer", [&] { return c_.GetDeviceNext(h, a, m, nullptr, d); }, 0},
      {"description before an opening", [&] { return c_.GetDeviceInfo(h, &info); }, -8},
      {"serial number before an opening", [&] { return c_.GetPrtSerialNumberInfo(h, serial); }, -8},
      {"description without a record", [&] { return c_.GetDeviceInfo(h, nullptr); }, -2},
      {"serial number without a buffer", [&] { return c_.GetPrtSerialNumberInfo(h, nullptr); }, -2},
      {"opening without an address",
       [&] { return c_.InitDeviceEx(h, nullptr, 0, none, 100, 0, "public"); }, -2},
      {"opening with version 1 and no community",
       [&] { return c_.InitDeviceEx(h, "10.77.0.99", 0, none, 100, 0, ""); }, -2},
      {"opening an address over 63 characters",
       [&] { return c_.InitDeviceEx(h, long_address.c_str(), 0, none, 100, 0, "public"); }, -2},
      {"opening with settings without their NUL",
       [&] { return c_.InitDeviceEx(h, "10.77.0.99", 2, unterminated, 100, 0, nullptr); }, -2},
  };
  for (const Case& k : cases) EXPECT_EQ(k.call(), k.want) << k.what;
  // Nothing above wrote into the caller's places.
  EXPECT_EQ(count, 99);
  EXPECT_STREQ(serial, "untouched");
  EXPECT_EQ(info.deviceType, 0x5a5a5a5a);
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(d, "d");
  c_.FindResetPosition(h);  // before any search: nothing to do
  c_.FindResetPosition(nullptr);
  c_.UnInit(nullptr);

  // One handle was valid once, the other never was, and both must be answered alike. GetDeviceNext
  // gives 0 for them, the same as at the end of a list.
  for (TekaHandle bad : {released, unknown}) {
    EXPECT_EQ(search(bad, "10.77.0.99", 1, 100, "public", &count), -2);
    EXPECT_EQ(c_.InitDeviceEx(bad, "10.77.0.99", 0, none, 100, 0, "public"), -2);
    EXPECT_EQ(c_.GetDeviceInfo(bad, &info), -2);
    EXPECT_EQ(c_.GetPrtSerialNumberInfo(bad, serial), -2);
    EXPECT_EQ(c_.GetDeviceNext(bad, a, m, e, d), 0);
    c_.FindResetPosition(bad);
    c_.UnInit(bad);  // a second release frees nothing twice
  }
  EXPECT_EQ(count, 99);
  c_.UnInit(h);
}

// The delays of 0, 700 and 1400 ms make the answers arrive as printer-1, printer-2, printer-3, so
// the list must read printer-3, printer-2, printer-1. With equal delays the order of arrival would
// be left to chance.
TEST_F(TekaClientTest, BroadcastAndMulticastListEveryAgentLastAnswerFirst) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  // Answers arrive about 700 ms apart, in the order of the agents.
  ASSERT_TRUE(lan.start({slow_printer("printer-1", 0), slow_printer("printer-2", 700),
                         slow_printer("printer-3", 1400)},
                        &error))
      << error;
  TekaHandle h = open_handle();
  for (TransportCode transport : {TEKA_TRANSPORT_UDP_IPV4, TEKA_TRANSPORT_UDP_IPV6}) {
    SCOPED_TRACE(transport);
    int count = 0;
    // The time-out of 3500 ms has to outlast the slowest agent, which waits 1400 ms before it
    // answers.
    ASSERT_EQ(search(h, nullptr, transport, 3500, "public", &count), TEKA_OK);
    EXPECT_EQ(count, 3);
    std::vector<TekaDevice> found = step(h);
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // Turns the place in the list into the agent's index: place 0 is agent 2, printer-3, and
      // place 2 is agent 0, printer-1.
      std::size_t agent = 2 - i;
      EXPECT_STREQ(found[i].description, ("printer-" + std::to_string(agent + 1)).c_str());
      std::string want =
          transport == TEKA_TRANSPORT_UDP_IPV4 ? lan.address(agent) : lan.address6(agent);
      // Only the part before a zone is compared; an IPv4 address passes through whole.
      EXPECT_EQ(host_of(found[i].address), want);
      EXPECT_STREQ(found[i].model, "");
      EXPECT_STREQ(found[i].extra, "");
    }
    // After the last device nothing more; the reset starts over.
    EXPECT_TRUE(step(h).empty());
    c_.FindResetPosition(h);
    found = step(h);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_STREQ(found[0].description, "printer-3");
  }
  // A second search replaces the first one's devices.
  int count = 0;
  // Agents are indexed from 0, so address(1) belongs to printer-2. The time-out must exceed that
  // agent's delay of 700 ms.
  ASSERT_EQ(search(h, lan.address(1).c_str(), TEKA_TRANSPORT_UDP_IPV4, 2500, "public", &count),
            TEKA_OK);
  EXPECT_EQ(count, 1);
  std::vector<TekaDevice> found = step(h);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_STREQ(found[0].description, "printer-2");
  EXPECT_EQ(found[0].address, lan.address(1));
  // A community no agent knows: no answer is no error, and no device.
  ASSERT_EQ(search(h, nullptr, TEKA_TRANSPORT_UDP_IPV4, 500, "nobody", &count), TEKA_OK);
  // count still held 1 from the search before, so the 0 shows that a search without answers sets
  // it too.
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(step(h).empty());
  c_.UnInit(h);
}

TEST_F(TekaClientTest, APrinterIsIdentifiedByItsDescriptionAndTheSerialOfItsLastGeneralRow) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  testsupport::SnmpdOptions no_descr = printer("hidden");
  // This agent answers but hides sysDescr from the public view. The description then fails for
  // want of rows, with TEKA_E_ROW_INDEX, and not by a time-out.
  no_descr.extra_config += "view public excluded .1.3.6.1.2.1.1.1\n";
  ASSERT_TRUE(lan.start({printer("Vask 4410qe MFP;NIC 1.2,ESS 3.4", {"A1", "B2"}),
                         printer("Other printer"), no_descr},
                        &error))
      << error;
  TekaHandle h = open_handle();
  TekaIdentity id;
  // One record serves all the calls below, because teka_identify clears it first and no text of an
  // earlier printer can remain.
  teka_identify(&c_, h, lan.address(0).c_str(), "public", 2000, &id);
  EXPECT_EQ(id.opened, TEKA_OK);
  EXPECT_EQ(id.described, TEKA_OK);
  EXPECT_STREQ(id.info.description, "Vask 4410qe MFP;NIC 1.2,ESS 3.4");
  EXPECT_EQ(id.info.deviceType, 0);
  EXPECT_EQ(id.info.deviceStatus, 0);
  EXPECT_EQ(id.serialRead, TEKA_OK);
  // The general table holds A1 in row 1 and B2 in row 2, and the last row counts.
  EXPECT_STREQ(id.serial, "B2");

  // Without the Printer MIB: a serial number of nothing.
  teka_identify(&c_, h, lan.address(1).c_str(), "public", 2000, &id);
  EXPECT_EQ(id.described, TEKA_OK);
  EXPECT_STREQ(id.info.description, "Other printer");
  EXPECT_EQ(id.serialRead, TEKA_OK);
  EXPECT_STREQ(id.serial, "");

  // A walk of sysDescr without rows.
  teka_identify(&c_, h, lan.address(2).c_str(), "public", 2000, &id);
  EXPECT_EQ(id.opened, TEKA_OK);
  EXPECT_EQ(id.described, TEKA_E_ROW_INDEX);

  // Nobody at the address: the time-out comes up unchanged.
  teka_identify(&c_, h, "10.77.0.99", "public", 300, &id);
  // Opening does no input or output, so it succeeds even where nobody answers. The description is
  // the first step that sends a request.
  EXPECT_EQ(id.opened, TEKA_OK);
  EXPECT_EQ(id.described, TEKA_E_TIMEOUT);

  // Found over IPv6, identified at the address the search handed out.
  int count = 0;
  ASSERT_EQ(search(h, nullptr, TEKA_TRANSPORT_UDP_IPV6, 1000, "public", &count), TEKA_OK);
  std::string printer_at;
  for (const TekaDevice& d : step(h)) {
    // The zone is dropped for the comparison only. The address is kept whole, since a link-local
    // IPv6 address does not tell by itself which interface to send through.
    if (host_of(d.address) == lan.address6(0)) printer_at = d.address;
  }
  ASSERT_FALSE(printer_at.empty());
  teka_identify(&c_, h, printer_at.c_str(), "public", 2000, &id);
  EXPECT_EQ(id.described, TEKA_OK);
  EXPECT_STREQ(id.serial, "B2");

  // A later search with another community leaves the opened device as it was.
  ASSERT_EQ(search(h, nullptr, TEKA_TRANSPORT_UDP_IPV4, 300, "nobody", &count), TEKA_OK);
  char serial[256] = {};
  // Nothing is opened again before this read, so B2 must come through the IPv6 opening above with
  // its community "public", although the last search used "nobody".
  EXPECT_EQ(c_.GetPrtSerialNumberInfo(h, serial), TEKA_OK);
  EXPECT_STREQ(serial, "B2");
  c_.UnInit(h);
}

// Adds nothing to the fixture but a suite name of its own, by which a test filter can pick the
// threaded test.
class TekaClientThreads : public TekaClientTest {};

// Two clients with a handle each, searching and identifying at the same time.
TEST_F(TekaClientThreads, TwoHandlesSearchAndIdentifyAtOnce) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start({printer("printer-1", {"SN-1"}), printer("printer-2", {"SN-2"})}, &error))
      << error;
  // Pairing address and serial number makes a serial read from the wrong printer show. A set
  // absorbs the repeats, as each round finds the same printers again.
  const std::set<std::pair<std::string, std::string>> want = {{lan.address(0), "SN-1"},
                                                              {lan.address(1), "SN-2"}};
  // Runs in both threads at once. Each has its own handle, set and counter; the loaded client c_
  // is shared but only read. Failures are counted here and checked after the joins.
  auto client = [&](std::set<std::pair<std::string, std::string>>* seen, int* failures) {
    TekaHandle h = nullptr;
    if (c_.Init(&h) != TEKA_OK) {
      ++*failures;
      return;
    }
    for (int round = 0; round < 3; ++round) {
      int count = 0;
      // A failed search costs one count and the next round is still tried, so the handle is
      // released below in any case.
      if (search(h, nullptr, TEKA_TRANSPORT_UDP_IPV4, 800, "public", &count) != TEKA_OK) {
        ++*failures;
        continue;
      }
      TekaDevice found[4];
      int n = teka_step_devices(&c_, h, found, 4);
      for (int i = 0; i < n; ++i) {
        TekaIdentity id;
        teka_identify(&c_, h, found[i].address, "public", 2000, &id);
        // This one check covers all three steps: teka_identify presets serialRead to 1 and
        // overwrites it only after the opening and the description succeeded. The continue skips
        // to the next device, not to the next round.
        if (id.serialRead != TEKA_OK) {
          ++*failures;
          continue;
        }
        seen->emplace(found[i].address, id.serial);
      }
    }
    c_.UnInit(h);
  };
  std::set<std::pair<std::string, std::string>> seen1, seen2;
  int failures1 = 0, failures2 = 0;
  std::thread t1(client, &seen1, &failures1);
  std::thread t2(client, &seen2, &failures2);
  // The sets and counters are plain objects without a lock, so they may be read only after both
  // threads have been joined.
  t1.join();
  t2.join();
  EXPECT_EQ(failures1, 0);
  EXPECT_EQ(failures2, 0);
  // Each set gathers three rounds: a printer has to turn up in at least one of them, while a
  // single wrong pair in any round breaks the equality.
  EXPECT_EQ(seen1, want);
  EXPECT_EQ(seen2, want);
}

}  // namespace
