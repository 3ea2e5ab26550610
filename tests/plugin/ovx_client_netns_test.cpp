// A status monitor of our own, in C (ovx_client.c), against printers of the
// lab: the typical session from OvxInit to OvxUnInit with communities and
// filters, every table compared with what the printer serves, the status
// pair, jobs of each kind with their texts and times, job cancels the
// printer takes and refuses, the character sets, counts after the printer
// changed, and the transports this network offers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ovx_client.h"
#include "ovx_lab_printer.h"
#include "plugin_support.h"
#include "support/lab/lab.h"
#include "support/netns.h"

namespace {

using namespace testsupport::lab;
using plugintest::no_usm;
using namespace ovxtest;

constexpr std::uint32_t kTimeoutMs = 3000;
// A search waits this long for every answer.
constexpr std::uint32_t kSearchMs = 1000;
class OvxMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[256] = "";
    ASSERT_EQ(ovx_client_load(&c_, NORVOTEKAS3_LIBRARY, error, sizeof error), 0) << error;
    ASSERT_EQ(c_.Init(&h_), TEKA_OK);
  }
  void TearDown() override {
    if (c_.library != nullptr) {
      c_.UnInit(h_);
      ovx_client_unload(&c_);
    }
  }

  // The office printer at index 0 (and others behind it) opened with its
  // read community.
  void start(std::vector<PrinterSpec> printers) {
    std::string error;
    ASSERT_TRUE(lab_.start({printers}, &error)) << error;
    in_ = std::make_unique<InLab>(lab_);
    ASSERT_TRUE(in_->ok());
  }
  ApiResult open(std::size_t i, const char* community) {
    EXPECT_EQ(c_.CommandString(h_, OVX_CMD_COMMUNITY_GET_OPTION, community), TEKA_OK);
    return c_.InitDevice(h_, lab_.address(i).ipv4.c_str(), TEKA_TRANSPORT_UDP_IPV4, kTimeoutMs, 1);
  }

  OvxClient c_{};
  TekaHandle h_ = nullptr;
  Lab lab_;
  std::unique_ptr<InLab> in_;
};

TEST_F(OvxMonitor, ATypicalSessionReadsEveryTableAsThePrinterServesIt) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec other;  // the same model with the default communities
  ASSERT_NO_FATAL_FAILURE(start({office(), other}));
  const PrinterSpec p = office();

  // The search asks with the find community, so only the office answers;
  // a filter of another prefix lets nothing through.
  ASSERT_EQ(c_.CommandString(h_, OVX_CMD_COMMUNITY_FIND, "lab-ro"), TEKA_OK);
  ASSERT_EQ(c_.FindAddFilter(h_, "1.3.6.1.4.1.32473.99."), TEKA_OK);
  int count = -1;
  ASSERT_EQ(c_.FindDeviceSNMP(h_, nullptr, TEKA_TRANSPORT_UDP_IPV4, kSearchMs, 0, &count), TEKA_OK);
  ASSERT_EQ(count, 1);
  char address[64], model[64], extra[16], description[512];
  ASSERT_EQ(c_.GetDeviceNext(h_, address, model, extra, description), 1);
  EXPECT_EQ(std::string(address), lab_.address(0).ipv4);
  EXPECT_STREQ(model, "Vask 4410qe MFP");
  EXPECT_EQ(std::string(description), kModelObjectId);
  EXPECT_EQ(c_.GetDeviceNext(h_, address, model, extra, description), 0);
  c_.FindClearFilter(h_);
  ASSERT_EQ(c_.FindAddFilter(h_, "1.3.6.1.4.1.32473.98"), TEKA_OK);
  ASSERT_EQ(c_.FindDeviceSNMP(h_, nullptr, TEKA_TRANSPORT_UDP_IPV4, kSearchMs, 0, &count), TEKA_OK);
  EXPECT_EQ(count, 0);

  // Without the get-option community the reads go out as "public", which
  // the office does not answer; the community counts from the next opening.
  EXPECT_EQ(c_.InitDevice(h_, lab_.address(0).ipv4.c_str(), TEKA_TRANSPORT_UDP_IPV4, 300, 0),
            TEKA_E_TIMEOUT);
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);

  // Options.
  ASSERT_EQ(c_.RefreshOptions(h_), TEKA_OK);
  char text[256] = "";
  ASSERT_EQ(c_.GetOptionValueString(h_, "SysName", 0, text), TEKA_OK);
  EXPECT_STREQ(text, "office-2f");
  long number = 0;
  ASSERT_EQ(c_.GetOptionValueInteger(h_, "MemorySizeInKByte", 0, &number), TEKA_OK);
  EXPECT_EQ(number, 131072);
  int16_t flag = 7;
  ASSERT_EQ(c_.GetOptionValueBoolean(h_, "DuplexModule", 0, &flag), TEKA_OK);
  EXPECT_EQ(flag, 1);
  unsigned long unsigned_number = 0;
  EXPECT_EQ(c_.GetOptionValueUInteger(h_, "MemorySizeInKByte", 0, &unsigned_number),
            TEKA_E_NOT_SUPPORTED);
  EXPECT_EQ(c_.IsSupportedOID(h_, "1.3.6.1.4.1.32473.99"), 1);
  EXPECT_EQ(c_.IsSupportedOID(h_, "1.3.6.1.4.1.32473.98"), 0);
  EXPECT_EQ(c_.IsSupportedOID(h_, ""), 1);

  // Rows are fetched only after their count.
  StorageInfoRecord before{};
  EXPECT_EQ(c_.GetStorageInfo(h_, 0, &before), TEKA_E_ROW_INDEX);

  OvxPrinterView v;
  ovx_view_printer(&c_, h_, OVX_JOBS_ALL, &v);
  EXPECT_EQ(v.rowFetch, TEKA_OK);

  ASSERT_EQ(v.storageRead, TEKA_OK);
  ASSERT_EQ(v.storageCount, 3);
  const int storage_codes[] = {4, 2, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v.storage[i].storageType, storage_codes[i]) << i;
    EXPECT_EQ(v.storage[i].allocationUnits, p.storage[i].allocation_units) << i;
    EXPECT_EQ(v.storage[i].size, p.storage[i].size) << i;
    EXPECT_EQ(std::string(v.storage[i].description), p.storage[i].description) << i;
  }

  ASSERT_EQ(v.deviceRead, TEKA_OK);
  ASSERT_EQ(v.deviceCount, 3);
  const int device_codes[] = {5, 151, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v.devices[i].deviceType, device_codes[i]) << i;
    EXPECT_EQ(v.devices[i].deviceStatus, p.devices[i].status) << i;
    EXPECT_EQ(std::string(v.devices[i].description), p.devices[i].description) << i;
  }
  DeviceInfoRecord device{};
  ASSERT_EQ(c_.GetDeviceInfo(h_, 1, &device), TEKA_OK);
  EXPECT_STREQ(device.description, "Finisher");

  ASSERT_EQ(v.inputRead, TEKA_OK);
  ASSERT_EQ(v.inputCount, 2);
  for (int i = 0; i < 2; ++i) {
    const InputTrayRow& want = p.input_trays[i];
    const InputTrayInfoRecord& got = v.inputTrays[i];
    const long numbers[] = {want.type,           want.dim_unit,     want.feed_declared,
                            want.xfeed_declared, want.feed_chosen,  want.xfeed_chosen,
                            want.capacity_unit,  want.max_capacity, want.current_level,
                            want.status};
    const std::int32_t got_numbers[] = {got.type,
                                        got.dimUnit,
                                        got.mediaDimFeedDirDeclared,
                                        got.mediaDimXFeedDirDeclared,
                                        got.mediaDimFeedDirChosen,
                                        got.mediaDimXFeedDirChosen,
                                        got.capacityUnit,
                                        got.maxCapacity,
                                        got.currentLevel,
                                        got.status};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(got_numbers[k], numbers[k]) << i << " column " << k;
    EXPECT_EQ(std::string(got.mediaName), want.media_name) << i;
    EXPECT_EQ(std::string(got.description), want.description) << i;
    EXPECT_EQ(std::string(got.mediaType), want.media_type) << i;
    EXPECT_EQ(std::string(got.mediaColor), want.media_color) << i;
  }
  EXPECT_STREQ(v.inputTrays[0].name, "Tray 1");
  // 80 bytes into 63: 31 whole characters, none cut in two.
  EXPECT_EQ(std::string(v.inputTrays[1].name), repeat("\xc3\xbc", 31));

  ASSERT_EQ(v.outputRead, TEKA_OK);
  ASSERT_EQ(v.outputCount, 1);
  EXPECT_EQ(v.outputTrays[0].type, p.output_trays[0].type);
  EXPECT_EQ(v.outputTrays[0].status, p.output_trays[0].status);
  EXPECT_EQ(std::string(v.outputTrays[0].name), p.output_trays[0].name);
  EXPECT_EQ(std::string(v.outputTrays[0].description), p.output_trays[0].description);

  // The two toners of four supplies, in walk order.
  ASSERT_EQ(v.tonerRead, TEKA_OK);
  ASSERT_EQ(v.tonerCount, 2);
  EXPECT_STREQ(v.toners[0].description, "Black toner");
  EXPECT_EQ(v.toners[0].level, 80);
  EXPECT_EQ(v.toners[0].supplyUnit, 19);
  EXPECT_EQ(v.toners[0].maxCapacity, 100);
  EXPECT_STREQ(v.toners[1].description, "Cyan toner");
  EXPECT_EQ(v.toners[1].level, 40);
  EXPECT_EQ(v.toners[1].supplyUnit, 13);
  EXPECT_EQ(v.toners[1].maxCapacity, 500);

  ASSERT_EQ(v.alertRead, TEKA_OK);
  ASSERT_EQ(v.alertCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(v.alerts[i].severityLevel, p.alerts[i].severity) << i;
    EXPECT_EQ(v.alerts[i].group, p.alerts[i].group) << i;
    EXPECT_EQ(v.alerts[i].groupIndex, p.alerts[i].group_index) << i;
    EXPECT_EQ(v.alerts[i].location, p.alerts[i].location) << i;
    EXPECT_EQ(v.alerts[i].code, p.alerts[i].code) << i;
  }
  EXPECT_STREQ(v.alerts[0].description, "Paper empty");
  EXPECT_EQ(std::string(v.alerts[1].description), repeat("\xc3\xa9", 255));

  // The pair of the last hrPrinterTable row: its two octets 0x00 0x80.
  ASSERT_EQ(v.statusRead, TEKA_OK);
  EXPECT_EQ(v.status.printerStatus, 4);
  EXPECT_EQ(v.status.detectedErrorState, 0x8000);

  // The current localization's character set; the second job set's.
  ASSERT_EQ(v.printerCharSetRead, TEKA_OK);
  EXPECT_EQ(v.printerCharSet, kUtf8);
  ASSERT_EQ(v.jobCharSetRead, TEKA_OK);
  EXPECT_EQ(v.jobCharSet, kUtf8);

  ASSERT_EQ(v.jobRead, TEKA_OK);
  EXPECT_EQ(v.jobCount, 3);

  // Indexes are unsigned: -1 is past the end.
  StorageInfoRecord row{};
  row.size = 77;
  EXPECT_EQ(c_.GetStorageInfo(h_, -1, &row), TEKA_E_ROW_INDEX);
  EXPECT_EQ(c_.GetStorageInfo(h_, 3, &row), TEKA_E_ROW_INDEX);
  EXPECT_EQ(row.size, 77);
  // Kinds out of range are refused with a device open too.
  EXPECT_EQ(c_.GetNumberOfJobInfo(h_, 3, &count), TEKA_E_INVALID_ARG);
  EXPECT_EQ(c_.GetCharSet(h_, 2, &count), TEKA_E_INVALID_ARG);

  // The status pair from one octet.
  PrinterSpec changed = office();
  changed.printer_status = {PrinterStatusRow{.device = 1, .status = 5, .error_state = {"\x04", 1}}};
  std::string error;
  ASSERT_TRUE(lab_.update(0, changed, &error)) << error;
  PrinterInfo pair{};
  ASSERT_EQ(c_.GetPrinterInfo(h_, &pair), TEKA_OK);
  EXPECT_EQ(pair.printerStatus, 5);
  EXPECT_EQ(pair.detectedErrorState, 4);
}

TEST_F(OvxMonitor, JobsOfEachKindCarryTheirTextsTimesAndIndexOctets) {
  REQUIRE_PRIVATE_NETNS();
  ASSERT_NO_FATAL_FAILURE(start({office()}));
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);

  const struct {
    unsigned kind;
    std::vector<int> jobs;  // indexes into office().jobs
  } kinds[] = {
      {OVX_JOBS_ALL, {0, 1, 2}}, {OVX_JOBS_STATE_NOT_17, {1}}, {OVX_JOBS_STATE_17, {0, 2}}};
  for (const auto& k : kinds) {
    int count = -1;
    ASSERT_EQ(c_.GetNumberOfJobInfo(h_, k.kind, &count), TEKA_OK) << k.kind;
    ASSERT_EQ(count, static_cast<int>(k.jobs.size())) << k.kind;
    for (int i = 0; i < count; ++i) {
      JobInfoRecord job{};
      ASSERT_EQ(c_.GetJobInfo(h_, i, &job), TEKA_OK);
      EXPECT_EQ(job.stateCode, office().jobs[k.jobs[i]].state) << k.kind << " row " << i;
    }
    JobInfoRecord past{};
    EXPECT_EQ(c_.GetJobInfo(h_, count, &past), TEKA_E_ROW_INDEX);
  }

  int count = 0;
  ASSERT_EQ(c_.GetNumberOfJobInfo(h_, OVX_JOBS_ALL, &count), TEKA_OK);
  ASSERT_EQ(count, 3);
  JobInfoRecord j[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(c_.GetJobInfo(h_, i, &j[i]), TEKA_OK);
  EXPECT_EQ(j[0].jobType, 3);
  EXPECT_EQ(j[0].value3, 5);
  EXPECT_EQ(j[0].value4, 4000000000u);
  EXPECT_EQ(j[0].value5, 7u);
  // Texts in the job character set (UTF-8), not in the first one's.
  EXPECT_STREQ(j[0].text1, "Printing");
  EXPECT_STREQ(j[0].text2, "Brochure.pdf");
  EXPECT_STREQ(j[0].text3, "Alice");
  EXPECT_STREQ(j[0].text4, "ABCDEFGH");
  EXPECT_STREQ(j[0].text5, "job-1");
  const JobDateTime times[] = {
      {2011, 12, 17, 0, 5, 9}, {2025, 1, 2, 3, 4, 5}, {2025, 1, 2, 3, 14, 15}};
  EXPECT_EQ(std::memcmp(&j[0].time1, &times[0], sizeof times[0]), 0);
  EXPECT_EQ(std::memcmp(&j[0].time2, &times[1], sizeof times[1]), 0);
  EXPECT_EQ(std::memcmp(&j[0].time3, &times[2], sizeof times[2]), 0);

  EXPECT_EQ(j[1].jobType, 12);
  // 400 bytes into 255: 127 whole characters.
  EXPECT_EQ(std::string(j[1].text1), repeat("\xc3\xb6", 127));
  EXPECT_STREQ(j[1].text3, "Printing");
  EXPECT_STREQ(j[1].text4, "xy");
  EXPECT_STREQ(j[1].text5, "");
  const JobDateTime zero{};
  EXPECT_EQ(std::memcmp(&j[1].time1, &zero, sizeof zero), 0);

  EXPECT_EQ(j[2].jobType, 0) << "a type outside the table";
  EXPECT_STREQ(j[2].text4, "");

  // The job character set, once known, is not read again by a count; a
  // character-set query reads it afresh and later counts use it.
  PrinterSpec changed = office();
  changed.job_charsets = {JobCharsetRow{.index = 1, .localization = 1, .charset = kAscii}};
  std::string error;
  ASSERT_TRUE(lab_.update(0, changed, &error)) << error;
  ASSERT_EQ(c_.GetNumberOfJobInfo(h_, OVX_JOBS_ALL, &count), TEKA_OK);
  ASSERT_EQ(c_.GetJobInfo(h_, 0, &j[0]), TEKA_OK);
  EXPECT_STREQ(j[0].text1, "Printing");
  int charset = 0;
  ASSERT_EQ(c_.GetCharSet(h_, OVX_CHARSET_JOBS, &charset), TEKA_OK);
  EXPECT_EQ(charset, kAscii);
  ASSERT_EQ(c_.GetNumberOfJobInfo(h_, OVX_JOBS_ALL, &count), TEKA_OK);
  ASSERT_EQ(c_.GetJobInfo(h_, 0, &j[0]), TEKA_OK);
  EXPECT_STREQ(j[0].text1, "in ASCII 1");

  // A text the printer does not have answers noSuchName and an empty
  // value: the job keeps an empty text.
  changed.texts.erase(changed.texts.begin() + 7);  // group 1, number 4, ASCII
  ASSERT_TRUE(lab_.update(0, changed, &error)) << error;
  ASSERT_EQ(c_.GetNumberOfJobInfo(h_, OVX_JOBS_ALL, &count), TEKA_OK);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(c_.GetJobInfo(h_, 1, &j[1]), TEKA_OK);
  EXPECT_STREQ(j[1].text1, "");
  EXPECT_STREQ(j[1].text3, "in ASCII 1");
}

TEST_F(OvxMonitor, ACancelGoesToTheJobsOwnObjectAndARefusalIsAFailure) {
  REQUIRE_PRIVATE_NETNS();
  ASSERT_NO_FATAL_FAILURE(start({office()}));
  ASSERT_EQ(c_.CommandString(h_, OVX_CMD_COMMUNITY_WRITE, "lab-rw"), TEKA_OK);
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);
  ASSERT_EQ(c_.CancelJob(h_, "ABC"), TEKA_OK);
  // Bytes above 0x7F are sub-identifiers up to 255.
  ASSERT_EQ(c_.CancelJob(h_, "J\xe9\xff"), TEKA_OK);
  std::vector<SetRecord> sets = lab_.sets(0);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].oid, std::string(kJobCancel) + ".101.3.65.66.67");
  EXPECT_EQ(sets[0].value, "integer 1414");
  EXPECT_EQ(sets[1].oid, std::string(kJobCancel) + ".101.3.74.233.255");
  EXPECT_EQ(sets[1].value, "integer 1414");

  // With the read-only community the printer refuses the SET.
  ASSERT_EQ(c_.CommandString(h_, OVX_CMD_COMMUNITY_WRITE, "lab-ro"), TEKA_OK);
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);
  EXPECT_EQ(c_.CancelJob(h_, "ABC"), TEKA_E_NO_VALUE);
  // A job the printer does not have.
  ASSERT_EQ(c_.CommandString(h_, OVX_CMD_COMMUNITY_WRITE, "lab-rw"), TEKA_OK);
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);
  EXPECT_EQ(c_.CancelJob(h_, "XYZ"), TEKA_E_NO_VALUE);
  EXPECT_EQ(lab_.sets(0).size(), 2u);
}

TEST_F(OvxMonitor, ACountAfterThePrinterChangedSeesOnlyWhatItServesNow) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec plain;
  plain.job_charsets.clear();
  plain.jobs = {JobRow{}};
  ASSERT_NO_FATAL_FAILURE(start({office(), plain}));
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);
  int count = 0;
  ASSERT_EQ(c_.GetNumberOfStorageInfo(h_, &count), TEKA_OK);
  ASSERT_EQ(count, 3);
  StorageInfoRecord row{};
  ASSERT_EQ(c_.GetStorageInfo(h_, 2, &row), TEKA_OK);

  PrinterSpec fewer = office();
  fewer.storage.pop_back();
  fewer.supplies.erase(fewer.supplies.begin());
  std::string error;
  ASSERT_TRUE(lab_.update(0, fewer, &error)) << error;
  ASSERT_EQ(c_.GetNumberOfStorageInfo(h_, &count), TEKA_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(c_.GetStorageInfo(h_, 2, &row), TEKA_E_ROW_INDEX);
  ASSERT_EQ(c_.GetNumberOfTonerInfo(h_, &count), TEKA_OK);
  EXPECT_EQ(count, 1);
  TonerInfoRecord toner{};
  ASSERT_EQ(c_.GetTonerInfo(h_, 0, &toner), TEKA_OK);
  EXPECT_STREQ(toner.description, "Cyan toner");

  // A printer without job character sets: no character set, and no job
  // count, rather than texts looked up in character set 0.
  ASSERT_EQ(open(1, "public"), TEKA_OK);
  int charset = 77;
  EXPECT_EQ(c_.GetCharSet(h_, OVX_CHARSET_JOBS, &charset), TEKA_E_NO_VALUE);
  EXPECT_EQ(charset, 77);
  count = 77;
  EXPECT_EQ(c_.GetNumberOfJobInfo(h_, OVX_JOBS_ALL, &count), TEKA_E_NO_VALUE);
  EXPECT_EQ(count, 77);
  // Its printer character set is there.
  EXPECT_EQ(c_.GetCharSet(h_, OVX_CHARSET_PRINTER, &charset), TEKA_OK);
  EXPECT_EQ(charset, 3);

  // A character-set row naming a localization, or a current localization,
  // the printer has no entry for: no character set, rather than the -1 of
  // an empty answer read as a number.
  plain.job_charsets = {JobCharsetRow{}};
  plain.absent = {std::string(kJobCharsetBase) + ".1.1"};
  plain.current_localization = 9;
  ASSERT_TRUE(lab_.update(1, plain, &error)) << error;
  charset = 77;
  EXPECT_EQ(c_.GetCharSet(h_, OVX_CHARSET_JOBS, &charset), TEKA_E_NO_VALUE);
  EXPECT_EQ(c_.GetCharSet(h_, OVX_CHARSET_PRINTER, &charset), TEKA_E_NO_VALUE);
  EXPECT_EQ(charset, 77);
  EXPECT_EQ(c_.GetNumberOfJobInfo(h_, OVX_JOBS_ALL, &count), TEKA_E_NO_VALUE);
}

TEST_F(OvxMonitor, AColumnThePrinterLacksLeavesItsFieldsEmptyNotFilledFromTheNextObject) {
  REQUIRE_PRIVATE_NETNS();
  // No media colours at all, no description for the last storage, no
  // third time of any job: get-next answers each with the next object the
  // printer has, of another column or table.
  PrinterSpec p = office();
  p.absent = {std::string(kPrtInputEntry) + ".22", std::string(kHrStorageEntry) + ".3.3",
              std::string(kJobTables) + ".16.1.1.7"};
  ASSERT_NO_FATAL_FAILURE(start({p}));
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);

  OvxPrinterView v;
  ovx_view_printer(&c_, h_, OVX_JOBS_ALL, &v);
  ASSERT_EQ(v.rowFetch, TEKA_OK);
  ASSERT_EQ(v.inputRead, TEKA_OK);
  ASSERT_EQ(v.inputCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(v.inputTrays[i].mediaColor, "") << i;
    EXPECT_EQ(std::string(v.inputTrays[i].mediaType), p.input_trays[i].media_type) << i;
    EXPECT_EQ(v.inputTrays[i].status, p.input_trays[i].status) << i;
  }
  ASSERT_EQ(v.storageRead, TEKA_OK);
  ASSERT_EQ(v.storageCount, 3);
  EXPECT_STREQ(v.storage[1].description, "RAM");
  EXPECT_STREQ(v.storage[2].description, "");
  EXPECT_EQ(v.storage[2].size, p.storage[2].size);
  ASSERT_EQ(v.jobRead, TEKA_OK);
  ASSERT_EQ(v.jobCount, 3);
  const JobDateTime zero{};
  const JobDateTime second{2025, 1, 2, 3, 4, 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(&v.jobs[i].time3, &zero, sizeof zero), 0) << i;
  }
  EXPECT_EQ(std::memcmp(&v.jobs[0].time2, &second, sizeof second), 0);
  EXPECT_EQ(v.jobs[0].value5, 7u);
}

TEST_F(OvxMonitor, OptionTextsOverTheirFieldAreCutBetweenCharacters) {
  REQUIRE_PRIVATE_NETNS();
  // 400 bytes of UTF-8 each, for fields of 255 bytes and the NUL.
  PrinterSpec p = office();
  p.objects = {Object{kSysName, Value::octets(repeat("\xc3\xa9", 200))},
               Object{kNetWareName, Value::octets(repeat("\xe2\x82\xac", 133) + "x")}};
  ASSERT_NO_FATAL_FAILURE(start({p}));
  ASSERT_EQ(open(0, "lab-ro"), TEKA_OK);
  ASSERT_EQ(c_.RefreshOptions(h_), TEKA_OK);
  char text[256] = "";
  ASSERT_EQ(c_.GetOptionValueString(h_, "SysName", 0, text), TEKA_OK);
  EXPECT_EQ(std::string(text), repeat("\xc3\xa9", 127));
  ASSERT_EQ(c_.GetOptionValueString(h_, "NetWareSAPUnitName", 0, text), TEKA_OK);
  EXPECT_EQ(std::string(text), repeat("\xe2\x82\xac", 85));
}

TEST_F(OvxMonitor, ATransportIsAvailableWhereThisNetworkHasAddressesForIt) {
  REQUIRE_PRIVATE_NETNS();
  // This namespace has only its loopback interface.
  const struct {
    TransportCode code;
    int16_t here;
    int16_t in_lab;
  } cases[] = {{TEKA_TRANSPORT_UDP_IPV4, 0, 1},
               {TEKA_TRANSPORT_UDP_IPV6, 0, 1},
               {TEKA_TRANSPORT_IPX, 0, 0},
               {TEKA_TRANSPORT_NONE, 0, 0},
               {0, 0, 0},
               {4, 0, 0},
               {6, 0, 0},
               {-1, 0, 0}};
  for (const auto& k : cases) EXPECT_EQ(c_.TransportAvailable(k.code), k.here) << k.code;
  ASSERT_NO_FATAL_FAILURE(start({PrinterSpec{}}));
  for (const auto& k : cases) EXPECT_EQ(c_.TransportAvailable(k.code), k.in_lab) << k.code;
}

class OvxMonitorThreads : public OvxMonitor {};

// Two monitors with a handle each, reading their printers at the same time
// (options, every table, jobs and character sets), while a third thread asks
// which transports there are and makes and releases handles.
TEST_F(OvxMonitorThreads, TwoHandlesReadTheirPrintersAtOnce) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec upstairs = office();
  upstairs.sys_name = "office-3f";
  upstairs.storage.pop_back();
  ASSERT_NO_FATAL_FAILURE(start({office(), upstairs}));
  auto monitor = [&](std::size_t printer, const char* name, int storage, int* failures) {
    InLab in(lab_);
    TekaHandle h = nullptr;
    if (!in.ok() || c_.Init(&h) != TEKA_OK) {
      ++*failures;
      return;
    }
    c_.CommandString(h, OVX_CMD_COMMUNITY_GET_OPTION, "lab-ro");
    for (int round = 0; round < 3; ++round) {
      char text[256] = "";
      if (c_.InitDevice(h, lab_.address(printer).ipv4.c_str(), TEKA_TRANSPORT_UDP_IPV4, kTimeoutMs,
                        1) != TEKA_OK ||
          c_.RefreshOptions(h) != TEKA_OK ||
          c_.GetOptionValueString(h, "SysName", 0, text) != TEKA_OK ||
          std::strcmp(text, name) != 0) {
        ++*failures;
        continue;
      }
      OvxPrinterView v;
      ovx_view_printer(&c_, h, OVX_JOBS_ALL, &v);
      if (v.rowFetch != TEKA_OK || v.storageCount != storage || v.deviceCount != 3 ||
          v.tonerCount != 2 || v.jobCount != 3 || v.jobCharSet != kUtf8 ||
          std::strcmp(v.jobs[0].text1, "Printing") != 0) {
        ++*failures;
      }
    }
    c_.UnInit(h);
  };
  int failures1 = 0, failures2 = 0, unavailable = 0;
  std::thread t1(monitor, 0, "office-2f", 3, &failures1);
  std::thread t2(monitor, 1, "office-3f", 2, &failures2);
  int churn_failures = 0;
  std::thread t3([&] {
    InLab in(lab_);
    for (int i = 0; i < 50; ++i) {
      if (!in.ok() || c_.TransportAvailable(TEKA_TRANSPORT_UDP_IPV4) != 1) ++unavailable;
      // Handles made and released meanwhile.
      TekaHandle h = nullptr;
      if (c_.Init(&h) != TEKA_OK || c_.FindAddFilter(h, "1.3.6.1.4.1.32473") != TEKA_OK) {
        ++churn_failures;
      }
      c_.UnInit(h);
    }
  });
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(failures1, 0);
  EXPECT_EQ(failures2, 0);
  EXPECT_EQ(unavailable, 0);
  EXPECT_EQ(churn_failures, 0);
}

}  // namespace
