/*
 * Answers questions about address texts (protocol, canonical form, same host) and about which
 * protocols the machine can use. The free functions create one shared utility on first use and
 * forward to it. Its variant depends on the loaded socket library: one works through getaddrinfo
 * and getnameinfo, the other parses the text itself. Texts are read as numeric addresses, and host
 * names are not resolved. Availability is judged from the system's adapter list or by opening a
 * trial socket.
 */
#include "kxc_socket_util.h"

#include <atomic>
#include <cstring>

#include "kxc_alloc.h"
#include "kxc_auto_ptr.h"
#include "kxc_datagram_socket.h"
#include "kxc_ipx_text.h"
#include "kxc_lock.h"
#include "kxc_resource.h"
#include "kxc_result.h"
#include "kxc_socket_api.h"
#include "platform/ip_helper.h"

namespace {

using EProtocol = IKxcNetworkAddress::EProtocol;
using Buffer = CKxcAutoPtr<IKxcStringBuffer<char>>;

// Guards making the utility; made when the library is loaded.
CKxcCriticalSection g_util_lock;
// Null until the first successful kxc_get_socket_util() and again after release.
std::atomic<CKxcSocketUtil*> g_util{nullptr};

// Unloading the library: the socket library goes first (without a clean-up),
// then the utility.
struct CKxcSocketLayerUnload {
  ~CKxcSocketLayerUnload() {
    NKxcSocketAPI::unload();
    kxc_release_socket_util();
  }
} g_unload;

// Call this only after kxc_get_socket_util() has returned KXC_OK, since the pointer is not
// checked.
CKxcSocketUtil& util() noexcept { return *g_util.load(std::memory_order_acquire); }

// A new buffer holding the text, or null with the failure in *err.
IKxcStringBuffer<char>* new_text(const char* text, int* err) noexcept {
  Buffer buffer(kxc_create_string_buffer(err));
  if (!buffer) return nullptr;
  *err = buffer->assign(text);
  return *err == KXC_OK ? buffer.detach() : nullptr;
}

// The numeric host reading of a text; host names are never looked up.
int numeric_lookup(const char* text, addrinfo** found) noexcept {
  addrinfo hints{};
  // AI_NUMERICHOST makes getaddrinfo reject names instead of asking a name server.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  // The family is left open so that the text decides between IPv4 and IPv6.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  *found = nullptr;
  const SKxcSocketFunctions& api = NKxcSocketAPI::functions();
  // This entry is null without the newer functions, so the lookup belongs to CKxcSocketUtilNew,
  // after its start_2_2().
  if (api.getaddrinfo(text, nullptr, &hints, found) != 0) return KXC_E_FAIL;
  if (*found == nullptr) return KXC_E_FAIL;
  return KXC_OK;
}

// Frees a getaddrinfo result on every way out. Users declare it after their CKxcSocketUse, so it
// is destroyed first and the list is freed while that use still lasts.
class CKxcAddrInfo {
 public:
  CKxcAddrInfo() noexcept = default;
  ~CKxcAddrInfo() {
    if (m_list != nullptr) NKxcSocketAPI::functions().freeaddrinfo(m_list);
  }
  CKxcAddrInfo(const CKxcAddrInfo&) = delete;
  CKxcAddrInfo& operator=(const CKxcAddrInfo&) = delete;
  // Meant for one lookup per object: numeric_lookup sets the pointer to null first, and a list
  // already held would be lost.
  addrinfo** out() noexcept { return &m_list; }
  const addrinfo* get() const noexcept { return m_list; }

 private:
  addrinfo* m_list = nullptr;
};

// Creating the socket is the whole test; it is released at once, and the reason for a failure is
// not kept.
bool trial_socket(EProtocol protocol) noexcept {
  IKxcDataGramSocket* socket = nullptr;
  if (kxc_create_datagram_socket(protocol, &socket) != KXC_OK) return false;
  socket->release();
  return true;
}

// IPv4 is usable when an adapter other than the loopback has an address; an
// adapter list that cannot be read leaves it to a trial socket.
int udp_available(bool* available) noexcept {
  CKxcModuleHolder helper(load_library("iphlpapi.dll"));
  auto get = helper.function<platform::GetAdaptersInfo_fn>("GetAdaptersInfo");
  if (get != nullptr) {
    unsigned long size = 0;
    // The first call passes no buffer and is expected to fail with an overflow that reports the
    // size needed.
    unsigned long rc = get(nullptr, &size);
    // No data means there are no adapters, which is a definite no and needs no trial socket.
    if (rc == platform::kErrorNoData) {
      *available = false;
      return KXC_OK;
    }
    if (rc == platform::kErrorBufferOverflow && size != 0) {
      CKxcHeapBuffer buffer(size);
      if (buffer.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
      auto* list = static_cast<platform::IpAdapterInfo*>(buffer.get());
      // If this second call fails, for example because the list has grown since the size was
      // asked, control falls through to the trial socket.
      if (get(list, &size) == platform::kErrorSuccess) {
        *available = false;
        for (const platform::IpAdapterInfo* a = list; a != nullptr; a = a->Next) {
          if (a->Type != platform::kIfTypeSoftwareLoopback &&
              std::strcmp(a->IpAddressList.IpAddress.String, "0.0.0.0") != 0) {
            *available = true;
            break;
          }
        }
        return KXC_OK;
      }
    }
  }
  *available = trial_socket(IKxcNetworkAddress::PROTOCOL_UDP);
  return KXC_OK;
}

// Looks at the first unicast address of the adapter. It must be IPv6 and have at least one byte
// that is not zero, since all zeros is the unspecified address "::".
bool usable_ipv6(const platform::IpAdapterAddresses& a) noexcept {
  const platform::IpAdapterUnicastAddress* first = a.FirstUnicastAddress;
  if (first == nullptr || a.IfType == platform::kIfTypeSoftwareLoopback ||
      a.IfType == platform::kIfTypeTunnel) {
    return false;
  }
  const sockaddr* address = first->Address.lpSockaddr;
  if (address == nullptr || address->sa_family != AF_INET6) return false;
  const auto& bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
  for (unsigned char b : bytes) {
    if (b != 0) return true;
  }
  return false;
}

// IPv6 is usable when an adapter other than the loopback and the tunnels has
// a unicast address; there is no trial socket.
int udp6_available(bool* available) noexcept {
  *available = false;
  // The answer is already false here, so the early returns below mean "not available" and still
  // report success.
  CKxcModuleHolder helper(load_library("iphlpapi.dll"));
  auto get = helper.function<platform::GetAdaptersAddresses_fn>("GetAdaptersAddresses");
  if (get == nullptr) return KXC_OK;
  // Skip anycast, multicast and DNS-server addresses; include prefixes.
  constexpr unsigned long kFlags = 0x1e;
  unsigned long size = 0;
  // Asking with size 0 should overflow and report the size; another result means there is no list
  // to read.
  if (get(AF_INET6, kFlags, nullptr, nullptr, &size) != platform::kErrorBufferOverflow ||
      size == 0) {
    return KXC_OK;
  }
  CKxcHeapBuffer buffer(size);
  if (buffer.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  auto* list = static_cast<platform::IpAdapterAddresses*>(buffer.get());
  // A failure here also counts as not available, unlike for IPv4, where a trial socket decides.
  if (get(AF_INET6, kFlags, nullptr, list, &size) != platform::kErrorSuccess) return KXC_OK;
  for (const platform::IpAdapterAddresses* a = list; a != nullptr; a = a->Next) {
    if (usable_ipv6(*a)) {
      *available = true;
      break;
    }
  }
  return KXC_OK;
}

}  // namespace

// The parsed bytes are dropped; what counts is whether the text parses.
bool CKxcSocketUtil::is_ipx_text(const char* text) noexcept {
  unsigned char bytes[KXC_IPX_ADDRESS_BYTES];
  return kxc_parse_ipx_text(text, bytes);
}

bool CKxcSocketUtil::is_dotted_quad(const char* text) noexcept {
  unsigned char octets[4];
  return platform::parse_dotted_quad(text, octets);
}

int CKxcSocketUtil::is_protocol_available(EProtocol protocol, bool* available) const noexcept {
  if (available == nullptr) return KXC_E_INVALID_ARG;
  switch (protocol) {
    case IKxcNetworkAddress::PROTOCOL_UDP:
      return udp_available(available);
    case IKxcNetworkAddress::PROTOCOL_UDP6:
      return udp6_available(available);
    // Protocols without an adapter check, IPX among them, are judged by whether a socket can be
    // made.
    default:
      *available = trial_socket(protocol);
      return KXC_OK;
  }
}

int CKxcSocketUtilNew::get_protocol(const char* text, EProtocol* protocol) const noexcept {
  if (text == nullptr || protocol == nullptr) return KXC_E_INVALID_ARG;
  CKxcSocketUse use;
  // Must succeed before the lookup below, which calls through the function table.
  if (int r = use.start_2_2(); r != KXC_OK) return r;
  // IPX is tried first, because the numeric lookup is not asked about IPX texts.
  if (is_ipx_text(text)) {
    *protocol = IKxcNetworkAddress::PROTOCOL_IPX;
    return KXC_OK;
  }
  CKxcAddrInfo found;
  // A text that is neither IPX nor a numeric address ends here: the protocol is set to
  // PROTOCOL_NONE and the call fails.
  if (numeric_lookup(text, found.out()) != KXC_OK) {
    *protocol = IKxcNetworkAddress::PROTOCOL_NONE;
    return KXC_E_FAIL;
  }
  *protocol = kxc_protocol_from_family(found.get()->ai_family);
  return KXC_OK;
}

// Turns the text into a socket address and back, so different spellings of one address come out
// alike: "0:0:0:0:0:0:0:1" gives "::1". The caller gets a new buffer.
int CKxcSocketUtilNew::get_host_address(const char* text,
                                        IKxcStringBuffer<char>** out) const noexcept {
  if (text == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  CKxcSocketUse use;
  if (int r = use.start_2_2(); r != KXC_OK) return r;
  int err = KXC_OK;
  // IPX texts are copied as they stand, without a canonical form.
  if (is_ipx_text(text)) {
    *out = new_text(text, &err);
    return err;
  }
  CKxcAddrInfo found;
  if (numeric_lookup(text, found.out()) != KXC_OK) return KXC_E_FAIL;
  char host[1025];
  // NI_NUMERICHOST asks for the digits; without it getnameinfo would look for a host name.
  if (NKxcSocketAPI::functions().getnameinfo(found.get()->ai_addr, found.get()->ai_addrlen, host,
                                             sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
    return KXC_E_FAIL;
  }
  *out = new_text(host, &err);
  return err;
}

// Works by parsing alone and needs no socket library. It can answer IPv4 or IPX but not
// PROTOCOL_UDP6; other texts give PROTOCOL_NONE and KXC_E_OUT_OF_RANGE.
int CKxcSocketUtilOld::get_protocol(const char* text, EProtocol* protocol) const noexcept {
  if (text == nullptr || protocol == nullptr) return KXC_E_INVALID_ARG;
  if (is_dotted_quad(text)) {
    *protocol = IKxcNetworkAddress::PROTOCOL_UDP;
  } else if (is_ipx_text(text)) {
    *protocol = IKxcNetworkAddress::PROTOCOL_IPX;
  } else {
    *protocol = IKxcNetworkAddress::PROTOCOL_NONE;
    return KXC_E_OUT_OF_RANGE;
  }
  return KXC_OK;
}

int CKxcSocketUtilOld::get_host_address(const char* text,
                                        IKxcStringBuffer<char>** out) const noexcept {
  if (text == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  EProtocol protocol;
  if (int r = get_protocol(text, &protocol); r != KXC_OK) return r;
  char canonical[16];
  const char* result = text;
  unsigned char octets[4];
  // get_protocol tells the kind but not the octets, so the text is parsed again to write it in
  // standard form. IPX texts keep their spelling.
  if (protocol == IKxcNetworkAddress::PROTOCOL_UDP && platform::parse_dotted_quad(text, octets)) {
    platform::format_dotted_quad(octets, canonical);
    result = canonical;
  }
  int err = KXC_OK;
  *out = new_text(result, &err);
  return err;
}

// Makes the shared utility once. The first check avoids the lock in the common case, and the
// second catches a thread that made the utility while this one waited.
int kxc_get_socket_util() noexcept {
  if (g_util.load(std::memory_order_acquire) != nullptr) return KXC_OK;
  CKxcLock lock(g_util_lock);
  if (g_util.load(std::memory_order_relaxed) != nullptr) return KXC_OK;
  // Without any socket library the old variant still serves.
  CKxcSocketUtil* made = nullptr;
  // This may load the socket library and take its lock while g_util_lock is held, so taking the
  // two locks in the opposite order could deadlock. The variant chosen here stays until the
  // utility is released.
  if (NKxcSocketAPI::is_new_api()) {
    made = kxc_new<CKxcSocketUtilNew>();
  } else {
    made = kxc_new<CKxcSocketUtilOld>();
  }
  if (made == nullptr) return KXC_E_OUT_OF_MEMORY;
  // The release store makes the finished object visible to threads that load the pointer without
  // the lock.
  g_util.store(made, std::memory_order_release);
  return KXC_OK;
}

void kxc_release_socket_util() noexcept {
  // The exchange leaves null behind, so a second call deletes nothing and a later request makes a
  // new utility.
  delete g_util.exchange(nullptr, std::memory_order_acq_rel);
}

int kxc_get_address_protocol(const char* text, EProtocol* protocol) noexcept {
  if (int r = kxc_get_socket_util(); r != KXC_OK) return r;
  return util().get_protocol(text, protocol);
}

int kxc_get_host_address(const char* text, IKxcStringBuffer<char>** out) noexcept {
  if (int r = kxc_get_socket_util(); r != KXC_OK) return r;
  return util().get_host_address(text, out);
}

// A text that is not recognised comes back as an error, with *is_address untouched, so callers
// must check the result or preset the flag.
int kxc_is_address_text(const char* text, bool* is_address) noexcept {
  if (is_address == nullptr) return KXC_E_INVALID_ARG;
  if (int r = kxc_get_socket_util(); r != KXC_OK) return r;
  EProtocol protocol;
  if (int r = util().get_protocol(text, &protocol); r != KXC_OK) return r;
  *is_address = protocol != IKxcNetworkAddress::PROTOCOL_NONE;
  return KXC_OK;
}

// Compares the canonical forms, so two spellings of one address can match. If either text cannot
// be converted, the error is returned and *same is not written.
int kxc_is_same_host(const char* first, const char* second, bool* same) noexcept {
  if (same == nullptr) return KXC_E_INVALID_ARG;
  if (int r = kxc_get_socket_util(); r != KXC_OK) return r;
  IKxcStringBuffer<char>* raw = nullptr;
  if (int r = util().get_host_address(first, &raw); r != KXC_OK) return r;
  // Takes over the first buffer before raw is used again for the second.
  Buffer a(raw);
  if (int r = util().get_host_address(second, &raw); r != KXC_OK) return r;
  Buffer b(raw);
  *same = a->equals(b.get());
  return KXC_OK;
}

int kxc_is_protocol_available(EProtocol protocol, bool* available) noexcept {
  if (int r = kxc_get_socket_util(); r != KXC_OK) return r;
  return util().is_protocol_available(protocol, available);
}

// Families other than these three give PROTOCOL_NONE, which callers can test for.
EProtocol kxc_protocol_from_family(int family) noexcept {
  switch (family) {
    case AF_INET:
      return IKxcNetworkAddress::PROTOCOL_UDP;
    case AF_IPX:
      return IKxcNetworkAddress::PROTOCOL_IPX;
    case AF_INET6:
      return IKxcNetworkAddress::PROTOCOL_UDP6;
    default:
      return IKxcNetworkAddress::PROTOCOL_NONE;
  }
}

// The inverse of kxc_protocol_from_family for the three known protocols; PROTOCOL_NONE becomes
// AF_UNSPEC.
int kxc_family_from_protocol(EProtocol protocol) noexcept {
  switch (protocol) {
    case IKxcNetworkAddress::PROTOCOL_UDP:
      return AF_INET;
    case IKxcNetworkAddress::PROTOCOL_IPX:
      return AF_IPX;
    case IKxcNetworkAddress::PROTOCOL_UDP6:
      return AF_INET6;
    default:
      return AF_UNSPEC;
  }
}
