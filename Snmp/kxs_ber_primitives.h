// The BER primitives of SNMP versions 1 and 2c as the codec uses them:
// number lengths, PDU tags, the checks on what a message carries, and the
// two streams, one writing towards the start of a buffer and one reading
// forwards with every read checked. All of it runs for every element or
// every message: inline, so that it costs no call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "kxc_alloc.h"
#include "kxc_asn_value.h"
#include "kxc_result.h"

// The largest message the encoder writes, whatever the target allows: the
// most a UDP datagram over IPv4 carries.
constexpr unsigned KXS_MAX_UDP_MESSAGE = 65507;

// Octets of the shortest BER content of a number: unsigned (a top bit set
// needs a leading zero octet), signed (two's complement) and Counter64.
inline unsigned kxs_encode_integer_length(std::uint32_t value) noexcept {
  unsigned n = 1;
  for (value >>= 7; value != 0; value >>= 8) ++n;
  return n;
}
inline unsigned kxs_encode_integer_length(std::int32_t value) noexcept {
  return kxs_encode_integer_length(static_cast<std::uint32_t>(value < 0 ? ~value : value));
}
inline unsigned kxs_encode_integer_length(std::uint32_t high, std::uint32_t low) noexcept {
  return high != 0 ? kxs_encode_integer_length(high) + 4 : kxs_encode_integer_length(low);
}
// The PDU tag of a type (a trap of version 2c is 0xA7); -1 for a type that
// has no tag.
inline int kxs_pdu_type_to_tag(int type, int version) noexcept {
  switch (type) {
    case IKxsPdu::TYPE_TRAP:
      return version == IKxsSnmpTarget::VERSION_2C ? 0xA7 : 0xA4;
    case IKxsPdu::TYPE_GET:
    case IKxsPdu::TYPE_GET_NEXT:
    case IKxsPdu::TYPE_RESPONSE:
    case IKxsPdu::TYPE_SET:
    case IKxsPdu::TYPE_GET_BULK:
    case IKxsPdu::TYPE_INFORM:
    case IKxsPdu::TYPE_REPORT:
      return 0xA0 + type;
    default:
      return -1;
  }
}
// The type of a PDU tag; -1 for a tag that is none.
inline int kxs_tag_to_pdu_type(int tag) noexcept {
  switch (tag) {
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA8:
      return tag - 0xA0;
    case 0xA7:
      return IKxsPdu::TYPE_TRAP;
    default:
      return -1;
  }
}
// 0 to 18 stay, anything else is -1.
inline int kxs_check_error_status(int value) noexcept {
  return value >= 0 && value <= 18 ? value : -1;
}
// 0 and 1 stay, anything else is -1.
inline int kxs_check_version(int value) noexcept { return value == 0 || value == 1 ? value : -1; }
// The tag when the decoder reads values of it, else 0xFFFF. Asked once per
// binding: inline.
inline int kxs_check_asn_type(int tag) noexcept {
  switch (tag) {
    case KXC_ASN_INTEGER:
    case KXC_ASN_OCTET_STRING:
    case KXC_ASN_NULL:
    case KXC_ASN_OBJECT_ID:
    case KXC_ASN_IP_ADDRESS:
    case KXC_ASN_COUNTER:
    case KXC_ASN_UNSIGNED:
    case KXC_ASN_TIME_TICKS:
    case KXC_ASN_OPAQUE:
    case KXC_ASN_COUNTER64:
    case KXC_ASN_NO_SUCH_OBJECT:
    case KXC_ASN_NO_SUCH_INSTANCE:
    case KXC_ASN_END_OF_MIB_VIEW:
      return tag;
    default:
      return 0xFFFF;
  }
}

namespace kxs_ber {

constexpr unsigned kSequence = 0x30;
constexpr unsigned kTagInteger = KXC_ASN_INTEGER;
constexpr unsigned kTagOctets = KXC_ASN_OCTET_STRING;
constexpr unsigned kTagOid = KXC_ASN_OBJECT_ID;
constexpr unsigned kTagIpAddress = KXC_ASN_IP_ADDRESS;
constexpr unsigned kIpAddressSize = 4;
constexpr unsigned kMaxLengthOctets = 4;
constexpr std::uint64_t kMaxSubId = 0xFFFFFFFF;

// A line of the codec's own to the log session "snmp".
void log_line(int level, const char* text) noexcept;
void log_error(const char* text) noexcept;

// Room on the stack for the usual identifier or community, on the heap for
// a long one; null when that cannot be had.
template <class C>
class CScratch {
 public:
  explicit CScratch(std::size_t needed) noexcept
      : m_data(needed <= sizeof m_local ? m_local : static_cast<C*>(kxc_alloc(needed))) {}
  ~CScratch() {
    if (m_data != m_local) kxc_free(m_data);
  }
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;
  C* get() const noexcept { return m_data; }

 private:
  C m_local[384];
  C* m_data;
};

using CTextBuffer = CScratch<char>;
using CByteBuffer = CScratch<unsigned char>;

}  // namespace kxs_ber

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
  void put_bytes(const unsigned char* bytes, std::size_t n) noexcept {
    unsigned char* p = reserve(n);
    if (p != nullptr && n != 0) std::memcpy(p, bytes, n);
  }
  // A number's element: the tag, the length n and the n content octets,
  // most significant first.
  void put_number(unsigned tag, std::uint64_t value, unsigned n) noexcept {
    unsigned char* p = reserve(n + 2);
    if (p == nullptr) return;
    p[0] = static_cast<unsigned char>(tag);
    p[1] = static_cast<unsigned char>(n);
    for (unsigned i = n; i > 0; --i) {
      p[1 + i] = static_cast<unsigned char>(value);
      value >>= 8;  // a ninth octet is the leading zero
    }
  }
  unsigned char* cursor() const noexcept { return m_cursor; }
  // Bytes that still fit in front of the cursor.
  std::size_t room() const noexcept {
    return m_overflow ? 0 : static_cast<std::size_t>(m_cursor - m_start);
  }
  bool overflow() const noexcept { return m_overflow; }

 private:
  void put_long_header(unsigned tag, std::size_t length) noexcept {
    // Messages stay below 64 KiB: one or two length octets.
    unsigned octets = length < 0x100     ? 1
                      : length < 0x10000 ? 2
                                         : (71 - __builtin_clzll(length)) / 8;
    unsigned char* p = reserve(octets + 2);
    if (p == nullptr) return;
    p[0] = static_cast<unsigned char>(tag);
    p[1] = static_cast<unsigned char>(0x80 + octets);
    for (unsigned i = octets; i > 0; --i, length >>= 8) {
      p[1 + i] = static_cast<unsigned char>(length);
    }
  }

  unsigned char* m_start = nullptr;
  unsigned char* m_cursor = nullptr;
  bool m_overflow = false;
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
  int read_long_length(unsigned first, std::size_t* out) noexcept {
    unsigned octets = first - 0x80;
    if (octets == 0 || octets > kxs_ber::kMaxLengthOctets || octets > remaining()) {
      return KXC_E_DECODE;
    }
    std::size_t length = 0;
    for (unsigned i = 0; i < octets; ++i) length = (length << 8) | *m_current++;
    *out = length;
    return KXC_OK;
  }

  const unsigned char* m_first = nullptr;
  const unsigned char* m_current = nullptr;
  const unsigned char* m_end = nullptr;
};
