// The Ovx functions through the built library as a C client calls them,
// where no request leaves (argument checks, commands, a handle without an
// opened device), and the query object's pieces that need no device: job
// indexes, DateAndTime values, index octets, type look-ups and text cuts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ovx_client.h"
#include "plugin/kxp_bidi.h"
#include "plugin/kxp_text.h"
#include "plugin_support.h"
#include "teka_client.h"

namespace {

using plugintest::no_usm;

// Gives each test its own loaded client and one fresh Ovx handle. No device is opened here, so
// calls that need one can be expected to answer TEKA_E_NO_DEVICE.
class OvxCalls : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs and has to cope with a
  // half-made fixture.
  void SetUp() override {
    char error[256] = "";
    ASSERT_EQ(ovx_client_load(&ovx_, NORVOTEKAS3_LIBRARY, error, sizeof error), 0) << error;
    ASSERT_EQ(ovx_.Init(&handle_), TEKA_OK);
  }
  void TearDown() override {
    // A failed load leaves library null, and then no function pointer may be called. The handle
    // goes first, because UnInit is code inside the library that the unload releases. If only Init
    // failed, handle_ may still be null, which UnInit ignores.
    if (ovx_.library != nullptr) {
      ovx_.UnInit(handle_);
      ovx_client_unload(&ovx_);
    }
  }
  OvxClient ovx_{};
  TekaHandle handle_ = nullptr;
};

TEST_F(OvxCalls, TheArgumentEdgeCasesAnswerAsTheInterfaceSays) {
  const OvxClient& c = ovx_;
  TekaHandle h = handle_;
  TekaHandle teka = nullptr;
  char error[256] = "";
  TekaClient tc{};
  // A second client of the same library supplies a live handle of the other interface. It is
  // neither null nor an Ovx handle, so the rows using it show that the kind of a handle is
  // checked, not just its presence.
  ASSERT_EQ(teka_client_load(&tc, NORVOTEKAS3_LIBRARY, error, sizeof error), 0) << error;
  ASSERT_EQ(tc.Init(&teka), TEKA_OK);

  // 77 and "untouched" are marks that no call below should overwrite; they are compared again once
  // all the cases have run.
  int count = 77;
  int charset = 77;
  long number = 77;
  unsigned long unsigned_number = 77;
  int16_t flag = 77;
  char text[256] = "untouched";
  StorageInfoRecord storage{};
  DeviceInfoRecord device{};
  InputTrayInfoRecord input{};
  OutputTrayInfoRecord output{};
  TonerInfoRecord toner{};
  AlertInfoRecord alert{};
  JobInfoRecord job{};
  PrinterInfo status{};
  // The calls run while this array is being initialized, from top to bottom and on the same
  // handle, so what one row sets is still there for the next. Where a call could fail for two
  // reasons, the wanted code also fixes the order of the checks: job kind 3 answers
  // TEKA_E_INVALID_ARG although no device is open, while alert row -1 answers TEKA_E_NO_DEVICE
  // before its index matters.
  const struct {
    const char* what;
    ApiResult got;
    ApiResult want;
  } cases[] = {
      // Null handles and pointers come first.
      {"Init without an out pointer", c.Init(nullptr), TEKA_E_INVALID_ARG},
      {"command with a null handle", c.CommandString(nullptr, OVX_CMD_COMMUNITY_FIND, "x"),
       TEKA_E_INVALID_ARG},
      {"null command", c.CommandString(h, nullptr, "x"), TEKA_E_INVALID_ARG},
      {"null value", c.CommandString(h, OVX_CMD_COMMUNITY_FIND, nullptr), TEKA_E_INVALID_ARG},
      {"a TEKA handle", c.CommandString(teka, OVX_CMD_COMMUNITY_FIND, "x"), TEKA_E_INVALID_ARG},
      {"count of a TEKA handle", c.GetNumberOfStorageInfo(teka, &count), TEKA_E_INVALID_ARG},
      {"null count", c.GetNumberOfStorageInfo(h, nullptr), TEKA_E_INVALID_ARG},
      {"null record", c.GetTonerInfo(h, 0, nullptr), TEKA_E_INVALID_ARG},
      {"null job identifier", c.CancelJob(h, nullptr), TEKA_E_INVALID_ARG},
      {"null filter", c.FindAddFilter(h, nullptr), TEKA_E_INVALID_ARG},
      {"null address", c.InitDevice(h, nullptr, 1, 100, 0), TEKA_E_INVALID_ARG},
      {"null option key", c.GetOptionValueInteger(h, nullptr, 0, &number), TEKA_E_INVALID_ARG},
      // Commands are compared whole.
      {"find community", c.CommandString(h, OVX_CMD_COMMUNITY_FIND, "lab"), TEKA_OK},
      {"write community, empty", c.CommandString(h, OVX_CMD_COMMUNITY_WRITE, ""), TEKA_OK},
      {"get-option community", c.CommandString(h, OVX_CMD_COMMUNITY_GET_OPTION, "lab"), TEKA_OK},
      {"lower-case f", c.CommandString(h, "CmdSetCommunityfind", "lab"), TEKA_E_NOT_SUPPORTED},
      {"trailing blank", c.CommandString(h, "CmdSetCommunityFind ", "lab"), TEKA_E_NOT_SUPPORTED},
      {"a community over 255",
       c.CommandString(h, OVX_CMD_COMMUNITY_FIND, std::string(256, 'c').c_str()),
       TEKA_E_INVALID_ARG},
      {"integer command", c.CommandInteger(h, OVX_CMD_COMMUNITY_FIND, 1), TEKA_E_NOT_SUPPORTED},
      {"integer command, null", c.CommandInteger(h, nullptr, 1), TEKA_E_INVALID_ARG},
      // Kinds out of range, before the device is looked at.
      {"job kind 3", c.GetNumberOfJobInfo(h, 3, &count), TEKA_E_INVALID_ARG},
      {"job kind UINT_MAX", c.GetNumberOfJobInfo(h, UINT_MAX, &count), TEKA_E_INVALID_ARG},
      {"character-set kind 2", c.GetCharSet(h, 2, &charset), TEKA_E_INVALID_ARG},
      // Transports.
      {"search over IPX without a target", c.FindDeviceSNMP(h, nullptr, 2, 100, 0, &count),
       TEKA_E_INVALID_ARG},
      {"search over transport 3", c.FindDeviceSNMP(h, nullptr, 3, 100, 0, &count),
       TEKA_E_NOT_SUPPORTED},
      {"search over transport 4", c.FindDeviceSNMP(h, nullptr, 4, 100, 0, &count),
       TEKA_E_INVALID_ARG},
      {"open over transport 0", c.InitDevice(h, "192.0.2.1", 0, 100, 0), TEKA_E_INVALID_ARG},
      // Nothing opened yet.
      {"storage count", c.GetNumberOfStorageInfo(h, &count), TEKA_E_NO_DEVICE},
      {"storage row", c.GetStorageInfo(h, 0, &storage), TEKA_E_NO_DEVICE},
      {"device count", c.GetNumberOfDeviceInfo(h, &count), TEKA_E_NO_DEVICE},
      {"device row", c.GetDeviceInfo(h, 0, &device), TEKA_E_NO_DEVICE},
      {"input trays", c.GetNumberOfInputTrayInfo(h, &count), TEKA_E_NO_DEVICE},
      {"input tray row", c.GetInputTrayInfo(h, 0, &input), TEKA_E_NO_DEVICE},
      {"output trays", c.GetNumberOfOutputTrayInfo(h, &count), TEKA_E_NO_DEVICE},
      {"output tray row", c.GetOutputTrayInfo(h, 0, &output), TEKA_E_NO_DEVICE},
      {"toners", c.GetNumberOfTonerInfo(h, &count), TEKA_E_NO_DEVICE},
      {"toner row", c.GetTonerInfo(h, 0, &toner), TEKA_E_NO_DEVICE},
      {"alerts", c.GetNumberOfAlertInfo(h, &count), TEKA_E_NO_DEVICE},
      {"alert row", c.GetAlertInfo(h, -1, &alert), TEKA_E_NO_DEVICE},
      {"jobs", c.GetNumberOfJobInfo(h, 0, &count), TEKA_E_NO_DEVICE},
      {"job row", c.GetJobInfo(h, 0, &job), TEKA_E_NO_DEVICE},
      {"status pair", c.GetPrinterInfo(h, &status), TEKA_E_NO_DEVICE},
      {"character set", c.GetCharSet(h, 0, &charset), TEKA_E_NO_DEVICE},
      {"cancel", c.CancelJob(h, "ABC"), TEKA_E_NO_DEVICE},
      {"option refresh", c.RefreshOptions(h), TEKA_E_NO_DEVICE},
      {"flag option", c.GetOptionValueBoolean(h, "Scanner", 0, &flag), TEKA_E_NO_DEVICE},
      {"number option", c.GetOptionValueInteger(h, "MemorySizeInKByte", 0, &number),
       TEKA_E_NO_DEVICE},
      {"unsigned option", c.GetOptionValueUInteger(h, "MemorySizeInKByte", 0, &unsigned_number),
       TEKA_E_NO_DEVICE},
      {"text option", c.GetOptionValueString(h, "SysName", 0, text), TEKA_E_NO_DEVICE},
      {"refresh, null handle", c.RefreshOptions(nullptr), TEKA_E_INVALID_ARG},
  };
  // All results are already in, so this loop only compares them. EXPECT lets every wrong row be
  // reported, each by its text.
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  // count went into many failing calls, among them searches, table counts and job counts. Still
  // being 77 shows that an error leaves the caller's variable alone, so a client can't mistake a
  // leftover 0 for an empty table.
  EXPECT_EQ(count, 77);
  EXPECT_EQ(charset, 77);
  EXPECT_EQ(number, 77);
  EXPECT_EQ(flag, 77);
  EXPECT_STREQ(text, "untouched");

  // The 16-bit answers.
  EXPECT_EQ(c.IsSupportedOID(nullptr, "1.3"), TEKA_E_INVALID_ARG);
  // Here 0 means "not supported" and is no error code: without a device, or without an identifier,
  // the answer is simply no. Only the null handle above is reported as an error.
  EXPECT_EQ(c.IsSupportedOID(h, "1.3"), 0) << "no device opened";
  EXPECT_EQ(c.IsSupportedOID(h, nullptr), 0);
  char a[64] = "a", m[64] = "m", e[1] = {'e'}, d[512] = "d";
  // With no search made there is no device to hand out, so the answer is 0 and the address buffer
  // keeps its "a". The array e is a single byte without a terminator, so it must not be read as a
  // string.
  EXPECT_EQ(c.GetDeviceNext(h, a, m, e, d), 0);
  EXPECT_STREQ(a, "a");
  // A null handle is ignored where nothing is returned.
  c.FindClearFilter(nullptr);
  // These calls return nothing to compare; the check is that the test gets past them.
  c.FindResetPosition(nullptr);
  c.UnInit(nullptr);

  // The TEKA handle is released through tc's own pointer, so this has to come before tc is
  // unloaded. The Ovx handle stays valid until TearDown.
  tc.UnInit(teka);
  teka_client_unload(&tc);
}

// The index is 101, the number of bytes, then each byte in decimal: "ABC" has 3 bytes, 65, 66 and
// 67, and gives 101.3.65.66.67. The length is written even when it is 0. CancelJob addresses a job
// by this same form, so a change here changes which object a cancel is sent to.
TEST(JobIndex, IsTheIdentifiersUnsignedBytesAfterItsLength) {
  const struct {
    std::string id;
    std::string index;
  } cases[] = {
      {"ABC", "101.3.65.66.67"},
      {"", "101.0"},
      // Bytes above 0x7F are numbers up to 255, never negative.
      {"J\xe9\xff", "101.3.74.233.255"},
      {std::string(300, 'z'),
       [] {
         // 300 doesn't fit in one byte, and the whole index is 7 + 300 * 4 = 1207 characters long,
         // so neither a length kept in a byte nor a short fixed buffer would pass.
         std::string s = "101.300";
         for (int i = 0; i < 300; ++i) s += ".122";
         return s;
       }()},
  };
  for (const auto& k : cases) {
    CKxcString index;
    // ASSERT, because after a failure the index text would say nothing.
    ASSERT_EQ(COvxPluginBiDi::BuildJobIndex(k.id.c_str(), &index), KXC_OK);
    EXPECT_EQ(std::string(index.get_text()), k.index);
  }
  CKxcString index;
  EXPECT_EQ(COvxPluginBiDi::BuildJobIndex(nullptr, &index), KXC_E_INVALID_ARG);
}

// The year is two octets, high one first: 0x07 0xdb is 7 * 256 + 219 = 2011. Month, day, hour,
// minutes and seconds take one octet each. The strings are built with explicit lengths because
// they hold zero octets, at which a plain literal would end.
TEST(JobDateTime, IsUnpackedFromTheFirstSevenOctets) {
  const struct {
    std::string octets;
    JobDateTime want;
  } cases[] = {
      {std::string("\x07\xdb\x0c\x11\x00\x05\x09\x00", 8), {2011, 12, 17, 0, 5, 9}},
      // Deci-seconds and the time zone are dropped.
      {std::string("\x07\xe9\x01\x02\x17\x3b\x3b\x09+\x02\x00", 11), {2025, 1, 2, 23, 59, 59}},
      // Missing octets count as 0.
      {std::string("\x07\xe9\x03", 3), {2025, 3, 0, 0, 0, 0}},
      {std::string(), {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    // Starting from 9 everywhere shows that fields without an octet are really set to 0 and not
    // just left as they were.
    JobDateTime t{9, 9, 9, 9, 9, 9};
    COvxPluginBiDi::UnpackDateAndTime(reinterpret_cast<const unsigned char*>(k.octets.data()),
                                      static_cast<int>(k.octets.size()), &t);
    // memcmp compares all the fields at once but also any padding between them, so a new field of
    // a different size could make equal times look different.
    EXPECT_EQ(std::memcmp(&t, &k.want, sizeof t), 0)
        << k.octets.size() << " octets: " << t.year << "-" << t.month << "-" << t.day << " "
        << t.hour << ":" << t.minutes << ":" << t.seconds;
  }
}

TEST(JobIndexOctets, AreTheSubIdentifiersAfterTheFirstTwoUpToEightAndTheFirstZero) {
  const struct {
    const char* suffix;
    int rc;
    const char* text;
  } cases[] = {
      {"1.2.65.66.67", KXC_OK, "ABC"},     {"1.2", KXC_OK, ""},
      {"1.2.65.0.66", KXC_OK, "A"},        {"1.2.65.66.67.68.69.70.71.72.73", KXC_OK, "ABCDEFGH"},
      {"1.2.195.169", KXC_OK, "\xc3\xa9"}, {"1.2.65.256", KXC_E_VALUE_RANGE, "untouched"},
  };
  for (const auto& k : cases) {
    char out[256] = "untouched";
    EXPECT_EQ(COvxPluginBiDi::ReadIndexOctets(k.suffix, out), k.rc) << k.suffix;
    EXPECT_STREQ(out, k.text) << k.suffix;
  }
}

// Codes have gaps, so 7 and 110 give 0 although larger codes exist. A longer identifier (ending in
// .4.0) and a shorter one (without the last number) both miss, which rules out matching by prefix.
// The row counts are written by hand and have to follow the tables when rows are added or removed.
TEST(TypeTables, GiveTheCodeOfAnIdentifierEqualInFullAndZeroOtherwise) {
  const struct {
    const SKxpTypeRow* table;
    unsigned rows;
    const char* oid;
    int code;
  } cases[] = {
      {StorageTypeTable, 8, "1.3.6.1.2.1.25.2.1.4", 4},
      {StorageTypeTable, 8, "1.3.6.1.2.1.25.2.1.8", 8},
      {StorageTypeTable, 8, "1.3.6.1.2.1.25.2.1.9", 0},
      {StorageTypeTable, 8, "1.3.6.1.2.1.25.2.1.4.0", 0},
      {StorageTypeTable, 8, "1.3.6.1.2.1.25.2.1", 0},
      {DeviceTypeTable, 38, "1.3.6.1.2.1.25.3.1.5", 5},
      {DeviceTypeTable, 38, "1.3.6.1.2.1.25.3.1.7", 0},
      {DeviceTypeTable, 38, "1.3.6.1.2.1.25.3.1.21", 21},
      {DeviceTypeTable, 38, "1.3.6.1.4.1.32473.8.52.2.109", 109},
      {DeviceTypeTable, 38, "1.3.6.1.4.1.32473.8.52.2.110", 0},
      {DeviceTypeTable, 38, "1.3.6.1.4.1.32473.8.52.2.154", 154},
      {DeviceTypeTable, 38, "1.3.6.1.4.1.32473.8.52.2.207", 207},
      {DeviceTypeTable, 38, "1.3.6.1.4.1.32473.8.52.2.208", 0},
      {JobTypeTable, 12, "1.3.6.1.4.1.32473.8.58.2.12", 12},
      {JobTypeTable, 12, "1.3.6.1.4.1.32473.8.58.2.13", 0},
      {JobTypeTable, 12, "", 0},
      {JobTypeTable, 12, nullptr, 0},
  };
  for (const auto& k : cases) {
    // Streaming a null char pointer is undefined, so the null case is printed as a word.
    EXPECT_EQ(COvxPluginBiDi::LookupTypeCode(k.oid, k.table, k.rows), k.code)
        << (k.oid != nullptr ? k.oid : "null");
  }
}

// The result is a number of bytes, at most max. "a" and a three-byte character need 4 bytes, so
// with room for 3 only the "a" stays. In Shift_JIS, "a" and two pairs need 5, so room for 4 keeps
// 1 + 2 = 3. The last row holds half-width katakana, which are single bytes, so a cut between them
// is allowed.
TEST(TextCut, KeepsWholeCharactersWithinTheField) {
  const struct {
    std::string text;
    std::size_t max;
    int charset;
    std::size_t kept;
  } cases[] = {
      {"abcdef", 4, 0, 4},
      {"abc", 4, 0, 3},
      // UTF-8: a two-byte, a three-byte and a four-byte character across the cut.
      {"ab\xc3\xa9", 3, 106, 2},
      {"ab\xc3\xa9", 4, 106, 4},
      {"a\xe2\x82\xac", 3, 106, 1},
      {"a\xf0\x9d\x84\x9e!", 4, 106, 1},
      {"a\xf0\x9d\x84\x9e!", 5, 106, 5},
      // Bytes that are no UTF-8 sequence (Latin-1 "é©") are single characters.
      {"ab\xe9\xa9x", 3, 4, 3},
      {"ab\xe9\xa9x", 4, 4, 4},
      // Shift_JIS: a double-byte character is kept or left out whole, also
      // where its second byte looks like ASCII.
      {"a\x82\xa0\x82\xa2", 4, KXP_CHARSET_SHIFT_JIS, 3},
      {"\x83\x5c\x83\x5c", 3, KXP_CHARSET_SHIFT_JIS, 2},
      {"\xb1\xb2\xb3", 2, KXP_CHARSET_SHIFT_JIS, 2},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(kxp_char_cut(k.text.data(), k.text.size(), k.max, k.charset), k.kept)
        << k.text << " in " << k.max;
  }
  char field[4];
  // The four text bytes and a NUL would need five. With one byte of the field taken by the NUL,
  // three are left, and the two-byte character no longer fits after "ab".
  kxp_keep_chars(field, sizeof field, "ab\xc3\xa9", 4);
  EXPECT_STREQ(field, "ab");
}

}  // namespace
