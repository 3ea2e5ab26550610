// The socket utility: which protocol an address text belongs to, its
// canonical numeric text, and whether a protocol can be used on this
// machine. One process-wide object, in the variant the socket library allows.
#pragma once
#include "kxc_network_address.h"
#include "kxc_string_buffer.h"

class CKxcSocketUtil {
 public:
  using EProtocol = IKxcNetworkAddress::EProtocol;

  // A new buffer owned by the caller with the address's canonical text.
  virtual int get_host_address(const char* text, IKxcStringBuffer<char>** out) const noexcept = 0;
  virtual int get_protocol(const char* text, EProtocol* protocol) const noexcept = 0;
  virtual int is_protocol_available(EProtocol protocol, bool* available) const noexcept;
  virtual ~CKxcSocketUtil() = default;

  // Exactly eight and twelve hexadecimal digits around a colon.
  static bool is_ipx_text(const char* text) noexcept;
  // Four decimal numbers of at most 255 joined by dots, nothing else.
  static bool is_dotted_quad(const char* text) noexcept;
};

// Through the platform's numeric name service (getaddrinfo, getnameinfo);
// each operation starts and ends its own use of the socket library.
class CKxcSocketUtilNew : public CKxcSocketUtil {
 public:
  int get_host_address(const char* text, IKxcStringBuffer<char>** out) const noexcept override;
  int get_protocol(const char* text, EProtocol* protocol) const noexcept override;
};

// Parses texts itself and needs no socket library; knows no IPv6.
class CKxcSocketUtilOld : public CKxcSocketUtil {
 public:
  int get_host_address(const char* text, IKxcStringBuffer<char>** out) const noexcept override;
  int get_protocol(const char* text, EProtocol* protocol) const noexcept override;
};

// Makes the process-wide utility on first use: 0 or KXC_E_OUT_OF_MEMORY. The
// variant is chosen then, once.
int kxc_get_socket_util() noexcept;
// Deletes it, as unloading the library does (no other thread may use it
// then); tests use it to choose again.
void kxc_release_socket_util() noexcept;

int kxc_get_address_protocol(const char* text, IKxcNetworkAddress::EProtocol* protocol) noexcept;
int kxc_get_host_address(const char* text, IKxcStringBuffer<char>** out) noexcept;
// The flag stays unchanged when the text cannot be told.
int kxc_is_address_text(const char* text, bool* is_address) noexcept;
int kxc_is_same_host(const char* first, const char* second, bool* same) noexcept;
int kxc_is_protocol_available(IKxcNetworkAddress::EProtocol protocol, bool* available) noexcept;

// Address families and protocols, both ways (PROTOCOL_NONE is AF_UNSPEC).
IKxcNetworkAddress::EProtocol kxc_protocol_from_family(int family) noexcept;
int kxc_family_from_protocol(IKxcNetworkAddress::EProtocol protocol) noexcept;
