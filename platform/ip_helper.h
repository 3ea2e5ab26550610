// The adapter lists of IP Helper ("iphlpapi.dll", platform/module.h) in the
// shape the device library reads them, holding only the fields it uses. The
// lists come from an adapter source: the machine's interfaces by default,
// tables of the tests' own otherwise.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <vector>

namespace platform {

// Results of the list functions.
constexpr unsigned long kErrorSuccess = 0;
constexpr unsigned long kErrorNotEnoughMemory = 8;
constexpr unsigned long kErrorNotSupported = 50;
constexpr unsigned long kErrorInvalidParameter = 87;
constexpr unsigned long kErrorBufferOverflow = 111;
constexpr unsigned long kErrorNoData = 232;

// Interface types.
constexpr unsigned kIfTypeOther = 1;
constexpr unsigned kIfTypeEthernet = 6;
constexpr unsigned kIfTypeSoftwareLoopback = 24;
constexpr unsigned kIfTypePropVirtual = 53;
constexpr unsigned kIfTypeWireless = 71;
constexpr unsigned kIfTypeTunnel = 131;

// GetAdaptersInfo: the IPv4 adapters, each with its address texts
// ("0.0.0.0" alone when it has none).
struct IpAddressString {
  char String[16];
};
struct IpAddrString {
  IpAddrString* Next;
  IpAddressString IpAddress;
};
struct IpAdapterInfo {
  IpAdapterInfo* Next;
  unsigned Type;
  IpAddrString IpAddressList;
};

// GetAdaptersAddresses: the adapters with their unicast addresses of one
// family (AF_INET, AF_INET6) or both (AF_UNSPEC).
struct SocketAddress {
  sockaddr* lpSockaddr;
  int iSockaddrLength;
};
struct IpAdapterUnicastAddress {
  IpAdapterUnicastAddress* Next;
  SocketAddress Address;
};
struct IpAdapterAddresses {
  IpAdapterAddresses* Next;
  unsigned long IfType;
  IpAdapterUnicastAddress* FirstUnicastAddress;
};

// Both ask with the buffer's size in *size: when it is too small (or the
// buffer null) they answer kErrorBufferOverflow with the size needed; with
// no adapter at all kErrorNoData.
using GetAdaptersInfo_fn = unsigned long (*)(IpAdapterInfo* adapters, unsigned long* size) noexcept;
using GetAdaptersAddresses_fn = unsigned long (*)(unsigned long family, unsigned long flags,
                                                  void* reserved, IpAdapterAddresses* adapters,
                                                  unsigned long* size) noexcept;

// One adapter as a source reports it.
struct AdapterRecord {
  unsigned type = kIfTypeOther;
  std::vector<in_addr> ipv4;       // first address first
  std::vector<sockaddr_in6> ipv6;  // unicast addresses
};

class AdapterSource {
 public:
  virtual ~AdapterSource() = default;
  // False when the adapters cannot be read. May throw std::bad_alloc.
  virtual bool read(std::vector<AdapterRecord>* adapters) = 0;
};

// Sets the source the lists are read from (null: the machine's interfaces)
// and returns the one before.
AdapterSource* set_adapter_source(AdapterSource* source) noexcept;

// The machine's interfaces: one adapter per interface, addresses only while
// it is up and running, its type from its hardware type.
bool read_machine_adapters(std::vector<AdapterRecord>* adapters);

// The interface type that an interface's flags and hardware type (ARPHRD_*)
// stand for: loopback 24, the IP-in-IP tunnels 131.
unsigned adapter_type(unsigned flags, unsigned short hardware_type) noexcept;

}  // namespace platform
