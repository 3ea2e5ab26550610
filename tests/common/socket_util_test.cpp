// The socket utility: address texts in both variants, canonical texts,
// same-host tests and whether a protocol can be used.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>

#include "common/socket_layer.h"
#include "kxc_ipx_text.h"
#include "kxc_result.h"
#include "support/alloc_failure.h"

namespace {

using namespace sockettest;

// One row holds the expectations for both variants, because the same text can be read by one and
// refused by the other: "fe80::1" is IPv6 for the new variant and out of range for the old. A null
// canonical text means that the call must leave the buffer pointer null.
struct TextCase {
  const char* text;
  // New variant: result, protocol, canonical text (null: no canonical text).
  int new_result;
  EProtocol new_protocol;
  const char* new_canonical;
  // Old variant.
  int old_result;
  EProtocol old_protocol;
  const char* old_canonical;
};

constexpr int kOk = KXC_OK;
constexpr int kFail = KXC_E_FAIL;
// In the table this is how the old variant refuses a text, where the new one answers kFail.
constexpr int kRange = KXC_E_OUT_OF_RANGE;

// Many refused rows are near misses that a lenient number reader would accept. In
// "4294967297.1.1.1" the first part is 2^32 + 1, which would wrap to 1 in 32 bits and look like
// 1.1.1.1. Canonical IPv6 is shortened and put in lower case, while IPX text comes back in the
// case it was given.
const TextCase kTexts[] = {
    {"192.168.0.1", kOk, kUdp, "192.168.0.1", kOk, kUdp, "192.168.0.1"},
    {"255.255.255.255", kOk, kUdp, "255.255.255.255", kOk, kUdp, "255.255.255.255"},
    // Decimal with leading zeros, in both variants; never octal.
    {"010.001.002.003", kOk, kUdp, "10.1.2.3", kOk, kUdp, "10.1.2.3"},
    {"010.1.2.3", kOk, kUdp, "10.1.2.3", kOk, kUdp, "10.1.2.3"},
    // What the C library would also take as IPv4.
    {"1.2.3", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"0x7f.0.0.1", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"1.2.3.4 ", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {" 1.2.3.4", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"+1.2.3.4", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"1.2.3.4.5", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"256.1.1.1", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"4294967297.1.1.1", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"1..2.3", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"fe80::1", kOk, kUdp6, "fe80::1", kRange, kNone, nullptr},
    {"FE80:0:0:0:0:0:0:0001", kOk, kUdp6, "fe80::1", kRange, kNone, nullptr},
    {"0000:0000:0000:0000:0000:0000:0000:0000", kOk, kUdp6, "::", kRange, kNone, nullptr},
    {"::ffff:10.1.2.3", kOk, kUdp6, "::ffff:10.1.2.3", kRange, kNone, nullptr},
    {"fe80::1::2", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"0a0b0c0d:0e0f10111213", kOk, kIpx, "0a0b0c0d:0e0f10111213", kOk, kIpx,
     "0a0b0c0d:0e0f10111213"},
    {"0A0B0C0D:0E0F10111213", kOk, kIpx, "0A0B0C0D:0E0F10111213", kOk, kIpx,
     "0A0B0C0D:0E0F10111213"},
    {"0a0b0c0d:0e0f1011121", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"0a0b0c0d:0e0f101112131", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"0a0b0c0d:0e0f1011121 ", kFail, kNone, nullptr, kRange, kNone, nullptr},
    // Host names are never looked up.
    {"localhost", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"ip6-localhost", kFail, kNone, nullptr, kRange, kNone, nullptr},
    {"", kFail, kNone, nullptr, kRange, kNone, nullptr},
};

class SocketUtilTexts : public SocketLayer {};

// Runs each row through both utility classes directly, so the outcome does not depend on which
// variant the library would pick by itself. Protocol and canonical text must agree on the result
// code for the same input.
TEST_F(SocketUtilTexts, EachVariantReadsAndCanonicalisesTexts) {
  const CKxcSocketUtilNew fresh;
  const CKxcSocketUtilOld old;
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.text);
    for (bool is_new : {true, false}) {
      // Without the cast the two branches would be unrelated class types and the conditional would
      // not compile; with it, both become the common base.
      const CKxcSocketUtil& util = is_new ? static_cast<const CKxcSocketUtil&>(fresh) : old;
      int want = is_new ? c.new_result : c.old_result;
      const char* canonical = is_new ? c.new_canonical : c.old_canonical;
      // 99 is not an expected value in any row, so a refused text passes only if the call really
      // writes kNone.
      EProtocol protocol = static_cast<EProtocol>(99);
      EXPECT_EQ(util.get_protocol(c.text, &protocol), want) << (is_new ? "new" : "old");
      EXPECT_EQ(protocol, is_new ? c.new_protocol : c.old_protocol) << (is_new ? "new" : "old");
      IKxcStringBuffer<char>* raw = nullptr;
      EXPECT_EQ(util.get_host_address(c.text, &raw), want) << (is_new ? "new" : "old");
      Text text(raw);
      if (canonical == nullptr) {
        EXPECT_FALSE(text);
      } else {
        // ASSERT leaves the test here, so a null buffer is reported and not dereferenced on the
        // next line.
        ASSERT_TRUE(text);
        EXPECT_STREQ(text->get_buffer(), canonical);
      }
    }
  }
}

// A link-local scope stays in the canonical text, written as the number.
TEST_F(SocketUtilTexts, ScopesSurvive) {
  // The index of the loopback interface differs between machines, so the expected text is built at
  // run time. if_nametoindex returns 0 when there is no such interface.
  unsigned index = if_nametoindex("lo");
  ASSERT_NE(index, 0u);
  std::string numbered = "fe80::1%" + std::to_string(index);
  // The scope given as a name and as a number must both end in the numbered form: with index 1,
  // "FE80::1%lo" and "fe80::1%1" both give "fe80::1%1".
  for (const std::string& text : {std::string("FE80::1%lo"), numbered}) {
    IKxcStringBuffer<char>* raw = nullptr;
    ASSERT_EQ(kxc_get_host_address(text.c_str(), &raw), KXC_OK) << text;
    Text canonical(raw);
    EXPECT_STREQ(canonical->get_buffer(), numbered.c_str());
  }
}

// The output variables stay uninitialised because only the result codes are looked at. Each call
// has one null argument, with the others usable, so a refusal can be put down to that argument.
TEST_F(SocketUtilTexts, NullArgumentsAreRefused) {
  EProtocol protocol;
  bool flag;
  IKxcStringBuffer<char>* text;
  EXPECT_EQ(kxc_get_address_protocol(nullptr, &protocol), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_get_address_protocol("1.2.3.4", nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_get_host_address(nullptr, &text), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_get_host_address("1.2.3.4", nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_is_address_text("1.2.3.4", nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_is_same_host("1.2.3.4", nullptr, &flag), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_is_same_host("1.2.3.4", "1.2.3.4", nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxc_is_protocol_available(kUdp, nullptr), KXC_E_INVALID_ARG);
}

// The result code and the answer are separate columns, since two different hosts are a successful
// comparison with a false answer, while an unreadable text is a failure.
struct SameHostCase {
  const char* first;
  const char* second;
  int new_result;
  bool new_same;
  int old_result;
  bool old_same;
};

TEST_F(SocketUtilTexts, SameHostComparesCanonicalTexts) {
  const SameHostCase cases[] = {
      {"10.1.2.3", "010.1.2.3", kOk, true, kOk, true},
      {"10.1.2.3", "10.1.2.4", kOk, false, kOk, false},
      {"00000001:0a0b0c0d0e0f", "00000001:0a0b0c0d0e0f", kOk, true, kOk, true},
      {"fe80::1", "FE80:0::1", kOk, true, kRange, false},
      {"::ffff:10.1.2.3", "10.1.2.3", kOk, false, kRange, false},
      {"printer", "10.1.2.3", kFail, false, kRange, false},
      {"10.1.2.3", "printer", kFail, false, kRange, false},
  };
  for (bool is_new : {true, false}) {
    Provider provider;
    // Taking getnameinfo away makes the free function answer as the old variant, which is how the
    // old columns are reached without naming a class.
    if (!is_new) provider.missing_functions = {"getnameinfo"};
    // The utility has to be dropped after the provider is changed, so that the next call chooses
    // its variant again under the new conditions.
    unload();
    for (const SameHostCase& c : cases) {
      SCOPED_TRACE(std::string(c.first) + " / " + c.second + (is_new ? " new" : " old"));
      bool same = false;
      EXPECT_EQ(kxc_is_same_host(c.first, c.second, &same), is_new ? c.new_result : c.old_result);
      EXPECT_EQ(same, is_new ? c.new_same : c.old_same);
    }
    // Unloading while this round's provider still exists keeps the chosen variant from carrying
    // over into the next round.
    unload();
  }
}

// The flag starts as the opposite of what a careless write would leave: true before the failing
// call, which must not touch it, and false before the successful one, which must set it.
TEST_F(SocketUtilTexts, IsAddressTextLeavesTheFlagOnFailure) {
  bool flag = true;
  EXPECT_EQ(kxc_is_address_text("printer.local", &flag), KXC_E_FAIL);
  EXPECT_TRUE(flag);
  flag = false;
  EXPECT_EQ(kxc_is_address_text("::1", &flag), KXC_OK);
  EXPECT_TRUE(flag);
}

// The ten bytes are written as four, a colon and six, hence 8 and 12 digits and 21 characters in
// all. Formatting gives lower case, and parsing takes either case.
TEST(IpxText, ReadsOnlyEightAndTwelveDigits) {
  const unsigned char bytes[10] = {0x00, 0x00, 0x00, 0x01, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xff};
  char text[KXC_IPX_TEXT_LENGTH + 1];
  kxc_format_ipx_text(bytes, text);
  EXPECT_STREQ(text, "00000001:0a0b0c0d0eff");
  unsigned char read[10] = {};
  ASSERT_TRUE(kxc_parse_ipx_text("00000001:0A0B0C0D0EFF", read));
  EXPECT_EQ(std::memcmp(read, bytes, sizeof bytes), 0);
  // The list covers wrong lengths, a wrong separator and characters that are not hex digits.
  // "0000001:00a0b0c0d0eff" has the right total of 21 characters but its colon is one place early,
  // so checking the length alone would not refuse it. Blanks, signs and "0x" are what the C number
  // functions would skip or accept.
  for (const char* bad :
       {"", "00000001:0a0b0c0d0ef", "00000001:0a0b0c0d0eff0", "0000001:00a0b0c0d0eff",
        "00000001 0a0b0c0d0eff", " 0000001:0a0b0c0d0eff", "0000000g:0a0b0c0d0eff",
        "+0000001:0a0b0c0d0eff", "0x000001:0a0b0c0d0eff", "00000001:0a0b0c0d0e-f"}) {
    // The sevens show that a refused text has not begun to overwrite the output.
    unsigned char untouched[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(kxc_parse_ipx_text(bad, untouched)) << bad;
    EXPECT_EQ(untouched[0], 7) << bad;
  }
  EXPECT_FALSE(kxc_parse_ipx_text(nullptr, read));
}

TEST(AddressFamilies, MapBothWays) {
  EXPECT_EQ(kxc_protocol_from_family(AF_INET), kUdp);
  EXPECT_EQ(kxc_protocol_from_family(AF_INET6), kUdp6);
  EXPECT_EQ(kxc_protocol_from_family(AF_IPX), kIpx);
  EXPECT_EQ(kxc_protocol_from_family(AF_UNIX), kNone);
  // Going to a family and back must give the same protocol, so the two mappings cannot drift
  // apart.
  for (EProtocol p : {kUdp, kUdp6, kIpx})
    EXPECT_EQ(kxc_protocol_from_family(kxc_family_from_protocol(p)), p);
  EXPECT_EQ(kxc_family_from_protocol(kNone), AF_UNSPEC);
  // The value 3 is none of the three protocols above and must fall through to the unspecified
  // family.
  EXPECT_EQ(kxc_family_from_protocol(static_cast<EProtocol>(3)), AF_UNSPEC);
}

// Whether IPv4 and IPv6 can be used, from the adapter lists.
struct AvailabilityCase {
  const char* name;
  std::vector<platform::AdapterRecord> adapters;
  bool udp;
  bool udp6;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const AvailabilityCase& c, std::ostream* os) { *os << c.name; }

class Availability : public SocketLayer, public ::testing::WithParamInterface<AvailabilityCase> {};

// For each adapter table, asks for IPv4 and IPv6 and checks that the answer comes from the list
// alone, without starting the socket library again.
TEST_P(Availability, FollowsTheAdapters) {
  Provider provider;
  Adapters adapters;
  adapters.table = GetParam().adapters;
  // Loading comes before the counter is read, so start-ups made by loading are not mistaken for a
  // trial socket.
  ASSERT_EQ(kxc_get_socket_util(), KXC_OK);
  int startups = g_startups;
  // Both flags start as the opposite of the expected answer, so a call that writes nothing fails
  // the test.
  bool udp = !GetParam().udp;
  bool udp6 = !GetParam().udp6;
  EXPECT_EQ(kxc_is_protocol_available(kUdp, &udp), KXC_OK);
  EXPECT_EQ(kxc_is_protocol_available(kUdp6, &udp6), KXC_OK);
  EXPECT_EQ(udp, GetParam().udp);
  EXPECT_EQ(udp6, GetParam().udp6);
  EXPECT_EQ(g_startups, startups) << "a readable list needs no trial socket";
}

using platform::kIfTypeEthernet;
using platform::kIfTypeSoftwareLoopback;
using platform::kIfTypeTunnel;

// Loopback addresses count for neither protocol. A tunnel counts for IPv4 but not for IPv6, so the
// "Tunnels" row expects true and false although both addresses are usable ones. In
// "FirstAddressZero" the unspecified first address decides, and the good second one is not
// considered.
INSTANTIATE_TEST_SUITE_P(
    Tables, Availability,
    ::testing::Values(
        AvailabilityCase{"NoAdapter", {}, false, false},
        AvailabilityCase{"OnlyLoopback",
                         {adapter(kIfTypeSoftwareLoopback, {"127.0.0.1"}, {"::1"})},
                         false,
                         false},
        AvailabilityCase{"NoAddressYet", {adapter(kIfTypeEthernet, {}, {})}, false, false},
        AvailabilityCase{"Ethernet",
                         {adapter(kIfTypeSoftwareLoopback, {"127.0.0.1"}, {"::1"}),
                          adapter(kIfTypeEthernet, {"192.168.1.20"}, {"fe80::2"})},
                         true,
                         true},
        AvailabilityCase{"IPv6Only", {adapter(kIfTypeEthernet, {}, {"2001:db8::5"})}, false, true},
        // Only the first address of an adapter counts.
        AvailabilityCase{"FirstAddressZero",
                         {adapter(kIfTypeEthernet, {"0.0.0.0", "10.0.0.1"}, {"::", "fe80::1"})},
                         false,
                         false},
        AvailabilityCase{
            "Tunnels", {adapter(kIfTypeTunnel, {"10.8.0.1"}, {"2001:db8::1"})}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a readable list IPv4 is decided by opening a socket, while IPv6 is simply reported as
// unavailable. The two rounds reach this state by an unreadable list and by a missing helper
// module.
TEST_F(SocketUtilTexts, AnUnreadableListLeavesIPv4ToATrialSocket) {
  for (bool helper_missing : {false, true}) {
    SCOPED_TRACE(helper_missing ? "no iphlpapi.dll" : "list unreadable");
    Provider provider;
    Adapters adapters;
    adapters.readable = false;
    if (helper_missing) provider.missing_modules = {"iphlpapi.dll"};
    unload();
    ASSERT_EQ(kxc_get_socket_util(), KXC_OK);
    int startups = g_startups;
    bool udp = false;
    bool udp6 = true;
    EXPECT_EQ(kxc_is_protocol_available(kUdp, &udp), KXC_OK);
    EXPECT_EQ(kxc_is_protocol_available(kUdp6, &udp6), KXC_OK);
    EXPECT_TRUE(udp);
    EXPECT_FALSE(udp6);
    // More start-ups than before prove that the trial took place, and the next check proves that
    // every start-up has been matched by a clean-up.
    EXPECT_GT(g_startups, startups);
    EXPECT_EQ(g_cleanups, g_startups);
    unload();
  }
}

// An unsupported or unknown protocol number is not an error: the call succeeds and answers false.
TEST_F(SocketUtilTexts, OtherProtocolsNeedASocket) {
  for (int p : {0, 2, 3, 5, -1}) {
    bool available = true;
    EXPECT_EQ(kxc_is_protocol_available(static_cast<EProtocol>(p), &available), KXC_OK) << p;
    EXPECT_FALSE(available) << p;  // IPX has no transport here
  }
}

// Repeats the calls with allocations failing in turn. Each call may succeed or report lack of
// memory, but a successful one must give the right answer and not a half-finished one.
TEST_F(SocketUtilTexts, MemoryRunningOutLosesNothing) {
  Adapters adapters;
  adapters.table = {adapter(kIfTypeEthernet, {"10.0.0.2"}, {"fe80::2"})};
  unsigned failed = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    // Dropping the utility before arming puts its loading inside the stretch where allocations can
    // fail.
    unload();
    f.arm();
    bool udp = false;
    bool udp6 = false;
    bool same = false;
    IKxcStringBuffer<char>* raw = nullptr;
    // The elements of a braced list are evaluated from left to right, so results[0] to results[3]
    // belong to the calls in the order written.
    int results[] = {kxc_is_protocol_available(kUdp, &udp), kxc_is_protocol_available(kUdp6, &udp6),
                     kxc_get_host_address("::1", &raw),
                     kxc_is_same_host("1.2.3.4", "1.2.3.4", &same)};
    Text text(raw);
    f.disarm();
    for (int r : results) EXPECT_TRUE(r == KXC_OK || r == KXC_E_OUT_OF_MEMORY) << r;
    if (results[0] == KXC_OK) {
      EXPECT_TRUE(udp);
    }
    if (results[1] == KXC_OK) {
      EXPECT_TRUE(udp6);
    }
    if (results[2] == KXC_OK) {
      EXPECT_STREQ(text->get_buffer(), "::1");
    }
    if (results[3] == KXC_OK) {
      EXPECT_TRUE(same);
    }
  });
  // A lower bound shows that the failures really reached these calls; with no failing run the
  // checks above would prove little.
  EXPECT_GE(failed, 4u);
}

}  // namespace
