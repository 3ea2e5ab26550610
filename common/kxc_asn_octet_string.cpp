/*
 * Implements the octet string value and the types built on its storage: Opaque and the fixed-size
 * IP, IPv6, UDP and IPX addresses. They share one heap block, described by m_data, m_capacity and
 * m_length, which reserve() replaces when it must grow. Plain strings change length freely, while
 * an address gets its size from init() through make_fixed() and needs that call to have succeeded
 * before its octets are read or written in place. Text and object identifier indexes are the two
 * outside forms, and the address types convert both to and from octets with the most significant
 * first.
 */
#include "kxc_asn_octet_string.h"

#include <climits>
#include <cstring>

#include "common/kxc_asn_make.h"
#include "common/kxc_asn_text.h"
#include "kxc_alloc.h"
#include "kxc_asn_object_id.h"
#include "kxc_byte_order.h"

namespace {

constexpr unsigned kIpSize = 4;
constexpr unsigned kIpv6Size = 16;
// Four address octets followed by a two-octet port, so the port starts at offset 4.
constexpr unsigned kUdpSize = 6;
// Four network octets, six node octets and a two-octet socket: 4 + 6 + 2 = 12, with the socket at
// offset 10.
constexpr unsigned kIpxSize = 12;
// Transport domains of the SNMP transport mappings.
constexpr unsigned kUdpDomain = 1;
constexpr unsigned kIpxDomain = 5;
constexpr unsigned kUdpPortAt = 4;
constexpr unsigned kIpxSocketAt = 10;

int assign_text(IKxcStringBuffer<char>* out, const char* text, unsigned length) noexcept {
  return out == nullptr ? KXC_E_INVALID_ARG : out->assign(text, length);
}

// "a.b.c.d" of four octets, without terminator; the result is its length.
unsigned write_dotted(char* out, const unsigned char* octets) noexcept {
  unsigned length = 0;
  for (unsigned i = 0; i < kIpSize; ++i) {
    if (i != 0) out[length++] = '.';
    length += kxc_asn_text::write_uint64(out + length, octets[i]);
  }
  return length;
}

// Stores the address numbers in order; the first outside 0-255 stops.
int store_address(unsigned char* octets, const std::int64_t* numbers) noexcept {
  for (unsigned i = 0; i < kIpSize; ++i) {
    if (numbers[i] < 0 || numbers[i] > 255) return KXC_E_INVALID_ARG;
    octets[i] = static_cast<unsigned char>(numbers[i]);
  }
  return KXC_OK;
}

}  // namespace

// --- Octet storage

CKxcAsnOctetString::~CKxcAsnOctetString() { kxc_free_sized(m_data, m_capacity); }

// Always a multiple of 128 above count; sizes the fields cannot hold are a
// failed allocation, never a wrapped small block.
int CKxcAsnOctetString::reserve(std::uint64_t count) noexcept {
  // Capacity only grows; a request that fits keeps the block, and with it the pointers handed out
  // by get_octets().
  if (count <= m_capacity) return KXC_OK;
  // A count of 100 gives 128 and a count of 128 gives 256. The sum is done in 64 bits so that a
  // count near UINT32_MAX shows up as too large: 4294967295 gives 4294967296, which the next check
  // refuses.
  std::uint64_t size = (count / 128 + 1) * 128;
  if (size > UINT32_MAX) return KXC_E_OUT_OF_MEMORY;
  auto* block = static_cast<unsigned char*>(kxc_alloc_sized(static_cast<std::size_t>(size)));
  if (block == nullptr) return KXC_E_OUT_OF_MEMORY;
  // The old block is released only after the copy, and not at all when allocation fails, so a
  // failed call leaves the value as it was.
  if (m_length != 0) std::memcpy(block, m_data, m_length);
  kxc_free_sized(m_data, m_capacity);
  m_data = block;
  m_capacity = static_cast<std::uint32_t>(size);
  return KXC_OK;
}

// Replaces the whole value. When the block cannot grow, the old octets and length remain. A count
// of 0 skips the copy and leaves an empty value that keeps its block.
int CKxcAsnOctetString::assign_octets(const unsigned char* bytes, unsigned count) noexcept {
  int rc = reserve(count);
  if (rc != KXC_OK) return rc;
  // Bytes from this value's own block fit it, so it was not replaced.
  if (count != 0) std::memmove(m_data, bytes, count);
  m_length = count;
  return KXC_OK;
}

// Gives the value its fixed length with every octet zero. The init() methods of the address types
// and read_fixed_index() rely on it: after success m_data has room for size octets and can be
// indexed directly.
int CKxcAsnOctetString::make_fixed(unsigned size) noexcept {
  int rc = reserve(size);
  if (rc != KXC_OK) return rc;
  std::memset(m_data, 0, size);
  m_length = size;
  return KXC_OK;
}

// An address accepts exactly its own size: an IpAddress refuses 3 or 5 octets and keeps its old
// value.
int CKxcAsnOctetString::set_fixed_octets(const unsigned char* bytes, int count,
                                         unsigned size) noexcept {
  if (bytes == nullptr || count < 0 || static_cast<unsigned>(count) != size) {
    return KXC_E_INVALID_ARG;
  }
  return assign_octets(bytes, size);
}

// Unlike CKxcAsnOctetString::clear(), this keeps m_length, so a cleared address is all zeros
// rather than empty.
void CKxcAsnOctetString::zero_octets() noexcept {
  if (m_length != 0) std::memset(m_data, 0, m_length);
}

// --- OCTET STRING

int CKxcAsnOctetString::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_octet_string(this);
}

IKxcAsnValue* CKxcAsnOctetString::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

// get_type() is virtual, so a value copies only from its own kind: an IpAddress refuses a plain
// octet string of four octets. The query then yields the octet string part, which the derived
// types provide by passing ids they do not know down to this class.
int CKxcAsnOctetString::copy_from(const IKxcAsnValue* other) noexcept {
  if (other == nullptr || other->get_type() != get_type()) return KXC_E_INVALID_ARG;
  void* part = nullptr;
  other->query_interface(KXC_IID_ASN_OCTET_STRING, &part);
  if (part == nullptr) return KXC_E_INVALID_ARG;
  const auto* source = static_cast<const CKxcAsnOctetString*>(part);
  return source == this ? KXC_OK : assign_octets(source->m_data, source->m_length);
}

void CKxcAsnOctetString::clear() noexcept { m_length = 0; }

int CKxcAsnOctetString::get_type() const noexcept { return KXC_ASN_OCTET_STRING; }

// Values of different types are unequal even when their octets match. Comparing the lengths first
// keeps memcmp within both blocks, and two empty values are equal without a look at m_data.
bool CKxcAsnOctetString::equals(const IKxcAsnValue* other) const noexcept {
  if (other == nullptr || other->get_type() != get_type()) return false;
  void* part = nullptr;
  other->query_interface(KXC_IID_ASN_OCTET_STRING, &part);
  if (part == nullptr) return false;
  const auto* source = static_cast<const CKxcAsnOctetString*>(part);
  return source->m_length == m_length &&
         (m_length == 0 || std::memcmp(source->m_data, m_data, m_length) == 0);
}

// Hands out this object without const, so a caller can change the value through a pointer got from
// a const one. The pointer has exactly the class of the id, which is what makes the casts from
// void* in copy_from() and equals() valid.
void CKxcAsnOctetString::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_OCTET_STRING:
      if (out != nullptr) *out = const_cast<CKxcAsnOctetString*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}

int CKxcAsnOctetString::format_to(IKxcStringBuffer<char>* out) const noexcept {
  return assign_text(out, reinterpret_cast<const char*>(m_data), m_length);
}

// The pointer goes straight into this object's block: it stays owned by the object and holds until
// the block is replaced or the object destroyed.
const unsigned char* CKxcAsnOctetString::get_octets(int* length, int* err) const noexcept {
  if (length == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return nullptr;
  }
  *length = static_cast<int>(m_length);
  kxc_set_result(err, KXC_OK);
  return m_data;
}

int CKxcAsnOctetString::parse(const char* text) noexcept {
  if (text == nullptr) {
    m_length = 0;
    return KXC_OK;
  }
  std::size_t length = std::strlen(text);
  // set_octets() takes an int, so a longer text could not be passed on with its true length.
  if (length > INT_MAX) return KXC_E_INVALID_ARG;
  return set_octets(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length));
}

// The negative count is refused first, so null with -1 is an error, while null with a count of 0
// or more empties the value.
int CKxcAsnOctetString::set_octets(const unsigned char* bytes, int count) noexcept {
  if (count < 0) return KXC_E_INVALID_ARG;
  if (bytes == nullptr) {
    m_length = 0;
    return KXC_OK;
  }
  return assign_octets(bytes, static_cast<unsigned>(count));
}

int CKxcAsnOctetString::get_length() const noexcept { return static_cast<int>(m_length); }

int CKxcAsnOctetString::get_index_length(bool implied) const noexcept {
  return get_length() + (implied ? 0 : 1);
}

// The failure result 0xFFFFFFFF cannot be mistaken for an octet, so it marks a bad index even
// without err.
std::uint32_t CKxcAsnOctetString::get_at(unsigned index, int* err) const noexcept {
  if (index >= m_length) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return 0xFFFFFFFF;
  }
  kxc_set_result(err, KXC_OK);
  return m_data[index];
}

// [length unless implied] octet ...
int CKxcAsnOctetString::append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  // The octets 97, 98 append 2.97.98, or 97.98 when implied. A failure part way returns at once
  // and does not take back what was already appended.
  if (!implied) {
    int rc = oid->append_sub_id(m_length);
    if (rc != KXC_OK) return rc;
  }
  for (std::uint32_t i = 0; i < m_length; ++i) {
    int rc = oid->append_sub_id(m_data[i]);
    if (rc != KXC_OK) return rc;
  }
  return KXC_OK;
}

int CKxcAsnOctetString::write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  oid->clear();
  // This call is virtual, so the UDP and IPX forms with their leading domain number come out right
  // without overriding this method.
  return append_index_to(oid, implied);
}

int CKxcAsnOctetString::read_index_from(const IKxcAsnObjectID* oid, bool implied,
                                        unsigned count) noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  // The old value is dropped before anything is read, so a later failure leaves the value empty or
  // with the octets read so far.
  m_length = 0;
  auto total = static_cast<unsigned>(oid->get_length());
  unsigned n = 0;
  unsigned first = 0;
  if (implied) {
    // Without a length in the index, count decides how many sub-identifiers to take; a count
    // beyond the end means all of them.
    n = count == KXC_ASN_ALL || count >= total ? total : count;
  } else {
    int rc = KXC_OK;
    n = oid->get_at(0, &rc);
    if (rc != KXC_OK) return rc;
    // The stated length must fit what follows it: 5.97 has a total of 2 and fails since 5 > 1,
    // while 2.97.98 passes. Testing before reserve() keeps a large sub-identifier from asking for
    // a large block.
    if (n > total - 1) return KXC_E_VALUE_RANGE;
    first = 1;
  }
  int rc = reserve(n);
  if (rc != KXC_OK) return rc;
  for (unsigned i = 0; i < n; ++i) {
    std::uint32_t octet = oid->get_at(first + i, &rc);
    if (rc != KXC_OK) return rc;
    if (octet > 255) return KXC_E_VALUE_RANGE;
    m_data[m_length++] = static_cast<unsigned char>(octet);
  }
  return KXC_OK;
}

int CKxcAsnOctetString::read_fixed_index(const IKxcAsnObjectID* oid, bool implied, unsigned domain,
                                         unsigned size, bool length_read_fails_as_range) noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  // Also makes sure the storage holds size octets.
  int rc = make_fixed(size);
  if (rc != KXC_OK) return rc;
  unsigned at = 0;
  if (domain != 0) {
    std::uint32_t number = oid->get_at(at++, &rc);
    if (rc != KXC_OK) return rc;
    if (number != domain) return KXC_E_VALUE_RANGE;
  }
  if (!implied) {
    std::uint32_t number = oid->get_at(at++, &rc);
    // IpAddress and IPv6 report a failed length read as a range error; UDP and IPX pass on the
    // result of get_at().
    if (rc != KXC_OK) return length_read_fails_as_range ? KXC_E_VALUE_RANGE : rc;
    if (number != size) return KXC_E_VALUE_RANGE;
  }
  for (unsigned i = 0; i < size; ++i) {
    std::uint32_t octet = oid->get_at(at + i, &rc);
    if (rc != KXC_OK) return rc;
    if (octet > 255) return KXC_E_VALUE_RANGE;
    // Octets not reached stay zero from make_fixed(), and m_length is size even when the read
    // fails part way.
    m_data[i] = static_cast<unsigned char>(octet);
  }
  return KXC_OK;
}

int CKxcAsnOctetString::append_domain_index(IKxcAsnObjectID* oid, unsigned domain,
                                            bool implied) const noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  int rc = oid->append_sub_id(domain);
  // The qualified call is needed: a virtual one would lead back to the overriding
  // append_index_to() that called this method, without end.
  return rc != KXC_OK ? rc : CKxcAsnOctetString::append_index_to(oid, implied);
}

// --- Opaque

IKxcAsnValue* CKxcAsnOpaque::clone(int* err) const noexcept { return kxc_clone_value(*this, err); }

int CKxcAsnOpaque::get_type() const noexcept { return KXC_ASN_OPAQUE; }

// The octet string id still works through the base class, which copy_from() and equals() depend
// on. The separate get_type() keeps those two from mixing Opaque with plain strings.
void CKxcAsnOpaque::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_OPAQUE:
      if (out != nullptr) *out = const_cast<CKxcAsnOpaque*>(this);
      return;
    default:
      CKxcAsnOctetString::query_interface(id, out);
  }
}

// --- IpAddress

int CKxcAsnIpAddress::init() noexcept { return make_fixed(kIpSize); }

int CKxcAsnIpAddress::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_ip_address(this);
}

IKxcAsnValue* CKxcAsnIpAddress::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

// parse() writes the octets in place after clear(), so the length must survive it.
void CKxcAsnIpAddress::clear() noexcept { zero_octets(); }

int CKxcAsnIpAddress::get_type() const noexcept { return KXC_ASN_IP_ADDRESS; }

void CKxcAsnIpAddress::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_IP_ADDRESS:
      if (out != nullptr) *out = const_cast<CKxcAsnIpAddress*>(this);
      return;
    default:
      CKxcAsnOctetString::query_interface(id, out);
  }
}

std::uint32_t CKxcAsnIpAddress::get_uint32(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return kxc_load_be32(octets());
}

int CKxcAsnIpAddress::format_to(IKxcStringBuffer<char>* out) const noexcept {
  char text[16];
  return assign_text(out, text, write_dotted(text, octets()));
}

int CKxcAsnIpAddress::set_uint32(std::uint32_t value) noexcept {
  kxc_store_be32(octets(), value);
  return KXC_OK;
}

// The old address is gone even when parsing fails: fewer than four numbers leave zeros, and a
// number outside 0-255 leaves the octets before it stored.
int CKxcAsnIpAddress::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  clear();
  std::int64_t numbers[kIpSize];
  if (kxc_asn_text::scan_decimals(text, "...", kIpSize, numbers) < kIpSize) {
    return KXC_E_INVALID_ARG;
  }
  return store_address(octets(), numbers);
}

int CKxcAsnIpAddress::set_octets(const unsigned char* bytes, int count) noexcept {
  return set_fixed_octets(bytes, count, kIpSize);
}

int CKxcAsnIpAddress::get_index_length(bool implied) const noexcept {
  return implied ? kIpSize : kIpSize + 1;
}

// The size is fixed, so the count argument has no effect; the 0 says that no domain number leads
// the index.
int CKxcAsnIpAddress::read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned) noexcept {
  return read_fixed_index(oid, implied, 0, kIpSize, true);
}

// --- IPv6 address

int CKxcAsnIpv6Address::init() noexcept { return make_fixed(kIpv6Size); }

int CKxcAsnIpv6Address::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_ipv6_address(this);
}

IKxcAsnValue* CKxcAsnIpv6Address::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

void CKxcAsnIpv6Address::clear() noexcept { zero_octets(); }

int CKxcAsnIpv6Address::get_type() const noexcept { return KXC_ASN_IPV6_ADDRESS; }

void CKxcAsnIpv6Address::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_IPV6_ADDRESS:
      if (out != nullptr) *out = const_cast<CKxcAsnIpv6Address*>(this);
      return;
    default:
      CKxcAsnOctetString::query_interface(id, out);
  }
}

// Every group in full: "0:0:0:0:0:0:0:1", never "::1".
int CKxcAsnIpv6Address::format_to(IKxcStringBuffer<char>* out) const noexcept {
  // Eight groups of up to four digits and seven colons make at most 39 characters.
  char text[40];
  unsigned length = 0;
  for (unsigned group = 0; group < kIpv6Size / 2; ++group) {
    if (group != 0) text[length++] = ':';
    length += kxc_asn_text::write_hex(text + length, kxc_load_be16(octets() + 2 * group), 1);
  }
  return assign_text(out, text, length);
}

int CKxcAsnIpv6Address::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  clear();
  constexpr unsigned kGroups = kIpv6Size / 2;
  static constexpr kxc_asn_text::SHexField kFields[kGroups] = {
      {0, ':'}, {0, ':'}, {0, ':'}, {0, ':'}, {0, ':'}, {0, ':'}, {0, ':'}, {0, 0}};
  std::uint32_t groups[kGroups];
  bool beyond[kGroups];
  // Octets are stored only once all eight groups were found, so text with fewer leaves the address
  // zero.
  if (kxc_asn_text::scan_hexes(text, kFields, kGroups, groups, beyond) < kGroups) {
    return KXC_E_INVALID_ARG;
  }
  for (unsigned i = 0; i < kGroups; ++i) {
    kxc_store_be16(octets() + 2 * i, static_cast<std::uint16_t>(groups[i]));
  }
  return KXC_OK;
}

int CKxcAsnIpv6Address::set_octets(const unsigned char* bytes, int count) noexcept {
  return set_fixed_octets(bytes, count, kIpv6Size);
}

int CKxcAsnIpv6Address::get_index_length(bool implied) const noexcept {
  return implied ? kIpv6Size : kIpv6Size + 1;
}

int CKxcAsnIpv6Address::read_index_from(const IKxcAsnObjectID* oid, bool implied,
                                        unsigned) noexcept {
  return read_fixed_index(oid, implied, 0, kIpv6Size, true);
}

// --- UDP address

int CKxcAsnUdpAddress::init() noexcept { return make_fixed(kUdpSize); }

int CKxcAsnUdpAddress::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_udp_address(this);
}

IKxcAsnValue* CKxcAsnUdpAddress::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

int CKxcAsnUdpAddress::get_type() const noexcept { return KXC_ASN_UDP_ADDRESS; }

// Not the IpAddress id: a UDP address is no IpAddress to its peers.
void CKxcAsnUdpAddress::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_UDP_ADDRESS:
      if (out != nullptr) *out = const_cast<CKxcAsnUdpAddress*>(this);
      return;
    default:
      CKxcAsnOctetString::query_interface(id, out);
  }
}

int CKxcAsnUdpAddress::format_to(IKxcStringBuffer<char>* out) const noexcept {
  // The address takes up to 15 characters, the slash one and the port five, at most 21 together.
  char text[24];
  unsigned length = write_dotted(text, octets());
  text[length++] = '/';
  length += kxc_asn_text::write_uint64(text + length, get_port(nullptr));
  return assign_text(out, text, length);
}

std::uint16_t CKxcAsnUdpAddress::get_port(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return kxc_load_be16(octets() + kUdpPortAt);
}

int CKxcAsnUdpAddress::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  clear();
  std::int64_t numbers[kIpSize + 1];
  if (kxc_asn_text::scan_decimals(text, ".../", kIpSize + 1, numbers) < kIpSize + 1) {
    return KXC_E_INVALID_ARG;
  }
  int rc = store_address(octets(), numbers);
  if (rc != KXC_OK) return rc;
  // A negative port is refused as well: it would wrap to a port nobody asked for.
  std::int64_t port = numbers[kIpSize];
  if (port < 0 || port > 0xFFFF) return KXC_E_INVALID_ARG;
  return set_port(static_cast<std::uint16_t>(port));
}

int CKxcAsnUdpAddress::set_octets(const unsigned char* bytes, int count) noexcept {
  return set_fixed_octets(bytes, count, kUdpSize);
}

int CKxcAsnUdpAddress::set_port(std::uint16_t port) noexcept {
  kxc_store_be16(octets() + kUdpPortAt, port);
  return KXC_OK;
}

// The domain number counts as well as the six octets, and the length unless implied: 7 or 8
// sub-identifiers.
int CKxcAsnUdpAddress::get_index_length(bool implied) const noexcept {
  return implied ? kUdpSize + 1 : kUdpSize + 2;
}

int CKxcAsnUdpAddress::append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept {
  return append_domain_index(oid, kUdpDomain, implied);
}

int CKxcAsnUdpAddress::read_index_from(const IKxcAsnObjectID* oid, bool implied,
                                       unsigned) noexcept {
  return read_fixed_index(oid, implied, kUdpDomain, kUdpSize, false);
}

// --- IPX address

int CKxcAsnIpxAddress::init() noexcept { return make_fixed(kIpxSize); }

int CKxcAsnIpxAddress::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_ipx_address(this);
}

IKxcAsnValue* CKxcAsnIpxAddress::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

void CKxcAsnIpxAddress::clear() noexcept { zero_octets(); }

int CKxcAsnIpxAddress::get_type() const noexcept { return KXC_ASN_IPX_ADDRESS; }

void CKxcAsnIpxAddress::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_IPX_ADDRESS:
      if (out != nullptr) *out = const_cast<CKxcAsnIpxAddress*>(this);
      return;
    default:
      CKxcAsnOctetString::query_interface(id, out);
  }
}

// Network number, ":", node number, "/", socket number without leading zeros.
int CKxcAsnIpxAddress::format_to(IKxcStringBuffer<char>* out) const noexcept {
  // Twenty digits for network and node, the colon, the slash and up to four socket digits make at
  // most 26. Network 1, node 2 and socket 0x451 give "00000001:000000000002/451".
  char text[28];
  unsigned length = 0;
  for (unsigned i = 0; i < kIpxSocketAt; ++i) {
    if (i == 4) text[length++] = ':';
    length += kxc_asn_text::write_hex(text + length, octets()[i], 2);
  }
  text[length++] = '/';
  length += kxc_asn_text::write_hex(text + length, get_port(nullptr), 1);
  return assign_text(out, text, length);
}

std::uint16_t CKxcAsnIpxAddress::get_port(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return kxc_load_be16(octets() + kIpxSocketAt);
}

int CKxcAsnIpxAddress::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  clear();
  constexpr unsigned kNumbers = kIpxSocketAt + 1;
  // Mirrors format_to(): ten two-digit octets, with the colon after the fourth and the slash after
  // the tenth, then the socket as one number.
  static constexpr kxc_asn_text::SHexField kFields[kNumbers] = {
      {2, 0}, {2, 0}, {2, 0}, {2, ':'}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, '/'}, {0, 0}};
  std::uint32_t numbers[kNumbers];
  bool beyond[kNumbers];
  if (kxc_asn_text::scan_hexes(text, kFields, kNumbers, numbers, beyond) < kNumbers) {
    return KXC_E_INVALID_ARG;
  }
  for (unsigned i = 0; i < kIpxSocketAt; ++i) octets()[i] = static_cast<unsigned char>(numbers[i]);
  // Tested before the cast, which would turn 0x10001 into socket 1. The network and node octets
  // are already stored when this fails.
  if (beyond[kIpxSocketAt] || numbers[kIpxSocketAt] > 0xFFFF) return KXC_E_INVALID_ARG;
  return set_port(static_cast<std::uint16_t>(numbers[kIpxSocketAt]));
}

int CKxcAsnIpxAddress::set_octets(const unsigned char* bytes, int count) noexcept {
  return set_fixed_octets(bytes, count, kIpxSize);
}

int CKxcAsnIpxAddress::set_port(std::uint16_t port) noexcept {
  kxc_store_be16(octets() + kIpxSocketAt, port);
  return KXC_OK;
}

int CKxcAsnIpxAddress::get_index_length(bool implied) const noexcept {
  return implied ? kIpxSize + 1 : kIpxSize + 2;
}

int CKxcAsnIpxAddress::append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept {
  return append_domain_index(oid, kIpxDomain, implied);
}

// The index must start with the IPX domain number, then hold the length 12 unless implied, then
// the twelve octets; the count argument has no effect.
int CKxcAsnIpxAddress::read_index_from(const IKxcAsnObjectID* oid, bool implied,
                                       unsigned) noexcept {
  return read_fixed_index(oid, implied, kIpxDomain, kIpxSize, false);
}
