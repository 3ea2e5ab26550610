// Datagram sockets for UDP over IPv4 and IPv6 and for IPX, bound at once to
// the protocol's any-address. Each starts its own use of the socket library
// when it is made and ends it when it is released. One thread at a time.
#pragma once
#include "kxc_network_address.h"

class IKxcDataGramSocket {
 public:
  virtual void release() noexcept = 0;
  // Sends the bytes as one datagram to the destination's text and port.
  virtual int send(const void* buffer, int length,
                   const IKxcNetworkAddress* destination) noexcept = 0;
  // Waits up to `timeout` ms (-1: without limit, 0: a single look) for one
  // datagram; a new address of its sender goes to the caller. A datagram
  // longer than the buffer is a receive failure (KXC_E_RECEIVE, the last
  // error WSAEMSGSIZE) that still hands out its sender; no other failure
  // does.
  virtual int receive(void* buffer, int size, int timeout, int* received,
                      IKxcNetworkAddress** sender) noexcept = 0;
  // Allows or forbids sending to broadcast addresses (IPv6 has none).
  virtual int set_broadcast(bool on) noexcept = 0;
  // The platform's descriptor of the socket, for a caller that must mark it
  // in a readiness set of its own (the SNMP engine's); -1 when there is none.
  // Sending and receiving still go through the operations above.
  virtual int get_handle() const noexcept = 0;

 protected:
  ~IKxcDataGramSocket() = default;
};

// A socket bound to a free local port.
int kxc_create_datagram_socket(IKxcNetworkAddress::EProtocol protocol,
                               IKxcDataGramSocket** out) noexcept;
// A socket bound to that local port (0: a free one).
int kxc_create_datagram_socket_on_port(IKxcNetworkAddress::EProtocol protocol, unsigned short port,
                                       IKxcDataGramSocket** out) noexcept;
