// Request sessions: one SNMP request and its answer, or one request to a
// broadcast or multicast address and every answer that comes in time, all
// synchronously in the caller's thread. Callers get a session dispatcher,
// which hands each call to the session for the target's kind and version.
#pragma once
#include <atomic>
#include <cstdint>

#include "Snmp/kxs_packet.h"
#include "kxc_datagram_socket.h"
#include "kxc_lock.h"

class IKxsSnmpRequestSession {
 public:
  // Ends the session (a dispatcher also ends its sessions).
  virtual void release() noexcept = 0;
  // One request; on success the answer is in pdu and the answering agent's
  // address in target.
  virtual int send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept = 0;
  // The same with the packet's PDU and target.
  virtual int send_sync(IKxsSnmpPacket* packet) noexcept = 0;
  virtual int send_broad_cast_sync(IKxsSnmpPacket* packet, IKxsSnmpPacketList** out) noexcept = 0;
  // One request to the target's address; *out receives a new list with one
  // packet per distinct responder (possibly none).
  virtual int send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                   IKxsSnmpPacketList** out) noexcept = 0;

 protected:
  ~IKxsSnmpRequestSession() = default;
};

// The packet forms of a session's calls: the packet's PDU and target are
// lent to call(pdu, target) and given back to the packet, whatever it returns.
template <class Call>
int kxs_with_packet_parts(IKxsSnmpPacket* packet, Call call) noexcept {
  if (packet == nullptr) return KXC_E_INVALID_ARG;
  IKxsPdu* pdu = packet->detach_pdu();
  IKxsSnmpTarget* target = packet->detach_target();
  int rc = call(pdu, target);
  packet->set_pdu(pdu);
  packet->set_target(target);
  return rc;
}

// A new dispatcher with no sessions yet; null with KXC_E_OUT_OF_MEMORY in
// the optional err when it cannot be made.
[[nodiscard]] IKxsSnmpRequestSession* kxs_create_request_session(int* err = nullptr) noexcept;

// The socket of a version 1/2c session: opened for a request and kept for
// the next ones that need a socket of the same protocol and local port.
class CKxsSnmpSession {
 public:
  CKxsSnmpSession() noexcept = default;
  CKxsSnmpSession(const CKxsSnmpSession&) = delete;
  CKxsSnmpSession& operator=(const CKxsSnmpSession&) = delete;

 protected:
  ~CKxsSnmpSession();
  // A socket for the protocol of the target's address, bound to the
  // target's port when it is not 0.
  int open_socket(const IKxsSnmpTarget* target) noexcept;
  IKxcDataGramSocket* socket() const noexcept { return m_socket; }

 private:
  IKxcDataGramSocket* m_socket = nullptr;
  IKxcNetworkAddress::EProtocol m_protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  unsigned short m_port = 0;
};

// Versions 1 and 2c through the library's own codec and datagram sockets.
class CKxsSnmpRequestSession : public IKxsSnmpRequestSession, public CKxsSnmpSession {
 public:
  // A whole UDP datagram fits.
  static constexpr int RECEIVE_BUFFER_SIZE = 65535;

  CKxsSnmpRequestSession() noexcept = default;

  void release() noexcept override;
  int send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept override;
  int send_sync(IKxsSnmpPacket* packet) noexcept override;
  int send_broad_cast_sync(IKxsSnmpPacket* packet, IKxsSnmpPacketList** out) noexcept override;
  int send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                           IKxsSnmpPacketList** out) noexcept override;

 protected:
  virtual ~CKxsSnmpRequestSession();

 private:
  struct SAnswer;
  class CUnicast;
  class CBroadcast;

  int send_or_fragment(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept;
  int send_and_receive(IKxsPdu* pdu, IKxsSnmpTarget* target, unsigned* parts) noexcept;
  int fragment_process(IKxsPdu* pdu, IKxsSnmpTarget* target, unsigned parts) noexcept;
  // Encodes into m_request, with a new request id.
  int encode_request(IKxsPdu* pdu, IKxsSnmpTarget* target, int* written) noexcept;
  // m_request once more to the target's address.
  int send_request(const IKxsSnmpTarget* target) noexcept;
  // One datagram into the receive buffer; KXC_E_TOO_BIG for one longer than
  // the buffer, of which only the sender is known.
  int receive(int timeout, SAnswer* answer) noexcept;
  // Decodes a datagram into the scratch PDU and target and tells whether it
  // answers the request; one cut to the buffer is its tooBig answer when it
  // comes from the destination.
  int check_answer(const IKxsPdu* pdu, const IKxsSnmpTarget* target,
                   const SAnswer& answer) noexcept;
  int scratch_objects(int kind) noexcept;

  unsigned char* m_buffer = nullptr;
  // The request being sent; its block serves the next request too.
  IKxsRawPacket* m_request = nullptr;
  // Answers are decoded here first, so that a datagram that is not the
  // answer changes nothing of the caller's.
  IKxsPdu* m_scratch_pdu = nullptr;
  IKxsSnmpTarget* m_scratch_target = nullptr;
};

// Hands each call to the session for the target: community targets of
// versions 1 and 2c to the library's own codec, USM targets of version 3 to
// the SNMP engine.
class CKxsSessionDispatcher : public IKxsSnmpRequestSession {
 public:
  CKxsSessionDispatcher() noexcept = default;
  CKxsSessionDispatcher(const CKxsSessionDispatcher&) = delete;
  CKxsSessionDispatcher& operator=(const CKxsSessionDispatcher&) = delete;

  void release() noexcept override;
  int send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept override;
  int send_sync(IKxsSnmpPacket* packet) noexcept override;
  int send_broad_cast_sync(IKxsSnmpPacket* packet, IKxsSnmpPacketList** out) noexcept override;
  int send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                           IKxsSnmpPacketList** out) noexcept override;

  // The session for the target's kind and version, made on first need;
  // KXC_E_INVALID_ARG for a combination no session serves.
  int select_session(const IKxsSnmpTarget* target, IKxsSnmpRequestSession** out) noexcept;

 protected:
  virtual ~CKxsSessionDispatcher();

 private:
  // The session in the slot, made on first need.
  template <class S, class P>
  int session_of(std::atomic<P*>& slot, IKxsSnmpRequestSession** out) noexcept;

  std::atomic<CKxsSnmpRequestSession*> m_community_session{nullptr};
  std::atomic<IKxsSnmpRequestSession*> m_v3_session{nullptr};
  // Guards only the making of the sessions.
  CKxcCriticalSection m_lock;
};
