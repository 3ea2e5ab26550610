/*
 * Turns a packet object into an SNMP version 1 or 2c message, built from its last octet to its
 * first. visit_packet drives the work: the PDU is written first, then the target's community and
 * version, then the outer SEQUENCE header. Methods that wrap content note the cursor before
 * writing it and hand that position to put_header, which takes the length from it. The stream
 * records running out of room instead of returning it, so overflow is tested after groups of
 * writes. m_version must be set before the PDU is visited, because the PDU's tag depends on it.
 */
#include "Snmp/kxs_ber_encoder.h"

#include <algorithm>
#include <cstring>

#include "kxc_asn_object_id.h"

using namespace kxs_ber;

namespace {

// The largest UDP message over IPv4 that Ethernet carries unfragmented.
constexpr unsigned kLocalMessage = 1472;
constexpr char kSnmpTraps[] = "1.3.6.1.6.3.1.1.5";
// In a version 1 trap this generic number says that the specific number and the enterprise
// identify the trap.
constexpr int kGenericEnterpriseSpecific = 6;

// The result of an identifier whose text gave no content.
int oid_refused(EKxsOidRefusal refusal) noexcept {
  switch (refusal) {
    case EKxsOidRefusal::none:
      return KXC_OK;
    case EKxsOidRefusal::one_sub_id:
      log_error("encode error:oid size is 1.");
      return KXC_E_INVALID_ARG;
    case EKxsOidRefusal::no_memory:
      return KXC_E_OUT_OF_MEMORY;
    case EKxsOidRefusal::malformed:
      break;
  }
  // Reached by malformed text and by a value outside the enumeration.
  return KXC_E_INVALID_ARG;
}

}  // namespace

int CKxsEncodeStreamPacket::visit_packet(IKxsSnmpPacket* packet) noexcept {
  IKxsSnmpTarget* target = packet == nullptr ? nullptr : packet->get_target();
  IKxsPdu* pdu = packet == nullptr ? nullptr : packet->get_pdu();
  if (target == nullptr || pdu == nullptr || m_raw == nullptr) return KXC_E_INVALID_ARG;
  m_version = target->get_version();
  m_written = 0;
  // The shape still points at the text of the previous message's last identifier, which may be
  // gone by now; length 0 keeps shared_end from reading it.
  m_last_oid.length = 0;
  unsigned size = std::min(target->get_max_msg_size(), KXS_MAX_UDP_MESSAGE);
  // Within the usual limits the message is written here and then copied
  // into a buffer of its own size; beyond them into one of the limit.
  unsigned char local[kLocalMessage];
  // With a limit of 1400 the message is built in local; if it takes 60 octets, offset is 1340 and
  // the raw packet gets a buffer of exactly 60. With a limit above 1472 it stays at the end of the
  // raw packet's own buffer, and offset tells where it starts.
  bool in_place = size > sizeof local;
  if (in_place && !m_raw->allocate(size)) return KXC_E_OUT_OF_MEMORY;
  unsigned char* buffer = in_place ? m_raw->get_buffer() : local;
  m_stream.start(buffer, size);
  const unsigned char* end = m_stream.cursor();
  int rc = visit_pdu(pdu);
  if (rc == KXC_OK) rc = target->accept(this);
  if (rc != KXC_OK) return rc;
  m_stream.put_header(kSequence, end);
  // The target's methods return KXC_OK even when their octets did not fit, so this test must come
  // before the cursor is used as the start of the message.
  if (m_stream.overflow()) return KXC_E_MESSAGE_TOO_LARGE;
  unsigned offset = static_cast<unsigned>(m_stream.cursor() - buffer);
  if (!in_place) {
    unsigned length = size - offset;
    if (!m_raw->allocate(length)) return KXC_E_OUT_OF_MEMORY;
    std::memcpy(m_raw->get_buffer(), m_stream.cursor(), length);
    offset = 0;
  }
  m_raw->set_position(offset);
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_community_target(IKxsSnmpCTarget* target) noexcept {
  if (target == nullptr) return KXC_E_INVALID_ARG;
  const char* community = target->get_community();
  const unsigned char* end = m_stream.cursor();
  // A null community is sent as an empty octet string.
  if (community != nullptr) {
    m_stream.put_bytes(reinterpret_cast<const unsigned char*>(community), std::strlen(community));
  }
  m_stream.put_header(kTagOctets, end);
  // The version is written after the community because it stands in front of it in the message.
  return put_integer(m_version);
}

int CKxsEncodeStreamPacket::visit_usm_target(IKxsSnmpUSMTarget*) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxsEncodeStreamPacket::visit_pdu(IKxsPdu* pdu) noexcept {
  if (pdu == nullptr) return KXC_E_INVALID_ARG;
  int type = pdu->get_type();
  int tag = kxs_pdu_type_to_tag(type, m_version);
  if (tag < 0) return KXC_E_INVALID_ARG;  // no message has such a PDU
  int rc = KXC_OK;
  IKxsVarBindList* list = list_of(pdu, &rc);
  if (list == nullptr) return rc;
  const unsigned char* end = m_stream.cursor();
  // Bindings come before the header fields here, so that they follow them in the message.
  if ((rc = visit_var_bind_list(list)) != KXC_OK || (rc = visit_header(pdu, m_version)) != KXC_OK) {
    return rc;
  }
  m_stream.put_header(static_cast<unsigned>(tag), end);
  return m_stream.overflow() ? KXC_E_MESSAGE_TOO_LARGE : KXC_OK;
}

// Inlined into the list's loop, sparing each binding a call's frame.
[[gnu::always_inline]] inline int CKxsEncodeStreamPacket::visit_var_bind(
    IKxsVarBind* binding) noexcept {
  IKxcAsnObjectID* oid = binding == nullptr ? nullptr : binding->get_oid();
  IKxcAsnValue* value = binding == nullptr ? nullptr : binding->get_value();
  if (oid == nullptr || value == nullptr) return KXC_E_INVALID_ARG;
  int length = 0;
  int rc = KXC_OK;
  const char* text = reinterpret_cast<const char*>(oid->get_octets(&length, &rc));
  if (rc != KXC_OK) return rc;
  std::size_t size = static_cast<std::size_t>(length);
  // Requests mostly carry NULLs. A sub-identifier takes at most half the
  // characters of its text, so with a short identifier the whole binding
  // has short headers, and one room check covers it.
  if (value->get_type() == KXC_ASN_NULL && size - 1 < CKxsOidShape::kMaxText - 1 &&
      m_stream.room() >= size + 6) {
    SKxsOidContent written = oid_content(text, size, m_stream.cursor() - 2, &m_last_oid);
    if (!written.ok()) return oid_refused(written.refusal);
    std::size_t content = written.size;
    m_stream.claim_short(KXC_ASN_NULL, 0);
    m_stream.claim_short(kTagOid, content);
    // The 4 counts the two octets of the NULL and the two of the identifier's header.
    m_stream.claim_header(kSequence, content + 4);
    return KXC_OK;
  }
  const unsigned char* end = m_stream.cursor();
  // The value goes first, since it follows the identifier in the message.
  rc = value->accept(this);
  if (rc == KXC_OK) rc = put_oid_text(text, size);
  if (rc != KXC_OK) return rc;
  m_stream.put_header(kSequence, end);
  return m_stream.overflow() ? KXC_E_MESSAGE_TOO_LARGE : KXC_OK;
}

int CKxsEncodeStreamPacket::visit_var_bind_list(IKxsVarBindList* list) noexcept {
  if (list == nullptr) return KXC_E_INVALID_ARG;
  const unsigned char* end = m_stream.cursor();
  unsigned count = list->count();
  // The last binding is written first, which leaves the list in its own order in the message. An
  // empty list gives an empty SEQUENCE.
  for (unsigned i = count; i > 0; --i) {
    int rc = visit_var_bind(list->get_at(i - 1));
    if (rc != KXC_OK) return rc;
    // Counts finished bindings from the end of the list: if index 2 of 5 fails, this holds 2, and
    // 5 - 2 - 1 gives the index back.
    m_written = static_cast<int>(count - i + 1);
  }
  m_stream.put_header(kSequence, end);
  return m_stream.overflow() ? KXC_E_MESSAGE_TOO_LARGE : KXC_OK;
}

int CKxsEncodeStreamPacket::visit_pdu_header(IKxsPdu* pdu) noexcept {
  // Written in reverse: the message reads request id, error status, error index.
  int rc = put_integer(pdu->get_error_index());
  if (rc == KXC_OK) rc = put_integer(pdu->get_error_status());
  if (rc == KXC_OK) rc = put_integer(pdu->get_request_id());
  return rc;
}

// The trap identifier enterprise.0.specific, or snmpTraps.0.(generic + 1)
// for the six generic traps.
int CKxsEncodeStreamPacket::visit_v1_trap_header(IKxsPdu* pdu) noexcept {
  IKxcAsnValue* stamp = pdu->get_time_stamp();
  IKxcAsnObjectID* trap = pdu->get_trap_oid();
  if (stamp == nullptr || trap == nullptr) return KXC_E_INVALID_ARG;
  int length = 0;
  int rc = KXC_OK;
  const char* text = reinterpret_cast<const char*>(trap->get_octets(&length, &rc));
  if (rc != KXC_OK || text == nullptr) return KXC_E_INVALID_ARG;
  std::uint32_t last = 0;
  std::uint32_t zero = 1;
  std::size_t last_start = 0;
  std::size_t zero_start = 0;
  // Splits the text from its end. In "1.3.6.1.4.1.9.0.5", last is 5 at offset 16, the zero is at
  // 14 and the enterprise is the first 13 characters. The test of last_start keeps last_start - 1
  // from wrapping around when there is only one sub-identifier.
  if (!sub_id_before(text, static_cast<std::size_t>(length), &last, &last_start) ||
      last_start == 0 || !sub_id_before(text, last_start - 1, &zero, &zero_start) || zero != 0) {
    return KXC_E_INVALID_ARG;
  }
  std::size_t enterprise_length = zero_start == 0 ? 0 : zero_start - 1;
  std::int32_t generic = kGenericEnterpriseSpecific;
  std::int32_t specific = static_cast<std::int32_t>(last);
  if (enterprise_length == sizeof kSnmpTraps - 1 &&
      std::memcmp(text, kSnmpTraps, enterprise_length) == 0) {
    // snmpTraps.0.1 to .6 are the generic traps 0 to 5; other numbers have none.
    if (last < 1 || last > 6) return KXC_E_INVALID_ARG;
    // A last number of 3 becomes generic trap 2 with specific 0.
    generic = static_cast<std::int32_t>(last) - 1;
    specific = 0;
  }
  // From here the fields run backwards: time stamp, specific, generic, agent address, enterprise.
  rc = stamp->accept(this);
  if (rc == KXC_OK) rc = put_integer(specific);
  if (rc == KXC_OK) rc = put_integer(generic);
  if (rc != KXC_OK) return rc;
  static const unsigned char kNoAgent[kIpAddressSize] = {0, 0, 0, 0};
  const unsigned char* end = m_stream.cursor();
  m_stream.put_bytes(kNoAgent, sizeof kNoAgent);
  m_stream.put_header(kTagIpAddress, end);
  return put_oid_text(text, enterprise_length);
}

int CKxsEncodeStreamPacket::put_integer(std::int32_t value) noexcept {
  // Widening through int64 keeps the sign in the upper octets.
  m_stream.put_number(kTagInteger, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)),
                      kxs_encode_integer_length(value));
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_integer(IKxcAsnValue* value) noexcept {
  return put_integer(value->get_int32());
}

int CKxsEncodeStreamPacket::visit_unsigned_integer(IKxcAsnValue* value) noexcept {
  std::uint32_t number = value->get_uint32();
  // Widened without a sign, so the extra leading octet that BER needs from 2147483648 upwards is
  // zero. The tag is the value's own type.
  m_stream.put_number(static_cast<unsigned>(value->get_type()), number,
                      kxs_encode_integer_length(number));
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_counter64(IKxcAsnValue* value) noexcept {
  std::uint32_t high = value->get_high32();
  std::uint32_t low = value->get_low32();
  m_stream.put_number(KXC_ASN_COUNTER64, (std::uint64_t{high} << 32) | low,
                      kxs_encode_integer_length(high, low));
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_octet_string(IKxcAsnValue* value) noexcept {
  int length = 0;
  int rc = KXC_OK;
  const unsigned char* octets = value->get_octets(&length, &rc);
  if (rc != KXC_OK) return rc;
  const unsigned char* end = m_stream.cursor();
  m_stream.put_bytes(octets, static_cast<std::size_t>(length));
  m_stream.put_header(static_cast<unsigned>(value->get_type()), end);
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_null(IKxcAsnValue*) noexcept {
  m_stream.put_header(KXC_ASN_NULL, m_stream.cursor());
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_exception_value(IKxcAsnValue* value) noexcept {
  // The tag alone tells which exception it is; there is no content.
  m_stream.put_header(static_cast<unsigned>(value->get_type()), m_stream.cursor());
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_object_id(IKxcAsnObjectID* value) noexcept {
  int length = 0;
  int rc = KXC_OK;
  const char* text = reinterpret_cast<const char*>(value->get_octets(&length, &rc));
  if (rc != KXC_OK) return rc;
  return put_oid_text(text, static_cast<std::size_t>(length));
}

inline int CKxsEncodeStreamPacket::put_oid_text(const char* text, std::size_t length) noexcept {
  // Mostly short, with room to spare: written in place, sharing what it can.
  if (length - 1 < CKxsOidShape::kMaxText - 1 && m_stream.room() >= length + 2) {
    // The room checked covers the content, at most length octets, and its two-octet header.
    SKxsOidContent written = oid_content(text, length, m_stream.cursor(), &m_last_oid);
    if (!written.ok()) return oid_refused(written.refusal);
    m_stream.claim_short(kTagOid, written.size);
    return KXC_OK;
  }
  const unsigned char* end = m_stream.cursor();
  SKxsOidContent written = put_unshared_oid(text, length);
  if (!written.ok()) return oid_refused(written.refusal);
  // The octets already lie below the cursor if they fit; this claims them, or records the
  // overflow.
  m_stream.reserve(written.size);
  m_stream.put_header(kTagOid, end);
  return m_stream.overflow() ? KXC_E_MESSAGE_TOO_LARGE : KXC_OK;
}

// Identifiers that are not shared: empty and long ones, and those near the
// start of the buffer, which are written aside first so that an overflow is
// exact. The octets for the cursor to claim (there unless they do not fit),
// or the refusal.
SKxsOidContent CKxsEncodeStreamPacket::put_unshared_oid(const char* text,
                                                        std::size_t length) noexcept {
  m_last_oid.length = 0;
  if (length == 0) return {0, EKxsOidRefusal::none};
  unsigned char* cursor = m_stream.cursor();
  // Content never outgrows its text, so room for length characters is enough to write directly.
  if (m_stream.room() >= length) return oid_content_from_end(text, length, cursor);
  // With 10 octets left, "1.3.6.1.2.1.1.3.0" has 17 characters but only 8 octets of content: built
  // aside, it still fits and is copied.
  CByteBuffer aside(length);
  if (aside.get() == nullptr) return {0, EKxsOidRefusal::no_memory};
  SKxsOidContent written = oid_content_from_end(text, length, aside.get() + length);
  if (written.ok() && m_stream.room() >= written.size) {
    std::memcpy(cursor - written.size, aside.get() + length - written.size, written.size);
  }
  return written;
}
