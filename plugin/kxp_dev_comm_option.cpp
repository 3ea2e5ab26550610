/*
 * Keeps the connection settings of one device together with the options found on it, such as ROM
 * version, memory size, devices and trays. Construction empties the option values through
 * initialize_data, and Init later fills in only the connection side. The derived class reuses that
 * Init but keeps its own protocol.
 */
#include <cstring>

#include "plugin/kxp_option.h"

IOvxDevOption::IOvxDevOption() = default;
IOvxDevOption::IOvxDevOption(const IOvxDevOption&) = default;
IOvxDevOption& IOvxDevOption::operator=(const IOvxDevOption&) = default;
IOvxDevOption::~IOvxDevOption() = default;

COvxDevCommOption::COvxDevCommOption() { initialize_data(); }
// A copy takes over the other object's settings and option values as they are; initialize_data
// does not run.
COvxDevCommOption::COvxDevCommOption(const COvxDevCommOption& other) = default;
COvxDevCommOption& COvxDevCommOption::operator=(const COvxDevCommOption& other) = default;
COvxDevCommOption::~COvxDevCommOption() = default;

// Valid only for an object made with new, and nothing may use it afterwards.
void COvxDevCommOption::destroy() { delete this; }

long COvxDevCommOption::SetCommunityStr(const char* community) {
  return m_device.SetReadCommunity(community);
}

long COvxDevCommOption::Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
                             const IOvxPluginUSM* holder, std::uint32_t timeoutMs,
                             std::uint32_t retries, std::uint32_t maxMsgSize) {
  if (holder == nullptr) return KXC_E_INVALID_ARG;
  int rc = m_device.SetAddress(address);
  // A refused address returns before the protocol, port and request parameters are changed.
  if (rc != KXC_OK) return rc;
  m_device.protocol = protocol;
  m_device.port = 161;
  m_device.timeoutMs = timeoutMs;
  m_device.retries = retries;
  m_device.maxMsgSize = maxMsgSize;
  m_device.CopySecurity(*holder);
  return KXC_OK;
}

// m_device is left out, so emptying the option values does not lose the address or community.
void COvxDevCommOption::initialize_data() {
  m_romVersion[0] = '\0';
  m_sysName[0] = '\0';
  m_netWareSapUnitName[0] = '\0';
  m_duplexModule = false;
  m_inTrayMsi = false;
  m_ramDisk = false;
  m_memorySizeKByte = 0;
  m_romVersionMajor = 0;
  m_romVersionMinor = 0;
  m_romVersionPatch = 0;
  m_deviceCount = 0;
  std::memset(m_devices, 0, sizeof m_devices);
  m_inputTrayCount = 0;
  std::memset(m_inputTrays, 0, sizeof m_inputTrays);
  m_outputTrayCount = 0;
  std::memset(m_outputTrays, 0, sizeof m_outputTrays);
}

bool COvxDevCommOption::has_device_index(int index) const {
  // The count bounds the search, so zeroed entries beyond it cannot match: with no devices, index
  // 0 is not found.
  for (int i = 0; i < m_deviceCount; ++i) {
    if (m_devices[i].hrDeviceIndex == index) return true;
  }
  return false;
}

CTEKADevCommOption::CTEKADevCommOption() = default;
CTEKADevCommOption::CTEKADevCommOption(const CTEKADevCommOption& other) = default;
CTEKADevCommOption& CTEKADevCommOption::operator=(const CTEKADevCommOption& other) = default;
CTEKADevCommOption::~CTEKADevCommOption() = default;

long CTEKADevCommOption::Init(IKxcNetworkAddress::EProtocol, const char* address,
                              const IOvxPluginUSM* holder, std::uint32_t timeoutMs,
                              std::uint32_t retries, std::uint32_t maxMsgSize) {
  // The protocol argument is ignored. Passing the member's own value makes the base class assign
  // it to itself, so it stays as it was before the call.
  return COvxDevCommOption::Init(m_device.protocol, address, holder, timeoutMs, retries,
                                 maxMsgSize);
}
