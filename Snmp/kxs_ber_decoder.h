// The BER decoder of SNMP versions 1 and 2c: a received message read into a
// PDU and a community target, reusing the PDU's bindings, identifiers and
// values where their types match. Every read is checked against what
// remains of the message.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Snmp/kxs_ber_codec.h"
#include "Snmp/kxs_ber_oid_text.h"
#include "Snmp/kxs_ber_primitives.h"

class CKxsDecodeStreamPacket final : public CKxsDecodePacket {
 public:
  CKxsDecodeStreamPacket() noexcept = default;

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
  // INTEGER-type content of a value tagged `tag`, as 32 bits.
  int read_number(unsigned tag, std::uint32_t* out) noexcept;
  int read_int32(std::int32_t* out) noexcept;
  int read_empty(unsigned tag) noexcept;
  template <class Adopt>
  int read_oid(IKxcAsnObjectID** held, Adopt adopt) noexcept;
  // The text of an identifier's content of any length, without sharing.
  int read_long_oid(IKxcAsnObjectID* value, const unsigned char* octets,
                    std::size_t length) noexcept;

  CKxsReadStream m_stream;
  CKxsOidTextShape m_last_oid;
};
