// The address of an agent or of a local socket: an address text, the
// transport protocol it belongs to and a port. Texts are recognised and
// compared through the socket utility; no host name is ever looked up.
#pragma once
#include "kxc_string_buffer.h"

class IKxcNetworkAddress {
 public:
  enum EProtocol : int {
    PROTOCOL_NONE = 0,  // none yet, or not recognised
    PROTOCOL_UDP = 1,   // UDP over IPv4, dotted decimal
    PROTOCOL_IPX = 2,   // IPX datagrams, "nnnnnnnn:hhhhhhhhhhhh"
    PROTOCOL_UDP6 = 4,  // UDP over IPv6, the platform's numeric text
  };

  virtual void release() noexcept = 0;
  // Sets the text and takes its protocol from it; a text of another
  // protocol than the one set is refused (KXC_E_INVALID_ARG). The port stays.
  virtual int set_address(const char* text) noexcept = 0;
  // Sets the text unexamined; PROTOCOL_NONE and port 0 keep what is stored.
  virtual int set(const char* text, EProtocol protocol, unsigned short port) noexcept = 0;
  // The address's own text buffer (lent); null while no text is set.
  virtual IKxcStringBuffer<char>* get_address_buffer() const noexcept = 0;
  // A copy of the text, owned by the caller; protocol and port where their
  // pointers are not null.
  virtual int get(IKxcStringBuffer<char>** text, EProtocol* protocol,
                  unsigned short* port) const noexcept = 0;
  virtual int set_protocol(EProtocol protocol) noexcept = 0;
  virtual int set_port(unsigned short port) noexcept = 0;
  virtual EProtocol get_protocol() const noexcept = 0;
  // Host byte order; 0 means no port.
  virtual unsigned short get_port() const noexcept = 0;
  // Same host, same protocol, and the other's port 0 or equal to this one's.
  virtual bool equals(const IKxcNetworkAddress* other) const noexcept = 0;
  virtual int clone(IKxcNetworkAddress** out) const noexcept = 0;
  virtual bool is_address_text() const noexcept = 0;
  // Replaces the text by its canonical numeric text.
  virtual int resolve() noexcept = 0;
  // The text, valid until it next changes; "" while no text is set.
  virtual const char* get_address() const noexcept = 0;

 protected:
  ~IKxcNetworkAddress() = default;
};

// A new empty address (no text, PROTOCOL_NONE, port 0).
[[nodiscard]] IKxcNetworkAddress* kxc_create_network_address(int* err = nullptr) noexcept;

// An address set from a text whose protocol the socket utility recognises.
// When err is not 0 and an address is returned, it is empty; release it.
[[nodiscard]] IKxcNetworkAddress* kxc_create_network_address_from_text(const char* text,
                                                                       unsigned short port,
                                                                       int* err = nullptr) noexcept;
