/*
 * The fallback half of the visitor: visits that a codec does not override either forward to a
 * broader visit or answer KXC_E_NOT_SUPPORTED, which stops the translation.
 */
#include "Snmp/kxs_ber_codec.h"

void CKxsTranslatePacket::release() noexcept { delete this; }

int CKxsTranslatePacket::visit_pdu_header(IKxsPdu*) noexcept { return KXC_E_NOT_SUPPORTED; }

// A null return carries the creation error in err. A new list is attached to the PDU at once, so
// the caller has nothing to release.
IKxsVarBindList* CKxsTranslatePacket::list_of(IKxsPdu* pdu, int* err) noexcept {
  IKxsVarBindList* list = pdu->get_var_bind_list();
  if (list != nullptr) return list;
  list = kxs_create_var_bind_list(err);
  if (list != nullptr) pdu->set_var_bind_list(list);
  return list;
}

int CKxsTranslatePacket::visit_v1_trap_header(IKxsPdu*) noexcept { return KXC_E_NOT_SUPPORTED; }

int CKxsTranslatePacket::visit_v2_trap_header(IKxsPdu*) noexcept { return KXC_E_NOT_SUPPORTED; }

// Forwarding passes the same value object, so its get_type still tells the broader visit which tag
// applies.
int CKxsTranslatePacket::visit_counter(IKxcAsnValue* value) noexcept {
  return visit_unsigned_integer(value);
}

int CKxsTranslatePacket::visit_time_ticks(IKxcAsnValue* value) noexcept {
  return visit_unsigned_integer(value);
}

int CKxsTranslatePacket::visit_ip_address(IKxcAsnValue* value) noexcept {
  return visit_octet_string(value);
}

int CKxsTranslatePacket::visit_ipv6_address(IKxcAsnValue* value) noexcept {
  return visit_octet_string(value);
}

int CKxsTranslatePacket::visit_udp_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }

int CKxsTranslatePacket::visit_ipx_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }
