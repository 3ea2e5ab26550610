// A short fuzz of the exported interface through the built library, as a C
// client calls it: a fixed-seed run of calls of every TEKA and Ovx function
// with arguments drawn from the edges (null, released, unknown and
// other-family handles, texts at and over their limits, odd transports,
// versions, kinds and indexes) against a printer of the lab. Every call must
// answer a result code, leave its out values untouched when it fails, and
// leave every text it writes terminated inside its field.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ovx_client.h"
#include "ovx_lab_printer.h"
#include "plugin_support.h"
#include "support/lab/lab.h"
#include "support/netns.h"
#include "teka_client.h"

namespace {

using namespace testsupport::lab;
using plugintest::no_usm;
using plugintest::text_of;

// Fixes the run, so a fault's call number can be met again. The sequence also hangs on the
// toolchain: C++ leaves open the order in which a call's arguments draw from the generator, and
// each standard library has its own uniform_int_distribution.
constexpr unsigned kSeed = 20261219;
// Spread over the 40 values of the switch, 1200 calls give about 30 to each case.
constexpr int kCalls = 1200;
// Neither 0 nor a plausible answer, so a success that wrote nothing shows too: a text field has no
// terminator, a 32-bit count reads -1515870811 and fails the "count<0" test, and a 16-bit flag
// reads -23131, which is neither 0 nor 1.
constexpr unsigned char kFill = 0xA5;

// An out value filled with kFill, to see what a call wrote.
template <class T>
struct Out {
  // Fills the object's bytes, padding included, which untouched() later compares one by one. This
  // suits plain C records and arrays; a type with a constructor of its own would be overwritten.
  Out() { std::memset(&value, kFill, sizeof value); }
  bool untouched() const {
    const auto* b = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) {
      if (b[i] != kFill) return false;
    }
    return true;
  }
  // May be an array as well as a record: with T = char[256] it passes as the char pointer a call
  // takes, while ends_inside still sees its size of 256.
  T value;
};

// Takes the array by reference so that N is the field's own size. memchr stops at that size, where
// strlen would run on into the next field of the record and find a terminator there.
template <std::size_t N>
bool ends_inside(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// Loads the library through both client tables before the test and unloads it afterwards in
// reverse order.
class InterfaceFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[256] = "";
    ASSERT_EQ(teka_client_load(&teka_, NORVOTEKAS3_LIBRARY, error, sizeof error), 0) << error;
    ASSERT_EQ(ovx_client_load(&ovx_, NORVOTEKAS3_LIBRARY, error, sizeof error), 0) << error;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion in SetUp failed. The clients start zeroed,
    // so a null library marks one that was not loaded and is skipped.
    if (ovx_.library != nullptr) ovx_client_unload(&ovx_);
    if (teka_.library != nullptr) teka_client_unload(&teka_);
  }

  TekaClient teka_{};
  OvxClient ovx_{};
};

// Opens the printer on one handle of each family, then draws calls from the pools below. The
// handles keep their state from call to call: a search, a filter, a community or another device
// set by one call is what later calls work with. Faults are gathered and reported after the loop.
TEST_F(InterfaceFuzz, OddArgumentsGiveResultCodesAndLeaveOutValuesOfFailedCallsAlone) {
  REQUIRE_PRIVATE_NETNS();
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({{ovxtest::office()}}, &error)) << error;
  InLab in(lab);
  ASSERT_TRUE(in.ok());
  const std::string printer = lab.address(0).ipv4;

  TekaHandle ovx = nullptr, teka = nullptr, released = nullptr;
  ASSERT_EQ(ovx_.Init(&ovx), TEKA_OK);
  ASSERT_EQ(teka_.Init(&teka), TEKA_OK);
  ASSERT_EQ(ovx_.Init(&released), TEKA_OK);
  // The stale value is kept for the pool. The loop calls Init with null only, so no new handle can
  // take this address and turn the value live again; creating one later would break that.
  ovx_.UnInit(released);
  // Its address serves as a handle that is not null and that no Init ever gave out.
  int not_a_plugin = 0;
  // The Ovx handle starts with the printer open and its options read.
  ASSERT_EQ(ovx_.CommandString(ovx, OVX_CMD_COMMUNITY_GET_OPTION, "lab-ro"), TEKA_OK);
  ASSERT_EQ(ovx_.CommandString(ovx, OVX_CMD_COMMUNITY_FIND, "lab-ro"), TEKA_OK);
  // The communities are set before the device is opened, since InitDevice has no parameter for
  // them. The TEKA call below takes its community as its last argument.
  ASSERT_EQ(ovx_.CommandString(ovx, OVX_CMD_COMMUNITY_WRITE, "lab-rw"), TEKA_OK);
  ASSERT_EQ(ovx_.InitDevice(ovx, printer.c_str(), TEKA_TRANSPORT_UDP_IPV4, 3000, 1), TEKA_OK);
  ASSERT_EQ(ovx_.RefreshOptions(ovx), TEKA_OK);
  ASSERT_EQ(teka_.InitDeviceEx(teka, printer.c_str(), TEKA_SNMP_V1, no_usm(), 3000, 1, "lab-ro"),
            TEKA_OK);

  // Repeats are weights: 3 draws in 8 give the Ovx handle, 2 the TEKA one, and 3 a null, released
  // or unknown one. Both families draw from this pool, so each also gets the other's handle.
  const TekaHandle handles[] = {ovx, ovx, ovx, teka, teka, nullptr, released, &not_a_plugin};
  // Mixes values the lab printer answers to with junk. The lengths come in pairs around likely
  // field sizes, 63/64, 255/256 and 511/512, so that a text which just fits and one that is a
  // character too long are both drawn. The last entry is not valid UTF-8.
  const std::string texts_[] = {"",
                                "x",
                                printer,
                                lab.address(0).ipv6,
                                "192.0.2.99",
                                "fe80::1",
                                "printer.example",
                                "lab-ro",
                                "lab-rw",
                                OVX_CMD_COMMUNITY_GET_OPTION,
                                OVX_CMD_COMMUNITY_FIND,
                                OVX_CMD_COMMUNITY_WRITE,
                                "1.3.6.1.4.1.32473",
                                "SysName",
                                "InputTrayName",
                                "InputTrayMediaSize",
                                "MemorySizeInKByte",
                                "DuplexModule",
                                "ABC",
                                text_of(63, '1'),
                                text_of(64, '1'),
                                text_of(255),
                                text_of(256),
                                text_of(511),
                                text_of(512),
                                std::string("\xff\xfe\x80", 3)};
  const int numbers[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, INT_MAX, INT_MIN, 0xFFFF};
  // A search waits out its whole time-out: kept short.
  const std::uint32_t timeouts[] = {0, 1, 30};
  const std::uint32_t retries[] = {0, 1};

  std::mt19937 random(kSeed);
  // Returns a reference to the pool's element, not a copy: text() hands out c_str() of what it
  // gets, and with a copy that pointer would dangle before the call used it.
  auto pick = [&](const auto& pool) -> decltype(pool[0]) {
    return pool[std::uniform_int_distribution<std::size_t>(0, std::size(pool) - 1)(random)];
  };
  auto handle = [&] { return pick(handles); };
  auto text = [&]() -> const char* {
    // One text in eight is null.
    if (random() % 8 == 0) return nullptr;
    return pick(texts_).c_str();
  };
  // Half of the numbers small, as row indexes and kinds that exist.
  auto number = [&] { return random() % 2 ? static_cast<int>(random() % 4) : pick(numbers); };
  auto usm = [&] {
    // Starts from settings without USM and spoils at most one aspect, so that a refusal can be
    // laid to it: a user name or a context name without terminator, or an odd security level. One
    // draw in four stays plain.
    UsmSettings u = no_usm();
    switch (random() % 4) {
      case 0:
        plugintest::fill_without_nul(u.userName);
        break;
      case 1:
        plugintest::fill_without_nul(u.contextName);
        break;
      case 2:
        u.securityLevel = number();
        // The name is properly ended here, leaving the level as the odd value under test.
        std::strcpy(u.userName, "fuzz");
        break;
      default:
        break;
    }
    return u;
  };

  // Ordered maps, so that the summary printed at the end lists functions and codes in a stable
  // order.
  std::map<std::string, std::map<int, int>> results;  // function -> code -> calls
  // Collected instead of asserted on the spot, so that one fault does not end the run and each
  // carries its call number.
  std::vector<std::string> faults;
  auto fault = [&](int call, const char* function, const std::string& what) {
    std::ostringstream s;
    s << "call " << call << " " << function << ": " << what;
    faults.push_back(s.str());
  };
  // A result code, and out values untouched when it is not 0.
  auto check = [&](int call, const char* function, int rc, bool untouched) {
    ++results[function][rc];
    // Codes are 0 or negative, with TEKA_NO_PLUGIN_MEMORY the one positive value accepted. A call
    // that answered 3, say, would be reported.
    if (rc > 0 && rc != TEKA_NO_PLUGIN_MEMORY)
      fault(call, function, "result " + std::to_string(rc));
    // Callers without an out value to compare pass true for untouched, which leaves only the test
    // of the code.
    if (rc != TEKA_OK && !untouched) {
      fault(call, function, "a failure wrote out values (" + std::to_string(rc) + ")");
    }
  };

  for (int call = 0; call < kCalls; ++call) {
    // Values 0 to 38 have cases of their own and 39 falls to the default. Values 2 and 3 share a
    // case, so stepping through found devices comes up twice as often as the others.
    switch (random() % 40) {
      case 0: {
        Out<int> count;
        int rc = teka_.FindDeviceSNMPEx(handle(), text(), number(), number(), usm(), pick(timeouts),
                                        pick(retries), text(), &count.value);
        // A search sets the count to 0 before it asks.
        check(call, "TEKAFindDeviceSNMPEx", rc, true);
        break;
      }
      case 1: {
        Out<int> count;
        int rc = ovx_.FindDeviceSNMPEx(handle(), text(), number(), number(), usm(), pick(timeouts),
                                       pick(retries), &count.value);
        check(call, "OvxFindDeviceSNMPEx", rc, true);
        break;
      }
      case 2:
      case 3: {
        // One record supplies all four buffers, so a single comparison shows whether any of them
        // was written.
        Out<TekaDevice> d;
        TekaHandle h = handle();
        int16_t got = random() % 2 ? teka_.GetDeviceNext(h, d.value.address, d.value.model,
                                                         d.value.extra, d.value.description)
                                   : ovx_.GetDeviceNext(h, d.value.address, d.value.model,
                                                        d.value.extra, d.value.description);
        // The answer is a yes or no and not a result code, so it is counted here: check() would
        // report the 1 that means a device was delivered.
        ++results["GetDeviceNext"][got];
        if (got != 0 && got != 1) fault(call, "GetDeviceNext", "answer " + std::to_string(got));
        if (got == 0 && !d.untouched()) fault(call, "GetDeviceNext", "0 but buffers written");
        // A delivered device must have its three texts ended inside their fields, and its extra
        // field must be an empty string.
        if (got == 1 && !(ends_inside(d.value.address) && ends_inside(d.value.model) &&
                          ends_inside(d.value.description) && d.value.extra[0] == '\0')) {
          fault(call, "GetDeviceNext", "a text without its end");
        }
        break;
      }
      case 4:
        if (random() % 2) {
          // Nothing is returned to check; the call only has to come back, whatever the handle. It
          // also moves the position from which later GetDeviceNext calls go on.
          teka_.FindResetPosition(handle());
        } else {
          ovx_.FindResetPosition(handle());
        }
        break;
      case 5: {
        // Can point a live handle at another address, so later calls on it do not always meet the
        // printer.
        int rc = teka_.InitDeviceEx(handle(), text(), number(), usm(), pick(timeouts),
                                    pick(retries), text());
        check(call, "TEKAInitDeviceEx", rc, true);
        break;
      }
      case 6: {
        Out<DeviceInfoRecord> info;
        int rc = teka_.GetDeviceInfo(handle(), &info.value);
        check(call, "TEKAGetDeviceInfo", rc, info.untouched());
        if (rc == TEKA_OK && !ends_inside(info.value.description)) {
          fault(call, "TEKAGetDeviceInfo", "description without its end");
        }
        break;
      }
      case 7: {
        Out<char[256]> serial;
        int rc = teka_.GetPrtSerialNumberInfo(handle(), serial.value);
        check(call, "TEKAGetPrtSerialNumberInfo", rc, serial.untouched());
        if (rc == TEKA_OK && !ends_inside(serial.value)) {
          fault(call, "TEKAGetPrtSerialNumberInfo", "serial without its end");
        }
        break;
      }
      case 8:
        // The pool holds the real command names too, so some of these calls may change the
        // communities a live handle uses from then on.
        check(call, "OvxCommandString", ovx_.CommandString(handle(), text(), text()), true);
        break;
      case 9:
        check(call, "OvxCommandInteger", ovx_.CommandInteger(handle(), text(), number()), true);
        break;
      case 10:
        check(call, "OvxFindAddFilter", ovx_.FindAddFilter(handle(), text()), true);
        break;
      case 11:
        // Clears on one draw in four only, so that filters can pile up and later searches run with
        // several of them.
        if (random() % 4 == 0) ovx_.FindClearFilter(handle());
        break;
      case 12: {
        Out<int> count;
        int rc = ovx_.FindDeviceSNMP(handle(), text(), number(), pick(timeouts), pick(retries),
                                     &count.value);
        check(call, "OvxFindDeviceSNMP", rc, true);
        break;
      }
      case 13: {
        // Half of them open the printer, so that the handle has a device to read.
        bool printer_open = random() % 2;
        const char* address = printer_open ? printer.c_str() : text();
        TransportCode transport = printer_open ? TEKA_TRANSPORT_UDP_IPV4 : number();
        // Uses a fixed time-out of 1000, not the pool's 0 to 30, to give the printer time to
        // answer. The Ex variant still draws its version and USM settings at random, so it may
        // fail even with the right address.
        int rc = random() % 2 ? ovx_.InitDevice(handle(), address, transport, 1000, pick(retries))
                              : ovx_.InitDeviceEx(handle(), address, transport, number(), usm(),
                                                  1000, pick(retries));
        check(call, "OvxInitDevice(Ex)", rc, true);
        break;
      }
      case 14: {
        int16_t got = ovx_.IsSupportedOID(handle(), text());
        ++results["OvxIsSupportedOID"][got];
        // Besides 0 and 1 the function may answer TEKA_E_INVALID_ARG, which is why check(), made
        // for result codes, is not used.
        if (got != 0 && got != 1 && got != TEKA_E_INVALID_ARG) {
          fault(call, "OvxIsSupportedOID", "answer " + std::to_string(got));
        }
        break;
      }
      case 15:
        check(call, "OvxRefreshOptions", ovx_.RefreshOptions(handle()), true);
        break;
      case 16: {
        Out<int16_t> flag;
        // The cast brings the wide numbers into the index's range: -1 and INT_MAX become 65535,
        // INT_MIN becomes 0.
        int rc = ovx_.GetOptionValueBoolean(handle(), text(), static_cast<uint16_t>(number()),
                                            &flag.value);
        check(call, "OvxGetOptionValueBoolean", rc, flag.untouched());
        if (rc == TEKA_OK && flag.value != 0 && flag.value != 1) {
          fault(call, "OvxGetOptionValueBoolean", "flag " + std::to_string(flag.value));
        }
        break;
      }
      case 17: {
        Out<long> value;
        int rc = ovx_.GetOptionValueInteger(handle(), text(), static_cast<uint16_t>(number()),
                                            &value.value);
        // Any value is possible on success, so only the code and the untouched rule are checked.
        check(call, "OvxGetOptionValueInteger", rc, value.untouched());
        break;
      }
      case 18: {
        Out<unsigned long> value;
        int rc = ovx_.GetOptionValueUInteger(handle(), text(), static_cast<uint16_t>(number()),
                                             &value.value);
        check(call, "OvxGetOptionValueUInteger", rc, value.untouched());
        break;
      }
      case 19: {
        Out<char[256]> value;
        int rc = ovx_.GetOptionValueString(handle(), text(), static_cast<uint16_t>(number()),
                                           value.value);
        check(call, "OvxGetOptionValueString", rc, value.untouched());
        if (rc == TEKA_OK && !ends_inside(value.value)) {
          fault(call, "OvxGetOptionValueString", "text without its end");
        }
        break;
      }
      case 20: {
        int16_t got = ovx_.TransportAvailable(number());
        if (got != 0 && got != 1) fault(call, "OvxTransportAvailable", std::to_string(got));
        break;
      }
// The break inside the braces leaves the switch, so the cases need none of their own. Wrapped in
// do/while, it would leave only that loop and run into the next case. The name is recorded without
// the Ovx prefix, and the checks after the loop look it up in that form.
#define FUZZ_COUNT(NAME)                                                 \
  {                                                                      \
    Out<int> count;                                                      \
    int rc = ovx_.NAME(handle(), &count.value);                          \
    check(call, #NAME, rc, count.untouched());                           \
    if (rc == TEKA_OK && count.value < 0) fault(call, #NAME, "count<0"); \
    break;                                                               \
  }
// The drawn number is the row, from existing ones to -1 and INT_MAX. A refused row must leave the
// whole record as filled; a delivered one is checked for the end of the one text field named in
// FIELD.
#define FUZZ_ROW(NAME, RECORD, FIELD)                     \
  {                                                       \
    Out<RECORD> row;                                      \
    int rc = ovx_.NAME(handle(), number(), &row.value);   \
    check(call, #NAME, rc, row.untouched());              \
    if (rc == TEKA_OK && !ends_inside(row.value.FIELD)) { \
      fault(call, #NAME, "a text without its end");       \
    }                                                     \
    break;                                                \
  }
      case 21:
        FUZZ_COUNT(GetNumberOfStorageInfo)
      case 22:
        FUZZ_ROW(GetStorageInfo, StorageInfoRecord, description)
      case 23:
        FUZZ_COUNT(GetNumberOfDeviceInfo)
      case 24:
        FUZZ_ROW(GetDeviceInfo, DeviceInfoRecord, description)
      case 25:
        FUZZ_COUNT(GetNumberOfInputTrayInfo)
      case 26:
        FUZZ_ROW(GetInputTrayInfo, InputTrayInfoRecord, mediaColor)
      case 27:
        FUZZ_COUNT(GetNumberOfOutputTrayInfo)
      case 28:
        FUZZ_ROW(GetOutputTrayInfo, OutputTrayInfoRecord, description)
      case 29:
        FUZZ_COUNT(GetNumberOfTonerInfo)
      case 30:
        FUZZ_ROW(GetTonerInfo, TonerInfoRecord, description)
      case 31:
        FUZZ_COUNT(GetNumberOfAlertInfo)
      case 32:
        FUZZ_ROW(GetAlertInfo, AlertInfoRecord, description)
      case 33: {
        Out<int> count;
        // Written out because this count takes a further argument, for which FUZZ_COUNT has no
        // place. The cast turns -1 into the largest unsigned value.
        int rc = ovx_.GetNumberOfJobInfo(handle(), static_cast<unsigned>(number()), &count.value);
        check(call, "OvxGetNumberOfJobInfo", rc, count.untouched());
        break;
      }
      case 34:
        FUZZ_ROW(GetJobInfo, JobInfoRecord, text5)
#undef FUZZ_COUNT
#undef FUZZ_ROW
      case 35: {
        Out<PrinterInfo> pair;
        check(call, "OvxGetPrinterInfo", ovx_.GetPrinterInfo(handle(), &pair.value),
              pair.untouched());
        break;
      }
      case 36:
        check(call, "OvxCancelJob", ovx_.CancelJob(handle(), text()), true);
        break;
      case 37: {
        Out<int> charset;
        int rc = ovx_.GetCharSet(handle(), static_cast<unsigned>(number()), &charset.value);
        check(call, "OvxGetCharSet", rc, charset.untouched());
        break;
      }
      case 38: {
        // Releasing only what is no live handle of this run.
        TekaHandle h = random() % 2 ? released : static_cast<TekaHandle>(&not_a_plugin);
        // Either family is asked to release it and must leave it alone. The two live handles stay
        // out of this draw because the rest of the run and the final UnInit calls need them.
        if (random() % 2) {
          ovx_.UnInit(h);
        } else {
          teka_.UnInit(h);
        }
        break;
      }
      default: {
        // With no place to put a handle there is nothing to release afterwards; only the code
        // counts.
        check(call, "Init(null)", random() % 2 ? ovx_.Init(nullptr) : teka_.Init(nullptr), true);
        break;
      }
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  std::ostringstream seen;
  for (const auto& [function, codes] : results) {
    seen << function << ":";
    for (const auto& [code, calls] : codes) seen << " " << code << "x" << calls;
    seen << "\n";
  }
  // Puts the tally into GoogleTest's report file; the printf below also shows it on the console
  // when the test passes.
  RecordProperty("results", seen.str());
  // The run reached the device as well as the argument checks.
  EXPECT_GT(results["GetNumberOfStorageInfo"][TEKA_OK], 0) << seen.str();
  // Guards against a run that passes because every call was turned away early. A success here
  // needs the Ovx handle, drawn 3 times in 8, and a row that exists. After a change to the seed,
  // the pools or the cases, look at the printed tally if this fails.
  EXPECT_GT(results["GetStorageInfo"][TEKA_OK], 0) << seen.str();
  std::printf("%s", seen.str().c_str());

  // The handles go while the library is still loaded; TearDown unloads it after the test body.
  ovx_.UnInit(ovx);
  teka_.UnInit(teka);
}

}  // namespace
