/*
 * Answers the two adapter list calls inside the caller's buffer. A name looked up through the
 * module yields a function that fetches records from the current source, adds up the bytes needed,
 * and then either reports that size or lays out adapters, address nodes and addresses back to
 * back. The links point into that same buffer, so a list is valid only as long as the buffer stays
 * in place. The calls share just the atomic source pointer, and a source set there must outlive
 * the calls that use it.
 */
#include "platform/ip_helper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/builtin_modules.h"

namespace platform {
namespace {

// Kept by an interface that had no AF_PACKET entry; without the loopback flag, adapter_type turns
// it into kIfTypeOther.
constexpr unsigned short kUnknownHardware = 0xffff;
constexpr unsigned short kHardwareIp6Gre = 823;  // GRE over IPv6; not in the C library's list

class MachineAdapters : public AdapterSource {
 public:
  bool read(std::vector<AdapterRecord>* adapters) override {
    return read_machine_adapters(adapters);
  }
};

MachineAdapters g_machine;
// Not owned. Null stands for g_machine, so nothing has to be set before the first call.
std::atomic<AdapterSource*> g_source{nullptr};

AdapterSource& source() noexcept {
  // Pairs with the exchange in set_adapter_source: a source filled in before it was set is seen
  // complete here.
  AdapterSource* s = g_source.load(std::memory_order_acquire);
  return s != nullptr ? *s : g_machine;
}

// Reads the current adapters; an error code of the list functions, or 0.
unsigned long read_adapters(std::vector<AdapterRecord>* adapters) {
  if (!source().read(adapters)) return kErrorNotSupported;
  return adapters->empty() ? kErrorNoData : kErrorSuccess;
}

unsigned long get_adapters_info(IpAdapterInfo* adapters, unsigned long* size) noexcept {
  if (size == nullptr) return kErrorInvalidParameter;
  try {
    std::vector<AdapterRecord> records;
    if (unsigned long rc = read_adapters(&records); rc != kErrorSuccess) return rc;
    std::size_t more_texts = 0;
    // The first text sits inside IpAdapterInfo, so only further ones need a node: adapters with 0,
    // 1 and 3 addresses add 0 + 0 + 2. The empty test keeps size() - 1 from wrapping.
    for (const AdapterRecord& r : records) more_texts += r.ipv4.empty() ? 0 : r.ipv4.size() - 1;
    std::size_t needed = records.size() * sizeof(IpAdapterInfo) + more_texts * sizeof(IpAddrString);
    // Records are read afresh on each call, so a size reported earlier may no longer be enough if
    // addresses were added since; callers must be ready to ask again.
    if (adapters == nullptr || *size < needed) {
      *size = static_cast<unsigned long>(needed);
      return kErrorBufferOverflow;
    }
    // The zeroes also supply the null Next that ends each text chain; the loop below writes only
    // links that lead somewhere.
    std::memset(static_cast<void*>(adapters), 0, needed);
    auto* texts = reinterpret_cast<IpAddrString*>(adapters + records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      IpAdapterInfo& a = adapters[i];
      a.Next = i + 1 < records.size() ? &adapters[i + 1] : nullptr;
      a.Type = records[i].type;
      const std::vector<in_addr>& v4 = records[i].ipv4;
      IpAddrString* text = &a.IpAddressList;
      if (v4.empty()) std::strcpy(text->IpAddress.String, "0.0.0.0");
      for (std::size_t k = 0; k < v4.size(); ++k) {
        if (k > 0) {
          text->Next = texts;
          text = texts++;
        }
        inet_ntop(AF_INET, &v4[k], text->IpAddress.String, sizeof text->IpAddress.String);
      }
    }
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

unsigned long get_adapters_addresses(unsigned long family, unsigned long, void*,
                                     IpAdapterAddresses* adapters, unsigned long* size) noexcept {
  if (size == nullptr || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
    return kErrorInvalidParameter;
  }
  // Each flag is cleared only by the other family, so AF_UNSPEC leaves both set.
  bool v4 = family != AF_INET6;
  bool v6 = family != AF_INET;
  try {
    std::vector<AdapterRecord> records;
    if (unsigned long rc = read_adapters(&records); rc != kErrorSuccess) return rc;
    std::size_t addresses = 0;
    for (const AdapterRecord& r : records) {
      addresses += (v4 ? r.ipv4.size() : 0) + (v6 ? r.ipv6.size() : 0);
    }
    // Adapters, then address entries, then the socket addresses they point at.
    std::size_t needed = records.size() * sizeof(IpAdapterAddresses) +
                         addresses * (sizeof(IpAdapterUnicastAddress) + sizeof(sockaddr_in6));
    if (adapters == nullptr || *size < needed) {
      *size = static_cast<unsigned long>(needed);
      return kErrorBufferOverflow;
    }
    std::memset(static_cast<void*>(adapters), 0, needed);
    auto* entries = reinterpret_cast<IpAdapterUnicastAddress*>(adapters + records.size());
    // Every slot has the size of a sockaddr_in6, also for IPv4. One IPv4 and two IPv6 addresses
    // under AF_UNSPEC take three entries and three slots.
    auto* slots = reinterpret_cast<sockaddr_in6*>(entries + addresses);
    for (std::size_t i = 0; i < records.size(); ++i) {
      IpAdapterAddresses& a = adapters[i];
      a.Next = i + 1 < records.size() ? &adapters[i + 1] : nullptr;
      a.IfType = records[i].type;
      // Points at the pointer to fill next: first the adapter's own, then the Next of the entry
      // just added. An adapter without addresses keeps the null from memset.
      IpAdapterUnicastAddress** link = &a.FirstUnicastAddress;
      // Captures by reference because entries and slots run on from one adapter to the next.
      auto add = [&](const void* address, int length) {
        std::memcpy(slots, address, static_cast<std::size_t>(length));
        entries->Address.lpSockaddr = reinterpret_cast<sockaddr*>(slots++);
        entries->Address.iSockaddrLength = length;
        *link = entries;
        link = &(entries++)->Next;
      };
      if (v4) {
        for (const in_addr& address : records[i].ipv4) {
          sockaddr_in sin{};
          sin.sin_family = AF_INET;
          sin.sin_addr = address;
          add(&sin, sizeof sin);
        }
      }
      if (v6) {
        for (const sockaddr_in6& sin6 : records[i].ipv6) add(&sin6, sizeof sin6);
      }
    }
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
}

class IpHelperModule : public Module {
 public:
  void* proc_address(const char* name, unsigned* error) const noexcept override {
    void* address = nullptr;
    if (name != nullptr && std::strcmp(name, "GetAdaptersInfo") == 0) {
      // The static_cast has the compiler check the signature against the pointer type callers use,
      // before void* hides it.
      address = reinterpret_cast<void*>(static_cast<GetAdaptersInfo_fn>(get_adapters_info));
    } else if (name != nullptr && std::strcmp(name, "GetAdaptersAddresses") == 0) {
      address =
          reinterpret_cast<void*>(static_cast<GetAdaptersAddresses_fn>(get_adapters_addresses));
    }
    if (address == nullptr && error != nullptr) *error = kErrorProcNotFound;
    return address;
  }
};

}  // namespace

unsigned adapter_type(unsigned flags, unsigned short hardware_type) noexcept {
  // Tested first, so the loopback flag wins over whatever the hardware type says.
  if ((flags & IFF_LOOPBACK) != 0 || hardware_type == ARPHRD_LOOPBACK) {
    return kIfTypeSoftwareLoopback;
  }
  switch (hardware_type) {
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case kHardwareIp6Gre:
      return kIfTypeTunnel;
    case ARPHRD_ETHER:
      return kIfTypeEthernet;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_RADIOTAP:
      return kIfTypeWireless;
    case ARPHRD_NONE:  // tun devices: virtual, but they carry traffic
      return kIfTypePropVirtual;
    default:
      return kIfTypeOther;
  }
}

// getifaddrs lists an interface once per address, so entries are merged by name: a packet, an IPv4
// and an IPv6 entry for eth0 become one record. When it returns false, `adapters` is unchanged.
bool read_machine_adapters(std::vector<AdapterRecord>* adapters) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  struct Interface {
    std::string name;
    unsigned flags = 0;
    unsigned short hardware = kUnknownHardware;
    AdapterRecord record;
  };
  std::vector<Interface> found;
  try {
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_name == nullptr) continue;
      // Looked up anew for each entry, since emplace_back may move the elements and leave older
      // pointers dangling.
      Interface* it = nullptr;
      for (Interface& f : found) {
        if (f.name == a->ifa_name) it = &f;
      }
      if (it == nullptr) {
        found.emplace_back();
        it = &found.back();
        it->name = a->ifa_name;
      }
      it->flags = a->ifa_flags;
      if (a->ifa_addr == nullptr) continue;
      // An interface that is down still gets its record and type, only without addresses.
      bool live = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
      switch (a->ifa_addr->sa_family) {
        case AF_PACKET:
          it->hardware = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr)->sll_hatype;
          break;
        case AF_INET:
          if (live)
            it->record.ipv4.push_back(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr);
          break;
        case AF_INET6:
          if (live) it->record.ipv6.push_back(*reinterpret_cast<const sockaddr_in6*>(a->ifa_addr));
          break;
        default:
          break;
      }
    }
  } catch (...) {
    // Nothing else frees the list when a vector or string throws; the list functions turn the
    // bad_alloc into kErrorNotEnoughMemory.
    freeifaddrs(list);
    throw;
  }
  freeifaddrs(list);
  adapters->clear();
  for (Interface& f : found) {
    // Decided only after the walk, so the type does not depend on where the AF_PACKET entry stood
    // among the others.
    f.record.type = adapter_type(f.flags, f.hardware);
    adapters->push_back(std::move(f.record));
  }
  return true;
}

// Takes no ownership. A call already running keeps the source it loaded, so the old one must not
// be destroyed until such calls are done.
AdapterSource* set_adapter_source(AdapterSource* s) noexcept {
  return g_source.exchange(s, std::memory_order_acq_rel);
}

// Null when memory runs out, as nothing may be thrown from here.
std::unique_ptr<Module> open_ip_helper_module() noexcept {
  return std::unique_ptr<Module>(new (std::nothrow) IpHelperModule);
}

}  // namespace platform
