// The printer search and the serial-number query through the device library
// against printers of the lab: broadcasts over IPv4 and IPv6, listed
// addresses over both, the model filter and the versions of the rows, a
// printer found both ways listed once, listed printers that do not answer
// (the later time-outs doubled, up to a bound), and serial numbers.
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/library.h"
#include "search_rows.h"
#include "support/lab/lab.h"
#include "support/netns.h"
#include "updater/engine/device_library.h"
#include "updater/engine/heap.h"

namespace {

using enginetest::FoundRow;
using enginetest::Models;
using namespace testsupport::lab;
using Rows = std::vector<FoundRow>;

const Models kVask{"Vask 4410"};

PrinterSpec model(const std::string& name) {
  PrinterSpec p;
  p.model = name;
  return p;
}

// The same model with its versions written after a semicolon.
PrinterSpec semicolon_form() {
  PrinterSpec p;
  p.form = DescriptionForm::semicolon;
  p.nic = "03.00.01";
  p.ess = "02.00.00";
  p.iot = "01.01.01";
  return p;
}

PrinterSpec silent() {
  PrinterSpec p;
  p.faults.silent = true;
  return p;
}

PrinterSpec slow(long ms) {
  PrinterSpec p;
  p.faults.answer_delay_ms = ms;
  return p;
}

class LabSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    ASSERT_EQ(BindDeviceLibrary(platform::Library::load_path(DEVICE_LIBRARY)), 1);
    g_IPStackMask = 3;
  }
  void TearDown() override {
    UnloadDeviceLibrary();
    g_IPStackMask = 0;
  }

  // Starts the lab and moves this thread into its network.
  void start(const std::vector<PrinterSpec>& printers) {
    std::string error;
    ASSERT_TRUE(lab_.start({printers}, &error)) << error;
    in_ = std::make_unique<InLab>(lab_);
    ASSERT_TRUE(in_->ok());
  }
  const std::string& v4(std::size_t i) const { return lab_.address(i).ipv4; }
  const std::string& v6(std::size_t i) const { return lab_.address(i).ipv6; }

  // The rows of a search, sorted.
  PortResult search(int flags, const std::vector<const char*>& listed, int module,
                    std::uint32_t timeout, Rows* rows) {
    PortResult r = enginetest::FindRows(kVask, flags, listed, module, timeout, "public", rows);
    std::sort(rows->begin(), rows->end());
    return r;
  }

  Lab lab_;
  std::unique_ptr<InLab> in_;
};

TEST_F(LabSearch, BroadcastsOverBothStacksFindTheMatchingModelsWithTheirVersions) {
  REQUIRE_PRIVATE_NETNS();
  ASSERT_NO_FATAL_FAILURE(start({PrinterSpec{}, semicolon_form(), model("Kelmar 220")}));
  Rows rows;
  ASSERT_EQ(search(SEARCH_BROADCAST, {}, 0, 1500, &rows), PORT_OK);
  // Over IPv6 the printers answer from their link-local addresses.
  const std::string scope = "%" + std::to_string(if_nametoindex("lab0"));
  EXPECT_EQ(rows, (Rows{{"Vask 4410qe MFP", v4(0), "01.30.00"},
                        {"Vask 4410qe MFP", v4(1), "02.00.00"},
                        {"Vask 4410qe MFP", "fe80::11" + scope, "01.30.00"},
                        {"Vask 4410qe MFP", "fe80::12" + scope, "02.00.00"}}));
}

TEST_F(LabSearch, APrinterFoundByBroadcastAndListedIsListedOnce) {
  REQUIRE_PRIVATE_NETNS();
  ASSERT_NO_FATAL_FAILURE(start({PrinterSpec{}, semicolon_form(), model("Kelmar 220")}));
  g_IPStackMask = 2;
  const std::vector<const char*> listed = {v4(0).c_str(), v4(2).c_str()};
  Rows rows;
  ASSERT_EQ(search(SEARCH_BROADCAST | SEARCH_LISTED, listed, 4, 1500, &rows), PORT_OK);
  EXPECT_EQ(rows,
            (Rows{{"Vask 4410qe MFP", v4(0), "02.10.04"}, {"Vask 4410qe MFP", v4(1), "03.00.01"}}));
}

TEST_F(LabSearch, ListedAddressesOverBothStacksAndOneThatIsNoAddressAtAll) {
  REQUIRE_PRIVATE_NETNS();
  ASSERT_NO_FATAL_FAILURE(start({PrinterSpec{}, semicolon_form(), model("Kelmar 220")}));
  // The text that is no address fails at once and is skipped.
  const std::vector<const char*> listed = {"printer.invalid", v6(0).c_str(), v4(2).c_str(),
                                           v4(1).c_str()};
  Rows rows;
  ASSERT_EQ(search(SEARCH_LISTED, listed, 1, 1500, &rows), PORT_OK);
  EXPECT_EQ(rows,
            (Rows{{"Vask 4410qe MFP", v4(1), "01.01.01"}, {"Vask 4410qe MFP", v6(0), "01.00.07"}}));
}

// A listed printer that does not answer doubles the time-out of those after
// it, up to 8 times the caller's. Printers that answer late show which
// time-out they were asked with: one that answers after 400 ms is found
// only when its time-out has grown from 200 ms (to 1600 ms after three
// silent ones); one that answers after 2400 ms is not found with the
// 1600 ms bound (it would be with 3200 ms).
TEST_F(LabSearch, PrintersThatDoNotAnswerDoubleTheLaterTimeOutsUpToEightTimes) {
  REQUIRE_PRIVATE_NETNS();
  ASSERT_NO_FATAL_FAILURE(start({silent(), silent(), silent(), slow(400), silent(), slow(2400)}));
  std::vector<const char*> listed;
  for (std::size_t i = 0; i < lab_.size(); ++i) listed.push_back(v4(i).c_str());
  Rows rows;
  auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(search(SEARCH_LISTED, listed, 0, 200, &rows), PORT_OK);
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(rows, (Rows{{"Vask 4410qe MFP", v4(3), "01.30.00"}}));
  // At least 200 + 400 + 800 + 1600 + 1600 ms waited for the silent ones.
  EXPECT_GE(took, std::chrono::milliseconds(4600));
}

TEST_F(LabSearch, TheSerialNumberIsTheLastGeneralRowsAndNoneIsAFailure) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec two_rows;
  two_rows.serials = {"A1", "B2"};
  PrinterSpec no_serial;
  no_serial.faults.no_serial = true;
  ASSERT_NO_FATAL_FAILURE(start({two_rows, no_serial, silent()}));
  struct Case {
    std::string address;
    PortResult result;
    std::string serial;
  };
  const Case cases[] = {{v4(0), PORT_OK, "B2"},
                        {v6(0), PORT_OK, "B2"},
                        {v4(1), PORT_COMM_FAILURE, ""},
                        {v4(2), PORT_COMM_FAILURE, ""}};
  for (const Case& c : cases) {
    char serial[64];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(QueryPrinterSerial(c.address.c_str(), "public", 1000, serial, sizeof serial),
              c.result)
        << c.address;
    EXPECT_EQ(std::string(serial), c.serial) << c.address;
  }
}

}  // namespace
