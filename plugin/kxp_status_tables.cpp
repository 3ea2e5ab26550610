// The status-monitor tables of the query object: the six device tables
// read into row records, and the printer's status pair. Each count reads its
// table afresh; fetching a row reads nothing.
#include <cstdio>
#include <cstring>

#include "plugin/kxp_bidi.h"
#include "plugin/kxp_text.h"

// Each code repeats the last number of its identifier. The row count is passed to LookupTypeCode
// as a literal, so a row added here needs the 8 in refresh_storage_table changed as well.
const SKxpTypeRow StorageTypeTable[8] = {
    {"1.3.6.1.2.1.25.2.1.1", 1}, {"1.3.6.1.2.1.25.2.1.2", 2}, {"1.3.6.1.2.1.25.2.1.3", 3},
    {"1.3.6.1.2.1.25.2.1.4", 4}, {"1.3.6.1.2.1.25.2.1.5", 5}, {"1.3.6.1.2.1.25.2.1.6", 6},
    {"1.3.6.1.2.1.25.2.1.7", 7}, {"1.3.6.1.2.1.25.2.1.8", 8},
};

// The codes have gaps, such as 7 to 9 after 6, so a code is not a position in the table. An
// identifier that is not listed gives 0. The count 38 is repeated in refresh_device_table.
const SKxpTypeRow DeviceTypeTable[38] = {
    {"1.3.6.1.2.1.25.3.1.1", 1},           {"1.3.6.1.2.1.25.3.1.2", 2},
    {"1.3.6.1.2.1.25.3.1.3", 3},           {"1.3.6.1.2.1.25.3.1.4", 4},
    {"1.3.6.1.2.1.25.3.1.5", 5},           {"1.3.6.1.2.1.25.3.1.6", 6},
    {"1.3.6.1.2.1.25.3.1.10", 10},         {"1.3.6.1.2.1.25.3.1.11", 11},
    {"1.3.6.1.2.1.25.3.1.12", 12},         {"1.3.6.1.2.1.25.3.1.13", 13},
    {"1.3.6.1.2.1.25.3.1.14", 14},         {"1.3.6.1.2.1.25.3.1.15", 15},
    {"1.3.6.1.2.1.25.3.1.16", 16},         {"1.3.6.1.2.1.25.3.1.17", 17},
    {"1.3.6.1.2.1.25.3.1.18", 18},         {"1.3.6.1.2.1.25.3.1.19", 19},
    {"1.3.6.1.2.1.25.3.1.20", 20},         {"1.3.6.1.2.1.25.3.1.21", 21},
    {"1.3.6.1.4.1.32473.8.52.2.101", 101}, {"1.3.6.1.4.1.32473.8.52.2.102", 102},
    {"1.3.6.1.4.1.32473.8.52.2.103", 103}, {"1.3.6.1.4.1.32473.8.52.2.104", 104},
    {"1.3.6.1.4.1.32473.8.52.2.105", 105}, {"1.3.6.1.4.1.32473.8.52.2.106", 106},
    {"1.3.6.1.4.1.32473.8.52.2.107", 107}, {"1.3.6.1.4.1.32473.8.52.2.108", 108},
    {"1.3.6.1.4.1.32473.8.52.2.109", 109}, {"1.3.6.1.4.1.32473.8.52.2.151", 151},
    {"1.3.6.1.4.1.32473.8.52.2.152", 152}, {"1.3.6.1.4.1.32473.8.52.2.153", 153},
    {"1.3.6.1.4.1.32473.8.52.2.154", 154}, {"1.3.6.1.4.1.32473.8.52.2.201", 201},
    {"1.3.6.1.4.1.32473.8.52.2.202", 202}, {"1.3.6.1.4.1.32473.8.52.2.203", 203},
    {"1.3.6.1.4.1.32473.8.52.2.204", 204}, {"1.3.6.1.4.1.32473.8.52.2.205", 205},
    {"1.3.6.1.4.1.32473.8.52.2.206", 206}, {"1.3.6.1.4.1.32473.8.52.2.207", 207},
};

// Same form as the two tables above: the code is the identifier's last number, up to 12.
const SKxpTypeRow JobTypeTable[12] = {
    {"1.3.6.1.4.1.32473.8.58.2.1", 1},   {"1.3.6.1.4.1.32473.8.58.2.2", 2},
    {"1.3.6.1.4.1.32473.8.58.2.3", 3},   {"1.3.6.1.4.1.32473.8.58.2.4", 4},
    {"1.3.6.1.4.1.32473.8.58.2.5", 5},   {"1.3.6.1.4.1.32473.8.58.2.6", 6},
    {"1.3.6.1.4.1.32473.8.58.2.7", 7},   {"1.3.6.1.4.1.32473.8.58.2.8", 8},
    {"1.3.6.1.4.1.32473.8.58.2.9", 9},   {"1.3.6.1.4.1.32473.8.58.2.10", 10},
    {"1.3.6.1.4.1.32473.8.58.2.11", 11}, {"1.3.6.1.4.1.32473.8.58.2.12", 12},
};

namespace {

// Table entries of the standard host resources and printer MIBs, without a column number;
// read_columns appends it.
constexpr char kHrStorageEntry[] = "1.3.6.1.2.1.25.2.3.1";
constexpr char kHrDeviceEntry[] = "1.3.6.1.2.1.25.3.2.1";
constexpr char kPrtInputEntry[] = "1.3.6.1.2.1.43.8.2.1";
constexpr char kPrtOutputEntry[] = "1.3.6.1.2.1.43.9.2.1";
constexpr char kPrtMarkerSuppliesEntry[] = "1.3.6.1.2.1.43.11.1.1";
constexpr char kPrtAlertEntry[] = "1.3.6.1.2.1.43.18.1.1";
// Unlike the entries above, these two already end in their column number, so
// refresh_printer_status passes them to kxp_table_read directly.
constexpr char kHrPrinterStatus[] = "1.3.6.1.2.1.25.3.5.1.1";
constexpr char kHrPrinterDetectedErrorState[] = "1.3.6.1.2.1.25.3.5.1.2";
// The value of the supplies type column that marks a toner.
constexpr int kSupplyToner = 3;

// A table read of the columns entry.<column>, rooted at the first.
template <unsigned N, class F>
int read_columns(const SKxpDevice& device, const char* entry, const unsigned (&columns)[N],
                 F row) noexcept {
  static_assert(N <= KXP_MAX_COLUMNS);
  // The identifiers live on this stack frame, and oids points into them, so they are valid only
  // during this call. The longest entry above has 21 characters; with a dot and even a ten-digit
  // column it stays well within 64.
  char texts[N][64];
  const char* oids[N];
  for (unsigned i = 0; i < N; ++i) {
    // The storage entry with column 2 becomes "1.3.6.1.2.1.25.2.3.1.2".
    std::snprintf(texts[i], sizeof texts[i], "%s.%u", entry, columns[i]);
    oids[i] = texts[i];
  }
  CKxpRows<F> rows(row);
  return kxp_table_read(device, oids, N, oids[0], &rows);
}

// A type column's identifier text (compared in full, up to 255 characters).
int type_code(const IKxcAsnValue* value, const SKxpTypeRow* table, unsigned rows) noexcept {
  char text[256];
  kxp_value_text(value, text, sizeof text);
  return COvxPluginBiDi::LookupTypeCode(text, table, rows);
}

// The refresh runs as an argument of this call, and rows is a reference, so Count sees the rows
// just read. On failure *count is not written.
template <class R>
int count_of(CKxpRowTable<R>& rows, int rc, int* count) noexcept {
  if (rc != KXC_OK) return rc;
  *count = static_cast<int>(rows.Count());
  return KXC_OK;
}

}  // namespace

// A linear search that returns 0 for "not found", which works because no table here uses 0 as a
// code.
int COvxPluginBiDi::LookupTypeCode(const char* text, const SKxpTypeRow* table,
                                   unsigned rows) noexcept {
  if (text == nullptr || table == nullptr) return 0;
  for (unsigned i = 0; i < rows; ++i) {
    if (std::strcmp(table[i].oid, text) == 0) return table[i].code;
  }
  return 0;
}

int COvxPluginBiDi::refresh_storage_table() noexcept {
  // The position in this list, not the column number, is the index into v: column 3, the
  // description, is listed last and arrives as v[3]. The other refresh methods work the same way,
  // so list and indexes must change together.
  static constexpr unsigned columns[] = {2, 4, 5, 3};
  return read_columns(m_device, kHrStorageEntry, columns, [this](IKxcAsnValue* const* v) -> int {
    // Zeroed first, so no field of the record holds leftover stack data.
    StorageInfoRecord row{};
    row.storageType = type_code(v[0], StorageTypeTable, 8);
    row.allocationUnits = kxp_value_int(v[1]);
    // Counted in allocation units, not bytes: 1000 units of 4096 are 4096000 bytes.
    row.size = kxp_value_int(v[2]);
    kxp_value_text(v[3], row.description, sizeof row.description);
    // The result of Append becomes the row callback's result, so a row that cannot be stored is
    // reported to the table read.
    return m_storageRows.Append(row);
  });
}

int COvxPluginBiDi::refresh_device_table() noexcept {
  // The status in column 5 comes before the description in column 3, so v[1] is the number and
  // v[2] the text.
  static constexpr unsigned columns[] = {2, 5, 3};
  return read_columns(m_device, kHrDeviceEntry, columns, [this](IKxcAsnValue* const* v) -> int {
    DeviceInfoRecord row{};
    row.deviceType = type_code(v[0], DeviceTypeTable, 38);
    row.deviceStatus = kxp_value_int(v[1]);
    kxp_value_text(v[2], row.description, sizeof row.description);
    return m_deviceRows.Append(row);
  });
}

int COvxPluginBiDi::refresh_input_tray_table() noexcept {
  // Ten number columns, 2 to 11, then five text columns. The numbers must stay in front and in the
  // order of the pointer list below, since the loop pairs the two by position.
  static constexpr unsigned columns[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 21, 22};
  return read_columns(m_device, kPrtInputEntry, columns, [this](IKxcAsnValue* const* v) -> int {
    InputTrayInfoRecord row{};
    std::int32_t* numbers[] = {&row.type,
                               &row.dimUnit,
                               &row.mediaDimFeedDirDeclared,
                               &row.mediaDimXFeedDirDeclared,
                               &row.mediaDimFeedDirChosen,
                               &row.mediaDimXFeedDirChosen,
                               &row.capacityUnit,
                               &row.maxCapacity,
                               &row.currentLevel,
                               &row.status};
    // The 10 is the length of the pointer list and also the index of the first text, v[10]. One
    // more number column would shift every text index by one.
    for (unsigned i = 0; i < 10; ++i) *numbers[i] = kxp_value_int(v[i]);
    kxp_value_text(v[10], row.mediaName, sizeof row.mediaName);
    kxp_value_text(v[11], row.name, sizeof row.name);
    kxp_value_text(v[12], row.description, sizeof row.description);
    kxp_value_text(v[13], row.mediaType, sizeof row.mediaType);
    kxp_value_text(v[14], row.mediaColor, sizeof row.mediaColor);
    return m_inputTrayRows.Append(row);
  });
}

int COvxPluginBiDi::refresh_output_tray_table() noexcept {
  // v[0] and v[1] are the numbers from columns 2 and 6, v[2] and v[3] the texts from columns 7 and
  // 12.
  static constexpr unsigned columns[] = {2, 6, 7, 12};
  return read_columns(m_device, kPrtOutputEntry, columns, [this](IKxcAsnValue* const* v) -> int {
    OutputTrayInfoRecord row{};
    row.type = kxp_value_int(v[0]);
    row.status = kxp_value_int(v[1]);
    kxp_value_text(v[2], row.name, sizeof row.name);
    kxp_value_text(v[3], row.description, sizeof row.description);
    return m_outputTrayRows.Append(row);
  });
}

int COvxPluginBiDi::refresh_supplies_table() noexcept {
  // The supply type in column 5 is listed first because it decides whether the row is kept; column
  // 6, the description, comes last.
  static constexpr unsigned columns[] = {5, 7, 8, 9, 6};
  return read_columns(m_device, kPrtMarkerSuppliesEntry, columns,
                      [this](IKxcAsnValue* const* v) -> int {
                        // Another kind of supply is skipped with KXC_OK, since it is no error.
                        // Only toners are stored, so types 3, 4, 3 give a count of 2, and an index
                        // counts toners, not rows of the device's table.
                        if (kxp_value_int(v[0]) != kSupplyToner) return KXC_OK;
                        TonerInfoRecord row{};
                        row.supplyUnit = kxp_value_int(v[1]);
                        row.maxCapacity = kxp_value_int(v[2]);
                        row.level = kxp_value_int(v[3]);
                        kxp_value_text(v[4], row.description, sizeof row.description);
                        return m_tonerRows.Append(row);
                      });
}

int COvxPluginBiDi::refresh_alert_table() noexcept {
  // Column 3 is left out, so from v[1] on the column number is the index plus 3.
  static constexpr unsigned columns[] = {2, 4, 5, 6, 7, 8};
  return read_columns(m_device, kPrtAlertEntry, columns, [this](IKxcAsnValue* const* v) -> int {
    AlertInfoRecord row{};
    row.severityLevel = kxp_value_int(v[0]);
    row.group = kxp_value_int(v[1]);
    row.groupIndex = kxp_value_int(v[2]);
    row.location = kxp_value_int(v[3]);
    row.code = kxp_value_int(v[4]);
    kxp_value_text(v[5], row.description, sizeof row.description);
    return m_alertRows.Append(row);
  });
}

int COvxPluginBiDi::refresh_printer_status() noexcept {
  static const char* const columns[] = {kHrPrinterStatus, kHrPrinterDetectedErrorState};
  CKxpRows rows([this](IKxcAsnValue* const* v) -> int {
    // Written straight into the member instead of a row table, so if the device reports several
    // printers, the last row read is the one that stays.
    m_printerInfo.printerStatus = kxp_value_int(v[0]);
    // Octet 0 in the lowest byte; absent octets 0, further ones ignored.
    std::uint32_t state = 0;
    int length = 0;
    int rc = KXC_OK;
    // A missing value gives null octets and thus a state of 0, while the printer status of the
    // same row is still kept.
    const unsigned char* octets = v[1] == nullptr ? nullptr : v[1]->get_octets(&length, &rc);
    // A failed call may have set the length, so it is put back to 0 and the loop reads nothing.
    if (octets == nullptr || rc != KXC_OK) length = 0;
    // Octets 0x40 0x01 give 0x40 | 0x01 << 8 = 0x140, that is 320. The octet is widened to
    // unsigned before the shift, because 0x80 << 24 would not fit a signed int.
    for (int i = 0; i < length && i < 4; ++i) state |= std::uint32_t{octets[i]} << (8 * i);
    // The bits are kept as they are, so a fourth octet of 0x80 or more makes the number negative.
    // Callers should test bits, not the sign.
    m_printerInfo.detectedErrorState = static_cast<std::int32_t>(state);
    return KXC_OK;
  });
  return kxp_table_read(m_device, columns, 2, kHrPrinterStatus, &rows);
}

int COvxPluginBiDi::GetNumberOfStorageInfo(int* count) noexcept {
  // Tested before Clear, so a call with a null count keeps the rows of the last read. The other
  // count methods keep the same order.
  if (count == nullptr) return KXC_E_INVALID_ARG;
  // The refresh only appends, so without this a second call on a table of 3 rows would count 6.
  m_storageRows.Clear();
  return count_of(m_storageRows, refresh_storage_table(), count);
}

int COvxPluginBiDi::GetNumberOfDeviceInfo(int* count) noexcept {
  if (count == nullptr) return KXC_E_INVALID_ARG;
  m_deviceRows.Clear();
  return count_of(m_deviceRows, refresh_device_table(), count);
}

int COvxPluginBiDi::GetNumberOfInputTrayInfo(int* count) noexcept {
  if (count == nullptr) return KXC_E_INVALID_ARG;
  m_inputTrayRows.Clear();
  return count_of(m_inputTrayRows, refresh_input_tray_table(), count);
}

int COvxPluginBiDi::GetNumberOfOutputTrayInfo(int* count) noexcept {
  if (count == nullptr) return KXC_E_INVALID_ARG;
  m_outputTrayRows.Clear();
  return count_of(m_outputTrayRows, refresh_output_tray_table(), count);
}

int COvxPluginBiDi::GetNumberOfTonerInfo(int* count) noexcept {
  if (count == nullptr) return KXC_E_INVALID_ARG;
  // Cleared like the other tables, although its refresh stores only some of the rows it reads.
  m_tonerRows.Clear();
  return count_of(m_tonerRows, refresh_supplies_table(), count);
}

int COvxPluginBiDi::GetNumberOfAlertInfo(int* count) noexcept {
  if (count == nullptr) return KXC_E_INVALID_ARG;
  m_alertRows.Clear();
  return count_of(m_alertRows, refresh_alert_table(), count);
}

// The index refers to the rows of the last GetNumberOfStorageInfo, so that call comes first, and a
// new one replaces the rows an earlier index meant. The fetch methods below depend on their count
// methods in the same way.
int COvxPluginBiDi::GetStorageInfo(StorageInfoRecord* info, unsigned index) noexcept {
  return info == nullptr ? KXC_E_INVALID_ARG : m_storageRows.Fetch(index, info);
}

int COvxPluginBiDi::GetInputTrayInfo(InputTrayInfoRecord* info, unsigned index) noexcept {
  return info == nullptr ? KXC_E_INVALID_ARG : m_inputTrayRows.Fetch(index, info);
}

int COvxPluginBiDi::GetOutputTrayInfo(OutputTrayInfoRecord* info, unsigned index) noexcept {
  return info == nullptr ? KXC_E_INVALID_ARG : m_outputTrayRows.Fetch(index, info);
}

int COvxPluginBiDi::GetTonerInfo(TonerInfoRecord* info, unsigned index) noexcept {
  return info == nullptr ? KXC_E_INVALID_ARG : m_tonerRows.Fetch(index, info);
}

int COvxPluginBiDi::GetAlertInfo(AlertInfoRecord* info, unsigned index) noexcept {
  return info == nullptr ? KXC_E_INVALID_ARG : m_alertRows.Fetch(index, info);
}

int COvxPluginBiDi::GetPrinterInfo(PrinterInfo* info) noexcept {
  if (info == nullptr) return KXC_E_INVALID_ARG;
  // Reset first, so a device that returns no status row gives an empty record, not the status of
  // an earlier call.
  m_printerInfo = PrinterInfo{};
  int rc = refresh_printer_status();
  // The caller's record is filled only after a successful read and is otherwise left untouched.
  if (rc != KXC_OK) return rc;
  *info = m_printerInfo;
  return KXC_OK;
}
