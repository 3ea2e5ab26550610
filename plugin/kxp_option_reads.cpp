// The option object's reads: a refresh and its eight readers, and the
// conversions of tray dimensions and fill levels.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kxc_log.h"
#include "platform/codepage.h"
#include "plugin/kxp_medium_size.h"
#include "plugin/kxp_option.h"
#include "plugin/kxp_text.h"

namespace {

// Rereads the device into the option object's fixed-size tables. refresh_options clears the data
// and runs the readers in turn; a reader either walks a table, with a lambda that turns each row's
// values into a member row, or gets a single object. Tray rows pass through
// MediaDimensionToMediumSize and ConvertMediumLevel on the way. parse_version_value is not one of
// the readers: it works on m_romVersion, so it needs a refresh that got past the device table.
constexpr char kSysName[] = "1.3.6.1.2.1.1.5";
constexpr char kHrDeviceIndex[] = "1.3.6.1.2.1.25.3.2.1.1";
constexpr char kHrDeviceDescr[] = "1.3.6.1.2.1.25.3.2.1.3";
constexpr char kHrDeviceStatus[] = "1.3.6.1.2.1.25.3.2.1.5";
constexpr char kHrMemorySize[] = "1.3.6.1.2.1.25.2.2";
constexpr char kHrStorageType[] = "1.3.6.1.2.1.25.2.3.1.2";
constexpr char kHrStorageRamDisk[] = "1.3.6.1.2.1.25.2.1.8";
constexpr char kPrtInputType[] = "1.3.6.1.2.1.43.8.2.1.2";
constexpr char kPrtOutputType[] = "1.3.6.1.2.1.43.9.2.1.2";
constexpr char kPrtMediaPathType[] = "1.3.6.1.2.1.43.13.4.1.9";
constexpr char kNetWareSapUnitName[] = "1.3.6.1.4.1.32473.8.64.4.2.1.7.10.19159104";

constexpr int kUnitMicrometres = 4;
constexpr int kUnitSheets = 8;
constexpr int kTrayTypeSheetFeedManual = 5;
constexpr int kDeviceWithRomVersion = 1;

// N comes from the array itself, so the column count passed on cannot differ from the list. The
// lambda sees the values in the order of that list.
template <std::size_t N>
int walk(const SKxpDevice& device, const char* const (&columns)[N], const char* root,
         auto f) noexcept {
  CKxpRows<decltype(f)> rows(f);
  return kxp_table_read(device, columns, N, root, &rows);
}

// UTF-8 bytes in the system code page, cut to at most size - 1 bytes
// without splitting a character.
int oem_text(const char* utf8, char* field, std::size_t size) noexcept {
  // Emptied first, so the field is a valid text even when the conversion runs out of memory.
  field[0] = '\0';
  try {
    const std::u16string wide = platform::to_utf16(utf8, "UTF-8");
    const std::string charset = platform::system_code_page();
    std::string text = platform::from_utf16(wide, charset);
    // The size includes the terminating zero, so a text of exactly size bytes is already too long.
    if (text.size() >= size) {
      // The longest prefix of whole characters that fits: prefixes grow in
      // bytes as they grow in characters, so a binary search finds it.
      std::vector<std::size_t> ends{0};
      for (std::size_t i = 1; i <= wide.size(); ++i) {
        // True between the two halves of a surrogate pair. For one plain character followed by a
        // pair, the recorded ends are 0, 1 and 3, and the cut cannot fall at 2.
        bool inside_pair =
            i < wide.size() && (wide[i] & 0xFC00) == 0xDC00 && (wide[i - 1] & 0xFC00) == 0xD800;
        if (!inside_pair) ends.push_back(i);
      }
      std::size_t lo = 0;                // fits
      std::size_t hi = ends.size() - 1;  // does not
      text.clear();
      // With 300 one-byte characters and a size of 256, the range 0..300 narrows through 150 and
      // 225 (fit) and 262 (does not) until lo is 255 and hi 256.
      while (hi - lo > 1) {
        std::size_t mid = lo + (hi - lo) / 2;
        std::string part =
            platform::from_utf16(std::u16string_view(wide).substr(0, ends[mid]), charset);
        if (part.size() < size) {
          lo = mid;
          // Keeps the best prefix found so far, so nothing is converted again after the loop. If
          // no prefix fits, the text stays empty from the clear above.
          text = std::move(part);
        } else {
          hi = mid;
        }
      }
    }
    kxp_keep_text(field, size, text.data(), text.size());
    return KXC_OK;
  } catch (const std::bad_alloc&) {
    return KXC_E_OUT_OF_MEMORY;
  }
}

// Guards the skipping of a plus sign: without the test for a digit after it, "+-5" would be read
// as -5.
bool from_chars_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// A number in the form sscanf's %d reads (blanks, a sign, digits); false
// when there is none or it does not fit an int.
bool read_int(const char*& at, int* out) noexcept {
  while (std::isspace(static_cast<unsigned char>(*at))) ++at;
  // from_chars takes a minus sign but not a plus.
  const char* from = *at == '+' && from_chars_digit(at[1]) ? at + 1 : at;
  // A number too large for an int reports an error here as well, and *out then keeps its old
  // value.
  auto [end, ec] = std::from_chars(from, from + std::strlen(from), *out);
  if (ec != std::errc{}) return false;
  at = end;
  return true;
}

// Matches `literal` at `at` as a scanf pattern does: a blank in it stands
// for any run of blanks, none included; other characters match themselves.
bool match_literal(const char*& at, const char* literal) noexcept {
  // The end of the text matches no character of the literal, so the scan stops there. After a
  // mismatch the position may already have moved, so the caller has to give up rather than try
  // another pattern from it.
  for (; *literal != '\0'; ++literal) {
    if (std::isspace(static_cast<unsigned char>(*literal))) {
      while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    } else if (*at == *literal) {
      ++at;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

long COvxDevCommOption::refresh_options() {
  // The readers rely on this: they append at the row counts and some only ever set flags to true,
  // so old data would otherwise mix with the new.
  initialize_data();
  long (COvxDevCommOption::*const readers[])() = {
      &COvxDevCommOption::refresh_system_attributes, &COvxDevCommOption::refresh_hrdevice_table,
      &COvxDevCommOption::refresh_input_tray_table,  &COvxDevCommOption::refresh_output_tray_table,
      &COvxDevCommOption::refresh_memory_size,       &COvxDevCommOption::refresh_storage_info,
      &COvxDevCommOption::refresh_prt_media_table,   &COvxDevCommOption::refresh_netware_attributes,
  };
  for (auto reader : readers) {
    long rc = (this->*reader)();
    // What the remaining readers would have filled stays cleared, so a failed refresh does not
    // show values from an earlier one.
    if (rc != KXC_OK) return rc;
  }
  return KXC_OK;
}

long COvxDevCommOption::refresh_system_attributes() {
  CKxcString text;
  // A device without sysName ends the refresh without a log line.
  int rc = kxp_scalar_read(m_device, kSysName, true, &text, false);
  if (rc != KXC_OK) return rc;
  kxp_keep_chars(m_sysName, sizeof m_sysName, text.get_text(), text.get_length());
  return KXC_OK;
}

long COvxDevCommOption::refresh_hrdevice_table() {
  static const char* const columns[] = {kHrDeviceIndex, kHrDeviceDescr, kHrDeviceStatus};
  return walk(m_device, columns, kHrDeviceIndex, [this](IKxcAsnValue* const* v) noexcept -> int {
    DeviceRow row{};
    row.hrDeviceIndex = kxp_value_int(v[0]);
    kxp_value_text(v[1], row.description, sizeof row.description);
    row.state = kxp_value_int(v[2]);
    // Rows past the table's end are dropped without an error, and the walk goes on so that device
    // 1 still supplies the ROM version if it comes late.
    if (m_deviceCount < kMaxDevices) m_devices[m_deviceCount++] = row;
    if (row.hrDeviceIndex == kDeviceWithRomVersion) kxp_keep_text(m_romVersion, row.description);
    return KXC_OK;
  });
}

// The numbers in v[] below are positions in this list, so inserting a column means renumbering
// every use after it.
long COvxDevCommOption::refresh_input_tray_table() {
  static const char* const columns[] = {
      kPrtInputType,
      "1.3.6.1.2.1.43.8.2.1.3",   // prtInputDimUnit
      "1.3.6.1.2.1.43.8.2.1.6",   // prtInputMediaDimFeedDirChosen
      "1.3.6.1.2.1.43.8.2.1.7",   // prtInputMediaDimXFeedDirChosen
      "1.3.6.1.2.1.43.8.2.1.8",   // prtInputCapacityUnit
      "1.3.6.1.2.1.43.8.2.1.9",   // prtInputMaxCapacity
      "1.3.6.1.2.1.43.8.2.1.10",  // prtInputCurrentLevel
      "1.3.6.1.2.1.43.8.2.1.13",  // prtInputName
      "1.3.6.1.2.1.43.8.2.1.15",  // prtInputModel
      "1.3.6.1.2.1.43.8.2.1.18",  // prtInputDescription
      "1.3.6.1.2.1.43.8.2.1.21",  // prtInputMediaType
  };
  // Lives outside the lambda to count across rows. It is the running number of the walk, not the
  // tray's index on the device.
  int index = 0;
  return walk(m_device, columns, kPrtInputType,
              [this, &index](IKxcAsnValue* const* v) noexcept -> int {
                OptionInputTrayRow row{};
                row.index = ++index;
                row.type = kxp_value_int(v[0]);
                int dimUnit = kxp_value_int(v[1]);
                row.dimFeedDirChosen = kxp_value_int(v[2]);
                row.dimXFeedDirChosen = kxp_value_int(v[3]);
                // Set beforehand because the conversion writes nothing for another unit, a
                // negative dimension or a size not in the table; these values then mean no size
                // and unknown direction.
                long size = KXP_MEDIUM_SIZE_NONE;
                long direction = 1;
                MediaDimensionToMediumSize(dimUnit, row.dimFeedDirChosen, row.dimXFeedDirChosen,
                                           &size, &direction);
                row.mediaSize = static_cast<int>(size);
                row.mediaDirection = static_cast<int>(direction);
                // The same arrangement: for a unit other than sheets both stay at -1.
                long capacity = -1;
                long percent = -1;
                ConvertMediumLevel(kxp_value_int(v[4]), kxp_value_int(v[5]), kxp_value_int(v[6]),
                                   &capacity, &percent);
                row.maxCapacityInSheets = static_cast<int>(capacity);
                row.currentLevelInPercent = static_cast<int>(percent);
                kxp_value_text(v[7], row.name, sizeof row.name);
                kxp_value_text(v[8], row.modelName, sizeof row.modelName);
                // The description in UTF-8 as the device keeps it, whole: it is cut
                // only once converted.
                char utf8[1024];
                kxp_value_text(v[9], utf8, sizeof utf8);
                int rc = oem_text(utf8, row.description, sizeof row.description);
                // Returning here leaves this tray out of the table, with the trays before it kept.
                if (rc != KXC_OK) return rc;
                kxp_value_text(v[10], row.mediaType, sizeof row.mediaType);
                // Done before the row limit is applied, so a manual feed tray beyond the twentieth
                // still sets the flag.
                if (row.type == kTrayTypeSheetFeedManual) m_inTrayMsi = true;
                if (m_inputTrayCount < kMaxTrays) m_inputTrays[m_inputTrayCount++] = row;
                return KXC_OK;
              });
}

long COvxDevCommOption::refresh_output_tray_table() {
  static const char* const columns[] = {
      kPrtOutputType,
      "1.3.6.1.2.1.43.9.2.1.7",   // prtOutputName, read but not kept
      "1.3.6.1.2.1.43.9.2.1.24",  // prtOutputOffsetStacking
  };
  int index = 0;
  return walk(m_device, columns, kPrtOutputType,
              [this, &index](IKxcAsnValue* const* v) noexcept -> int {
                // The initializers follow the member order of OutputTrayRow: number, type, offset
                // stacking. v[1], the name, is skipped.
                OutputTrayRow row{++index, kxp_value_int(v[0]), kxp_value_int(v[2])};
                if (m_outputTrayCount < kMaxTrays) m_outputTrays[m_outputTrayCount++] = row;
                return KXC_OK;
              });
}

// The Host Resources MIB gives this size in units of 1024 bytes, so it is stored without
// conversion.
long COvxDevCommOption::refresh_memory_size() {
  return kxp_scalar_read(m_device, kHrMemorySize, true, &m_memorySizeKByte);
}

long COvxDevCommOption::refresh_storage_info() {
  static const char* const columns[] = {kHrStorageType};
  return walk(m_device, columns, kHrStorageType, [this](IKxcAsnValue* const* v) noexcept -> int {
    // Needed because the flag is assigned below, not just set: a later storage of another type
    // would turn it back to false.
    if (m_ramDisk) return KXC_OK;
    char type[64];
    kxp_value_text(v[0], type, sizeof type);
    // The identifier is compared as text, so a leading dot is skipped to let both spellings match.
    const char* dotted = type[0] == '.' ? type + 1 : type;
    m_ramDisk = std::strcmp(dotted, kHrStorageRamDisk) == 0;
    return KXC_OK;
  });
}

long COvxDevCommOption::refresh_prt_media_table() {
  static const char* const columns[] = {kPrtMediaPathType};
  return walk(m_device, columns, kPrtMediaPathType, [this](IKxcAsnValue* const* v) noexcept -> int {
    int type = kxp_value_int(v[0]);
    // Set and not assigned, so one duplex path is enough and later simplex paths do not undo it.
    if (type == 3 || type == 4) m_duplexModule = true;
    return KXC_OK;
  });
}

// The last reader, so a device that fails this request makes the whole refresh return an error
// although everything read before it is in place.
long COvxDevCommOption::refresh_netware_attributes() {
  CKxcString text;
  int rc = kxp_scalar_read(m_device, kNetWareSapUnitName, false, &text);
  if (rc != KXC_OK) return rc;
  kxp_keep_chars(m_netWareSapUnitName, sizeof m_netWareSapUnitName, text.get_text(),
                 text.get_length());
  return KXC_OK;
}

void COvxDevCommOption::MediaDimensionToMediumSize(int unit, int dimFeed, int dimXFeed, long* size,
                                                   long* direction) {
  if (unit != kUnitMicrometres || dimFeed < 0 || dimXFeed < 0) return;
  // Sorting the sides makes the match independent of how the medium lies: 297000 by 210000 and
  // 210000 by 297000 search for the same pair. The wide type keeps the differences below from
  // overflowing.
  const long long shorter = dimFeed < dimXFeed ? dimFeed : dimXFeed;
  const long long longer = dimFeed < dimXFeed ? dimXFeed : dimFeed;
  auto near = [](long long a, long long b) {
    return a - b <= KXP_MEDIUM_SIZE_TOLERANCE && b - a <= KXP_MEDIUM_SIZE_TOLERANCE;
  };
  // Sizes can lie closer together than the tolerance allows for, so the order of the table decides
  // between them.
  for (const SKxpMediumSize& m : MediumSizeTable) {
    if (near(shorter, m.shortSide) && near(longer, m.longSide)) {
      if (size != nullptr) *size = m.mediumSizeCode;
      // For a matching size, a feed side of 297000 against 210000 gives 3, the reverse gives 2,
      // and equal sides give 3. Either output may be null.
      if (direction != nullptr) *direction = dimFeed >= dimXFeed ? 3 : 2;
      return;
    }
  }
}

void COvxDevCommOption::ConvertMediumLevel(int unit, int max, int level, long* maxOut,
                                           long* percent) {
  if (unit != kUnitSheets) return;
  // Passed on as it is, even when it is not positive; only the percentage is replaced by -1 in
  // that case.
  if (maxOut != nullptr) *maxOut = max;
  if (percent == nullptr) return;
  // The Printer MIB uses negative numbers for levels and capacities that are unknown or not
  // limited, which have no percentage. A max of 0 would also divide by zero below.
  if (level < 0 || max <= 0) {
    *percent = -1;
    return;
  }
  // Rounded to nearest: (level * 100 + max / 2) / max, exactly, in 64 bits.
  std::int64_t p = (std::int64_t{level} * 200 + max) / (std::int64_t{max} * 2);
  *percent = p > 100 ? 100 : static_cast<long>(p);
}

long COvxDevCommOption::parse_version_value() {
  // Collected locally first, so the three members change together or not at all. "Printer
  // Controller v2.10.3" gives 2, 10 and 3, and text after the third number is ignored.
  int numbers[3];
  const char* at = m_romVersion;
  bool ok = match_literal(at, "Printer Controller v");
  for (int i = 0; ok && i < 3; ++i) {
    // At the end of the text this steps past the terminator, but ok is then false and nothing more
    // is read through the pointer.
    if (i > 0) ok = *at++ == '.';
    ok = ok && read_int(at, &numbers[i]);
  }
  if (!ok) {
    kxc_log("Ovx", KXC_LOG_ERROR, "invalid PrinterROMVersion format");
    return -1;
  }
  m_romVersionMajor = numbers[0];
  m_romVersionMinor = numbers[1];
  m_romVersionPatch = numbers[2];
  return KXC_OK;
}
