// The BER encoder of SNMP versions 1 and 2c: a packet (PDU and community
// target) written backwards into a raw packet, so that every length is known
// before its tag and the message needs no second pass.
#pragma once
#include <cstddef>

#include "Snmp/kxs_ber_codec.h"
#include "Snmp/kxs_ber_oid_text.h"
#include "Snmp/kxs_ber_primitives.h"

class CKxsEncodeStreamPacket final : public CKxsEncodePacket {
 public:
  CKxsEncodeStreamPacket() noexcept = default;

  int visit_community_target(IKxsSnmpCTarget* target) noexcept override;
  int visit_usm_target(IKxsSnmpUSMTarget* target) noexcept override;
  int visit_packet(IKxsSnmpPacket* packet) noexcept override;
  int visit_pdu(IKxsPdu* pdu) noexcept override;
  int visit_var_bind_list(IKxsVarBindList* list) noexcept override;
  int visit_var_bind(IKxsVarBind* binding) noexcept override;
  int visit_pdu_header(IKxsPdu* pdu) noexcept override;
  int visit_v1_trap_header(IKxsPdu* pdu) noexcept override;

  int visit_object_id(IKxcAsnObjectID* value) noexcept override;
  int visit_octet_string(IKxcAsnValue* value) noexcept override;
  int visit_integer(IKxcAsnValue* value) noexcept override;
  int visit_null(IKxcAsnValue* value) noexcept override;
  int visit_unsigned_integer(IKxcAsnValue* value) noexcept override;
  int visit_counter64(IKxcAsnValue* value) noexcept override;
  int visit_exception_value(IKxcAsnValue* value) noexcept override;

 private:
  int put_integer(std::int32_t value) noexcept;
  // An identifier from its dotted text.
  int put_oid_text(const char* text, std::size_t length) noexcept;
  SKxsOidContent put_unshared_oid(const char* text, std::size_t length) noexcept;

  CKxsWriteStream m_stream;
  CKxsOidShape m_last_oid;
};
