// The BER codec of SNMP versions 1 and 2c: an encoder that writes a packet
// (PDU and community target) backwards into a raw packet, and a decoder that
// reads a message back into a PDU and a community target. Both visit the
// target, the message parts and every value. Made per call by the
// translator registry (kxs_translator.h), the only way in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Snmp/kxs_packet.h"
#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "kxc_asn_value.h"
#include "kxc_result.h"

// The largest message the encoder writes, whatever the target allows: the
// most a UDP datagram over IPv4 carries.
constexpr unsigned KXS_MAX_UDP_MESSAGE = 65507;

// Octets of the shortest BER content of a number: unsigned (a top bit set
// needs a leading zero octet), signed (two's complement) and Counter64.
unsigned kxs_encode_integer_length(std::uint32_t value) noexcept;
unsigned kxs_encode_integer_length(std::int32_t value) noexcept;
unsigned kxs_encode_integer_length(std::uint32_t high, std::uint32_t low) noexcept;
// The PDU tag of a type (a trap of version 2c is 0xA7); -1 for a type that
// has no tag.
int kxs_pdu_type_to_tag(int type, int version) noexcept;
// The type of a PDU tag; -1 for a tag that is none.
int kxs_tag_to_pdu_type(int tag) noexcept;
// 0 to 18 stay, anything else is -1.
int kxs_check_error_status(int value) noexcept;
// 0 and 1 stay, anything else is -1.
int kxs_check_version(int value) noexcept;
// The tag when the decoder reads values of it, else 0xFFFF.
int kxs_check_asn_type(int tag) noexcept;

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
  int visit_header(IKxsPdu* pdu, int version) noexcept;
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

// Writes towards the start of a buffer; once something did not fit, nothing
// more is written.
class CKxsWriteStream {
 public:
  void start(unsigned char* buffer, std::size_t size) noexcept {
    m_start = buffer;
    m_cursor = buffer + size;
    m_overflow = false;
  }
  // Room for n bytes in front of the cursor, or null.
  unsigned char* reserve(std::size_t n) noexcept {
    if (m_overflow || static_cast<std::size_t>(m_cursor - m_start) < n) {
      m_overflow = true;
      return nullptr;
    }
    m_cursor -= n;
    return m_cursor;
  }
  // The length of content that ends at `end`, then the tag.
  void put_header(unsigned tag, const unsigned char* end) noexcept {
    std::size_t length = static_cast<std::size_t>(end - m_cursor);
    if (length >= 0x80) return put_long_header(tag, length);
    unsigned char* p = reserve(2);
    if (p == nullptr) return;
    p[0] = static_cast<unsigned char>(tag);
    p[1] = static_cast<unsigned char>(length);
  }
  // Content of fewer than 128 bytes written in front of the cursor, where
  // room() showed space for it and two bytes more: claimed, with its length
  // and tag.
  void claim_short(unsigned tag, std::size_t length) noexcept {
    m_cursor -= length;
    claim_header(tag, length);
  }
  // The header of fewer than 128 bytes of content claimed already, where
  // room() showed space for it.
  void claim_header(unsigned tag, std::size_t length) noexcept {
    unsigned char* p = m_cursor - 2;  // a local: stores through m_cursor would reload it
    p[0] = static_cast<unsigned char>(tag);
    p[1] = static_cast<unsigned char>(length);
    m_cursor = p;
  }
  void put_bytes(const unsigned char* bytes, std::size_t n) noexcept;
  // A number's element: the tag, the length n and the n content octets,
  // most significant first.
  void put_number(unsigned tag, std::uint64_t value, unsigned n) noexcept;
  unsigned char* cursor() const noexcept { return m_cursor; }
  // Bytes that still fit in front of the cursor.
  std::size_t room() const noexcept {
    return m_overflow ? 0 : static_cast<std::size_t>(m_cursor - m_start);
  }
  bool overflow() const noexcept { return m_overflow; }

 private:
  void put_long_header(unsigned tag, std::size_t length) noexcept;

  unsigned char* m_start = nullptr;
  unsigned char* m_cursor = nullptr;
  bool m_overflow = false;
};

// What the encoder knows of the identifier it wrote last. Identifiers of one
// message mostly share their first sub-identifiers (columns of one table,
// objects of one group), so the next one keeps the octets of those instead
// of reading its text again.
struct CKxsOidShape {
  // Texts shorter than this are read forwards and shared; longer ones,
  // with more sub-identifiers, are read from their end.
  static constexpr unsigned kMaxText = 128;

  const char* text = nullptr;
  unsigned length = 0;  // 0: nothing to share
  // At the offset of each "." and of the end of the text: the content
  // octets of the sub-identifiers in front of it; 0 behind the first, which
  // travels joined with the second.
  unsigned char octets_before[kMaxText];
  // Its BER content, never longer than its text; the next identifier
  // writes its own behind the octets they share.
  unsigned char content[kMaxText];
};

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
  long put_unshared_oid(const char* text, std::size_t length) noexcept;

  CKxsWriteStream m_stream;
  CKxsOidShape m_last_oid;
};

// Reads from the first byte to the end; every read checks what remains.
class CKxsReadStream {
 public:
  void start(const unsigned char* first, std::size_t size) noexcept {
    m_first = first;
    m_current = first;
    m_end = first + size;
  }
  std::size_t remaining() const noexcept { return static_cast<std::size_t>(m_end - m_current); }
  std::size_t offset() const noexcept { return static_cast<std::size_t>(m_current - m_first); }
  // Only ever brought closer to the current byte.
  void set_end(std::size_t offset) noexcept { m_end = m_first + offset; }
  bool at_end() const noexcept { return m_current == m_end; }
  int read_byte(unsigned* out) noexcept {
    if (m_current == m_end) return KXC_E_DECODE;
    *out = *m_current++;
    return KXC_OK;
  }
  int peek_byte(unsigned* out) const noexcept {
    if (m_current == m_end) return KXC_E_DECODE;
    *out = *m_current;
    return KXC_OK;
  }
  // At most four length octets after 0x81..0x84; the indefinite form is refused.
  int read_length(std::size_t* out) noexcept {
    unsigned first = 0;
    int rc = read_byte(&first);
    if (rc != KXC_OK) return rc;
    if (first >= 0x80) return read_long_length(first, out);
    *out = first;
    return KXC_OK;
  }
  // The tag must be `tag`; then its length.
  int read_header(unsigned tag, std::size_t* length) noexcept {
    if (m_current == m_end || *m_current != tag) return KXC_E_DECODE;
    ++m_current;
    return read_length(length);
  }
  // n bytes that must remain: the first of them, the cursor past them; else null.
  const unsigned char* take(std::size_t n) noexcept {
    if (n > remaining()) return nullptr;
    const unsigned char* first = m_current;
    m_current += n;
    return first;
  }

 private:
  int read_long_length(unsigned first, std::size_t* out) noexcept;

  const unsigned char* m_first = nullptr;
  const unsigned char* m_current = nullptr;
  const unsigned char* m_end = nullptr;
};

// What the decoder knows of the identifier it read last: its content and
// text, so that the next one takes the text of the leading sub-identifiers
// they share instead of writing it again.
struct CKxsOidTextShape {
  static constexpr unsigned kMaxContent = 128;  // contents shorter than this

  const unsigned char* content = nullptr;  // in the message
  unsigned length = 0;                     // 0: nothing to share
  unsigned first_end = 0;                  // where the first two arcs end in the content
  // At each offset of the content where a sub-identifier ends: where it
  // ends in the text.
  unsigned short text_end[kMaxContent];
  // Three digits and a dot an octet at most, and room for writing four
  // characters where fewer count.
  char text[4 * kMaxContent + 4];
};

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
