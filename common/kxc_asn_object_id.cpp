#include "kxc_asn_object_id.h"

#include <algorithm>
#include <cstring>

#include "common/kxc_asn_make.h"
#include "common/kxc_asn_text.h"
#include "kxc_alloc.h"
#include "kxc_auto_ptr.h"

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

unsigned count_sub_ids(const char* text, unsigned length) noexcept {
  return length == 0 ? 0 : 1 + static_cast<unsigned>(std::count(text, text + length, '.'));
}

unsigned text_length(const char* text) noexcept {
  std::size_t n = std::strlen(text);
  // Longer than a string can hold: taken as a failed allocation later on.
  return n >= UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(n);
}

// The digits at p up to the first other character; a number beyond
// 4294967295 (not well formed, but stored unexamined) reads as 4294967295.
std::uint32_t read_sub_id(const char* p) noexcept {
  std::uint64_t value = 0;
  for (; is_digit(*p); ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<std::uint32_t>(value);
}

// One sub-identifier of a well-formed text: "0", or no leading zero, and
// not beyond what BER can carry in 32 bits.
bool is_valid_sub_id(const char* begin, const char* end) noexcept {
  std::size_t digits = static_cast<std::size_t>(end - begin);
  if (digits == 0 || (digits > 1 && *begin == '0')) return false;
  if (!std::all_of(begin, end, is_digit)) return false;
  constexpr char kMax[] = "4294967295";
  constexpr std::size_t kMaxDigits = sizeof kMax - 1;
  return digits < kMaxDigits || (digits == kMaxDigits && std::memcmp(begin, kMax, digits) <= 0);
}

const CKxcAsnObjectID* oid_part(const IKxcAsnValue* value) noexcept {
  void* part = nullptr;
  value->query_interface(KXC_IID_ASN_OBJECT_ID, &part);
  return static_cast<const CKxcAsnObjectID*>(part);
}

}  // namespace

// --- Text and count

void CKxcAsnObjectID::text_changed(int count) noexcept {
  m_count = count;
  m_cursor_index = kNoCursor;
}

// The new text is complete before the old one goes, so a failure keeps it.
int CKxcAsnObjectID::replace_text(const char* text, unsigned length, int count) noexcept {
  if (length == UINT32_MAX) return KXC_E_OUT_OF_MEMORY;
  if (length < m_text.get_capacity() || m_text.is_empty()) {
    // It fits, or there is nothing to keep: a failed assign leaves the text
    // empty, as it was.
    m_text.assign(text, length);
    if (m_text.get_length() != length) return KXC_E_OUT_OF_MEMORY;
  } else {
    CKxcString fresh;
    fresh.assign(text, length);
    if (fresh.get_length() != length) return KXC_E_OUT_OF_MEMORY;
    m_text.swap(fresh);
  }
  text_changed(count);
  return KXC_OK;
}

// Appends "." (unless empty) and text; the string class would drop the whole
// text when it cannot grow, so growth is built aside. Offsets already known
// stay true, so the cursor stays.
int CKxcAsnObjectID::append_joined(const char* text, unsigned length, int added) noexcept {
  unsigned old_length = m_text.get_length();
  unsigned dot = old_length == 0 ? 0 : 1;
  std::uint64_t total = std::uint64_t{old_length} + dot + length;
  if (total >= UINT32_MAX) return KXC_E_OUT_OF_MEMORY;
  if (total < m_text.get_capacity()) {
    if (dot != 0) m_text += '.';
    m_text.append(text, length);
  } else {
    CKxcString grown;
    grown.assign(m_text.get_text(), old_length);
    if (dot != 0) grown += '.';
    grown.append(text, length);
    if (grown.get_length() != total) return KXC_E_OUT_OF_MEMORY;
    m_text.swap(grown);
  }
  if (m_count >= 0) m_count = added < 0 || m_count > INT32_MAX - added ? -1 : m_count + added;
  return KXC_OK;
}

int CKxcAsnObjectID::get_length() const noexcept {
  if (m_count < 0) {
    m_count = static_cast<std::int32_t>(count_sub_ids(m_text.get_text(), m_text.get_length()));
  }
  return m_count;
}

// Walks from the nearest known place: the start, the cursor or the last
// sub-identifier. Reading every sub-identifier in turn, in either direction,
// so costs one pass over the text.
unsigned CKxcAsnObjectID::offset_of(unsigned index) const noexcept {
  auto count = static_cast<unsigned>(get_length());
  if (index >= count) return kNoOffset;
  if (index == 0) return 0;
  const char* text = m_text.get_text();
  unsigned length = m_text.get_length();
  unsigned last = count - 1;
  unsigned at = 0;
  unsigned offset = 0;
  unsigned cost = index;
  if (m_cursor_index != kNoCursor) {
    unsigned distance = m_cursor_index > index ? m_cursor_index - index : index - m_cursor_index;
    if (distance < cost) {
      cost = distance;
      at = m_cursor_index;
      offset = m_cursor_offset;
    }
  }
  if (last - index + 1 < cost) {
    at = last;
    offset = length;
    while (offset > 0 && text[offset - 1] != '.') --offset;
  }
  // The count says the dots are there; should the text say otherwise, the
  // walk stops at its ends instead of reading past them.
  for (; at < index; ++at) {
    const void* dot = std::memchr(text + offset, '.', length - offset);
    if (dot == nullptr) return kNoOffset;
    offset = static_cast<unsigned>(static_cast<const char*>(dot) - text) + 1;
  }
  for (; at > index; --at) {
    if (offset == 0) return kNoOffset;
    offset -= 1;  // onto the "." before sub-identifier at
    while (offset > 0 && text[offset - 1] != '.') --offset;
  }
  m_cursor_index = index;
  m_cursor_offset = offset;
  return offset;
}

unsigned CKxcAsnObjectID::prefix_length(unsigned n) const noexcept {
  unsigned offset = n == 0 ? 0 : offset_of(n);
  if (offset == kNoOffset) return m_text.get_length();  // n is not below the count
  return n == 0 ? 0 : offset - 1;
}

// --- The value operations

int CKxcAsnObjectID::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_object_id(this);
}

CKxcAsnObjectID* CKxcAsnObjectID::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

int CKxcAsnObjectID::copy_from(const IKxcAsnValue* other) noexcept {
  if (other == nullptr || other->get_type() != KXC_ASN_OBJECT_ID) return KXC_E_INVALID_ARG;
  const CKxcAsnObjectID* source = oid_part(other);
  if (source == nullptr) return KXC_E_INVALID_ARG;
  if (source == this) return KXC_OK;
  return replace_text(source->m_text.get_text(), source->m_text.get_length(), -1);
}

void CKxcAsnObjectID::clear() noexcept {
  m_text.clear();
  text_changed(0);
}

int CKxcAsnObjectID::get_type() const noexcept { return KXC_ASN_OBJECT_ID; }

bool CKxcAsnObjectID::equals(const IKxcAsnValue* other) const noexcept {
  if (other == nullptr || other->get_type() != KXC_ASN_OBJECT_ID) return false;
  const CKxcAsnObjectID* source = oid_part(other);
  if (source == nullptr) return false;
  unsigned length = m_text.get_length();
  return source->m_text.get_length() == length &&
         std::memcmp(source->m_text.get_text(), m_text.get_text(), length) == 0;
}

IKxcAsnObjectID* CKxcAsnObjectID::get_object_id() noexcept { return this; }

void CKxcAsnObjectID::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_OBJECT_ID:
    case KXC_IID_ASN_OBJECT_ID_SHORT:
      if (out != nullptr) *out = const_cast<CKxcAsnObjectID*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}

bool CKxcAsnObjectID::is_valid() const noexcept {
  const char* p = m_text.get_text();
  const char* end = p + m_text.get_length();
  if (p == end) return true;
  for (;;) {
    const char* dot = std::find(p, end, '.');
    if (!is_valid_sub_id(p, dot)) return false;
    if (dot == end) return true;
    p = dot + 1;  // an empty last part fails is_valid_sub_id
  }
}

std::uint32_t CKxcAsnObjectID::get_uint32(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return read_sub_id(m_text.get_text());
}

int CKxcAsnObjectID::format_to(IKxcStringBuffer<char>* out) const noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  return out->assign(m_text.get_text(), m_text.get_length());
}

const unsigned char* CKxcAsnObjectID::get_octets(int* length, int* err) const noexcept {
  if (length == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return nullptr;
  }
  *length = static_cast<int>(m_text.get_length());
  kxc_set_result(err, KXC_OK);
  return reinterpret_cast<const unsigned char*>(m_text.get_text());
}

int CKxcAsnObjectID::set_uint32(std::uint32_t value) noexcept {
  char text[kxc_asn_text::kMaxDigits];
  return replace_text(text, kxc_asn_text::write_uint64(text, value), 1);
}

int CKxcAsnObjectID::parse(const char* text) noexcept {
  if (text == nullptr) {
    clear();
    return KXC_OK;
  }
  return replace_text(text, text_length(text), -1);
}

int CKxcAsnObjectID::set_octets(const unsigned char* bytes, int count) noexcept {
  if (bytes == nullptr || count < 0) return KXC_E_INVALID_ARG;
  return replace_text(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(count), -1);
}

int CKxcAsnObjectID::get_index_length(bool implied) const noexcept {
  return get_length() + (implied ? 0 : 1);
}

std::uint32_t CKxcAsnObjectID::get_at(unsigned index, int* err) const noexcept {
  if (m_text.is_empty()) {
    kxc_set_result(err, KXC_E_EMPTY);
    return 0xFFFFFFFF;
  }
  if (index >= static_cast<unsigned>(get_length())) {
    kxc_set_result(err, KXC_E_OUT_OF_RANGE);
    return 0xFFFFFFFF;
  }
  unsigned offset = offset_of(index);
  if (offset == kNoOffset) {
    kxc_set_result(err, KXC_E_OUT_OF_RANGE);
    return 0xFFFFFFFF;
  }
  kxc_set_result(err, KXC_OK);
  return read_sub_id(m_text.get_text() + offset);
}

// --- The identifier as an index value: [count unless implied] sub-identifiers

int CKxcAsnObjectID::append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  if (oid == this) {
    // Its own index: the length would change before the text is read.
    int rc = KXC_OK;
    CKxcAutoPtr<CKxcAsnObjectID> copy(clone(&rc));
    return copy ? copy->append_index_to(oid, implied) : rc;
  }
  if (!implied) {
    int rc = oid->append_sub_id(static_cast<std::uint32_t>(get_length()));
    if (rc != KXC_OK) return rc;
  }
  return oid->append_oid(this);
}

int CKxcAsnObjectID::write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  if (oid == this) {
    int rc = KXC_OK;
    CKxcAutoPtr<CKxcAsnObjectID> copy(clone(&rc));
    return copy ? copy->write_index_to(oid, implied) : rc;
  }
  oid->clear();
  return append_index_to(oid, implied);
}

int CKxcAsnObjectID::read_index_from(const IKxcAsnObjectID* source, bool implied,
                                     unsigned count) noexcept {
  if (source == nullptr) return KXC_E_INVALID_ARG;
  if (source == this) {
    // Clearing would lose the source: read from a copy.
    int rc = KXC_OK;
    CKxcAutoPtr<CKxcAsnObjectID> copy(clone(&rc));
    return copy ? read_index_from(copy.get(), implied, count) : rc;
  }
  clear();
  auto total = static_cast<unsigned>(source->get_length());
  unsigned n = 0;
  unsigned first = 0;
  int rc = KXC_OK;
  if (implied) {
    n = count == KXC_ASN_ALL ? total : count;
  } else {
    n = source->get_at(0, &rc);
    if (rc != KXC_OK) return rc;
    if (n > total - 1) return KXC_E_VALUE_RANGE;
    first = 1;
  }
  for (unsigned i = 0; i < n; ++i) {
    std::uint32_t sub_id = source->get_at(first + i, &rc);
    if (rc == KXC_OK) rc = append_sub_id(sub_id);
    if (rc != KXC_OK) return rc;
  }
  return KXC_OK;
}

// --- Comparing

int CKxcAsnObjectID::compare_text(const char* text, int* err) const noexcept {
  if (text == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return -1;
  }
  kxc_set_result(err, KXC_OK);
  const auto* mine = reinterpret_cast<const unsigned char*>(m_text.get_text());
  const auto* theirs = reinterpret_cast<const unsigned char*>(text);
  for (; *mine != 0 && *theirs != 0; ++mine, ++theirs) {
    if (*mine != *theirs) return *mine > *theirs ? KXC_OID_AFTER : KXC_OID_BEFORE;
  }
  if (*mine != 0) return *mine == '.' ? KXC_OID_HAS_PREFIX : KXC_OID_AFTER;
  if (*theirs == 0) return KXC_OID_EQUAL;
  return *theirs == '.' ? KXC_OID_PREFIX_OF_OTHER : KXC_OID_BEFORE;
}

int CKxcAsnObjectID::compare(const IKxcAsnObjectID* other, int* err) const noexcept {
  const CKxcAsnObjectID* source = other == nullptr ? nullptr : oid_part(other);
  if (source == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return -1;
  }
  return compare_text(source->get_text(), err);
}

// Unless prefix is this identifier or a proper prefix of it, nothing changes.
int CKxcAsnObjectID::remove_prefix_of(const char* prefix, unsigned sub_ids) noexcept {
  int order = compare_text(prefix, nullptr);
  if (order != KXC_OID_EQUAL && order != KXC_OID_HAS_PREFIX) return KXC_E_INVALID_ARG;
  return remove_range(0, sub_ids);
}

int CKxcAsnObjectID::remove_prefix_text(const char* prefix) noexcept {
  if (prefix == nullptr) return KXC_E_INVALID_ARG;
  return remove_prefix_of(prefix, count_sub_ids(prefix, text_length(prefix)));
}

int CKxcAsnObjectID::remove_prefix(const IKxcAsnObjectID* prefix) noexcept {
  const CKxcAsnObjectID* source = prefix == nullptr ? nullptr : oid_part(prefix);
  if (source == nullptr) return KXC_E_INVALID_ARG;
  return remove_prefix_of(source->get_text(), static_cast<unsigned>(source->get_length()));
}

// --- Appending

int CKxcAsnObjectID::append_text(const char* text) noexcept {
  if (text == nullptr || *text == 0) return KXC_OK;
  return append_joined(text, text_length(text), -1);
}

int CKxcAsnObjectID::append_sub_id(std::uint32_t value) noexcept {
  char text[kxc_asn_text::kMaxDigits];
  return append_joined(text, kxc_asn_text::write_uint64(text, value), 1);
}

int CKxcAsnObjectID::append_oid(const IKxcAsnObjectID* other) noexcept {
  const CKxcAsnObjectID* source = other == nullptr ? nullptr : oid_part(other);
  if (source == nullptr) return KXC_E_INVALID_ARG;
  int added = source->get_length();
  if (added == 0) return KXC_OK;
  // May be this identifier itself: append_joined reads the text before it changes.
  return append_joined(source->get_text(), source->m_text.get_length(), added);
}

int CKxcAsnObjectID::append_index_text(const char* text, int tag, bool implied) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnValue> value(kxc_create_asn_value(tag, &rc));
  if (!value) return rc;
  rc = value->parse(text);
  return rc != KXC_OK ? rc : append_index(value.get(), implied);
}

// All or nothing: a value that fails part way leaves no half index behind.
int CKxcAsnObjectID::append_index(const IKxcAsnValue* value, bool implied) noexcept {
  if (value == nullptr) return KXC_E_INVALID_ARG;
  unsigned old_length = m_text.get_length();
  std::int32_t old_count = m_count;
  int rc = value->append_index_to(this, implied);
  if (rc != KXC_OK && m_text.get_length() != old_length) {
    m_text.erase(old_length, CKxcString::npos);
    text_changed(old_count);
  }
  return rc;
}

// --- Taking apart

int CKxcAsnObjectID::remove_range(unsigned start, unsigned count) noexcept {
  auto n = static_cast<unsigned>(get_length());
  if (start >= n) return KXC_E_INVALID_ARG;
  if (count == 0) return KXC_OK;
  // Compared against what lies behind start, so no sum can wrap.
  unsigned behind = n - start;
  unsigned removed = count < behind ? count : behind;
  unsigned from = offset_of(start);
  unsigned to = removed == behind ? m_text.get_length() : offset_of(start + removed);
  if (from == kNoOffset || to == kNoOffset) return KXC_E_INVALID_ARG;
  if (removed == behind) {
    // To the end: with the "." before, or everything.
    if (start == 0) {
      m_text.clear();
    } else {
      m_text.erase(from - 1, CKxcString::npos);
    }
  } else {
    // With the "." after the last one removed.
    m_text.erase(from, to - from);
  }
  // An empty text has no sub-identifier, whatever was counted away: "1."
  // less its first is the text "", not one with a sub-identifier left.
  text_changed(m_text.is_empty() ? 0 : static_cast<std::int32_t>(n - removed));
  return KXC_OK;
}

int CKxcAsnObjectID::take_prefix_text_into(IKxcStringBuffer<char>* out, unsigned n) noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  int rc = out->assign(m_text.get_text(), prefix_length(n));
  if (rc != KXC_OK) return rc;
  remove_range(0, n);  // n 0 removes nothing, also from the empty identifier
  return KXC_OK;
}

int CKxcAsnObjectID::take_prefix_into(IKxcAsnObjectID* target, unsigned n) noexcept {
  if (target == nullptr) return KXC_E_INVALID_ARG;
  unsigned length = prefix_length(n);
  auto* block = static_cast<char*>(kxc_alloc(std::size_t{length} + 1));
  if (block == nullptr) return KXC_E_OUT_OF_MEMORY;
  std::memcpy(block, m_text.get_text(), length);
  block[length] = 0;
  int rc = target->parse(block);
  kxc_free(block);
  if (rc != KXC_OK) return rc;
  remove_range(0, n);
  return KXC_OK;
}

IKxcAsnObjectID* CKxcAsnObjectID::take_prefix(unsigned n, int* err) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> prefix(kxc_create_asn_object_id(&rc));
  if (prefix) rc = take_prefix_into(prefix.get(), n);
  kxc_set_result(err, rc);
  return rc == KXC_OK ? prefix.detach() : nullptr;
}

IKxcStringBuffer<char>* CKxcAsnObjectID::take_prefix_text(unsigned n, int* err) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcStringBuffer<char>> prefix(kxc_create_string_buffer(&rc));
  if (prefix) rc = take_prefix_text_into(prefix.get(), n);
  kxc_set_result(err, rc);
  return rc == KXC_OK ? prefix.detach() : nullptr;
}

std::uint32_t CKxcAsnObjectID::take_first_sub_id(int* err) noexcept {
  int rc = KXC_OK;
  std::uint32_t value = get_at(0, &rc);
  kxc_set_result(err, rc);
  if (rc != KXC_OK) return 0xFFFFFFFF;
  remove_range(0, 1);
  return value;
}

// Removes what the value read, whatever count the caller gave: a fixed-size
// or numeric value takes its own number of sub-identifiers.
int CKxcAsnObjectID::take_index_into(IKxcAsnValue* value, bool implied, unsigned count) noexcept {
  if (value == nullptr) return KXC_E_INVALID_ARG;
  int rc = value->read_index_from(this, implied, count);
  if (rc != KXC_OK) return rc;
  return remove_range(0, static_cast<unsigned>(value->get_index_length(implied)));
}

int CKxcAsnObjectID::read_index_into(IKxcAsnValue* value, bool implied) noexcept {
  if (value == nullptr) return KXC_E_INVALID_ARG;
  return value->read_index_from(this, implied, KXC_ASN_ALL);
}

IKxcAsnValue* CKxcAsnObjectID::take_index_value(int tag, int* err, bool implied,
                                                unsigned count) noexcept {
  return kxc_create_filled_value(
      tag, err, [&](IKxcAsnValue* v) { return take_index_into(v, implied, count); });
}

IKxcAsnValue* CKxcAsnObjectID::read_index_value(int tag, int* err, bool implied) noexcept {
  return kxc_create_filled_value(tag, err,
                                 [&](IKxcAsnValue* v) { return read_index_into(v, implied); });
}

int CKxcAsnObjectID::set_index(IKxcAsnValue* value, bool implied) noexcept {
  if (value == nullptr) return KXC_E_INVALID_ARG;
  return value->write_index_to(this, implied);
}

// --- Factories

IKxcAsnObjectID* kxc_create_asn_object_id(int* err) noexcept {
  return kxc_create<CKxcAsnObjectID>(err);
}

IKxcAsnObjectID* kxc_create_asn_object_id_from_text(const char* text, int* err) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> oid(kxc_create_asn_object_id(&rc));
  if (oid) {
    rc = oid->parse(text);
    if (rc == KXC_OK && !oid->is_valid()) rc = KXC_E_INVALID_ARG;
  }
  kxc_set_result(err, rc);
  return rc == KXC_OK ? oid.detach() : nullptr;
}
