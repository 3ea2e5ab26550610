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
