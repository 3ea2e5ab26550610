// The option classes without a device: the medium sizes and their
// tolerance, fill levels, the ROM version's numbers, the keys' errors,
// copies that are independent of their original, and a device the Ovx
// plug-in refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "plugin/kxp_medium_size.h"
#include "plugin/kxp_option.h"
#include "plugin/kxp_plugin.h"
#include "plugin_support.h"

namespace {

// Reaches the protected members, as a client's derived class may.
class OptionProbe : public CTEKAOption {
 public:
  using COvxDevCommOption::ConvertMediumLevel;
  using COvxDevCommOption::MediaDimensionToMediumSize;

  // strncpy fills the rest of the array with zeros, so a short text leaves nothing of a longer one
  // parsed before it. The copy stops one byte before the end, which keeps the last byte for the
  // terminator.
  long ParseVersion(const char* rom) {
    std::strncpy(m_romVersion, rom, sizeof m_romVersion - 1);
    return parse_version_value();
  }
  // Index 0 is the major and 1 the minor number; any other index answers the patch number.
  int Version(int i) const {
    return i == 0 ? m_romVersionMajor : i == 1 ? m_romVersionMinor : m_romVersionPatch;
  }
  // A refresh's data without a device: two trays and three devices.
  void Fill(const char* sysName) {
    initialize_data();
    std::strcpy(m_sysName, sysName);
    std::strcpy(m_romVersion, "Printer Controller v1.30.0 - Processor");
    // One short of 64 * 1024, so the key in megabytes shows its rounding: 65535 / 1024 is 63.99
    // and 63 is expected, not 64.
    m_memorySizeKByte = 65535;
    m_ramDisk = true;
    m_inTrayMsi = true;
    // The count has to match the rows filled below it. Devices 102 and 104 are there and 103 is
    // not, which is why the key test expects a scanner and a fax but no copier.
    m_deviceCount = 3;
    m_devices[0] = {1, 2, "Printer Controller v1.30.0 - Processor"};
    m_devices[1] = {102, 2, "Scanner"};
    m_devices[2] = {104, 5, "Fax"};
    // Two rows make 0 and 1 the valid tray indexes; the key test uses 2 as the first one refused.
    m_inputTrayCount = 2;
    // The values go by position: the size code 25 and direction 3 belong to the 297000 x 210000
    // further on, and 50 is the level in percent of 500 sheets. A field inserted into the row type
    // would shift them.
    m_inputTrays[0] = {1, 4, 25, 3, 500, 50, 297000, 210000, "Tray 1", "PF-1", "Cassette", "plain"};
    m_inputTrays[1] = {2, 5, 10000, 1, -1, -1, 0, 0, "Bypass", "", "Manual", ""};
  }
};

// The feed dimension comes first, then the one across it. Swapping the two keeps the size code and
// changes the direction: 3 when the long side feeds, 2 when the short side does.
struct SizeCase {
  int unit, feed, xfeed;
  long size, direction;  // -7: not written
};

// The overlap case in numbers: 388500 x 268500 is 500 and 1500 away from 10005, and 1500 and 1500
// away from 10015, so both fit and the order of the table decides. At 390000 x 270000 the short
// side is 3000 away from 10005, which leaves only 10015.
TEST(MediumSize, TheFirstSizeWithinTwoMillimetresOfBothSidesWins) {
  const SizeCase cases[] = {
      // A4 both ways: the direction tells which side feeds.
      {4, 297000, 210000, 25, 3},
      {4, 210000, 297000, 25, 2},
      {4, 250000, 250000, -7, -7},  // a square no size has
      // The tolerance is 2000 inclusive on each side.
      {4, 299000, 212000, 25, 3},
      {4, 295000, 208000, 25, 3},
      {4, 299001, 210000, -7, -7},
      {4, 297000, 207999, -7, -7},
      // Letter and the first row, Legal, the last row, the smallest and largest.
      {4, 279400, 215900, 1, 3},
      {4, 215900, 355600, 2, 2},
      {4, 351000, 215000, 10025, 3},
      {4, 26000, 37000, 31, 2},
      {4, 1456000, 1030000, 81, 3},
      // Within both 10005 (267000 x 388000) and 10015 (270000 x 390000): the
      // earlier row.
      {4, 388500, 268500, 10005, 3},
      {4, 390000, 270000, 10015, 3},
      {4, 279400, 228600, 7, 3},
      {4, 0, 0, -7, -7},
      // Another unit, or a negative dimension, writes nothing.
      {3, 297000, 210000, -7, -7},
      {4, -1, 210000, -7, -7},
      {4, 297000, -210000, -7, -7},
      {4, INT_MAX, INT_MAX, -7, -7},
  };
  for (const SizeCase& c : cases) {
    // Set anew for each case, so that a result left from the case before cannot pass for one
    // written now.
    long size = -7, direction = -7;
    OptionProbe::MediaDimensionToMediumSize(c.unit, c.feed, c.xfeed, &size, &direction);
    EXPECT_EQ(size, c.size) << c.unit << " " << c.feed << " x " << c.xfeed;
    EXPECT_EQ(direction, c.direction) << c.unit << " " << c.feed << " x " << c.xfeed;
  }
}

TEST(MediumSize, TheTableHoldsItsSeventyNineSizesOnceEach) {
  std::set<int> codes;
  for (const SKxpMediumSize& m : MediumSizeTable) {
    // Strictly less: a square row would have no long side to tell the directions 2 and 3 apart.
    EXPECT_LT(m.shortSide, m.longSide) << m.mediumSizeCode;
    EXPECT_GT(m.shortSide, 0) << m.mediumSizeCode;
    codes.insert(m.mediumSizeCode);
  }
  EXPECT_EQ(codes.size(), 79u);
  // The set is ordered, so its first and last elements are the smallest and the largest code.
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 10025);
}

// Worked through: 1 of 3 sheets is (100 + 1) / 3 = 33, 2 of 3 is (200 + 1) / 3 = 67, 1 of 200 is
// (100 + 100) / 200 = 1 and 1 of 201 is 200 / 201 = 0. The level times 100 does not fit an int for
// INT_MAX, so the calculation needs a wider type.
TEST(MediumLevel, SheetsGiveTheLevelInPercentRoundedToNearestWithinZeroToOneHundred) {
  struct Case {
    int unit, max, level;
    long maxOut, percent;  // -7: not written
  };
  const Case cases[] = {
      {8, 500, 250, 500, 50},
      {8, 3, 1, 3, 33},  // not 50: half of the maximum is added, not 50
      {8, 3, 2, 3, 67},
      {8, 200, 1, 200, 1},  // 0.5 % rounds up
      {8, 201, 1, 201, 0},
      {8, 500, 0, 500, 0},
      {8, 500, 500, 500, 100},
      {8, 500, 750, 500, 100},  // more than the maximum
      {8, INT_MAX, INT_MAX, INT_MAX, 100},
      {8, 1, INT_MAX, 1, 100},  // no overflow
      {8, 500, -2, 500, -1},    // unknown
      {8, 500, -3, 500, -1},    // "at least one"
      {8, 0, 10, 0, -1},
      {8, -5, 10, -5, -1},
      {13, 500, 250, -7, -7},  // not in sheets: nothing written
      {3, 500, 250, -7, -7},
  };
  for (const Case& c : cases) {
    // -1 is a real answer here, meaning that the level is not known, so the mark for "not written"
    // has to be another value.
    long maxOut = -7, percent = -7;
    OptionProbe::ConvertMediumLevel(c.unit, c.max, c.level, &maxOut, &percent);
    EXPECT_EQ(maxOut, c.maxOut) << c.unit << " " << c.max << " " << c.level;
    EXPECT_EQ(percent, c.percent) << c.unit << " " << c.max << " " << c.level;
  }
}

// The numbers change all together or not at all: "v1.2." has two readable numbers, yet the 9s of
// the earlier text must all remain.
TEST(RomVersion, ThreeNumbersAfterThePrefixOrMinusOneWithTheNumbersKept) {
  struct Case {
    const char* rom;
    long result;
    int major, minor, patch;
  };
  const Case cases[] = {
      {"Printer Controller v1.30.0 - Processor", 0, 1, 30, 0},
      {"Printer Controller v2.4.17", 0, 2, 4, 17},
      {"Printer Controller v 3. 4.+5 trailing", 0, 3, 4, 5},  // as %d reads
      {"Printer \t Controller v1.2.3", 0, 1, 2, 3},           // a blank: any run of them
      {"PrinterController v1.2.3", 0, 1, 2, 3},
      {"Printer Controller  v1.2.3", 0, 1, 2, 3},
      {"Printer Controller v-1.0.0", 0, -1, 0, 0},
      {"Printer Controller v2147483647.0.0", 0, INT_MAX, 0, 0},
      {"Printer Controller v2147483648.0.0", -1, 9, 9, 9},  // too large: undefined for scanf
      {"Printer Controller v1.99999999999999999999.0", -1, 9, 9, 9},
      {"Printer Controller v1.2", -1, 9, 9, 9},
      {"Printer Controller v1.2.", -1, 9, 9, 9},
      {"Printer Controller v1,2,3", -1, 9, 9, 9},
      {"Printer Controller v+-1.2.3", -1, 9, 9, 9},
      {"printer controller v1.2.3", -1, 9, 9, 9},
      {"Controller v1.2.3", -1, 9, 9, 9},
      {"", -1, 9, 9, 9},
  };
  for (const Case& c : cases) {
    OptionProbe o;
    // Gives the object known numbers first; without them a failed parse that keeps the old values
    // could not be told from one that overwrites them.
    o.ParseVersion("Printer Controller v9.9.9");
    ASSERT_EQ(o.Version(0), 9);
    EXPECT_EQ(o.ParseVersion(c.rom), c.result) << c.rom;
    EXPECT_EQ(o.Version(0), c.major) << c.rom;
    EXPECT_EQ(o.Version(1), c.minor) << c.rom;
    EXPECT_EQ(o.Version(2), c.patch) << c.rom;
  }
}

TEST(OptionKeys, KeysAnswerTheirTypeOnlyAndRefuseWhatTheyDoNotKnow) {
  OptionProbe o;
  o.Fill("lab-printer");
  // Called through the interface, as a client does with the pointer that a plug-in's Option()
  // returns.
  const IOvxDevOption& i = o;
  long n = -7;
  bool b = true;
  const char* s = nullptr;
  unsigned long u = 7;
  // The index counts for the per-tray keys only; 99 here and -5 below are ignored.
  EXPECT_EQ(i.get_option("MemorySizeInKByte", &n, 99), KXC_OK);
  EXPECT_EQ(n, 65535);
  EXPECT_EQ(i.get_option("MemorySizeInMByte", &n, 0), KXC_OK);
  EXPECT_EQ(n, 63);
  EXPECT_EQ(i.get_option("NumberOfInputTray", &n, -5), KXC_OK);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(i.get_option("InputTrayMediaSize", &n, 0), KXC_OK);
  EXPECT_EQ(n, 25);
  ASSERT_EQ(i.get_option("InputTrayIndex", &n, 1), KXC_OK);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(i.get_option("InputTrayName", &s, 1), KXC_OK);
  EXPECT_STREQ(s, "Bypass");
  ASSERT_EQ(i.get_option("SysName", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "lab-printer");
  ASSERT_EQ(i.get_option("PrinterRomVersion", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "Printer Controller v1.30.0 - Processor");
  struct Flag {
    const char* key;
    bool value;
  };
  for (const Flag& f :
       {Flag{"Scanner", true}, Flag{"Copier", false}, Flag{"FAXUnit", true}, Flag{"RamDisk", true},
        Flag{"DuplexModule", false}, Flag{"InTrayMSI", true}}) {
    // Starts as the opposite of the expected value, so a call that returns KXC_OK without writing
    // fails the next check.
    b = !f.value;
    EXPECT_EQ(i.get_option(f.key, &b, 0), KXC_OK) << f.key;
    EXPECT_EQ(b, f.value) << f.key;
  }
  // Per-tray keys: -11 outside the rows, for every type.
  for (int index : {-1, 2, INT_MAX}) {
    EXPECT_EQ(i.get_option("InputTrayType", &n, index), -11) << index;
    EXPECT_EQ(i.get_option("InputTrayDescription", &s, index), -11) << index;
  }
  // Exact text only; a key of another type is unknown to this one.
  for (const char* key : {"sysname", "SysName ", "Sys", "", "MemorySizeInKByte"}) {
    EXPECT_EQ(i.get_option(key, &s, 0), KXC_E_NOT_SUPPORTED) << key;
  }
  EXPECT_EQ(i.get_option("SysName", &n, 0), KXC_E_NOT_SUPPORTED);
  EXPECT_EQ(i.get_option("SysName", &b, 0), KXC_E_NOT_SUPPORTED);
  EXPECT_EQ(i.get_option("RamDisk", &n, 0), KXC_E_NOT_SUPPORTED);
  // No key is unsigned.
  for (const char* key : {"MemorySizeInKByte", "SysName", "RamDisk", "Unknown"}) {
    EXPECT_EQ(i.get_option(key, &u, 0), KXC_E_NOT_SUPPORTED) << key;
  }
  // A refused key leaves the caller's variable as it was.
  EXPECT_EQ(u, 7u);
  // Null arguments, through each class's forms.
  const COvxDevCommOption& base = o;
  EXPECT_EQ(base.get_option(nullptr, &n, 0), KXC_E_INVALID_ARG);
  // The cast picks the overload; a bare nullptr would fit several pointer types and not compile.
  EXPECT_EQ(base.get_option("SysName", static_cast<const char**>(nullptr), 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(i.get_option(nullptr, &s, 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(i.get_option(nullptr, &b, 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(i.get_option(nullptr, &u, 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(i.get_option("RamDisk", static_cast<bool*>(nullptr), 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(i.get_option("MemorySizeInKByte", static_cast<long*>(nullptr), 0), KXC_E_INVALID_ARG);
  // The key is unknown as well, but the null argument is what gets reported: that check comes
  // before the lookup of the key.
  EXPECT_EQ(i.get_option("x", static_cast<unsigned long*>(nullptr), 0), KXC_E_INVALID_ARG);
}

// Before any Init or refresh the keys already answer KXC_OK, with zero, false or an empty text. A
// per-tray key gives -11 even for index 0, as there are no rows.
TEST(OptionKeys, ANewObjectReportsClearedData) {
  CTEKAOption o;
  long n = -7;
  bool b = true;
  const char* s = nullptr;
  EXPECT_EQ(o.get_option("MemorySizeInKByte", &n, 0), KXC_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(o.get_option("NumberOfInputTray", &n, 0), KXC_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(o.get_option("InputTrayType", &n, 0), -11);
  EXPECT_EQ(o.get_option("NetWareSAPUnitName", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(o.get_option("Scanner", &b, 0), KXC_OK);
  EXPECT_FALSE(b);
}

// Covers three ways to copy: the copy constructor, assignment, and building a COvxTaviOption from
// another option object.
TEST(OptionCopies, ACopyKeepsTheDataAndItsTextsLiveInTheCopy) {
  auto* original = new OptionProbe;
  original->Fill("first");
  CTEKAOption copy(*original);
  CTEKAOption assigned;
  assigned = *original;
  COvxTaviOption tavi(*original);
  // Overwrites the original before it is destroyed: a copy that shared its storage would now
  // answer "second".
  original->Fill("second");
  original->destroy();
  // The casts give the list a single element type, which the loop needs because the objects are of
  // two classes.
  for (const COvxDevCommOption* o : {static_cast<const COvxDevCommOption*>(&copy),
                                     static_cast<const COvxDevCommOption*>(&assigned),
                                     static_cast<const COvxDevCommOption*>(&tavi)}) {
    const char* s = nullptr;
    ASSERT_EQ(o->get_option("SysName", &s, 0), KXC_OK);
    EXPECT_STREQ(s, "first");
    ASSERT_EQ(o->get_option("InputTrayDescription", &s, 0), KXC_OK);
    EXPECT_STREQ(s, "Cassette");
    long n = 0;
    EXPECT_EQ(o->get_option("NumberOfInputTray", &n, 0), KXC_OK);
    EXPECT_EQ(n, 2);
  }
}

TEST(OvxPlugin, ADeviceTheModelCheckRefusesLeavesNoDeviceOpen) {
  COvxPlugin plugin;
  // The sub-objects have to exist before InitDevice, so the test stops here if they could not be
  // made.
  ASSERT_EQ(plugin.CreateSubObjects(), KXC_OK);
  // An IPv4 address asked for over IPv6: refused before anything is sent.
  EXPECT_EQ(plugin.InitDevice("192.0.2.1", IKxcNetworkAddress::PROTOCOL_UDP6, 0,
                              plugintest::no_usm(), 100, 0, 0),
            KXC_E_INVALID_ARG);
  // The refusal shows in every accessor: both pointers are null, and the device information
  // reports that it is empty instead of giving a record.
  EXPECT_EQ(plugin.Option(), nullptr);
  EXPECT_EQ(plugin.Query(), nullptr);
  DeviceInfoRecord info{};
  EXPECT_EQ(plugin.GetDeviceInfo(0, &info), KXC_E_EMPTY);
}

}  // namespace
