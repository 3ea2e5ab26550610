/*
 * Sends a request through net-snmp and waits for the answer, either from one agent or from the
 * engines that answer a probe. The packet forms unpack their packet and end in the forms taking a
 * PDU and a target; these open the engine bracket, and the helpers rely on it being open. A
 * broadcast runs the probe first, whose callback fills a collection reached through the session's
 * user pointer, then sends a clone of the request to the collected engines one after another.
 * Failures come back as library codes, and a broadcast hands out its list at the very end, so a
 * failed one leaves the caller's pointer null.
 */
#include "Snmp/kxs_snmpv3_session.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstring>

#include "Snmp/kxs_engine.h"
#include "Snmp/kxs_engine_transport.h"
#include "Snmp/kxs_netsnmp_codec.h"
#include "Snmp/kxs_netsnmp_result.h"
#include "kxc_auto_ptr.h"
#include "kxc_collection.h"
#include "kxc_duplicator.h"
#include "kxc_log.h"
#include "kxc_network_address.h"

namespace {

IKxcLogSession* snmp_log() noexcept { return kxc_snmp_log_holder.get_session(); }

using CKxsTargets = IKxcCollection<IKxsSnmpTarget>;

// What the discovery's callback reaches through the session's user pointer.
struct SKxsDiscovery {
  CKxsTargets* found;   // the engines that answered: address and engine id
  unsigned short port;  // the port asked: the engines answer from it
};

// The engine's result of a synchronous request as a library code.
int request_result(void* session, int status, const char* operation) noexcept {
  if (status == STAT_SUCCESS) return KXC_OK;
  netsnmp_session* record = snmp_sess_session(session);
  kxs_log_snmp_error(record, operation);
  int rc = kxs_map_synch_status(status);
  // KXC_E_FAIL says too little, so the session's own error number decides the code in that case; a
  // more exact code from the status stays as it is.
  return rc == KXC_E_FAIL ? kxs_map_snmp_error(record->s_snmp_errno) : rc;
}

// A report from a sender not collected yet becomes a target that holds the
// sender's address and its engine id.
void collect(SKxsDiscovery* discovery, const netsnmp_pdu* pdu) noexcept {
  std::size_t length = 0;
  const char* sender = kxs_engine_pdu_sender(pdu, &length);
  // Without a sender there is nothing to compare or to send to later, so the report is skipped.
  if (sender == nullptr || length == 0) return;
  CKxsTargets* found = discovery->found;
  for (unsigned i = 0; i < found->get_count(); ++i) {
    IKxsSnmpTarget* known = found->get_at(i);
    IKxcNetworkAddress* address = known != nullptr ? known->get_address() : nullptr;
    if (address == nullptr) return;  // a broken collection takes nothing more
    // The address text identifies an engine. The probe is repeated while it waits, so one engine
    // may report several times: with two retries it can answer three probes and is still collected
    // once.
    if (std::strcmp(address->get_address(), sender) == 0) return;
  }
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcNetworkAddress> address(
      kxc_create_network_address_from_text(sender, discovery->port, &rc));
  // The target is made only if the address was, so one check of rc below covers both steps.
  CKxcAutoPtr<IKxsSnmpTarget> target(rc == KXC_OK ? kxs_create_snmp_usm_target(&rc) : nullptr);
  if (rc != KXC_OK || target->set_address(address.get()) != KXC_OK) return;  // dropped
  IKxsSnmpUSMTarget* usm = nullptr;
  target->query_interface(KXS_IID_SNMP_USM_TARGET_CLASS, reinterpret_cast<void**>(&usm));
  // The engine id is what the later request needs, so a target that cannot store it is dropped
  // like one without an address.
  if (usm == nullptr ||
      usm->set_engine_id(pdu->securityEngineID, static_cast<unsigned>(pdu->securityEngineIDLen)) !=
          KXC_OK) {
    return;
  }
  // Ownership passes to the collection here; on the earlier returns the auto pointers free the
  // address and the target.
  found->add(target.detach());
}

// The discovery's callback: every report is taken and the probe stays
// outstanding until it times out after its retries.
int broadcast_callback(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu,
                       void* magic) {
  CKxcTraceScope trace("broadcast_callback", kxc_snmp_log_holder);
  auto* state = static_cast<SKxsEngineSynchState*>(magic);
  // With no session or no state there is nowhere to record an outcome.
  if (session == nullptr || state == nullptr) return KXS_ENGINE_TAKEN_KEEP;
  // Reports pass whatever their request id is. Another kind of message has to carry the id of the
  // outstanding probe, otherwise it is swallowed without effect.
  if (pdu != nullptr && pdu->command != SNMP_MSG_REPORT && reqid != state->reqid) {
    return KXS_ENGINE_TAKEN_KEEP;
  }
  auto* discovery = static_cast<SKxsDiscovery*>(session->myvoid);
  switch (operation) {
    // Waiting is left set here, unlike in the two cases below: the first answer must not end the
    // discovery, since more engines may follow.
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE:
      if (pdu != nullptr && discovery != nullptr) collect(discovery, pdu);
      break;
    // The time-out is the normal end of a discovery. With two engines collected the status stays
    // as it was; with none it becomes STAT_TIMEOUT, which get_engine_id_broad_cast turns into
    // success with an empty collection.
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->waiting = 0;
      if (discovery == nullptr || discovery->found->is_empty()) {
        state->status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
      }
      break;
    // A disconnect is an error even when engines were already collected, because the discovery was
    // cut short.
    case NETSNMP_CALLBACK_OP_DISCONNECT:
      state->waiting = 0;
      state->pdu = nullptr;
      state->status = STAT_ERROR;
      session->s_snmp_errno = SNMPERR_ABORT;
      break;
    default:
      break;
  }
  return KXS_ENGINE_TAKEN_KEEP;
}

// One request inside a bracket that is open.
int send_sync_internal(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  CKxcTraceScope trace("v3RequestSession::send_sync_internal(IKxsPdu*, IKxsSnmpTarget*)",
                       kxc_snmp_log_holder);
  if (pdu == nullptr || target == nullptr) return KXC_E_INVALID_ARG;
  CKxsNetSnmpDecoder decoder;
  CKxsNetSnmpEncoder encoder;
  // The message carries the engine's own request id; the answer's comes back.
  pdu->set_request_id(static_cast<int>(kxs_next_request_id()));
  // The encoder builds both the engine session and the PDU, so neither may be used before this
  // succeeds.
  int rc = encoder.encode(pdu, target);
  if (rc != KXC_OK) return rc;
  netsnmp_pdu* answer = nullptr;
  // The encoder gives up the PDU to the engine call but keeps the session, which request_result
  // reads afterwards. The encoder must therefore stay alive until then.
  int status = kxs_engine_synch_response(encoder.session(), encoder.detach_pdu(), &answer);
  rc = request_result(encoder.session(), status, "snmp_synch_response");
  if (rc == KXC_OK && answer == nullptr) rc = KXC_E_RECEIVE;
  if (answer != nullptr) {
    // An answer is decoded even if the request failed, writing into the caller's own PDU and
    // target. The request's failure takes precedence: the decoder's code counts only when rc is
    // still KXC_OK.
    int decoded = decoder.decode(answer, pdu, target);
    if (rc == KXC_OK) rc = decoded;
  }
  return rc;
}

// The engines that answer a probe to the target's address.
int get_engine_id_broad_cast(IKxsSnmpTarget* target, CKxsTargets* found) noexcept {
  CKxcTraceScope trace("v3RequestSession::get_engine_id_broad_cast", kxc_snmp_log_holder);
  if (target == nullptr || found == nullptr) return KXC_E_INVALID_ARG;
  CKxsNetSnmpEncoder encoder(true);
  int rc = KXC_OK;
  // Nothing but a request id is set on this PDU: the probe is sent for the reports it provokes,
  // not for values.
  CKxcAutoPtr<IKxsPdu> probe(kxs_create_pdu(&rc));
  if (!probe) return rc;
  probe->set_request_id(static_cast<int>(kxs_next_request_id()));
  rc = encoder.encode(probe.get(), target);
  if (rc != KXC_OK) return rc;
  const IKxcNetworkAddress* asked = target->get_address();
  // The port in the address wins over the target's. For example, address port 0 with target port
  // 161 gives 161, while address port 1161 gives 1161 whatever the target holds. The address must
  // not be null, which the calling broadcast has checked.
  SKxsDiscovery discovery{found, asked->get_port() != 0 ? asked->get_port() : target->get_port()};
  netsnmp_session* record = snmp_sess_session(encoder.session());
  // The probe goes out as it is, and the answers come to the callback.
  record->flags |= SNMP_FLAGS_DONT_PROBE;
  record->myvoid = &discovery;
  kxs_engine_set_broadcast(encoder.session());
  netsnmp_pdu* answer = nullptr;
  int status = kxs_engine_synch_response(encoder.session(), encoder.detach_pdu(), &answer,
                                         broadcast_callback);
  // The discovery record is on this stack frame and is destroyed before the encoder, which was
  // declared earlier. Clearing the pointer keeps the session from referring to a record that is
  // gone.
  record->myvoid = nullptr;
  rc = request_result(encoder.session(), status, "snmp_sess_synch_response_cb");
  // The callback has already gathered the results, so an answer left over is just freed.
  if (answer != nullptr) snmp_free_pdu(answer);
  // No engine answered: the collection is empty.
  return rc == KXC_E_TIMEOUT ? KXC_OK : rc;
}

// Null for a target that is not user-based. The target itself must not be null.
IKxsSnmpUSMTarget* usm_of(IKxsSnmpTarget* target) noexcept {
  void* usm = nullptr;
  target->query_interface(KXS_IID_SNMP_USM_TARGET_CLASS, &usm);
  return static_cast<IKxsSnmpUSMTarget*>(usm);
}

}  // namespace

bool kxs_is_tolerated_broadcast_error(int code) noexcept {
  return code == KXC_E_DECODE || code == KXC_E_SECURITY || code == KXC_E_RECEIVE ||
         code == KXC_E_TIMEOUT;
}

// The session must have been created with new and must not be used after this call.
void CKxsSnmpv3RequestSession::release() noexcept { delete this; }

int CKxsSnmpv3RequestSession::send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  // Both forms trace under the packet form's name.
  CKxcTraceScope trace("v3RequestSession::send_sync(IKxsSnmpPacket*)", kxc_snmp_log_holder);
  CKxsEngineBracket bracket;
  if (bracket.status() != KXC_OK) return bracket.status();
  return send_sync_internal(pdu, target);
}

int CKxsSnmpv3RequestSession::send_sync(IKxsSnmpPacket* packet) noexcept {
  CKxcTraceScope trace("v3RequestSession::send_sync(IKxsSnmpPacket*)", kxc_snmp_log_holder);
  // No bracket is opened here, since the form called from the lambda opens its own.
  return kxs_with_packet_parts(
      packet, [this](IKxsPdu* pdu, IKxsSnmpTarget* target) { return send_sync(pdu, target); });
}

int CKxsSnmpv3RequestSession::send_broad_cast_sync(IKxsSnmpPacket* packet,
                                                   IKxsSnmpPacketList** out) noexcept {
  CKxcTraceScope trace(
      "v3RequestSession::send_broad_cast_sync(IKxsSnmpPacket*, "
      "IKxsSnmpPacketList**)",
      kxc_snmp_log_holder);
  return kxs_with_packet_parts(packet, [this, out](IKxsPdu* pdu, IKxsSnmpTarget* target) {
    return send_broad_cast_sync(pdu, target, out);
  });
}

int CKxsSnmpv3RequestSession::send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                                   IKxsSnmpPacketList** out) noexcept {
  CKxcTraceScope trace(
      "v3RequestSession::send_broad_cast_sync(IKxsPdu*, IKxsSnmpTarget*, IKxsSnmpPacketList**)",
      kxc_snmp_log_holder);
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  // The address is required here because both the probe and its port are taken from it.
  if (pdu == nullptr || target == nullptr || target->get_address() == nullptr) {
    return KXC_E_INVALID_ARG;
  }
  // This one bracket covers the probe and the requests that follow, which is why the loop calls
  // send_sync_internal and not send_sync.
  CKxsEngineBracket bracket;
  if (bracket.status() != KXC_OK) return bracket.status();
  int rc = KXC_OK;
  CKxcAutoPtr<CKxsTargets> found(
      kxc_create_vector_collection<IKxsSnmpTarget, CKxcCompositeDuplicator<IKxsSnmpTarget>>(&rc));
  if (!found) return rc;
  rc = get_engine_id_broad_cast(target, found.get());
  if (rc != KXC_OK) return rc;
  CKxcAutoPtr<IKxsSnmpPacketList> list(kxc_create_packet_list(&rc));
  if (!list) return rc;
  for (unsigned i = 0; i < found->get_count() && rc == KXC_OK; ++i) {
    IKxsSnmpTarget* engine = found->get_at(i);
    // No memory for an engine's request ends the broadcast: a list without
    // that engine would pass for the whole answer.
    CKxcAutoPtr<IKxsSnmpTarget> asked(target->clone(&rc));
    if (!asked) break;
    IKxsSnmpUSMTarget* usm = usm_of(asked.get());
    IKxsSnmpUSMTarget* engine_usm = usm_of(engine);
    // The caller's target must be user-based as well, since its clone has to take the engine id.
    if (usm == nullptr || engine_usm == nullptr) return KXC_E_INVALID_ARG;
    const IKxcStringBuffer<char>* id = engine_usm->get_engine_id();
    // The clone keeps the caller's security parameters and time-outs, but the probed address gives
    // way to the engine's own, so the request reaches that engine alone.
    rc = asked->set_address(engine->get_address());
    if (rc == KXC_OK) {
      rc = usm->set_engine_id(reinterpret_cast<const unsigned char*>(id->get_buffer()),
                              id->get_length());
    }
    if (rc != KXC_OK) break;
    // A fresh clone for this engine is needed because the answer overwrites the PDU that was sent.
    CKxcAutoPtr<IKxsPdu> request(pdu->clone(&rc));
    if (!request) break;
    // The result is kept apart from rc so that a tolerated failure does not stop the loop. If the
    // second of three engines times out, the list gets packets for the first and third and the
    // broadcast succeeds.
    int sent = send_sync_internal(request.get(), asked.get());
    if (kxs_is_tolerated_broadcast_error(sent)) continue;
    rc = sent;
    if (rc != KXC_OK) break;
    IKxsSnmpPacket* packet = kxs_create_snmp_packet(&rc);
    if (packet == nullptr) break;
    // The packet takes over the answered PDU and the target, so the auto pointers no longer free
    // them.
    packet->set_pdu(request.detach());
    packet->set_target(asked.detach());
    rc = list->add_tail(packet);
    // A packet the list refused still belongs to this function.
    if (rc != KXC_OK) packet->release();
  }
  if (rc != KXC_OK) {
    snmp_log()->print(KXC_LOG_ERROR, "broad cast: error=%d.", rc);
    return rc;
  }
  *out = list.detach();
  return KXC_OK;
}
