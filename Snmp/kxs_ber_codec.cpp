#include "Snmp/kxs_ber_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kxc_alloc.h"
#include "kxc_asn_object_id.h"
#include "kxc_log.h"
#include "kxc_result.h"

namespace {

constexpr unsigned kSequence = 0x30;
constexpr unsigned kTagInteger = KXC_ASN_INTEGER;
constexpr unsigned kTagOctets = KXC_ASN_OCTET_STRING;
constexpr unsigned kTagOid = KXC_ASN_OBJECT_ID;
constexpr unsigned kTagIpAddress = KXC_ASN_IP_ADDRESS;
constexpr unsigned kIpAddressSize = 4;
constexpr unsigned kMaxLengthOctets = 4;
constexpr std::size_t kMaxNumberOctets = 5;     // a 32-bit number with its leading zero
constexpr std::size_t kMaxCounter64Octets = 9;  // 64 bits with the leading zero
constexpr std::uint64_t kMaxSubId = 0xFFFFFFFF;
// The largest UDP message over IPv4 that Ethernet carries unfragmented.
constexpr unsigned kLocalMessage = 1472;
constexpr char kSnmpTraps[] = "1.3.6.1.6.3.1.1.5";
constexpr int kGenericEnterpriseSpecific = 6;

void log_line(int level, const char* text) noexcept {
  kxc_snmp_log_holder.get_session()->print(level, "%s", text);
}

void log_error(const char* text) noexcept { log_line(KXC_LOG_ERROR, text); }

// --- Identifier text, read from its end

// The sub-identifier that ends at text[end]; its first character's offset
// goes to start. False when it is empty, not decimal or above 32 bits.
inline bool sub_id_before(const char* text, std::size_t end, std::uint32_t* value,
                          std::size_t* start) noexcept {
  std::size_t at = end;
  while (at > 0 && text[at - 1] != '.') --at;
  std::size_t digits = end - at;
  if (digits == 0 || digits > 10) return false;
  std::uint64_t number = 0;
  for (std::size_t i = at; i < end; ++i) {
    unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
    if (digit > 9) return false;
    number = number * 10 + digit;
  }
  if (number > kMaxSubId) return false;
  *value = static_cast<std::uint32_t>(number);
  *start = at;
  return true;
}

// A sub-identifier in base 128 in front of p; the new front.
inline unsigned char* put_base128(unsigned char* p, std::uint64_t value) noexcept {
  *--p = static_cast<unsigned char>(value & 0x7F);
  for (value >>= 7; value != 0; value >>= 7)
    *--p = static_cast<unsigned char>(0x80 | (value & 0x7F));
  return p;
}

// oid_content's answer for an identifier of one sub-identifier.
constexpr long kOidOneSubId = -1000;

// The result of an identifier that oid_content refused.
int oid_refused(long written) noexcept {
  if (written != kOidOneSubId) return static_cast<int>(written);
  log_error("encode error:oid size is 1.");
  return KXC_E_INVALID_ARG;
}

// The first two arcs as BER joins them: only 0, 1 and 2 exist, and under 0
// and 1 the second is below 40. False when they cannot be joined.
inline bool join_arcs(std::uint32_t first, std::uint32_t second, std::uint64_t* joined) noexcept {
  if (first > 2 || (first < 2 && second >= 40)) return false;
  *joined = std::uint64_t{first} * 40 + second;
  return true;
}

// oid_content for any number of sub-identifiers, read from the end.
long oid_content_from_end(const char* text, std::size_t length, unsigned char* end) noexcept {
  unsigned char* p = end;
  std::uint32_t pending[2] = {0, 0};  // the two read last: [0] precedes [1]
  unsigned count = 0;
  std::size_t at = length;
  for (;;) {
    std::uint32_t sub_id = 0;
    std::size_t start = 0;
    if (!sub_id_before(text, at, &sub_id, &start)) return KXC_E_INVALID_ARG;
    // pending[1] is neither of the first two: it can be written now.
    if (count >= 2) p = put_base128(p, pending[1]);
    pending[1] = pending[0];
    pending[0] = sub_id;
    ++count;
    if (start == 0) break;
    if (start == 1) return KXC_E_INVALID_ARG;  // a leading "."
    at = start - 1;
  }
  if (count == 1) return kOidOneSubId;
  std::uint64_t joined = 0;
  if (!join_arcs(pending[0], pending[1], &joined)) return KXC_E_INVALID_ARG;
  p = put_base128(p, joined);
  return end - p;
}

// Copies n bytes (n up to 127, usually ten or so) without a call: two
// overlapping fixed-size copies cover any n from 2 to 16.
inline void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t n) noexcept {
  for (; n > 16; n -= 16, to += 16, from += 16) std::memcpy(to, from, 16);
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

inline std::uint64_t load_word(const unsigned char* p) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether the n bytes at a and b are the same. Identifier texts mostly have
// 8 to 32 characters: those are compared as overlapping words.
inline bool same_bytes(const void* a, const void* b, std::size_t n) noexcept {
  if (n < 8 || n > 32) return std::memcmp(a, b, n) == 0;
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  std::uint64_t diff =
      (load_word(x) ^ load_word(y)) | (load_word(x + n - 8) ^ load_word(y + n - 8));
  if (n > 16)
    diff |= (load_word(x + 8) ^ load_word(y + 8)) | (load_word(x + n - 16) ^ load_word(y + n - 16));
  return diff == 0;
}

// Characters (or bytes) at the start of a and b that are the same, up to n.
inline std::size_t common_prefix(const void* a, const void* b, std::size_t n) noexcept {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t u = 0;
    std::uint64_t v = 0;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    if (u != v) return i + static_cast<std::size_t>(__builtin_ctzll(u ^ v)) / 8;  // little-endian
  }
  while (i < n && x[i] == y[i]) ++i;
  return i;
}

// Where the leading sub-identifiers that text shares whole with the last
// identifier end: the offset of the "." behind them or of text's end; 0
// when they share none.
inline std::size_t shared_end(const char* text, std::size_t length,
                              const CKxsOidShape& last) noexcept {
  if (last.length == 0) return 0;
  std::size_t same = common_prefix(text, last.text, std::min<std::size_t>(length, last.length));
  // Both texts end or have a "." there: all up to it is shared.
  if ((same == length || text[same] == '.') && (same == last.length || last.text[same] == '.')) {
    return same;
  }
  while (same > 0 && text[same - 1] != '.') --same;
  return same == 0 ? 0 : same - 1;
}

// Octets of a sub-identifier in base 128.
inline unsigned base128_size(std::uint64_t value) noexcept {
  if (value < 0x80) return 1;  // most of them
  return static_cast<unsigned>(70 - __builtin_clzll(value)) / 7;
}

// The decimal sub-identifier at s[*at]; *at then is behind it. False when
// it is empty, has more than ten digits or is above 32 bits.
inline bool read_decimal(const unsigned char* s, std::size_t length, std::size_t* at,
                         std::uint32_t* out) noexcept {
  std::size_t i = *at;
  std::uint64_t number = 0;
  for (unsigned digit; i != length && (digit = s[i] - static_cast<unsigned>('0')) <= 9; ++i) {
    number = number * 10 + digit;
  }
  if (i - *at - 1 >= 10 || number > kMaxSubId) return false;  // empty wraps around
  *out = static_cast<std::uint32_t>(number);
  *at = i;
  return true;
}

// A sub-identifier in base 128 at out[n]; the new count of octets.
inline std::size_t append_base128(unsigned char* out, std::size_t n, std::uint64_t value) noexcept {
  if (value < 0x80) {
    out[n] = static_cast<unsigned char>(value);
    return n + 1;
  }
  std::size_t last = n + base128_size(value) - 1;
  out[last] = static_cast<unsigned char>(value & 0x7F);
  for (std::size_t k = last; k > n;) {
    value >>= 7;
    out[--k] = static_cast<unsigned char>(0x80 | (value & 0x7F));
  }
  return last + 1;
}

// The content of an identifier text of 1 to CKxsOidShape::kMaxText - 1
// characters, written so that it ends at end: the first two sub-identifiers
// as one, then the others; the octets of the sub-identifiers it shares with
// the identifier `shape` describes are kept from there. It never takes
// more bytes than the text has characters. The number of bytes,
// KXC_E_INVALID_ARG for a text BER cannot carry, or kOidOneSubId. `shape`
// then describes this identifier (length 0 when it cannot be shared).
// Inlined where it is used, sparing each identifier a call's frame.
[[gnu::always_inline]] inline long oid_content(const char* text, std::size_t length,
                                               unsigned char* end, CKxsOidShape* shape) noexcept {
  std::size_t i = shared_end(text, length, *shape);
  unsigned char* before = shape->octets_before;
  unsigned char* out = shape->content;
  std::size_t n = i == 0 ? 0 : before[i];
  shape->length = 0;  // until this one is written whole
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  if (n == 0) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint64_t joined = 0;
    i = 0;
    if (!read_decimal(s, length, &i, &first)) return KXC_E_INVALID_ARG;
    if (i == length) return kOidOneSubId;
    before[i++] = 0;
    if (s[i - 1] != '.' || !read_decimal(s, length, &i, &second) ||
        !join_arcs(first, second, &joined)) {
      return KXC_E_INVALID_ARG;
    }
    n = append_base128(out, 0, joined);
    before[i] = static_cast<unsigned char>(n);
  }
  // What follows: a "." and more sub-identifiers, or nothing.
  while (i != length) {
    std::size_t left = length - i;
    unsigned first = left > 1 ? s[i + 1] - static_cast<unsigned>('0') : 10;
    if (s[i] != '.' || first > 9) return KXC_E_INVALID_ARG;
    if (left == 2 || s[i + 2] == '.') {
      // Mostly one or two digits: one octet.
      out[n++] = static_cast<unsigned char>(first);
      i += 2;
    } else if (unsigned second = s[i + 2] - static_cast<unsigned>('0');
               second <= 9 && (left == 3 || s[i + 3] == '.')) {
      out[n++] = static_cast<unsigned char>(10 * first + second);
      i += 3;
    } else {
      std::uint32_t sub_id = 0;
      ++i;
      if (!read_decimal(s, length, &i, &sub_id)) return KXC_E_INVALID_ARG;
      n = append_base128(out, n, sub_id);
    }
    before[i] = static_cast<unsigned char>(n);
  }
  copy_bytes(end - n, out, n);
  shape->text = text;
  shape->length = static_cast<unsigned>(length);
  return static_cast<long>(n);
}

// --- Decimal text of sub-identifiers, for the decoder

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* put_decimal(char* out, std::uint32_t value) noexcept {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  char digits[10];
  char* p = digits + sizeof digits;
  while (value >= 100) {
    unsigned pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * value, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  std::size_t n = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, n);
  return out + n;
}

// "." and the decimal digits of each one-octet sub-identifier, 0 to 127,
// padded to four characters, and how many of them count.
struct CDotDecimal {
  char text[4];
  unsigned length;
};

constexpr std::array<CDotDecimal, 128> make_dot_decimals() noexcept {
  std::array<CDotDecimal, 128> table{};
  for (unsigned v = 0; v < 128; ++v) {
    CDotDecimal& d = table[v];
    d.text[0] = '.';
    if (v >= 100) {
      d.text[1] = static_cast<char>('0' + v / 100);
      d.text[2] = static_cast<char>('0' + v / 10 % 10);
      d.text[3] = static_cast<char>('0' + v % 10);
      d.length = 4;
    } else if (v >= 10) {
      d.text[1] = static_cast<char>('0' + v / 10);
      d.text[2] = static_cast<char>('0' + v % 10);
      d.length = 3;
    } else {
      d.text[1] = static_cast<char>('0' + v);
      d.length = 2;
    }
  }
  return table;
}

constexpr std::array<CDotDecimal, 128> kDotDecimals = make_dot_decimals();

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

}  // namespace

// --- Primitives

unsigned kxs_encode_integer_length(std::uint32_t value) noexcept {
  unsigned n = 1;
  for (value >>= 7; value != 0; value >>= 8) ++n;
  return n;
}

unsigned kxs_encode_integer_length(std::int32_t value) noexcept {
  return kxs_encode_integer_length(static_cast<std::uint32_t>(value < 0 ? ~value : value));
}

unsigned kxs_encode_integer_length(std::uint32_t high, std::uint32_t low) noexcept {
  return high != 0 ? kxs_encode_integer_length(high) + 4 : kxs_encode_integer_length(low);
}

int kxs_pdu_type_to_tag(int type, int version) noexcept {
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

int kxs_tag_to_pdu_type(int tag) noexcept {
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

int kxs_check_error_status(int value) noexcept { return value >= 0 && value <= 18 ? value : -1; }

int kxs_check_version(int value) noexcept { return value == 0 || value == 1 ? value : -1; }

int kxs_check_asn_type(int tag) noexcept {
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

// --- Common base

void CKxsTranslatePacket::release() noexcept { delete this; }

int CKxsTranslatePacket::visit_pdu_header(IKxsPdu*) noexcept { return KXC_E_NOT_SUPPORTED; }

int CKxsTranslatePacket::visit_header(IKxsPdu* pdu, int version) noexcept {
  if (pdu->get_type() != IKxsPdu::TYPE_TRAP) return visit_pdu_header(pdu);
  return version == IKxsSnmpTarget::VERSION_1 ? visit_v1_trap_header(pdu)
                                              : visit_v2_trap_header(pdu);
}

IKxsVarBindList* CKxsTranslatePacket::list_of(IKxsPdu* pdu, int* err) noexcept {
  IKxsVarBindList* list = pdu->get_var_bind_list();
  if (list != nullptr) return list;
  list = kxs_create_var_bind_list(err);
  if (list != nullptr) pdu->set_var_bind_list(list);
  return list;
}

int CKxsTranslatePacket::visit_v1_trap_header(IKxsPdu*) noexcept { return KXC_E_NOT_SUPPORTED; }

int CKxsTranslatePacket::visit_v2_trap_header(IKxsPdu*) noexcept { return KXC_E_NOT_SUPPORTED; }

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

// --- Write stream

void CKxsWriteStream::put_long_header(unsigned tag, std::size_t length) noexcept {
  // Messages stay below 64 KiB: one or two length octets.
  unsigned octets = length < 0x100 ? 1 : length < 0x10000 ? 2 : (71 - __builtin_clzll(length)) / 8;
  unsigned char* p = reserve(octets + 2);
  if (p == nullptr) return;
  p[0] = static_cast<unsigned char>(tag);
  p[1] = static_cast<unsigned char>(0x80 + octets);
  for (unsigned i = octets; i > 0; --i, length >>= 8) p[1 + i] = static_cast<unsigned char>(length);
}

void CKxsWriteStream::put_bytes(const unsigned char* bytes, std::size_t n) noexcept {
  unsigned char* p = reserve(n);
  if (p != nullptr && n != 0) std::memcpy(p, bytes, n);
}

void CKxsWriteStream::put_number(unsigned tag, std::uint64_t value, unsigned n) noexcept {
  unsigned char* p = reserve(n + 2);
  if (p == nullptr) return;
  p[0] = static_cast<unsigned char>(tag);
  p[1] = static_cast<unsigned char>(n);
  for (unsigned i = n; i > 0; --i) {
    p[1 + i] = static_cast<unsigned char>(value);
    value >>= 8;  // a ninth octet is the leading zero
  }
}

// --- Encoder

int CKxsEncodeStreamPacket::visit_packet(IKxsSnmpPacket* packet) noexcept {
  IKxsSnmpTarget* target = packet == nullptr ? nullptr : packet->get_target();
  IKxsPdu* pdu = packet == nullptr ? nullptr : packet->get_pdu();
  if (target == nullptr || pdu == nullptr || m_raw == nullptr) return KXC_E_INVALID_ARG;
  m_version = target->get_version();
  m_written = 0;
  m_last_oid.length = 0;
  unsigned size = std::min(target->get_max_msg_size(), KXS_MAX_UDP_MESSAGE);
  // Within the usual limits the message is written here and then copied
  // into a buffer of its own size; beyond them into one of the limit.
  unsigned char local[kLocalMessage];
  bool in_place = size > sizeof local;
  if (in_place && !m_raw->allocate(size)) return KXC_E_OUT_OF_MEMORY;
  unsigned char* buffer = in_place ? m_raw->get_buffer() : local;
  m_stream.start(buffer, size);
  const unsigned char* end = m_stream.cursor();
  int rc = visit_pdu(pdu);
  if (rc == KXC_OK) rc = target->accept(this);
  if (rc != KXC_OK) return rc;
  m_stream.put_header(kSequence, end);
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
  if (community != nullptr) {
    m_stream.put_bytes(reinterpret_cast<const unsigned char*>(community), std::strlen(community));
  }
  m_stream.put_header(kTagOctets, end);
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
    long written = oid_content(text, size, m_stream.cursor() - 2, &m_last_oid);
    if (written < 0) return oid_refused(written);
    std::size_t content = static_cast<std::size_t>(written);
    m_stream.claim_short(KXC_ASN_NULL, 0);
    m_stream.claim_short(kTagOid, content);
    m_stream.claim_header(kSequence, content + 4);
    return KXC_OK;
  }
  const unsigned char* end = m_stream.cursor();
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
  for (unsigned i = count; i > 0; --i) {
    int rc = visit_var_bind(list->get_at(i - 1));
    if (rc != KXC_OK) return rc;
    m_written = static_cast<int>(count - i + 1);
  }
  m_stream.put_header(kSequence, end);
  return m_stream.overflow() ? KXC_E_MESSAGE_TOO_LARGE : KXC_OK;
}

int CKxsEncodeStreamPacket::visit_pdu_header(IKxsPdu* pdu) noexcept {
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
    generic = static_cast<std::int32_t>(last) - 1;
    specific = 0;
  }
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
  m_stream.put_number(kTagInteger, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)),
                      kxs_encode_integer_length(value));
  return KXC_OK;
}

int CKxsEncodeStreamPacket::visit_integer(IKxcAsnValue* value) noexcept {
  return put_integer(value->get_int32());
}

int CKxsEncodeStreamPacket::visit_unsigned_integer(IKxcAsnValue* value) noexcept {
  std::uint32_t number = value->get_uint32();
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
    long written = oid_content(text, length, m_stream.cursor(), &m_last_oid);
    if (written < 0) return oid_refused(written);
    m_stream.claim_short(kTagOid, static_cast<std::size_t>(written));
    return KXC_OK;
  }
  const unsigned char* end = m_stream.cursor();
  long written = put_unshared_oid(text, length);
  if (written < 0) return oid_refused(written);
  m_stream.reserve(static_cast<std::size_t>(written));
  m_stream.put_header(kTagOid, end);
  return m_stream.overflow() ? KXC_E_MESSAGE_TOO_LARGE : KXC_OK;
}

// Identifiers that are not shared: empty and long ones, and those near the
// start of the buffer, which are written aside first so that an overflow is
// exact. The octets for the cursor to claim (there unless they do not fit),
// or the refusal.
long CKxsEncodeStreamPacket::put_unshared_oid(const char* text, std::size_t length) noexcept {
  m_last_oid.length = 0;
  if (length == 0) return 0;
  unsigned char* cursor = m_stream.cursor();
  if (m_stream.room() >= length) return oid_content_from_end(text, length, cursor);
  CByteBuffer aside(length);
  if (aside.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  long written = oid_content_from_end(text, length, aside.get() + length);
  if (written > 0 && m_stream.room() >= static_cast<std::size_t>(written)) {
    std::memcpy(cursor - written, aside.get() + length - written,
                static_cast<std::size_t>(written));
  }
  return written;
}

// --- Read stream

int CKxsReadStream::read_long_length(unsigned first, std::size_t* out) noexcept {
  unsigned octets = first - 0x80;
  if (octets == 0 || octets > kMaxLengthOctets || octets > remaining()) return KXC_E_DECODE;
  std::size_t length = 0;
  for (unsigned i = 0; i < octets; ++i) length = (length << 8) | *m_current++;
  *out = length;
  return KXC_OK;
}

// --- Decoder

// Reads into the identifier *held, or into a new one that adopt hands over.
template <class Adopt>
int CKxsDecodeStreamPacket::read_oid(IKxcAsnObjectID** held, Adopt adopt) noexcept {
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
  m_stream.start(m_raw->get_position(), received);
  std::size_t length = 0;
  int rc = m_stream.read_header(kSequence, &length);
  if (rc != KXC_OK) return rc;
  std::size_t header = m_stream.offset();
  if (length > received - header) {
    log_error("decode error: lack of received packet. can't go on decoding any more.");
    return KXC_E_DECODE;
  }
  if (length < received - header) {
    log_line(KXC_LOG_INFO, "received packet is redundancy. be cut down.");
    m_stream.set_end(header + length);
  }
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
  rc = packet->get_target()->accept(this);
  return rc != KXC_OK ? rc : visit_pdu(packet->get_pdu());
}

int CKxsDecodeStreamPacket::visit_community_target(IKxsSnmpCTarget* target) noexcept {
  if (target == nullptr) return KXC_E_INVALID_ARG;
  std::int32_t number = 0;
  int rc = read_int32(&number);
  if (rc != KXC_OK) return rc;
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
  CTextBuffer text(length + 1);
  if (text.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  if (length != 0) std::memcpy(text.get(), bytes, length);
  text.get()[length] = 0;
  return target->set_community(text.get());
}

int CKxsDecodeStreamPacket::visit_usm_target(IKxsSnmpUSMTarget*) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxsDecodeStreamPacket::visit_pdu(IKxsPdu* pdu) noexcept {
  if (pdu == nullptr) return KXC_E_INVALID_ARG;
  unsigned tag = 0;
  int rc = m_stream.read_byte(&tag);
  if (rc != KXC_OK) return rc;
  int type = kxs_tag_to_pdu_type(static_cast<int>(tag));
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
  if (rc != KXC_OK || m_header_only) return rc;
  IKxsVarBindList* list = list_of(pdu, &rc);
  if (list == nullptr) return rc;
  rc = visit_var_bind_list(list);
  if (rc != KXC_OK) return rc;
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
  int rc = read_oid(&trap, [pdu](IKxcAsnObjectID* made) { pdu->set_trap_oid(made); });
  if (rc != KXC_OK) return rc;
  std::size_t length = 0;
  if ((rc = m_stream.read_header(kTagIpAddress, &length)) != KXC_OK) return rc;
  if (length != kIpAddressSize || m_stream.take(length) == nullptr) return KXC_E_DECODE;
  std::int32_t generic = 0;
  std::int32_t specific = 0;
  if ((rc = read_int32(&generic)) != KXC_OK || (rc = read_int32(&specific)) != KXC_OK) return rc;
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
  std::size_t start = m_stream.offset();
  IKxcAsnObjectID* oid = binding->get_oid();
  rc = read_oid(&oid, [binding](IKxcAsnObjectID* made) { binding->set_oid(made); });
  if (rc != KXC_OK) return rc;
  unsigned tag = 0;
  if ((rc = m_stream.peek_byte(&tag)) != KXC_OK) return rc;
  if (kxs_check_asn_type(static_cast<int>(tag)) == 0xFFFF) {
    log_error("decode error: unknown asn type.");
    return KXC_E_DECODE;
  }
  IKxcAsnValue* value = binding->get_value();
  if (value == nullptr || value->get_type() != static_cast<int>(tag)) {
    value = kxc_create_asn_value(static_cast<int>(tag), &rc);
    if (value == nullptr) return rc;
    binding->set_value(value);
  }
  if ((rc = value->accept(this)) != KXC_OK) return rc;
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
  if (length == kMaxNumberOctets && octets[0] != 0) return KXC_E_DECODE;
  // The first octet sign-extended, then the others shifted in.
  auto value =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(octets[0])));
  for (std::size_t i = 1; i < length; ++i) value = (value << 8) | octets[i];
  *out = value;
  return KXC_OK;
}

int CKxsDecodeStreamPacket::read_int32(std::int32_t* out) noexcept {
  std::uint32_t value = 0;
  int rc = read_number(kTagInteger, &value);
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
  for (std::size_t i = 0; i < length; ++i) number = (number << 8) | octets[i];
  rc = value->set_high32(static_cast<std::uint32_t>(number >> 32));
  return rc != KXC_OK ? rc : value->set_low32(static_cast<std::uint32_t>(number));
}

int CKxsDecodeStreamPacket::visit_octet_string(IKxcAsnValue* value) noexcept {
  unsigned tag = static_cast<unsigned>(value->get_type());
  std::size_t length = 0;
  int rc = m_stream.read_header(tag, &length);
  if (rc != KXC_OK) return rc;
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

namespace {

// A sub-identifier in base 128 from octets[*at]; above limit is refused.
int read_sub_id(const unsigned char* octets, std::size_t length, std::size_t* at,
                std::uint64_t limit, std::uint64_t* out) noexcept {
  std::uint64_t sub_id = 0;
  unsigned octet = 0x80;
  while ((octet & 0x80) != 0) {
    if (*at == length) {
      log_error("decode error. oid format is wrong.");
      return KXC_E_DECODE;
    }
    octet = octets[(*at)++];
    sub_id = (sub_id << 7) | (octet & 0x7F);
    if (sub_id > limit) return KXC_E_DECODE;
  }
  *out = sub_id;
  return KXC_OK;
}

}  // namespace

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
  CKxsOidTextShape& last = m_last_oid;
  if (length >= CKxsOidTextShape::kMaxContent) {
    last.length = 0;
    return read_long_oid(value, octets, length);
  }
  char* const text = last.text;
  char* out = text;
  std::size_t i = 0;
  if (last.length != 0) {
    // The sub-identifiers whose octets equal the last identifier's keep
    // their text, which is still in place.
    std::size_t same =
        common_prefix(octets, last.content, std::min<std::size_t>(length, last.length));
    while (same > 0 && (octets[same - 1] & 0x80) != 0) --same;  // back to a whole one
    if (same >= last.first_end) {
      i = same;
      out = text + last.text_end[same - 1];
    }
  }
  last.length = 0;  // until this one is read whole
  std::uint64_t sub_id = 0;
  if (i == 0) {
    // The first sub-identifier holds two arcs, so it may pass 32 bits by 80.
    if ((rc = read_sub_id(octets, length, &i, kMaxSubId + 80, &sub_id)) != KXC_OK) return rc;
    std::uint64_t arc = std::min<std::uint64_t>(sub_id / 40, 2);
    out = put_decimal(out, static_cast<std::uint32_t>(arc));
    *out++ = '.';
    out = put_decimal(out, static_cast<std::uint32_t>(sub_id - 40 * arc));
    last.first_end = static_cast<unsigned>(i);
    last.text_end[i - 1] = static_cast<unsigned short>(out - text);
  }
  while (i < length) {
    unsigned octet = octets[i];
    if (octet < 0x80) {  // most sub-identifiers: one octet
      const CDotDecimal& d = kDotDecimals[octet];
      std::memcpy(out, d.text, sizeof d.text);
      out += d.length;
      ++i;
    } else {
      if ((rc = read_sub_id(octets, length, &i, kMaxSubId, &sub_id)) != KXC_OK) return rc;
      *out++ = '.';
      out = put_decimal(out, static_cast<std::uint32_t>(sub_id));
    }
    last.text_end[i - 1] = static_cast<unsigned short>(out - text);
  }
  last.content = octets;
  last.length = static_cast<unsigned>(length);
  // An answer mostly repeats the identifiers it is decoded into.
  auto size = static_cast<int>(out - text);
  int held = 0;
  const unsigned char* old = value->get_octets(&held, nullptr);
  if (old != nullptr && held == size && same_bytes(old, text, static_cast<std::size_t>(size))) {
    return KXC_OK;
  }
  return value->set_octets(reinterpret_cast<const unsigned char*>(text), size);
}

int CKxsDecodeStreamPacket::read_long_oid(IKxcAsnObjectID* value, const unsigned char* octets,
                                          std::size_t length) noexcept {
  // Every octet gives at most three digits and a dot; the first sub-identifier two more.
  CTextBuffer text(4 * length + 2);
  char* out = text.get();
  if (out == nullptr) return KXC_E_OUT_OF_MEMORY;
  std::size_t i = 0;
  std::uint64_t sub_id = 0;
  int rc = read_sub_id(octets, length, &i, kMaxSubId + 80, &sub_id);
  if (rc != KXC_OK) return rc;
  std::uint64_t arc = std::min<std::uint64_t>(sub_id / 40, 2);
  out = put_decimal(out, static_cast<std::uint32_t>(arc));
  *out++ = '.';
  out = put_decimal(out, static_cast<std::uint32_t>(sub_id - 40 * arc));
  while (i < length) {
    if ((rc = read_sub_id(octets, length, &i, kMaxSubId, &sub_id)) != KXC_OK) return rc;
    *out++ = '.';
    out = put_decimal(out, static_cast<std::uint32_t>(sub_id));
  }
  return value->set_octets(reinterpret_cast<const unsigned char*>(text.get()),
                           static_cast<int>(out - text.get()));
}
