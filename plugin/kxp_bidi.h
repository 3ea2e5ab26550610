// The query object of an opened device: its address and request parameters,
// and the rows of its last reads. Every read is a new request (nothing is
// cached between a client's calls); rows are fixed-size records kept by value.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

#include "kxc_alloc.h"
#include "plugin/kxp_device_reads.h"
#include "plugin/teka_api.h"

// An ordered growable array of records.
template <class R>
class CKxpRowTable {
 public:
  void Clear() noexcept { m_rows.clear(); }
  int Append(const R& row) noexcept {
    try {
      m_rows.push_back(row);
      return KXC_OK;
    } catch (const std::bad_alloc&) {
      return KXC_E_OUT_OF_MEMORY;
    }
  }
  unsigned Count() const noexcept { return static_cast<unsigned>(m_rows.size()); }
  // KXP_E_ROW_INDEX, *out untouched, when index is not below the count.
  int Fetch(unsigned index, R* out) const noexcept {
    if (index >= m_rows.size()) return KXP_E_ROW_INDEX;
    *out = m_rows[index];
    return KXC_OK;
  }

 private:
  std::vector<R, CKxcAllocator<R>> m_rows;
};

// One row of a type table: an object identifier text and its code.
struct SKxpTypeRow {
  const char* oid;
  int code;
};

// The Host Resources storage types (8 rows), the Host Resources and the
// maker's device types (38) and the maker's job types (12).
extern const SKxpTypeRow StorageTypeTable[8];
extern const SKxpTypeRow DeviceTypeTable[38];
extern const SKxpTypeRow JobTypeTable[12];

// Job kinds of GetNumberOfJobInfo and character-set kinds of GetCharSet.
inline constexpr unsigned KXP_JOBS_ALL = 0;
inline constexpr unsigned KXP_JOBS_NOT_17 = 1;
inline constexpr unsigned KXP_JOBS_17 = 2;
inline constexpr unsigned KXP_CHARSET_PRINTER = 0;
inline constexpr unsigned KXP_CHARSET_JOBS = 1;

class COvxPluginBiDi {
 public:
  COvxPluginBiDi() noexcept = default;
  COvxPluginBiDi(const COvxPluginBiDi&) = delete;
  COvxPluginBiDi& operator=(const COvxPluginBiDi&) = delete;
  virtual ~COvxPluginBiDi();

  // Row index of the device rows last read (Ovx: the Host Resources device
  // table); KXP_E_ROW_INDEX when index is not below their number.
  virtual int GetDeviceInfo(DeviceInfoRecord* info, unsigned index) noexcept;

  // Stores the device and copies the holder's values; no input or output.
  // KXC_E_INVALID_ARG for a protocol no read serves or an address longer
  // than KXP_ADDRESS_MAX.
  int Init(IKxcNetworkAddress::EProtocol protocol, const char* address, const IOvxPluginUSM* holder,
           std::uint32_t timeoutMs, std::uint32_t retries, std::uint32_t maxMsgSize) noexcept;
  // Without a read community the get object's own default is used.
  int SetReadCommunity(const char* community) noexcept;
  // Used only by the job cancel; "private" until set.
  int SetWriteCommunity(const char* community) noexcept;
  // Empties the row tables and deletes the object.
  void Destroy() noexcept;

  const SKxpDevice& Device() const noexcept { return m_device; }
  const char* WriteCommunity() const noexcept { return m_writeCommunity; }

  // The code of the first row whose text equals text exactly; 0 when none
  // does (or for null).
  static int LookupTypeCode(const char* text, const SKxpTypeRow* table, unsigned rows) noexcept;

  // Counting: the rows of that kind are read afresh and *count receives
  // their number. On failure the read's error, *count untouched (the rows
  // appended before the failure stay).
  int GetNumberOfStorageInfo(int* count) noexcept;
  int GetNumberOfDeviceInfo(int* count) noexcept;
  int GetNumberOfInputTrayInfo(int* count) noexcept;
  int GetNumberOfOutputTrayInfo(int* count) noexcept;
  int GetNumberOfTonerInfo(int* count) noexcept;
  int GetNumberOfAlertInfo(int* count) noexcept;
  // Row fetching from the last count: KXP_E_ROW_INDEX, *info untouched,
  // when index is not below it. Nothing is read from the device.
  int GetStorageInfo(StorageInfoRecord* info, unsigned index) noexcept;
  int GetInputTrayInfo(InputTrayInfoRecord* info, unsigned index) noexcept;
  int GetOutputTrayInfo(OutputTrayInfoRecord* info, unsigned index) noexcept;
  int GetTonerInfo(TonerInfoRecord* info, unsigned index) noexcept;
  int GetAlertInfo(AlertInfoRecord* info, unsigned index) noexcept;
  // hrPrinterStatus and hrPrinterDetectedErrorState of the printer's last
  // hrPrinterTable row, read afresh (both 0 without rows); *info untouched
  // on failure.
  int GetPrinterInfo(PrinterInfo* info) noexcept;

  int refresh_storage_table() noexcept;
  int refresh_device_table() noexcept;
  int refresh_input_tray_table() noexcept;
  int refresh_output_tray_table() noexcept;
  // Only the supplies whose type is toner.
  int refresh_supplies_table() noexcept;
  int refresh_alert_table() noexcept;
  int refresh_printer_status() noexcept;

  // Jobs of a kind (KXP_JOBS_*): the job texts' character set is read first
  // while it is not known yet; then the job rows are read afresh.
  int GetNumberOfJobInfo(unsigned kind, int* count) noexcept;
  int GetJobInfo(JobInfoRecord* info, unsigned index) noexcept;
  int refresh_job_table(unsigned kind) noexcept;
  // The character set of the printer or of the job texts (KXP_CHARSET_*),
  // read afresh and kept; KXC_E_OUT_OF_RANGE when the device has no row.
  int GetCharSet(unsigned kind, int* out) noexcept;
  // For each row of the column, in walk order: the integer at
  // base.<first sub-identifier of the row's instance>.<row's value> goes to
  // *target, so the last row's wins. KXC_E_OUT_OF_RANGE for a column
  // without rows; the first failing read ends it with its error.
  int WalkAndGetIndexed(const char* column, const char* base, int* target) noexcept;
  // The integer at base.first.second (no ".0"); KXC_E_OUT_OF_RANGE, *out
  // untouched, when the device has no number there.
  int GetIndexedInteger(const char* base, long first, long second, int* out) noexcept;
  // The localized text first.second in the job texts' character set, at
  // most 255 bytes cut on a character boundary, with its NUL; the buffer is
  // untouched on failure.
  int GetLocalizedText(long first, long second, char (&out)[256]) noexcept;
  // The octets that follow the first two sub-identifiers of an instance
  // (at most eight, as an implied octet-string index) as text up to the
  // first zero octet. KXC_E_VALUE_RANGE for a sub-identifier above 255.
  static int ReadIndexOctets(const char* suffix, char (&out)[256]) noexcept;
  // The job cancel's instance of a job identifier: "101", the number of its
  // bytes, then each byte as an unsigned number, joined by dots.
  static int BuildJobIndex(const char* jobId, CKxcString* out) noexcept;
  // A DateAndTime value (missing octets 0; deci-seconds and time zone
  // dropped).
  static void UnpackDateAndTime(const unsigned char* octets, int length, JobDateTime* out) noexcept;

 protected:
  SKxpDevice m_device;
  char m_writeCommunity[KXP_COMMUNITY_MAX + 1] = "private";
  CKxpRowTable<StorageInfoRecord> m_storageRows;
  CKxpRowTable<DeviceInfoRecord> m_deviceRows;
  CKxpRowTable<InputTrayInfoRecord> m_inputTrayRows;
  CKxpRowTable<OutputTrayInfoRecord> m_outputTrayRows;
  CKxpRowTable<TonerInfoRecord> m_tonerRows;
  CKxpRowTable<AlertInfoRecord> m_alertRows;
  CKxpRowTable<JobInfoRecord> m_jobRows;
  PrinterInfo m_printerInfo{};
  int m_printerCharSet = 0;
  int m_jobCharSet = 0;
};

class CTEKAPluginBiDi : public COvxPluginBiDi {
 public:
  CTEKAPluginBiDi() noexcept = default;
  ~CTEKAPluginBiDi() override;

  // Reads sysDescr afresh and copies row index of it.
  int GetDeviceInfo(DeviceInfoRecord* info, unsigned index) noexcept override;
  // Reads prtGeneralSerialNumber afresh: the value of the printer's last
  // general-table row, with its NUL, into a 256-byte buffer; on failure the
  // buffer is not written.
  int GetPrtSerialNumberInfo(char* serial) noexcept;

  int refresh_sysdescr_table() noexcept;
  int refresh_serial_number() noexcept;

 private:
  char m_serialNumber[256] = {};
};
