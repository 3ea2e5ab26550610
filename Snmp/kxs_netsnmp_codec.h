// The library's requests in the SNMP engine's terms and its answers back:
// the encoder opens an engine session from a USM target (security
// parameters, keys made from the pass phrases, the peer name of the
// destination) and builds the engine's PDU from the library's; the decoder
// writes the engine's answer into the library's PDU, bindings and values,
// and the answering agent's parameters into the target. Both visit the
// target and every value. Used inside a CKxsEngineBracket (kxs_engine.h).
#pragma once
#include <cstddef>

#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "kxc_asn_value.h"

struct snmp_session;  // the engine's session record (netsnmp_session)
struct snmp_pdu;      // the engine's PDU record (netsnmp_pdu)

// The engine's peer name of a target's address: the address text of UDP
// over IPv4 as it is, "udp6:[T]" and "ipx:T", followed by ":port" (UDP) or
// "/port" (IPX) when the address, or else the target, has a port. Into out
// (room for `size` bytes). KXC_E_INVALID_ARG for a target without address,
// of another protocol, or a text that does not fit.
int kxs_netsnmp_peer_name(const IKxsSnmpTarget* target, char* out, std::size_t size) noexcept;

// One encoder per request.
class CKxsNetSnmpEncoder : public IKxsSnmpTargetVisitor, public IKxcAsnVisitor {
 public:
  // probe: build the engine-id probe instead of the library's PDU.
  explicit CKxsNetSnmpEncoder(bool probe = false) noexcept : m_probe(probe) {}
  // Frees an engine PDU still held and closes the engine session (which
  // ends its socket).
  virtual ~CKxsNetSnmpEncoder();
  CKxsNetSnmpEncoder(const CKxsNetSnmpEncoder&) = delete;
  CKxsNetSnmpEncoder& operator=(const CKxsNetSnmpEncoder&) = delete;

  // Opens the engine session for the target (a USM target of version 2;
  // a community target is KXC_E_NOT_SUPPORTED) and builds the engine PDU.
  // Null arguments, levels and protocols the engine has no value for, an
  // address of another protocol, an identifier the engine cannot parse and
  // a session the engine refuses are KXC_E_INVALID_ARG; a PDU type the
  // engine path does not send and a value type it does not carry are
  // KXC_E_NOT_SUPPORTED; KXC_E_OUT_OF_MEMORY.
  int encode(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept;

  // The engine's handle of the single session; null until opened.
  void* session() const noexcept { return m_session; }
  snmp_pdu* pdu() const noexcept { return m_pdu; }
  // Hands the engine PDU to the caller (the engine's send takes it).
  snmp_pdu* detach_pdu() noexcept;

  // The target visits.
  int visit_community_target(IKxsSnmpCTarget* target) noexcept override;
  int visit_usm_target(IKxsSnmpUSMTarget* target) noexcept override;
  // The message visits.
  int visit_pdu(IKxsPdu* pdu) noexcept;
  int visit_var_bind_list(IKxsVarBindList* list) noexcept;
  int visit_var_bind(IKxsVarBind* binding) noexcept;

  // The value visits: each adds the value to the engine PDU under the
  // identifier of the binding being visited.
  int visit_object_id(IKxcAsnObjectID* value) noexcept override;
  int visit_octet_string(IKxcAsnValue* value) noexcept override;
  int visit_integer(IKxcAsnValue* value) noexcept override;
  int visit_null(IKxcAsnValue* value) noexcept override;
  int visit_counter(IKxcAsnValue* value) noexcept override;
  int visit_unsigned_integer(IKxcAsnValue* value) noexcept override;
  int visit_time_ticks(IKxcAsnValue* value) noexcept override;
  int visit_counter64(IKxcAsnValue* value) noexcept override;
  int visit_ip_address(IKxcAsnValue* value) noexcept override;
  int visit_ipv6_address(IKxcAsnValue* value) noexcept override;
  int visit_udp_address(IKxcAsnValue* value) noexcept override;
  int visit_ipx_address(IKxcAsnValue* value) noexcept override;
  int visit_exception_value(IKxcAsnValue* value) noexcept override;

  static constexpr std::size_t MAX_SUB_IDS = 128;

 private:
  int open_session(IKxsSnmpUSMTarget* target) noexcept;
  int derive_keys(const IKxsSnmpUSMTarget* target, snmp_session* record) noexcept;
  // The value under the current identifier, with the engine's type.
  int add_value(unsigned char type, const void* value, std::size_t length) noexcept;

  void* m_session = nullptr;
  snmp_pdu* m_pdu = nullptr;
  unsigned long m_oid[MAX_SUB_IDS] = {};
  std::size_t m_oid_length = 0;
  bool m_probe;
};

// One decoder per request.
class CKxsNetSnmpDecoder : public IKxsSnmpTargetVisitor, public IKxcAsnVisitor {
 public:
  CKxsNetSnmpDecoder() noexcept = default;
  // Frees the answer it holds.
  virtual ~CKxsNetSnmpDecoder();
  CKxsNetSnmpDecoder(const CKxsNetSnmpDecoder&) = delete;
  CKxsNetSnmpDecoder& operator=(const CKxsNetSnmpDecoder&) = delete;

  // Takes the answer (null: nothing to decode) and writes it into pdu and
  // target: type, request id, error status (kxs_map_error_status) and
  // index, the bindings matched in order (surplus ones removed, missing
  // ones appended) with their statuses; the target's version 2, security
  // name, level, context name, engine id and the sender's address (with the
  // port the request went to: agents answer from the port they were asked
  // on). KXC_E_INVALID_ARG
  // for null arguments, an answer that is not version 3 or has an unknown
  // level; KXC_E_LOAD_FAILED (-10) for a value type the decoder does not
  // know; KXC_E_NOT_SUPPORTED for a community target; KXC_E_OUT_OF_MEMORY.
  int decode(snmp_pdu* answer, IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept;

  int visit_community_target(IKxsSnmpCTarget* target) noexcept override;
  int visit_usm_target(IKxsSnmpUSMTarget* target) noexcept override;
  int visit_pdu(IKxsPdu* pdu) noexcept;
  int visit_var_bind_list(IKxsVarBindList* list) noexcept;
  int visit_var_bind(IKxsVarBind* binding) noexcept;

  // The value visits: each sets the value from the variable being decoded.
  int visit_object_id(IKxcAsnObjectID* value) noexcept override;
  int visit_octet_string(IKxcAsnValue* value) noexcept override;
  int visit_integer(IKxcAsnValue* value) noexcept override;
  int visit_null(IKxcAsnValue* value) noexcept override;
  int visit_counter(IKxcAsnValue* value) noexcept override;
  int visit_unsigned_integer(IKxcAsnValue* value) noexcept override;
  int visit_time_ticks(IKxcAsnValue* value) noexcept override;
  int visit_counter64(IKxcAsnValue* value) noexcept override;
  int visit_ip_address(IKxcAsnValue* value) noexcept override;
  int visit_ipv6_address(IKxcAsnValue* value) noexcept override;
  int visit_udp_address(IKxcAsnValue* value) noexcept override;
  int visit_ipx_address(IKxcAsnValue* value) noexcept override;
  int visit_exception_value(IKxcAsnValue* value) noexcept override;

  // The value tag of an engine type; -1 for a type outside the table.
  static int value_tag(unsigned char engine_type) noexcept;

 private:
  int set_octets(IKxcAsnValue* value) noexcept;

  snmp_pdu* m_answer = nullptr;
  const void* m_variable = nullptr;  // the engine's variable being decoded
};
