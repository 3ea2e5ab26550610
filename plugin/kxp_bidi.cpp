/*
 * Sets up a device's query object and reads its description and serial number over the network.
 * Init must succeed before a read, since it supplies the address, port and security values that
 * kxp_table_read receives through m_device. Each refresh passes that function a short-lived sink
 * whose Row stores what arrives in the object's members, and the getters then copy from those
 * members. The base GetDeviceInfo serves rows already held, while the derived one reads again on
 * each call.
 */
#include "plugin/kxp_bidi.h"

#include <cstring>

#include "plugin/kxp_text.h"

namespace {

constexpr char kSysDescr[] = "1.3.6.1.2.1.1.1";
constexpr char kPrtGeneralSerialNumber[] = "1.3.6.1.2.1.43.5.1.1.17";

// sysDescr rows: the text as description, both integers 0.
class CSysDescrRows : public IKxpRowSink {
 public:
  explicit CSysDescrRows(CKxpRowTable<DeviceInfoRecord>& rows) noexcept : m_rows(rows) {}
  int Row(IKxcAsnValue* const* values, unsigned) noexcept override {
    // Zeroing first supplies the integers, which this read does not fetch.
    DeviceInfoRecord row{};
    kxp_value_text(values[0], row.description, sizeof row.description);
    // Returning Append's result passes a lack of memory on to the reader.
    return m_rows.Append(row);
  }

 private:
  CKxpRowTable<DeviceInfoRecord>& m_rows;
};

// Each row's serial number replaces the one before, unless it is empty.
class CSerialRows : public IKxpRowSink {
 public:
  // Taking the array by reference keeps its size in the type, so sizeof m_serial is 256 and not
  // the size of a pointer.
  explicit CSerialRows(char (&serial)[256]) noexcept : m_serial(serial) {}
  int Row(IKxcAsnValue* const* values, unsigned) noexcept override {
    char text[sizeof m_serial];
    kxp_value_text(values[0], text, sizeof text);
    if (text[0] != '\0') std::memcpy(m_serial, text, sizeof text);
    return KXC_OK;
  }

 private:
  char (&m_serial)[256];
};

}  // namespace

COvxPluginBiDi::~COvxPluginBiDi() = default;

int COvxPluginBiDi::Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
                         const IOvxPluginUSM* holder, std::uint32_t timeoutMs,
                         std::uint32_t retries, std::uint32_t maxMsgSize) noexcept {
  if (holder == nullptr) return KXC_E_INVALID_ARG;
  // The address is stored before the protocol is judged, so a refused protocol still leaves the
  // new address in the object.
  int rc = m_device.SetAddress(address);
  if (rc != KXC_OK) return rc;
  m_device.protocol = protocol;
  switch (protocol) {
    case IKxcNetworkAddress::PROTOCOL_UDP:
    case IKxcNetworkAddress::PROTOCOL_UDP6:
      // 161 is the standard SNMP port, for IPv4 and IPv6 alike.
      m_device.port = 161;
      break;
    case IKxcNetworkAddress::PROTOCOL_IPX:
      m_device.port = 36879;
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  m_device.timeoutMs = timeoutMs;
  m_device.retries = retries;
  m_device.maxMsgSize = maxMsgSize;
  m_device.CopySecurity(*holder);
  return KXC_OK;
}

int COvxPluginBiDi::SetReadCommunity(const char* community) noexcept {
  return m_device.SetReadCommunity(community);
}

int COvxPluginBiDi::SetWriteCommunity(const char* community) noexcept {
  // A refused null leaves the community set earlier, or the initial one, in place.
  if (community == nullptr) return KXC_E_INVALID_ARG;
  return kxp_copy_text(m_writeCommunity, community);
}

void COvxPluginBiDi::Destroy() noexcept {
  m_storageRows.Clear();
  m_deviceRows.Clear();
  m_inputTrayRows.Clear();
  m_outputTrayRows.Clear();
  m_tonerRows.Clear();
  m_alertRows.Clear();
  m_jobRows.Clear();
  // The object must come from new and must not be touched after this call. The virtual destructor
  // lets a derived object be destroyed through the base.
  delete this;
}

int COvxPluginBiDi::GetDeviceInfo(DeviceInfoRecord* info, unsigned index) noexcept {
  if (info == nullptr) return KXC_E_INVALID_ARG;
  return m_deviceRows.Fetch(index, info);
}

CTEKAPluginBiDi::~CTEKAPluginBiDi() = default;

int CTEKAPluginBiDi::refresh_sysdescr_table() noexcept {
  static const char* const columns[] = {kSysDescr};
  // The sink only appends, so whoever calls this has to clear the rows first.
  CSysDescrRows rows(m_deviceRows);
  return kxp_table_read(m_device, columns, 1, kSysDescr, &rows);
}

int CTEKAPluginBiDi::GetDeviceInfo(DeviceInfoRecord* info, unsigned index) noexcept {
  if (info == nullptr) return KXC_E_INVALID_ARG;
  // Without this, index 0 would keep returning the row of the first call and the table would grow
  // with each one.
  m_deviceRows.Clear();
  int rc = refresh_sysdescr_table();
  if (rc != KXC_OK) return rc;
  return m_deviceRows.Fetch(index, info);
}

int CTEKAPluginBiDi::refresh_serial_number() noexcept {
  static const char* const columns[] = {kPrtGeneralSerialNumber};
  CSerialRows rows(m_serialNumber);
  return kxp_table_read(m_device, columns, 1, kPrtGeneralSerialNumber, &rows);
}

int CTEKAPluginBiDi::GetPrtSerialNumberInfo(char* serial) noexcept {
  if (serial == nullptr) return KXC_E_INVALID_ARG;
  int rc = refresh_serial_number();
  if (rc != KXC_OK) return rc;
  // Only the text and its terminator are written: "AB12" takes 5 bytes, and the rest of the
  // caller's buffer is left alone.
  std::memcpy(serial, m_serialNumber, std::strlen(m_serialNumber) + 1);
  return KXC_OK;
}
