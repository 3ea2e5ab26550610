// The BER codec of SNMP versions 1 and 2c: an encoder that writes a packet
// (PDU and community target) backwards into a raw packet, and a decoder that
// reads a message back into a PDU and a community target. Both visit the
// target, the message parts and every value. Made per call by the
// translator registry (kxs_translator.h), the only way in. This is their
// common base; the primitives, the identifier texts, the encoder
// (kxs_ber_encoder.h) and the decoder (kxs_ber_decoder.h) have files of
// their own.
#pragma once
#include "Snmp/kxs_ber_primitives.h"
#include "Snmp/kxs_packet.h"
#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "kxc_asn_value.h"
#include "kxc_result.h"

// The common base of encoders and decoders. Counters and time ticks reach
// the unsigned visit, IP and IPv6 addresses the octet-string visit; UDP and
// IPX addresses and the three header visits are not supported here.
class CKxsTranslatePacket : public IKxsSnmpTargetVisitor, public IKxcAsnVisitor {
 public:
  CKxsTranslatePacket() noexcept = default;
  CKxsTranslatePacket(const CKxsTranslatePacket&) = delete;
  CKxsTranslatePacket& operator=(const CKxsTranslatePacket&) = delete;
  virtual ~CKxsTranslatePacket() = default;

  virtual void release() noexcept;
  // The whole message.
  virtual int visit_packet(IKxsSnmpPacket* packet) noexcept = 0;
  virtual int visit_pdu(IKxsPdu* pdu) noexcept = 0;
  virtual int visit_var_bind_list(IKxsVarBindList* list) noexcept = 0;
  virtual int visit_var_bind(IKxsVarBind* binding) noexcept = 0;
  // Request id, error status and error index.
  virtual int visit_pdu_header(IKxsPdu* pdu) noexcept;
  // Enterprise, agent address, generic and specific trap, time stamp.
  virtual int visit_v1_trap_header(IKxsPdu* pdu) noexcept;
  virtual int visit_v2_trap_header(IKxsPdu* pdu) noexcept;

  int visit_counter(IKxcAsnValue* value) noexcept override;
  int visit_time_ticks(IKxcAsnValue* value) noexcept override;
  int visit_ip_address(IKxcAsnValue* value) noexcept override;
  int visit_ipv6_address(IKxcAsnValue* value) noexcept override;
  int visit_udp_address(IKxcAsnValue* value) noexcept override;
  int visit_ipx_address(IKxcAsnValue* value) noexcept override;

 protected:
  // The header of the PDU's type: request id, status and index, or the trap
  // header of the version.
  int visit_header(IKxsPdu* pdu, int version) noexcept {
    if (pdu->get_type() != IKxsPdu::TYPE_TRAP) return visit_pdu_header(pdu);
    return version == IKxsSnmpTarget::VERSION_1 ? visit_v1_trap_header(pdu)
                                                : visit_v2_trap_header(pdu);
  }
  // The PDU's list, made when it has none.
  static IKxsVarBindList* list_of(IKxsPdu* pdu, int* err) noexcept;
};

class CKxsEncodePacket : public CKxsTranslatePacket {
 public:
  // The packet written into; not owned.
  void set_raw_packet(IKxsRawPacket* raw) noexcept { m_raw = raw; }
  // Bindings written completely, counted from the end of the list; after a
  // message that does not fit, the ones at the end that did.
  int get_written_count() const noexcept { return m_written; }

 protected:
  IKxsRawPacket* m_raw = nullptr;
  int m_version = -1;
  int m_written = 0;
};

class CKxsDecodePacket : public CKxsTranslatePacket {
 public:
  // The packet read from; not owned.
  void set_raw_packet(IKxsRawPacket* raw) noexcept { m_raw = raw; }
  // The kind of target to make for a packet that has none (KIND_NONE: none).
  void set_kind(int kind) noexcept { m_kind = kind; }
  // Stop after the PDU's header.
  void set_header_only(bool header_only) noexcept { m_header_only = header_only; }

 protected:
  IKxsRawPacket* m_raw = nullptr;
  int m_version = -1;
  int m_kind = IKxsSnmpTarget::KIND_NONE;
  bool m_header_only = false;
};
