// The option object against printers of the lab: a refresh reads every key
// from the printer's own tables (trays in several units, devices, storage,
// media paths, the NetWare name), the Ovx model check is exact and a device
// it refuses leaves no option object, and a refresh stops at the first read
// that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <type_traits>
#include <vector>

#include "plugin/kxp_option.h"
#include "plugin/kxp_plugin.h"
#include "plugin_support.h"
#include "support/lab/lab.h"
#include "support/netns.h"
#include "support/scoped_env.h"
#include "support/snmpd_fixture.h"

namespace {

using namespace testsupport::lab;
using plugintest::no_usm;

constexpr std::uint32_t kTimeoutMs = 3000;
constexpr char kRamDiskType[] = "1.3.6.1.2.1.25.2.1.8";

// An Ovx plug-in with a device of the lab opened (over IPv4 unless told).
class OpenedDevice {
 public:
  explicit OpenedDevice(const std::string& address,
                        IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_UDP) {
    created_ = plugin_.CreateSubObjects();
    if (created_ == KXC_OK)
      result_ = plugin_.InitDevice(address.c_str(), protocol, 0, no_usm(), kTimeoutMs, 1, 0);
  }
  int result() const { return created_ != KXC_OK ? created_ : result_; }
  COvxPlugin& plugin() { return plugin_; }
  IOvxDevOption* option() { return plugin_.Option(); }

 private:
  COvxPlugin plugin_;
  int created_ = KXC_E_OUT_OF_MEMORY;
  int result_ = KXC_E_OUT_OF_MEMORY;
};

// A settings holder with its defaults, as a plug-in owns one.
class Holder {
 public:
  Holder() : holder_(new COvxPluginUSM) {}
  ~Holder() { holder_->Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  const IOvxPluginUSM* get() const { return holder_; }

 private:
  COvxPluginUSM* holder_;
};

InputTrayRow tray(long index, long type, long unit, long feed, long xfeed, long capacity_unit,
                  long max, long level, std::string description) {
  InputTrayRow r;
  r.index = index;
  r.type = type;
  r.dim_unit = unit;
  r.feed_chosen = feed;
  r.xfeed_chosen = xfeed;
  r.capacity_unit = capacity_unit;
  r.max_capacity = max;
  r.current_level = level;
  r.name = "Tray " + std::to_string(index);
  r.model = "PF-" + std::to_string(index);
  r.description = std::move(description);
  r.media_type = index % 2 ? "stationery" : "envelope";
  return r;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kUmlauts = "Kassette f\xc3\xbcr Umschl\xc3\xa4ge";  // UTF-8
const std::string kLongAccents = repeat("\xc3\xa9", 300);             // 600 bytes
const std::string kClefs = "a" + repeat("\xf0\x9d\x84\x9e", 100);     // 4 bytes each

// Every key of printer 1 of the lab below, with the numbers expected.
struct LongKey {
  const char* key;
  int index;
  long value;
};
struct TextKey {
  const char* key;
  int index;
  std::string value;
};
struct FlagKey {
  const char* key;
  bool value;
};

// Each key answers its value.
template <class Key, std::size_t N>
void expect_keys(const IOvxDevOption* o, const Key (&keys)[N]) {
  for (const Key& k : keys) {
    decltype(k.value) want = k.value;
    if constexpr (std::is_same_v<Key, TextKey>) {
      const char* s = nullptr;
      ASSERT_EQ(o->get_option(k.key, &s, k.index), KXC_OK) << k.key << " " << k.index;
      EXPECT_EQ(std::string(s), want) << k.key << " " << k.index;
    } else if constexpr (std::is_same_v<Key, LongKey>) {
      long n = -77;
      EXPECT_EQ(o->get_option(k.key, &n, k.index), KXC_OK) << k.key << " " << k.index;
      EXPECT_EQ(n, want) << k.key << " " << k.index;
    } else {
      bool b = !want;
      EXPECT_EQ(o->get_option(k.key, &b, 0), KXC_OK) << k.key;
      EXPECT_EQ(b, want) << k.key;
    }
  }
}

PrinterSpec office_printer() {
  PrinterSpec p;
  p.sys_name = "office-3f";
  p.netware_name = "LABPRN-3F";
  p.memory_kb = 65535;
  // Index 2 is there, but no storage is a RAM disk.
  p.storage = {StorageRow{.index = 1, .type = kStorageRam, .description = "RAM"},
               StorageRow{.index = 2, .type = kStorageFixedDisk, .description = "Disk"}};
  p.devices = {DeviceRow{}, DeviceRow{.index = 102, .description = "Flatbed scanner"},
               DeviceRow{.index = 104, .description = "Fax unit", .status = 5}};
  p.input_trays = {
      // A4 fed along its long side, half full.
      tray(1, 4, 4, 297000, 210000, 8, 500, 250, kUmlauts),
      // A4 fed along its short side; the manual tray; 1 of 3 sheets.
      tray(2, 5, 4, 210000, 297000, 8, 3, 1, kLongAccents),
      // Ten-thousandths of an inch and a capacity in percent: no size, no level.
      tray(3, 4, 3, 117000, 82700, 13, 100, 40, kClefs),
      // Within the tolerance of two sizes: the first wins; level unknown.
      tray(4, 4, 4, 388500, 268500, 8, 250, -2, "Large"),
      // No size this small; a tray without a capacity.
      tray(5, 4, 4, 1, 2, 8, 0, 10, "Tiny"),
  };
  p.media_paths = {MediaPathRow{.index = 1, .type = 5}, MediaPathRow{.index = 2, .type = 4}};
  return p;
}

// The other kinds of printer: a RAM disk, a copier, no duplex path, more
// trays than are kept, a ROM text of another form.
PrinterSpec plain_printer() {
  PrinterSpec p;
  p.storage = {StorageRow{.index = 1}, StorageRow{.index = 3, .type = kRamDiskType}};
  p.devices = {DeviceRow{.description = "Engine board 7"},
               DeviceRow{.index = 103, .description = "Copier"}};
  p.media_paths = {MediaPathRow{.index = 1, .type = 5}};
  p.input_trays.clear();
  for (long i = 1; i <= 22; ++i)
    p.input_trays.push_back(tray(i, 4, 4, 297000, 210000, 8, 10, 5, ""));
  return p;
}

TEST(OptionRefresh, EveryKeyReportsWhatThePrinterServes) {
  REQUIRE_PRIVATE_NETNS();
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({{office_printer(), plain_printer()}}, &error)) << error;
  InLab in(lab);
  ASSERT_TRUE(in.ok());

  OpenedDevice office(lab.address(0).ipv4);
  ASSERT_EQ(office.result(), KXC_OK);
  IOvxDevOption* o = office.option();
  ASSERT_NE(o, nullptr);
  {
    testsupport::ScopedEnv latin1("LC_ALL", "de_DE.ISO-8859-1");
    ASSERT_EQ(o->refresh_options(), KXC_OK);
  }
  const LongKey numbers[] = {
      {"MemorySizeInKByte", 0, 65535},
      {"MemorySizeInMByte", 0, 63},
      {"NumberOfInputTray", 7, 5},
      {"InputTrayIndex", 0, 1},
      {"InputTrayIndex", 4, 5},
      {"InputTrayType", 1, 5},
      {"InputTrayMediaSize", 0, 25},
      {"InputTrayMediaDirection", 0, 3},
      {"InputTrayMediaSize", 1, 25},
      {"InputTrayMediaDirection", 1, 2},
      {"InputTrayMediaSize", 2, 10000},
      {"InputTrayMediaDirection", 2, 1},
      {"InputTrayMediaSize", 3, 10005},
      {"InputTrayMediaDirection", 3, 3},
      {"InputTrayMediaSize", 4, 10000},
      {"InputTrayMediaDirection", 4, 1},
      {"InputTrayMediaDimFeedDirChosen", 2, 117000},
      {"InputTrayMediaDimXFeedDirChosen", 2, 82700},
      {"InputTrayMaxCapacityInSheets", 0, 500},
      {"InputTrayCurrentLevelInPercent", 0, 50},
      {"InputTrayMaxCapacityInSheets", 1, 3},
      {"InputTrayCurrentLevelInPercent", 1, 33},
      {"InputTrayMaxCapacityInSheets", 2, -1},
      {"InputTrayCurrentLevelInPercent", 2, -1},
      {"InputTrayMaxCapacityInSheets", 3, 250},
      {"InputTrayCurrentLevelInPercent", 3, -1},
      {"InputTrayMaxCapacityInSheets", 4, 0},
      {"InputTrayCurrentLevelInPercent", 4, -1},
  };
  expect_keys(o, numbers);
  const TextKey texts[] = {
      {"SysName", 0, "office-3f"},
      {"NetWareSAPUnitName", 0, "LABPRN-3F"},
      {"PrinterRomVersion", 0, "Printer Controller v1.30.0 - Processor"},
      {"InputTrayName", 1, "Tray 2"},
      {"InputTrayModelName", 2, "PF-3"},
      {"InputTrayMediaType", 3, "envelope"},
      // In the system code page, at most 255 bytes.
      {"InputTrayDescription", 0, "Kassette f\xfcr Umschl\xe4ge"},
      {"InputTrayDescription", 1, std::string(255, '\xe9')},
      {"InputTrayDescription", 2, "a" + std::string(100, '?')},
  };
  expect_keys(o, texts);
  const FlagKey flags[] = {{"Scanner", true},  {"Copier", false},      {"FAXUnit", true},
                           {"RamDisk", false}, {"DuplexModule", true}, {"InTrayMSI", true}};
  expect_keys(o, flags);
  long n = 0;
  EXPECT_EQ(o->get_option("InputTrayType", &n, 5), -11);

  // In UTF-8 a description is cut before a character that would not fit
  // whole: 127 two-byte and 63 four-byte characters.
  {
    testsupport::ScopedEnv utf8("LC_ALL", "C.UTF-8");
    ASSERT_EQ(o->refresh_options(), KXC_OK);
  }
  const TextKey in_utf8[] = {{"InputTrayDescription", 0, kUmlauts},
                             {"InputTrayDescription", 1, repeat("\xc3\xa9", 127)},
                             {"InputTrayDescription", 2, "a" + repeat("\xf0\x9d\x84\x9e", 63)}};
  expect_keys(o, in_utf8);

  // The other printer, over IPv6.
  OpenedDevice plain(lab.address(1).ipv6, IKxcNetworkAddress::PROTOCOL_UDP6);
  ASSERT_EQ(plain.result(), KXC_OK);
  o = plain.option();
  ASSERT_EQ(o->refresh_options(), KXC_OK);
  const FlagKey plain_flags[] = {{"Scanner", false}, {"Copier", true},        {"FAXUnit", false},
                                 {"RamDisk", true},  {"DuplexModule", false}, {"InTrayMSI", false}};
  expect_keys(o, plain_flags);
  // Twenty trays are kept of twenty-two.
  const LongKey plain_numbers[] = {{"NumberOfInputTray", 0, 20},
                                   {"InputTrayIndex", 19, 20},
                                   {"MemorySizeInKByte", 0, 262144},
                                   {"MemorySizeInMByte", 0, 256}};
  expect_keys(o, plain_numbers);
  EXPECT_EQ(o->get_option("InputTrayIndex", &n, 20), -11);
  const char* s = nullptr;
  ASSERT_EQ(o->get_option("PrinterRomVersion", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "Engine board 7");
  ASSERT_EQ(o->get_option("SysName", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "lab-printer-2");
  ASSERT_EQ(o->get_option("NetWareSAPUnitName", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "LABPRN12");
}

TEST(OptionRefresh, ReadsUseTheGetOptionCommunity) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec p;
  p.read_community = "lab-read";
  p.sys_name = "seen with lab-read";
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({{p}}, &error)) << error;
  InLab in(lab);
  ASSERT_TRUE(in.ok());
  COvxPlugin plugin;
  ASSERT_EQ(plugin.CreateSubObjects(), KXC_OK);
  // The default community gets no answer: the model check fails.
  EXPECT_EQ(plugin.InitDevice(lab.address(0).ipv4.c_str(), IKxcNetworkAddress::PROTOCOL_UDP, 0,
                              no_usm(), 500, 0, 0),
            KXC_E_TIMEOUT);
  plugin.SetCommunityGetOption("lab-read");
  ASSERT_EQ(plugin.InitDevice(lab.address(0).ipv4.c_str(), IKxcNetworkAddress::PROTOCOL_UDP, 0,
                              no_usm(), kTimeoutMs, 1, 0),
            KXC_OK);
  ASSERT_EQ(plugin.Option()->refresh_options(), KXC_OK);
  const char* s = nullptr;
  ASSERT_EQ(plugin.Option()->get_option("SysName", &s, 0), KXC_OK);
  EXPECT_STREQ(s, "seen with lab-read");
}

TEST(OvxModelCheck, OnlyTheModelsOwnIdentifierPassesAndARefusedDeviceLeavesNoOptionObject) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec below;
  below.object_id = std::string(kModelObjectId) + ".1";
  PrinterSpec silent;
  silent.faults.silent = true;
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({{PrinterSpec{}, below, silent}}, &error)) << error;
  InLab in(lab);
  ASSERT_TRUE(in.ok());

  // The option object itself: the identifier is read and kept either way.
  Holder holder;
  COvxTaviOption exact;
  EXPECT_EQ(exact.Init(IKxcNetworkAddress::PROTOCOL_UDP6, lab.address(0).ipv6.c_str(), holder.get(),
                       kTimeoutMs, 1, 0),
            KXC_OK);
  COvxTaviOption refused;
  EXPECT_EQ(refused.Init(IKxcNetworkAddress::PROTOCOL_UDP, lab.address(1).ipv4.c_str(),
                         holder.get(), kTimeoutMs, 1, 0),
            KXC_E_INVALID_ARG);
  EXPECT_TRUE(refused.is_supported_OID(kModelObjectId));
  EXPECT_TRUE(refused.is_supported_OID(below.object_id.c_str()));
  EXPECT_FALSE(exact.is_supported_OID(below.object_id.c_str()));
  EXPECT_TRUE(exact.is_supported_OID("1.3.6.1.4.1.32473"));
  EXPECT_TRUE(exact.is_supported_OID(nullptr));

  // Through the plug-in: a refused device leaves none open, until one passes.
  struct Case {
    std::size_t printer;
    int result;
  };
  COvxPlugin plugin;
  ASSERT_EQ(plugin.CreateSubObjects(), KXC_OK);
  for (const Case& c :
       {Case{0, KXC_OK}, Case{1, KXC_E_INVALID_ARG}, Case{0, KXC_OK}, Case{2, KXC_E_TIMEOUT}}) {
    SCOPED_TRACE(c.printer);
    const int timeout = c.result == KXC_E_TIMEOUT ? 500 : static_cast<int>(kTimeoutMs);
    EXPECT_EQ(plugin.InitDevice(lab.address(c.printer).ipv4.c_str(),
                                IKxcNetworkAddress::PROTOCOL_UDP, 0, no_usm(), timeout, 0, 0),
              c.result);
    DeviceInfoRecord info{};
    if (c.result == KXC_OK) {
      ASSERT_NE(plugin.Option(), nullptr);
      ASSERT_EQ(plugin.Option()->refresh_options(), KXC_OK);
      EXPECT_NE(plugin.GetDeviceInfo(0, &info), KXC_E_EMPTY);
    } else {
      EXPECT_EQ(plugin.Option(), nullptr);
      EXPECT_EQ(plugin.Query(), nullptr);
      EXPECT_EQ(plugin.GetDeviceInfo(0, &info), KXC_E_EMPTY);
    }
  }
}

// snmpd of the test's own namespace serves one input tray and one output
// tray, and hands the output trays' offset-stacking column to a peer that
// never answers: the reads before it end inside their subtrees, the
// output-tray walk alone fails.
TEST(OptionRefresh, AFailingReadEndsTheRefreshWithItsErrorAndLaterReadsStayCleared) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpdOptions options;
  options.netns_holder = getpid();
  options.extra_config =
      "override .1.3.6.1.2.1.43.8.2.1.2.1.1 integer 5\n"
      "override .1.3.6.1.2.1.43.9.2.1.2.1.1 integer 4\n"
      "override .1.3.6.1.2.1.43.9.2.1.7.1.1 integer 0\n"
      "proxy -v 2c -c public -t 60 -r 0 127.0.0.1:9 .1.3.6.1.2.1.43.9.2.1.24\n";
  testsupport::SnmpdAgent agent(options);
  std::string error;
  ASSERT_TRUE(agent.start(&error)) << error;

  Holder holder;
  CTEKAOption o;
  ASSERT_EQ(o.SetCommunityStr(options.rw_community.c_str()), KXC_OK);  // sees everything
  ASSERT_EQ(o.Init(IKxcNetworkAddress::PROTOCOL_UDP, "127.0.0.1", holder.get(), kTimeoutMs, 0, 0),
            KXC_OK);
  EXPECT_EQ(o.refresh_options(), KXC_E_TIMEOUT);
  const char* s = nullptr;
  ASSERT_EQ(o.get_option("SysName", &s, 0), KXC_OK);
  EXPECT_STRNE(s, "");
  long n = -1;
  ASSERT_EQ(o.get_option("NumberOfInputTray", &n, 0), KXC_OK);
  EXPECT_EQ(n, 1) << "the input trays are read before";
  ASSERT_EQ(o.get_option("MemorySizeInKByte", &n, 0), KXC_OK);
  EXPECT_EQ(n, 0) << "read after the output trays";
  bool b = true;
  ASSERT_EQ(o.get_option("RamDisk", &b, 0), KXC_OK);
  EXPECT_FALSE(b);
}

}  // namespace
