// The request session of SNMP version 3: the SNMP engine (net-snmp) does
// the message processing, user-based security and retransmission; this
// session has the engine encoder build the engine's session and PDU from
// the library's target and PDU, runs the engine's synchronous request and
// has the engine decoder write the answer back. A broadcast first finds the
// engines that answer an engine-id probe, then asks each of them in turn.
// Every operation runs inside one engine bracket (kxs_engine.h), so nothing
// of the engine is left from one to the next.
#pragma once
#include "Snmp/kxs_request_session.h"

class CKxsSnmpv3RequestSession : public IKxsSnmpRequestSession {
 public:
  CKxsSnmpv3RequestSession() noexcept = default;
  CKxsSnmpv3RequestSession(const CKxsSnmpv3RequestSession&) = delete;
  CKxsSnmpv3RequestSession& operator=(const CKxsSnmpv3RequestSession&) = delete;

  void release() noexcept override;
  // One request to a USM target of version 2; on success the answer is in
  // pdu and the agent's parameters (version 2, security name, level,
  // context, address, engine id) in target. A target with an engine id
  // needs no probe. Results: the encoder's and decoder's codes
  // (kxs_netsnmp_codec.h), the engine's mapped (kxs_netsnmp_result.h),
  // KXC_E_RECEIVE when the engine reports success without an answer.
  int send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept override;
  // The same with the packet's PDU and target, given back to it.
  int send_sync(IKxsSnmpPacket* packet) noexcept override;
  int send_broad_cast_sync(IKxsSnmpPacket* packet, IKxsSnmpPacketList** out) noexcept override;
  // The engines that answer a probe to the target's (broadcast or
  // multicast) address within its time-out and retries, then the request
  // to each, in the order found: *out gets one packet per engine that
  // answered, possibly none. An engine that times out, fails security,
  // sends what cannot be decoded or cannot be read from is left out; any
  // other failure ends the broadcast with its code and no list.
  int send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                           IKxsSnmpPacketList** out) noexcept override;

 protected:
  virtual ~CKxsSnmpv3RequestSession() = default;
};

// Whether a broadcast goes on to the next engine after this failure of one:
// KXC_E_DECODE, KXC_E_SECURITY, KXC_E_RECEIVE and KXC_E_TIMEOUT.
bool kxs_is_tolerated_broadcast_error(int code) noexcept;
