/*
 * Ties an opened device to one supported model, while the second option class accepts whatever the
 * base class accepts. Init lets the base set up first, then reads the device's sysObjectID, keeps
 * it in m_deviceSysObjectID and compares it with the supported one, so success means the device
 * answered as that model. is_supported_OID later tests prefixes against the kept text without
 * asking the device again. The get_option overloads refuse null pointers and leave the lookup to
 * the base.
 */
#include <cstring>

#include "kxc_socket_util.h"
#include "plugin/kxp_option.h"
#include "plugin/kxp_text.h"

namespace {

constexpr char kSysObjectId[] = "1.3.6.1.2.1.1.2";
constexpr char kSupportedModel[] = "1.3.6.1.4.1.32473.99.10898.2.100.10.52.1094473225";

}  // namespace

// Until a sysObjectID has been read the field is an empty text, so is_supported_OID matches only a
// null or empty oid.
COvxTaviOption::COvxTaviOption() { m_deviceSysObjectID[0] = '\0'; }
COvxTaviOption::COvxTaviOption(const COvxTaviOption& other) = default;
COvxTaviOption& COvxTaviOption::operator=(const COvxTaviOption& other) = default;
COvxTaviOption::~COvxTaviOption() = default;

long COvxTaviOption::Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
                          const IOvxPluginUSM* holder, std::uint32_t timeoutMs,
                          std::uint32_t retries, std::uint32_t maxMsgSize) {
  long rc = COvxDevCommOption::Init(protocol, address, holder, timeoutMs, retries, maxMsgSize);
  return rc != KXC_OK ? rc : is_supported_device();
}

bool COvxTaviOption::is_supported_OID(const char* oid) {
  // Compares only strlen(oid) characters: "1.3.6.1.4.1" matches the supported model, and an oid
  // longer than the kept text does not match.
  return oid == nullptr || std::strncmp(m_deviceSysObjectID, oid, std::strlen(oid)) == 0;
}

long COvxTaviOption::get_option(const char* key, const char** out, int index) const {
  if (key == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  return COvxDevCommOption::get_option(key, out, index);
}

long COvxTaviOption::get_option(const char* key, long* out, int index) const {
  if (key == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  return COvxDevCommOption::get_option(key, out, index);
}

long COvxTaviOption::get_option(const char* key, bool* out, int index) const {
  if (key == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  return COvxDevCommOption::get_option(key, out, index);
}

long COvxTaviOption::is_supported_device() {
  IKxcNetworkAddress::EProtocol of_address = IKxcNetworkAddress::PROTOCOL_NONE;
  int rc = kxc_get_address_protocol(m_device.address, &of_address);
  if (rc != KXC_OK) return rc;
  // An address whose own protocol differs from the configured one is refused before any request is
  // sent.
  if (of_address != m_device.protocol) return KXC_E_INVALID_ARG;
  CKxcString text;
  rc = kxp_scalar_read(m_device, kSysObjectId, true, &text);
  if (rc != KXC_OK) return rc;
  kxp_keep_text(m_deviceSysObjectID, sizeof m_deviceSysObjectID, text.get_text(),
                text.get_length());
  // Needs the whole text to be equal, unlike the prefix test in is_supported_OID. The field keeps
  // what was read even when the model is refused.
  return std::strcmp(m_deviceSysObjectID, kSupportedModel) == 0 ? KXC_OK : KXC_E_INVALID_ARG;
}

CTEKAOption::CTEKAOption() = default;
CTEKAOption::CTEKAOption(const CTEKAOption& other) = default;
CTEKAOption& CTEKAOption::operator=(const CTEKAOption& other) = default;
CTEKAOption::~CTEKAOption() = default;

long CTEKAOption::Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
                       const IOvxPluginUSM* holder, std::uint32_t timeoutMs, std::uint32_t retries,
                       std::uint32_t maxMsgSize) {
  return COvxDevCommOption::Init(protocol, address, holder, timeoutMs, retries, maxMsgSize);
}
