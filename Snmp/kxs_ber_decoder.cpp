/*
 * Decodes a received SNMP message from the raw packet front to back, each visit consuming its own
 * part of the shared m_stream. visit_packet checks the outer sequence, then the target's accept
 * reads version and community, and visit_pdu reads the rest; this order matters because the trap
 * header depends on the m_version found first. Objects already in the packet are decoded into and
 * missing ones are created, so an answer can be read into the request's own PDU. An error ends the
 * decoding at once and leaves the packet partly filled.
 */
#include "Snmp/kxs_ber_decoder.h"

#include <cstring>

#include "kxc_asn_object_id.h"
#include "kxc_log.h"

using namespace kxs_ber;

namespace {

constexpr std::size_t kMaxNumberOctets = 5;     // a 32-bit number with its leading zero
constexpr std::size_t kMaxCounter64Octets = 9;  // 64 bits with the leading zero
constexpr int kGenericEnterpriseSpecific = 6;

}  // namespace

// Reads into the identifier *held, or into a new one that adopt hands over.
template <class Adopt>
int CKxsDecodeStreamPacket::read_oid(IKxcAsnObjectID** held, Adopt adopt) noexcept {
  // A new identifier is handed over through adopt before it is decoded, so a failed read needs no
  // release here. *held is updated too, which lets the caller go on using the new object.
  if (*held == nullptr) {
    int rc = KXC_OK;
    *held = kxc_create_asn_object_id(&rc);
    if (*held == nullptr) return rc;
    adopt(*held);
  }
  return visit_object_id(*held);
}

int CKxsDecodeStreamPacket::visit_packet(IKxsSnmpPacket* packet) noexcept {
  if (packet == nullptr || m_raw == nullptr) return KXC_E_INVALID_ARG;
  std::size_t received = m_raw->get_remaining();
  // The stream is bounded by what was received, so the lengths in the message are checked against
  // real data.
  m_stream.start(m_raw->get_position(), received);
  std::size_t length = 0;
  int rc = m_stream.read_header(kSequence, &length);
  if (rc != KXC_OK) return rc;
  std::size_t header = m_stream.offset();
  // Subtracting the header from the received size, instead of adding it to length, keeps a huge
  // length from overflowing the comparison.
  if (length > received - header) {
    log_error("decode error: lack of received packet. can't go on decoding any more.");
    return KXC_E_DECODE;
  }
  if (length < received - header) {
    log_line(KXC_LOG_INFO, "received packet is redundancy. be cut down.");
    // Trailing octets must be cut off here, because visit_pdu and visit_var_bind_list demand that
    // their lengths reach exactly to the end of the stream. With 50 octets received, a header of 2
    // and a length of 40, the end moves to 42 and 8 octets are ignored.
    m_stream.set_end(header + length);
  }
  // A target supplied by the caller is kept and m_kind is then not consulted; without either there
  // is no way to choose what reads the message's front part.
  if (packet->get_target() == nullptr) {
    if (m_kind == IKxsSnmpTarget::KIND_NONE) {
      log_error("decode error: unknown translate type.");
      return KXC_E_INVALID_ARG;
    }
    IKxsSnmpTarget* target = kxs_create_snmp_target(m_kind, &rc);
    if (target == nullptr) return rc;
    packet->set_target(target);
  }
  if (packet->get_pdu() == nullptr) {
    IKxsPdu* pdu = kxs_create_pdu(&rc);
    if (pdu == nullptr) return rc;
    packet->set_pdu(pdu);
  }
  // The target's accept comes back to the visit for its kind, which leaves the stream at the PDU's
  // tag.
  rc = packet->get_target()->accept(this);
  return rc != KXC_OK ? rc : visit_pdu(packet->get_pdu());
}

int CKxsDecodeStreamPacket::visit_community_target(IKxsSnmpCTarget* target) noexcept {
  if (target == nullptr) return KXC_E_INVALID_ARG;
  std::int32_t number = 0;
  int rc = read_int32(&number);
  if (rc != KXC_OK) return rc;
  // The number in the message goes through kxs_check_version, and its result, not the raw number,
  // is what the target and m_version receive.
  int version = kxs_check_version(number);
  if (version < 0) {
    log_error("decode error: unsupported snmp version.");
    return KXC_E_DECODE;
  }
  target->set_version(version);
  m_version = version;
  std::size_t length = 0;
  rc = m_stream.read_header(kTagOctets, &length);
  if (rc != KXC_OK) return rc;
  const unsigned char* bytes = m_stream.take(length);
  if (bytes == nullptr) return KXC_E_DECODE;
  // The community is a text: it ends at a zero byte.
  const void* zero = length == 0 ? nullptr : std::memchr(bytes, 0, length);
  if (zero != nullptr)
    length = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes);
  // One extra character holds the terminating zero, so an empty community becomes an empty text.
  CTextBuffer text(length + 1);
  if (text.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  if (length != 0) std::memcpy(text.get(), bytes, length);
  text.get()[length] = 0;
  return target->set_community(text.get());
}

// Refusing here makes visit_packet return before it touches the PDU's contents.
int CKxsDecodeStreamPacket::visit_usm_target(IKxsSnmpUSMTarget*) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxsDecodeStreamPacket::visit_pdu(IKxsPdu* pdu) noexcept {
  if (pdu == nullptr) return KXC_E_INVALID_ARG;
  unsigned tag = 0;
  // The tag is read apart from the length because it is not known beforehand: it selects the PDU
  // type.
  int rc = m_stream.read_byte(&tag);
  if (rc != KXC_OK) return rc;
  int type = kxs_tag_to_pdu_type(static_cast<int>(tag));
  // The type is stored before it is checked, so after an unknown tag the PDU holds a negative
  // type.
  pdu->set_type(type);
  if (type < 0) {
    log_error("decode error: unknown pdu type.");
    return KXC_E_DECODE;
  }
  std::size_t length = 0;
  rc = m_stream.read_length(&length);
  if (rc != KXC_OK) return rc;
  if (length != m_stream.remaining()) {
    log_error("decode error: pdu length is wrong.");
    return KXC_E_DECODE;
  }
  rc = visit_header(pdu, m_version);
  // In header-only mode the bindings stay unread and the PDU's list, if any, is left as it was.
  if (rc != KXC_OK || m_header_only) return rc;
  IKxsVarBindList* list = list_of(pdu, &rc);
  if (list == nullptr) return rc;
  rc = visit_var_bind_list(list);
  if (rc != KXC_OK) return rc;
  // Traps carry no error status. For other types a non-zero status is put on the binding the error
  // index points to, and a zero status resets every binding, which clears marks left in a reused
  // list.
  if (type != IKxsPdu::TYPE_TRAP) {
    if (pdu->get_error_status() != 0) {
      list->set_status_at(pdu->get_error_status(), pdu->get_error_index());
    } else {
      list->set_status_all(0);
    }
  }
  return KXC_OK;
}

int CKxsDecodeStreamPacket::visit_pdu_header(IKxsPdu* pdu) noexcept {
  std::int32_t request_id = 0;
  std::int32_t status = 0;
  std::int32_t index = 0;
  // The three integers have no labels in the message, so the order of reading is what tells them
  // apart. Each is stored as soon as it is accepted; a bad status therefore leaves the new request
  // id in place.
  int rc = read_int32(&request_id);
  if (rc != KXC_OK) return rc;
  pdu->set_request_id(request_id);
  if ((rc = read_int32(&status)) != KXC_OK) return rc;
  if (kxs_check_error_status(status) < 0) {
    log_error("decode error: error_status's value is wrong.");
    return KXC_E_DECODE;
  }
  pdu->set_error_status(status);
  if ((rc = read_int32(&index)) != KXC_OK) return rc;
  pdu->set_error_index(index);
  return KXC_OK;
}

int CKxsDecodeStreamPacket::visit_v1_trap_header(IKxsPdu* pdu) noexcept {
  IKxcAsnObjectID* trap = pdu->get_trap_oid();
  // The enterprise identifier is read straight into the trap identifier, which the generic and
  // specific numbers below then complete.
  int rc = read_oid(&trap, [pdu](IKxcAsnObjectID* made) { pdu->set_trap_oid(made); });
  if (rc != KXC_OK) return rc;
  std::size_t length = 0;
  if ((rc = m_stream.read_header(kTagIpAddress, &length)) != KXC_OK) return rc;
  // The agent address is checked for its size and skipped; it is not stored in the PDU.
  if (length != kIpAddressSize || m_stream.take(length) == nullptr) return KXC_E_DECODE;
  std::int32_t generic = 0;
  std::int32_t specific = 0;
  if ((rc = read_int32(&generic)) != KXC_OK || (rc = read_int32(&specific)) != KXC_OK) return rc;
  // An enterprise-specific trap extends the enterprise with 0 and the specific number: enterprise
  // E with specific trap 5 becomes E.0.5.
  if (generic == kGenericEnterpriseSpecific) {
    rc = trap->append_sub_id(0);
    if (rc == KXC_OK) rc = trap->append_sub_id(static_cast<std::uint32_t>(specific));
  } else if (generic >= 0 && generic < kGenericEnterpriseSpecific) {
    rc = trap->parse("1.3.6.1.6.3.1.1.5.0");
    if (rc == KXC_OK) rc = trap->append_sub_id(static_cast<std::uint32_t>(generic) + 1);
  } else {
    log_error("decode error: generic trap No. > 6. ");
    return KXC_E_DECODE;
  }
  if (rc != KXC_OK) return rc;
  IKxcAsnValue* stamp = pdu->get_time_stamp();
  if (stamp == nullptr) {
    stamp = kxc_create_asn_value(KXC_ASN_TIME_TICKS, &rc);
    if (stamp == nullptr) return rc;
    pdu->set_time_stamp(stamp);
  }
  // accept leads through visit_time_ticks of the base class to visit_unsigned_integer, which
  // expects the tag of the value's own type.
  return stamp->accept(this);
}

int CKxsDecodeStreamPacket::visit_var_bind_list(IKxsVarBindList* list) noexcept {
  std::size_t length = 0;
  int rc = m_stream.read_header(kSequence, &length);
  if (rc != KXC_OK) return rc;
  if (length != m_stream.remaining()) {
    log_error("decode error: length of var bind list is wrong.");
    return KXC_E_DECODE;
  }
  // Counts the bindings read and is also the index of the next one to reuse. After the loop,
  // surplus bindings are removed from the end: a list of three that receives an answer of two
  // loses its third.
  unsigned decoded = 0;
  // The bindings already there are decoded into, in order.
  for (; !m_stream.at_end(); ++decoded) {
    IKxsVarBind* binding = list->get_at(decoded);
    if (binding != nullptr) {
      rc = visit_var_bind(binding);
      if (rc != KXC_OK) return rc;
      continue;
    }
    binding = kxs_create_var_bind(&rc);
    if (binding == nullptr) return rc;
    rc = visit_var_bind(binding);
    // A new binding joins the list only once it is completely decoded. Until then it belongs to
    // this method, which is why the failure path releases it.
    if (rc == KXC_OK) rc = list->append(binding);
    if (rc != KXC_OK) {
      binding->release();
      return rc;
    }
  }
  while (list->count() > decoded) list->remove(list->count() - 1, nullptr);
  return KXC_OK;
}

int CKxsDecodeStreamPacket::visit_var_bind(IKxsVarBind* binding) noexcept {
  std::size_t length = 0;
  int rc = m_stream.read_header(kSequence, &length);
  if (rc != KXC_OK) return rc;
  // Taken after the sequence header, since length counts only the contents.
  std::size_t start = m_stream.offset();
  IKxcAsnObjectID* oid = binding->get_oid();
  rc = read_oid(&oid, [binding](IKxcAsnObjectID* made) { binding->set_oid(made); });
  if (rc != KXC_OK) return rc;
  unsigned tag = 0;
  // The tag is only peeked at, because the visit reached through accept reads the whole header
  // again, tag included.
  if ((rc = m_stream.peek_byte(&tag)) != KXC_OK) return rc;
  if (kxs_check_asn_type(static_cast<int>(tag)) == 0xFFFF) {
    log_error("decode error: unknown asn type.");
    return KXC_E_DECODE;
  }
  IKxcAsnValue* value = binding->get_value();
  // A value object is reused only when its type equals the tag, since the visits take the expected
  // tag from the value. The NULL of a GET request is thus replaced when the answer brings an
  // integer.
  if (value == nullptr || value->get_type() != static_cast<int>(tag)) {
    value = kxc_create_asn_value(static_cast<int>(tag), &rc);
    if (value == nullptr) return rc;
    binding->set_value(value);
  }
  if ((rc = value->accept(this)) != KXC_OK) return rc;
  // Identifier and value together must fill the sequence exactly. An identifier of 10 octets and a
  // NULL of 2, headers included, need a length of 12.
  if (m_stream.offset() - start != length) {
    log_error("decode error: length of var bind is wrong.");
    return KXC_E_DECODE;
  }
  return KXC_OK;
}

// Two's complement, sign from the first octet; five octets only with a
// leading zero, more are refused.
int CKxsDecodeStreamPacket::read_number(unsigned tag, std::uint32_t* out) noexcept {
  std::size_t length = 0;
  int rc = m_stream.read_header(tag, &length);
  if (rc != KXC_OK) return rc;
  if (length > kMaxNumberOctets) return KXC_E_DECODE;
  const unsigned char* octets = m_stream.take(length);
  if (octets == nullptr) return KXC_E_DECODE;
  if (length == 0) {
    *out = 0;
    return KXC_OK;
  }
  // Five octets fit 32 bits only behind a zero: 00 FF FF FF FF gives 4294967295 as an unsigned
  // number.
  if (length == kMaxNumberOctets && octets[0] != 0) return KXC_E_DECODE;
  // The first octet sign-extended, then the others shifted in.
  auto value =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(octets[0])));
  // For FF 7F the first octet extends to FFFFFFFF, and shifting in 7F gives FFFFFF7F, which is
  // -129 when read as signed.
  for (std::size_t i = 1; i < length; ++i) value = (value << 8) | octets[i];
  *out = value;
  return KXC_OK;
}

int CKxsDecodeStreamPacket::read_int32(std::int32_t* out) noexcept {
  std::uint32_t value = 0;
  int rc = read_number(kTagInteger, &value);
  // The caller's variable is written only on success, so it keeps its earlier value after an
  // error.
  if (rc == KXC_OK) *out = static_cast<std::int32_t>(value);
  return rc;
}

int CKxsDecodeStreamPacket::read_empty(unsigned tag) noexcept {
  std::size_t length = 0;
  int rc = m_stream.read_header(tag, &length);
  if (rc != KXC_OK) return rc;
  return length == 0 ? KXC_OK : KXC_E_DECODE;
}

int CKxsDecodeStreamPacket::visit_integer(IKxcAsnValue* value) noexcept {
  std::uint32_t number = 0;
  // The value's own type is the expected tag, so a message with another tag at this place is
  // refused by read_header.
  int rc = read_number(static_cast<unsigned>(value->get_type()), &number);
  return rc != KXC_OK ? rc : value->set_int32(static_cast<std::int32_t>(number));
}

int CKxsDecodeStreamPacket::visit_unsigned_integer(IKxcAsnValue* value) noexcept {
  std::uint32_t number = 0;
  int rc = read_number(static_cast<unsigned>(value->get_type()), &number);
  return rc != KXC_OK ? rc : value->set_uint32(number);
}

int CKxsDecodeStreamPacket::visit_counter64(IKxcAsnValue* value) noexcept {
  std::size_t length = 0;
  int rc = m_stream.read_header(KXC_ASN_COUNTER64, &length);
  if (rc != KXC_OK) return rc;
  if (length > kMaxCounter64Octets) return KXC_E_DECODE;
  const unsigned char* octets = m_stream.take(length);
  if (octets == nullptr) {
    log_error("decode error: counter64 format is wrong.");
    return KXC_E_DECODE;
  }
  // Nine octets carry 64 bits only behind a leading zero.
  if (length == kMaxCounter64Octets && octets[0] != 0) return KXC_E_DECODE;
  std::uint64_t number = 0;
  // Unlike read_number this does not extend the sign: a single FF gives 255. The octets 01 00 00
  // 00 02 give a high half of 1 and a low half of 2.
  for (std::size_t i = 0; i < length; ++i) number = (number << 8) | octets[i];
  rc = value->set_high32(static_cast<std::uint32_t>(number >> 32));
  return rc != KXC_OK ? rc : value->set_low32(static_cast<std::uint32_t>(number));
}

int CKxsDecodeStreamPacket::visit_octet_string(IKxcAsnValue* value) noexcept {
  unsigned tag = static_cast<unsigned>(value->get_type());
  std::size_t length = 0;
  int rc = m_stream.read_header(tag, &length);
  if (rc != KXC_OK) return rc;
  // Only IP addresses have a fixed size; the other types that arrive here, such as octet strings
  // and IPv6 addresses, are taken at any length.
  if (tag == kTagIpAddress && length != kIpAddressSize) return KXC_E_DECODE;
  const unsigned char* octets = m_stream.take(length);
  if (octets == nullptr) return KXC_E_DECODE;
  return value->set_octets(octets, static_cast<int>(length));
}

int CKxsDecodeStreamPacket::visit_null(IKxcAsnValue* value) noexcept {
  return read_empty(static_cast<unsigned>(value->get_type()));
}

int CKxsDecodeStreamPacket::visit_exception_value(IKxcAsnValue* value) noexcept {
  return read_empty(static_cast<unsigned>(value->get_type()));
}

int CKxsDecodeStreamPacket::visit_object_id(IKxcAsnObjectID* value) noexcept {
  std::size_t length = 0;
  int rc = m_stream.read_header(kTagOid, &length);
  if (rc != KXC_OK) return rc;
  const unsigned char* octets = m_stream.take(length);
  if (octets == nullptr) {
    log_error("decode error. oid format is wrong.");
    return KXC_E_DECODE;
  }
  if (length == 0) {
    value->clear();
    return KXC_OK;
  }
  // Contents this long bypass the text kept in m_last_oid and get a buffer sized for them.
  if (length >= CKxsOidTextShape::kMaxContent) {
    m_last_oid.length = 0;
    return read_long_oid(value, octets, length);
  }
  std::size_t size = 0;
  if ((rc = oid_text(octets, length, &m_last_oid, &size)) != KXC_OK) return rc;
  // An answer mostly repeats the identifiers it is decoded into.
  const char* text = m_last_oid.text;
  int held = 0;
  const unsigned char* old = value->get_octets(&held, nullptr);
  // The identifier object holds its dotted text as octets, so texts are compared here, not the
  // encoded form. When they match, the object is left untouched.
  if (old != nullptr && static_cast<std::size_t>(held) == size && same_bytes(old, text, size)) {
    return KXC_OK;
  }
  return value->set_octets(reinterpret_cast<const unsigned char*>(text), static_cast<int>(size));
}

int CKxsDecodeStreamPacket::read_long_oid(IKxcAsnObjectID* value, const unsigned char* octets,
                                          std::size_t length) noexcept {
  // Every octet gives at most three digits and a dot; the first sub-identifier two more.
  CTextBuffer text(4 * length + 2);
  if (text.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  std::size_t size = 0;
  int rc = oid_long_text(octets, length, text.get(), &size);
  if (rc != KXC_OK) return rc;
  return value->set_octets(reinterpret_cast<const unsigned char*>(text.get()),
                           static_cast<int>(size));
}
