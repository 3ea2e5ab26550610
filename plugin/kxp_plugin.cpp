/*
 * Keeps the state of one client and drives three kinds of object with it: a discovery object for
 * searches, an option object and a query object for one opened device. CreateSubObjects comes
 * first, since searches and openings use the discovery object and the settings holder it makes
 * without checking them. A search or an opening refreshes the holder, hands on the stored
 * communities and then calls Init on the objects concerned. The TEKA class reuses Search and Open
 * and changes only what it passes in: classes, model table, protocols and the handling of an empty
 * community.
 */
#include "plugin/kxp_plugin.h"

#include <cstring>

#include "kxc_alloc.h"
#include "plugin/kxp_text.h"

namespace {

// IPv6 has no broadcast, so the link-local all-nodes multicast group takes its place. Every other
// protocol gets the IPv4 broadcast address, IPX included.
const char* default_target(IKxcNetworkAddress::EProtocol protocol) noexcept {
  return protocol == IKxcNetworkAddress::PROTOCOL_UDP6 ? "ff02::1" : "255.255.255.255";
}

// Both makers return the base type, so that Open can take either one as a plain function pointer
// and need not know the family.
COvxPluginBiDi* make_ovx_query() noexcept { return kxc_new<COvxPluginBiDi>(); }
COvxPluginBiDi* make_teka_query() noexcept { return kxc_new<CTEKAPluginBiDi>(); }

// Option objects end through destroy, that is delete: kxc_alloc's blocks
// come from the same operator new.
template <class T>
IOvxDevOption* make_option() noexcept {
  void* block = kxc_alloc(sizeof(T));
  // The null test must come before the placement new, which would construct at whatever address it
  // is given.
  return block == nullptr ? nullptr : ::new (block) T();
}

}  // namespace

// Returns false without writing *protocol when the code is unknown, so a caller may read it only
// after true.
bool kxp_protocol_of(TransportCode transport, IKxcNetworkAddress::EProtocol* protocol) noexcept {
  switch (transport) {
    case TEKA_TRANSPORT_UDP_IPV4:
      *protocol = IKxcNetworkAddress::PROTOCOL_UDP;
      return true;
    case TEKA_TRANSPORT_IPX:
      *protocol = IKxcNetworkAddress::PROTOCOL_IPX;
      return true;
    case TEKA_TRANSPORT_NONE:
      // A code that no plug-in and no socket serves.
      *protocol = static_cast<IKxcNetworkAddress::EProtocol>(3);
      return true;
    case TEKA_TRANSPORT_UDP_IPV6:
      *protocol = IKxcNetworkAddress::PROTOCOL_UDP6;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// COvxPlugin

COvxPlugin::~COvxPlugin() {
  // The option, discovery and query objects were each given m_usm in their Init, so the holder is
  // released after all three.
  if (m_option != nullptr) m_option->destroy();
  delete m_find;
  if (m_bidi != nullptr) m_bidi->Destroy();
  if (m_usm != nullptr) m_usm->Release();
  // explicit_bzero is used because a plain memset on an object about to die may be dropped by the
  // optimiser, which would leave the communities in freed memory.
  explicit_bzero(m_findCommunity, sizeof m_findCommunity);
  explicit_bzero(m_writeCommunity, sizeof m_writeCommunity);
  explicit_bzero(m_getOptionCommunity, sizeof m_getOptionCommunity);
}

// Virtual, so that CreateSubObjects gets the family's own discovery class.
COvxPluginFindSNMP* COvxPlugin::MakeDiscovery() noexcept { return kxc_new<COvxPluginFindSNMP>(); }

// Cannot move into the constructor: a virtual call made there would reach COvxPlugin's
// MakeDiscovery even for a CTEKAPlugin. If one allocation fails, the other object stays in its
// member and the destructor ends it.
int COvxPlugin::CreateSubObjects() noexcept {
  m_find = MakeDiscovery();
  m_usm = kxc_new<COvxPluginUSM>();
  return m_find != nullptr && m_usm != nullptr ? KXC_OK : KXC_E_OUT_OF_MEMORY;
}

int COvxPlugin::SetCommunityFind(const char* community) noexcept {
  return community == nullptr ? KXC_E_INVALID_ARG : kxp_copy_text(m_findCommunity, community);
}

int COvxPlugin::SetCommunityWrite(const char* community) noexcept {
  return community == nullptr ? KXC_E_INVALID_ARG : kxp_copy_text(m_writeCommunity, community);
}

int COvxPlugin::SetCommunityGetOption(const char* community) noexcept {
  return community == nullptr ? KXC_E_INVALID_ARG : kxp_copy_text(m_getOptionCommunity, community);
}

void COvxPlugin::FindResetPosition() noexcept {
  if (m_find != nullptr) m_find->ResetPosition();
}

bool COvxPlugin::GetDeviceNext(char* address, char* model, char* extra,
                               char* description) noexcept {
  return m_find != nullptr && m_find->GetNext(address, model, extra, description);
}

// A null address passes here, because a search replaces it with a default target; the opening
// calls test for null themselves. The limit counts the NUL, so 63 characters fit and 64 are
// refused.
int COvxPlugin::CheckTexts(const char* address, const UsmSettings& usm) noexcept {
  if (address != nullptr && !kxp_fits(address, KXP_ADDRESS_MAX + 1)) return KXC_E_INVALID_ARG;
  return kxp_check_usm_texts(usm);
}

// Shared by both families. The order matters: settings and community must be in place before Init,
// and Find runs only after Init has succeeded.
int COvxPlugin::Search(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
                       const UsmSettings& usm, int* count, std::uint32_t timeoutMs,
                       std::uint32_t retries, std::uint32_t maxMsgSize, bool hand_empty_community,
                       const ModelTable* models) noexcept {
  if (target == nullptr) target = default_target(protocol);
  // The result can be ignored: Set fails only on texts that CheckTexts has already refused in the
  // caller.
  m_usm->Set(version, usm);
  // For the Ovx family an empty community is not handed over, so the discovery object keeps the
  // one it has. The TEKA family passes true and hands over even an empty text.
  if (hand_empty_community || m_findCommunity[0] != '\0') m_find->SetCommunity(m_findCommunity);
  int rc = m_find->Init(protocol, target, m_usm, timeoutMs, retries, maxMsgSize);
  if (rc != KXC_OK) return rc;
  return m_find->Find(models, count);
}

int COvxPlugin::FindDevice(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
                           const UsmSettings& usm, int* count, std::uint32_t timeoutMs,
                           std::uint32_t retries, std::uint32_t maxMsgSize) noexcept {
  if (count == nullptr || CheckTexts(target, usm) != KXC_OK) return KXC_E_INVALID_ARG;
  // The protocol is tested before Search, so an unsupported one leaves the settings holder as it
  // was.
  if (protocol != IKxcNetworkAddress::PROTOCOL_UDP &&
      protocol != IKxcNetworkAddress::PROTOCOL_IPX &&
      protocol != IKxcNetworkAddress::PROTOCOL_UDP6) {
    return KXC_E_NOT_SUPPORTED;
  }
  return Search(target, protocol, version, usm, count, timeoutMs, retries, maxMsgSize, false,
                kOvxModelTable);
}

void COvxPlugin::CloseDevice() noexcept {
  if (m_option != nullptr) m_option->destroy();
  if (m_bidi != nullptr) m_bidi->Destroy();
  // Both pointers are cleared because the destructor and the next opening would otherwise end the
  // same objects again, and because a null m_bidi is how the calls below recognise that no device
  // is open.
  m_option = nullptr;
  m_bidi = nullptr;
}

// Takes ownership of option, which the caller has already allocated, and ends the earlier device
// before anything can fail. So even a failed allocation leaves the earlier device closed.
int COvxPlugin::Open(const char* address, IKxcNetworkAddress::EProtocol protocol, int version,
                     const UsmSettings& usm, std::uint32_t timeoutMs, std::uint32_t retries,
                     std::uint32_t maxMsgSize, IOvxDevOption* option,
                     IKxcNetworkAddress::EProtocol option_protocol,
                     COvxPluginBiDi* (*make_query)()) noexcept {
  CloseDevice();
  if (option == nullptr) return KXC_E_OUT_OF_MEMORY;
  // Stored before its Init, so that CloseDevice ends it if the device is refused.
  m_option = option;
  m_usm->Set(version, usm);
  // The get-option community serves both objects: here for the option object and below as the
  // query object's read community. An empty text is not handed on.
  if (m_getOptionCommunity[0] != '\0') m_option->SetCommunityStr(m_getOptionCommunity);
  int rc = static_cast<int>(
      m_option->Init(option_protocol, address, m_usm, timeoutMs, retries, maxMsgSize));
  if (rc != KXC_OK) {
    // A refused device (another model, or no answer) leaves no device open:
    // its option object would go on answering keys for it.
    CloseDevice();
    return rc;
  }
  // Made only once the option object has accepted the device.
  m_bidi = make_query();
  if (m_bidi == nullptr) return KXC_E_OUT_OF_MEMORY;
  if (m_getOptionCommunity[0] != '\0') m_bidi->SetReadCommunity(m_getOptionCommunity);
  if (m_writeCommunity[0] != '\0') m_bidi->SetWriteCommunity(m_writeCommunity);
  return m_bidi->Init(protocol, address, m_usm, timeoutMs, retries, maxMsgSize);
}

int COvxPlugin::InitDevice(const char* address, IKxcNetworkAddress::EProtocol protocol, int version,
                           const UsmSettings& usm, std::uint32_t timeoutMs, std::uint32_t retries,
                           std::uint32_t maxMsgSize) noexcept {
  if (address == nullptr || CheckTexts(address, usm) != KXC_OK) return KXC_E_INVALID_ARG;
  // The option and the query object use the same protocol here, unlike in the TEKA family.
  return Open(address, protocol, version, usm, timeoutMs, retries, maxMsgSize,
              make_option<COvxTaviOption>(), protocol, make_ovx_query);
}

int COvxPlugin::GetDeviceInfo(int index, DeviceInfoRecord* info) noexcept {
  if (m_bidi == nullptr) return KXC_E_EMPTY;
  // The cast turns a negative index into a very large one: -1 becomes 4294967295.
  return m_bidi->GetDeviceInfo(info, static_cast<unsigned>(index));
}

int COvxPlugin::CancelJob(const char* jobId) noexcept {
  static constexpr char kJobCancel[] = "1.3.6.1.4.1.32473.8.76.3.2.1.1";
  static constexpr int kCancel = 1414;
  if (m_bidi == nullptr) return KXC_E_EMPTY;
  CKxcString index;
  // The job id is turned into the index part of the object identifier first, so an id that cannot
  // be converted is returned as an error before any SET is sent.
  int rc = COvxPluginBiDi::BuildJobIndex(jobId, &index);
  if (rc != KXC_OK) return rc;
  return kxp_integer_set(m_bidi->Device(), m_bidi->WriteCommunity(), kJobCancel, index.get_text(),
                         kCancel);
}

// ---------------------------------------------------------------------------
// CTEKAPlugin

CTEKAPlugin::~CTEKAPlugin() = default;

COvxPluginFindSNMP* CTEKAPlugin::MakeDiscovery() noexcept { return kxc_new<CTEKAPluginFindSNMP>(); }

int CTEKAPlugin::FindDevice(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
                            const UsmSettings& usm, int* count, std::uint32_t timeoutMs,
                            std::uint32_t retries, std::uint32_t maxMsgSize) noexcept {
  if (count == nullptr || CheckTexts(target, usm) != KXC_OK) return KXC_E_INVALID_ARG;
  // IPX, which the Ovx family accepts, is refused here.
  if (protocol != IKxcNetworkAddress::PROTOCOL_UDP &&
      protocol != IKxcNetworkAddress::PROTOCOL_UDP6) {
    return KXC_E_NOT_SUPPORTED;
  }
  return Search(target, protocol, version, usm, count, timeoutMs, retries, maxMsgSize, true,
                kTekaModelTable);
}

int CTEKAPlugin::InitDevice(const char* address, IKxcNetworkAddress::EProtocol protocol,
                            int version, const UsmSettings& usm, std::uint32_t timeoutMs,
                            std::uint32_t retries, std::uint32_t maxMsgSize) noexcept {
  if (address == nullptr || CheckTexts(address, usm) != KXC_OK) return KXC_E_INVALID_ARG;
  // The option object is given PROTOCOL_NONE while the query object gets the real protocol, since
  // only the latter talks to the device.
  return Open(address, protocol, version, usm, timeoutMs, retries, maxMsgSize,
              make_option<CTEKAOption>(), IKxcNetworkAddress::PROTOCOL_NONE, make_teka_query);
}

int CTEKAPlugin::GetPrtSerialNumberInfo(char* serial) noexcept {
  if (m_bidi == nullptr) return KXC_E_EMPTY;
  // The downcast holds because this class's InitDevice passes make_teka_query to Open, so m_bidi
  // is a CTEKAPluginBiDi.
  return static_cast<CTEKAPluginBiDi*>(m_bidi)->GetPrtSerialNumberInfo(serial);
}

// For any version but TEKA_SNMP_V1 the stored communities stay as an earlier call left them.
int CTEKAPlugin::UseCommunity(int version, const char* community) noexcept {
  if (version != TEKA_SNMP_V1) return KXC_OK;
  if (community == nullptr || community[0] == '\0' || !kxp_fits(community, KXP_COMMUNITY_MAX + 1)) {
    return KXC_E_INVALID_ARG;
  }
  // The three results need no check: null and over-long texts were refused above, so either all
  // three communities change or none does.
  SetCommunityFind(community);
  SetCommunityWrite(community);
  SetCommunityGetOption(community);
  return KXC_OK;
}

int CTEKAPlugin::FindDeviceEx(const char* target, IKxcNetworkAddress::EProtocol protocol,
                              int version, const UsmSettings& usm, std::uint32_t timeoutMs,
                              std::uint32_t retries, const char* community, int* count) noexcept {
  // FindDevice repeats these checks, but they must also come before UseCommunity, or a refused
  // call would already have replaced the communities.
  if (count == nullptr || CheckTexts(target, usm) != KXC_OK) return KXC_E_INVALID_ARG;
  int rc = UseCommunity(version, community);
  if (rc != KXC_OK) return rc;
  return FindDevice(target, protocol, version, usm, count, timeoutMs, retries, 0);
}

int CTEKAPlugin::InitDeviceEx(const char* address, int version, const UsmSettings& usm,
                              std::uint32_t timeoutMs, std::uint32_t retries,
                              const char* community) noexcept {
  if (address == nullptr || CheckTexts(address, usm) != KXC_OK) return KXC_E_INVALID_ARG;
  int rc = UseCommunity(version, community);
  if (rc != KXC_OK) return rc;
  IKxcNetworkAddress::EProtocol protocol = std::strchr(address, ':') != nullptr
                                               ? IKxcNetworkAddress::PROTOCOL_UDP6
                                               : IKxcNetworkAddress::PROTOCOL_UDP;
  return InitDevice(address, protocol, version, usm, timeoutMs, retries, 0);
}
