/*
 * Implements the values that hold a single number, signed, unsigned or 64-bit, and the NULL and
 * exception values that hold none. Counter and TimeTicks reuse the unsigned integer's value
 * handling and differ in type, visitor call and interface id. Copying and comparing first match
 * get_type() and then read the other value through its getters or, for an exception, through
 * query_interface(). In an object identifier index, a signed or unsigned 32-bit number is one
 * sub-identifier.
 */
#include "kxc_asn_scalar.h"

#include "common/kxc_asn_make.h"
#include "common/kxc_asn_text.h"
#include "kxc_asn_object_id.h"

namespace {

// The index form of the numbers: one sub-identifier; implied plays no part.
int append_number_index(IKxcAsnObjectID* oid, std::uint32_t number) noexcept {
  return oid == nullptr ? KXC_E_INVALID_ARG : oid->append_sub_id(number);
}

int write_number_index(IKxcAsnObjectID* oid, std::uint32_t number) noexcept {
  return oid == nullptr ? KXC_E_INVALID_ARG : oid->set_uint32(number);
}

int assign_text(IKxcStringBuffer<char>* out, const char* text, unsigned length) noexcept {
  return out == nullptr ? KXC_E_INVALID_ARG : out->assign(text, length);
}

// The first argument must not be null; the second may be. get_type() is virtual, so a Counter and
// an unsigned integer differ although one builds on the other.
bool same_type(const IKxcAsnValue* a, const IKxcAsnValue* b) noexcept {
  return b != nullptr && a->get_type() == b->get_type();
}

}  // namespace

// --- Integer

int CKxcAsnInteger::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_integer(this);
}

IKxcAsnValue* CKxcAsnInteger::clone(int* err) const noexcept { return kxc_clone_value(*this, err); }

int CKxcAsnInteger::copy_from(const IKxcAsnValue* other) noexcept {
  if (!same_type(this, other)) return KXC_E_INVALID_ARG;
  // The types match at this point, so the getter suits the source and its error result is not
  // asked for.
  m_value = other->get_int32(nullptr);
  return KXC_OK;
}

void CKxcAsnInteger::clear() noexcept { m_value = 0; }

int CKxcAsnInteger::get_type() const noexcept { return KXC_ASN_INTEGER; }

// The type test runs first and fails on null, so a null other is never dereferenced.
bool CKxcAsnInteger::equals(const IKxcAsnValue* other) const noexcept {
  return same_type(this, other) && other->get_int32(nullptr) == m_value;
}

// An own id yields this object without const, typed as exactly this class, and other ids go to the
// base class. The other values in this file follow the same pattern.
void CKxcAsnInteger::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_INTEGER:
      if (out != nullptr) *out = const_cast<CKxcAsnInteger*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}

std::int32_t CKxcAsnInteger::get_int32(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return m_value;
}

int CKxcAsnInteger::format_to(IKxcStringBuffer<char>* out) const noexcept {
  char text[kxc_asn_text::kMaxDigits];
  // The digits carry no terminator of their own here; the length returned by write_int32() tells
  // assign_text() where they end.
  return assign_text(out, text, kxc_asn_text::write_int32(text, m_value));
}

int CKxcAsnInteger::set_int32(std::int32_t value) noexcept {
  m_value = value;
  return KXC_OK;
}

int CKxcAsnInteger::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  // No error comes back from read_int32(), so any text but a null pointer returns KXC_OK, whatever
  // number was read.
  m_value = kxc_asn_text::read_int32(text);
  return KXC_OK;
}

int CKxcAsnInteger::get_length() const noexcept { return 1; }
int CKxcAsnInteger::get_index_length(bool) const noexcept { return 1; }

// A negative value enters the index as its unsigned 32-bit pattern: -1 becomes 4294967295, which
// read_index_from() casts back to -1.
int CKxcAsnInteger::append_index_to(IKxcAsnObjectID* oid, bool) const noexcept {
  return append_number_index(oid, static_cast<std::uint32_t>(m_value));
}

int CKxcAsnInteger::write_index_to(IKxcAsnObjectID* oid, bool) const noexcept {
  return write_number_index(oid, static_cast<std::uint32_t>(m_value));
}

int CKxcAsnInteger::read_index_from(const IKxcAsnObjectID* oid, bool, unsigned) noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  // Takes the first sub-identifier and ignores any others; the implied and count arguments have no
  // effect. m_value is overwritten before the result is known, so it counts only when KXC_OK is
  // returned.
  m_value = static_cast<std::int32_t>(oid->get_at(0, &rc));
  return rc;
}

// --- Unsigned integer, Counter, TimeTicks

int CKxcAsnUnsignedInteger::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_unsigned_integer(this);
}

IKxcAsnValue* CKxcAsnUnsignedInteger::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

// Relies on the virtual type as well: when a Counter runs this inherited method, it accepts
// another Counter but refuses TimeTicks or a plain unsigned integer.
int CKxcAsnUnsignedInteger::copy_from(const IKxcAsnValue* other) noexcept {
  if (!same_type(this, other)) return KXC_E_INVALID_ARG;
  m_value = other->get_uint32(nullptr);
  return KXC_OK;
}

void CKxcAsnUnsignedInteger::clear() noexcept { m_value = 0; }

int CKxcAsnUnsignedInteger::get_type() const noexcept { return KXC_ASN_UNSIGNED; }

bool CKxcAsnUnsignedInteger::equals(const IKxcAsnValue* other) const noexcept {
  return same_type(this, other) && other->get_uint32(nullptr) == m_value;
}

void CKxcAsnUnsignedInteger::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_UNSIGNED:
      if (out != nullptr) *out = const_cast<CKxcAsnUnsignedInteger*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}

std::uint32_t CKxcAsnUnsignedInteger::get_uint32(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return m_value;
}

int CKxcAsnUnsignedInteger::format_to(IKxcStringBuffer<char>* out) const noexcept {
  char text[kxc_asn_text::kMaxDigits];
  return assign_text(out, text, kxc_asn_text::write_uint64(text, m_value));
}

int CKxcAsnUnsignedInteger::set_uint32(std::uint32_t value) noexcept {
  m_value = value;
  return KXC_OK;
}

int CKxcAsnUnsignedInteger::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  m_value = kxc_asn_text::read_uint32(text);
  return KXC_OK;
}

int CKxcAsnUnsignedInteger::get_length() const noexcept { return 1; }
int CKxcAsnUnsignedInteger::get_index_length(bool) const noexcept { return 1; }

int CKxcAsnUnsignedInteger::append_index_to(IKxcAsnObjectID* oid, bool) const noexcept {
  return append_number_index(oid, m_value);
}

int CKxcAsnUnsignedInteger::write_index_to(IKxcAsnObjectID* oid, bool) const noexcept {
  return write_number_index(oid, m_value);
}

int CKxcAsnUnsignedInteger::read_index_from(const IKxcAsnObjectID* oid, bool, unsigned) noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  // As with the signed integer, m_value is assigned even when the read fails, so the returned
  // result must be checked.
  m_value = oid->get_at(0, &rc);
  return rc;
}

int CKxcAsnCounter::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_counter(this);
}

// Overridden so that *this reaches kxc_clone_value() as a Counter; the inherited method would pass
// it as an unsigned integer.
IKxcAsnValue* CKxcAsnCounter::clone(int* err) const noexcept { return kxc_clone_value(*this, err); }

int CKxcAsnCounter::get_type() const noexcept { return KXC_ASN_COUNTER; }

void CKxcAsnCounter::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_COUNTER:
      if (out != nullptr) *out = const_cast<CKxcAsnCounter*>(this);
      return;
    default:
      // A Counter therefore answers to the unsigned integer id too, and get_type() is what tells
      // the two apart.
      CKxcAsnUnsignedInteger::query_interface(id, out);
  }
}

int CKxcAsnTimeTicks::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_time_ticks(this);
}

IKxcAsnValue* CKxcAsnTimeTicks::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

int CKxcAsnTimeTicks::get_type() const noexcept { return KXC_ASN_TIME_TICKS; }

void CKxcAsnTimeTicks::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_TIME_TICKS:
      if (out != nullptr) *out = const_cast<CKxcAsnTimeTicks*>(this);
      return;
    default:
      CKxcAsnUnsignedInteger::query_interface(id, out);
  }
}

// --- Counter64

int CKxcAsnCounter64::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_counter64(this);
}

IKxcAsnValue* CKxcAsnCounter64::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err);
}

// The two halves are separate fields, so both have to be taken over; get_uint32() would give the
// low one alone.
int CKxcAsnCounter64::copy_from(const IKxcAsnValue* other) noexcept {
  if (!same_type(this, other)) return KXC_E_INVALID_ARG;
  m_high = other->get_high32(nullptr);
  m_low = other->get_low32(nullptr);
  return KXC_OK;
}

void CKxcAsnCounter64::clear() noexcept {
  m_high = 0;
  m_low = 0;
}

int CKxcAsnCounter64::get_type() const noexcept { return KXC_ASN_COUNTER64; }

bool CKxcAsnCounter64::equals(const IKxcAsnValue* other) const noexcept {
  return same_type(this, other) && other->get_high32(nullptr) == m_high &&
         other->get_low32(nullptr) == m_low;
}

void CKxcAsnCounter64::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_COUNTER64:
      if (out != nullptr) *out = const_cast<CKxcAsnCounter64*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}

// Gives the low 32 bits and drops the rest without an error: 4294967301 reads as 5.
std::uint32_t CKxcAsnCounter64::get_uint32(int* err) const noexcept { return get_low32(err); }

std::uint32_t CKxcAsnCounter64::get_high32(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return m_high;
}

std::uint32_t CKxcAsnCounter64::get_low32(int* err) const noexcept {
  kxc_set_result(err, KXC_OK);
  return m_low;
}

int CKxcAsnCounter64::format_to(IKxcStringBuffer<char>* out) const noexcept {
  char text[kxc_asn_text::kMaxDigits];
  // The high half is widened before the shift, since shifting a 32-bit number by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  std::uint64_t value = (std::uint64_t{m_high} << 32) | m_low;
  return assign_text(out, text, kxc_asn_text::write_uint64(text, value));
}

// The high half must be zeroed, or the upper bits of an earlier large value would remain above the
// new one.
int CKxcAsnCounter64::set_uint32(std::uint32_t value) noexcept {
  m_high = 0;
  m_low = value;
  return KXC_OK;
}

int CKxcAsnCounter64::parse(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  std::uint64_t value = 0;
  int rc = KXC_OK;
  // Accepts digits alone: a sign or a blank ends the loop with an error. What was read up to then
  // is still stored, so "12x" fails and leaves 12. Empty text succeeds with 0.
  for (const char* p = text; *p != 0; ++p) {
    if (*p < '0' || *p > '9') {
      rc = KXC_E_INVALID_ARG;
      break;
    }
    value = value * 10 + static_cast<unsigned>(*p - '0');  // wraps modulo 2^64
  }
  // Splits the result into the two fields: 4294967296 becomes high 1 and low 0.
  m_high = static_cast<std::uint32_t>(value >> 32);
  m_low = static_cast<std::uint32_t>(value);
  return rc;
}

// Leaves the low half alone. A new 64-bit value takes this call and set_low32(), in either order,
// and between the two the object holds a mix of old and new.
int CKxcAsnCounter64::set_high32(std::uint32_t value) noexcept {
  m_high = value;
  return KXC_OK;
}

int CKxcAsnCounter64::set_low32(std::uint32_t value) noexcept {
  m_low = value;
  return KXC_OK;
}

int CKxcAsnCounter64::get_length() const noexcept { return 1; }
int CKxcAsnCounter64::get_index_length(bool) const noexcept { return 1; }

// --- NULL and the exception values: no content

int CKxcAsnNull::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_null(this);
}

IKxcAsnValue* CKxcAsnNull::clone(int* err) const noexcept { return kxc_clone_value(*this, err); }

// There is no content to take over, so a matching type is all a copy needs.
int CKxcAsnNull::copy_from(const IKxcAsnValue* other) noexcept {
  return same_type(this, other) ? KXC_OK : KXC_E_INVALID_ARG;
}

void CKxcAsnNull::clear() noexcept {}

int CKxcAsnNull::get_type() const noexcept { return KXC_ASN_NULL; }

bool CKxcAsnNull::equals(const IKxcAsnValue* other) const noexcept {
  return same_type(this, other);
}

void CKxcAsnNull::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_NULL:
      if (out != nullptr) *out = const_cast<CKxcAsnNull*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}

int CKxcAsnExceptionValue::accept(IKxcAsnVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_exception_value(this);
}

// The tag goes along as an extra argument because it decides what get_type() of the copy returns.
IKxcAsnValue* CKxcAsnExceptionValue::clone(int* err) const noexcept {
  return kxc_clone_value(*this, err, m_tag);
}

// get_type() is the tag itself, so only a source with the same tag gets past the first check. The
// query then confirms that it really is this class before the cast reads its m_tag.
int CKxcAsnExceptionValue::copy_from(const IKxcAsnValue* other) noexcept {
  if (!same_type(this, other)) return KXC_E_INVALID_ARG;
  void* part = nullptr;
  other->query_interface(KXC_IID_ASN_EXCEPTION, &part);
  if (part == nullptr) return KXC_E_INVALID_ARG;
  m_tag = static_cast<const CKxcAsnExceptionValue*>(part)->m_tag;
  return KXC_OK;
}

// The tag is the type of the value rather than its content, so clearing leaves it in place.
void CKxcAsnExceptionValue::clear() noexcept {}

int CKxcAsnExceptionValue::get_type() const noexcept { return m_tag; }

// Comparing types means comparing tags here, so two exception values with different tags are
// unequal.
bool CKxcAsnExceptionValue::equals(const IKxcAsnValue* other) const noexcept {
  return same_type(this, other);
}

void CKxcAsnExceptionValue::query_interface(unsigned id, void** out) const noexcept {
  switch (id) {
    case KXC_IID_ASN_EXCEPTION:
      if (out != nullptr) *out = const_cast<CKxcAsnExceptionValue*>(this);
      return;
    default:
      CKxcAsnValue::query_interface(id, out);
  }
}
