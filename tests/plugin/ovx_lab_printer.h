// The lab printer that the status-monitor tests and benchmark read: its own
// communities, three storage rows, three devices, four supplies of which two
// toners, alerts, two status rows, two localizations and two job character
// sets, localized texts in two character sets, three jobs.
#pragma once
#include <string>

#include "support/lab/lab.h"

namespace ovxtest {

using namespace testsupport::lab;

// Builds the description of one made-up printer as a PrinterSpec, which office() returns by value,
// so a caller may alter its copy without touching another's. The tables in it refer to each other
// by number: jobs name texts, job character sets name localizations, and status rows name devices.
// A change to an index in one table therefore has to be followed in the others. Many rows leave
// fields out on purpose or push a value to an edge, so defaults and limits are covered along with
// ordinary rows.
inline constexpr int kUtf8 = 106;
inline constexpr int kAscii = 3;
inline constexpr char kOtherStorage[] = "1.3.6.1.4.1.32473.1.9";
inline constexpr char kFinisherDevice[] = "1.3.6.1.4.1.32473.8.52.2.151";
inline constexpr char kOtherDevice[] = "1.3.6.1.2.1.25.3.1.7";

// Appends s to an empty string n times, so a count of zero or less gives an empty string.
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline const std::string kLongAlert = repeat("\xc3\xa9", 300);  // 600 bytes of UTF-8
// 40 two-byte characters make 80 bytes, so a limit counted in bytes and one counted in characters
// give different results.
inline const std::string kLongTrayName = repeat("\xc3\xbc", 40);
// 200 characters in 400 bytes. A cut at an odd byte count splits a character: 255 bytes hold 127
// whole ones and half of the next.
inline const std::string kLongJobText = repeat("\xc3\xb6", 200);

inline PrinterSpec office() {
  PrinterSpec p;
  p.read_community = "lab-ro";
  p.write_community = "lab-rw";
  p.sys_name = "office-2f";
  p.memory_kb = 131072;
  // Size counts allocation units, not bytes. The disk is 1000000 * 4096 = 4096000000 bytes, which
  // overflows a signed 32-bit integer but fits an unsigned one. The RAM row gives 262144 * 1024
  // bytes = 256 MiB, twice the 128 MiB of memory_kb, so the two sources can be told apart.
  p.storage = {StorageRow{.index = 1,
                          .type = kStorageFixedDisk,
                          .description = "Disk",
                          .allocation_units = 4096,
                          .size = 1000000},
               StorageRow{.index = 2,
                          .type = kStorageRam,
                          .description = "RAM",
                          .allocation_units = 1024,
                          .size = 262144},
               StorageRow{.index = 3,
                          .type = kOtherStorage,
                          .description = "Flash",
                          .allocation_units = 512,
                          .size = 8192}};
  p.devices = {
      DeviceRow{.index = 1, .description = "Printer Controller"},
      DeviceRow{.index = 2, .type = kFinisherDevice, .description = "Finisher", .status = 3},
      DeviceRow{.index = 3, .type = kOtherDevice, .description = "Odd unit", .status = 5}};
  // Only the name of this tray changes; its other fields keep what PrinterSpec gives them.
  p.input_trays[1].name = kLongTrayName;
  // Rows 1 and 3 share type 3 and are the toners. Row 3 has a level of 40 against a maximum of
  // 500, which is 8 percent, so a reader that took the level itself for a percentage would be
  // wrong there.
  p.supplies = {SupplyRow{.index = 1, .type = 3, .description = "Black toner", .level = 80},
                SupplyRow{.index = 2, .type = 4, .description = "Waste toner box", .level = 10},
                SupplyRow{.index = 3,
                          .type = 3,
                          .description = "Cyan toner",
                          .supply_unit = 13,
                          .max_capacity = 500,
                          .level = 40},
                SupplyRow{.index = 4, .type = 9, .description = "Drum", .level = 70}};
  // Row 1 sets nothing but its index and so shows the defaults of AlertRow.
  p.alerts = {AlertRow{.index = 1}, AlertRow{.index = 2,
                                             .severity = 4,
                                             .group = 13,
                                             .group_index = 2,
                                             .location = 5,
                                             .code = 1101,
                                             .description = kLongAlert}};
  // The error states are raw bytes given with their length. Row 2 needs it, because its first byte
  // is zero and a plain C string would end there and come out empty.
  p.printer_status = {PrinterStatusRow{.device = 1, .status = 3, .error_state = {"\x04", 1}},
                      PrinterStatusRow{.device = 2, .status = 4, .error_state = {"\x00\x80", 2}}};
  // Selects localization 2, the UTF-8 one; job character set row 2 points to the same pair.
  p.current_localization = 2;
  p.localizations = {LocalizationRow{.index = 1, .charset = kAscii},
                     LocalizationRow{.index = 2, .language = "ja", .charset = kUtf8}};
  p.job_charsets = {JobCharsetRow{.index = 1, .localization = 1, .charset = kAscii},
                    JobCharsetRow{.index = 2, .localization = 2, .charset = kUtf8}};
  // Group and number occur twice, so a text is identified only together with its character set.
  // The ASCII rows say what they are, which makes a pick from the wrong set visible in the result.
  p.texts = {TextRow{.group = 1, .number = 1, .charset = kUtf8, .text = "Printing"},
             TextRow{.group = 1, .number = 2, .charset = kUtf8, .text = "Brochure.pdf"},
             TextRow{.group = 1, .number = 3, .charset = kUtf8, .text = "Alice"},
             TextRow{.group = 1, .number = 4, .charset = kUtf8, .text = kLongJobText},
             TextRow{.group = 1, .number = 1, .charset = kAscii, .text = "in ASCII 1"},
             TextRow{.group = 1, .number = 2, .charset = kAscii, .text = "in ASCII 2"},
             TextRow{.group = 1, .number = 3, .charset = kAscii, .text = "in ASCII 3"},
             TextRow{.group = 1, .number = 4, .charset = kAscii, .text = "in ASCII 4"}};
  // In these rows text1 to text3 are numbers of texts of the same group: job 1 resolves to
  // Printing, Brochure.pdf and Alice, and job 2 begins with the 400-byte text 4. The value
  // 4000000000 is above the signed 32-bit maximum of 2147483647. The id of job 2 holds bytes that
  // are not valid UTF-8, and jobs 2 and 3 leave their times at the defaults.
  p.jobs = {
      JobRow{.group = 1,
             .index = 1,
             .type = 3,
             .state = 17,
             .value3 = 5,
             .value4 = 4000000000UL,
             .value5 = 7,
             .text1 = 1,
             .text2 = 2,
             .text3 = 3,
             .text4 = "ABCDEFGH",
             .text5 = "job-1",
             .time1 = date_and_time(2011, 12, 17, 0, 5, 9),
             .time2 = date_and_time(2025, 1, 2, 3, 4, 5),
             .time3 = date_and_time(2025, 1, 2, 3, 14, 15),
             .id = "ABC"},
      JobRow{.group = 1,
             .index = 2,
             .type = 12,
             .state = 3,
             .text1 = 4,
             .text2 = 2,
             .text3 = 1,
             .text4 = "xy",
             .id = "J\xe9\xff"},
      JobRow{.group = 1, .index = 3, .type = 99, .state = 17, .text1 = 1, .text2 = 1, .text3 = 1}};
  return p;
}

}  // namespace ovxtest
