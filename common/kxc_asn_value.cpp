/*
 * Provides what the value classes have in common: allocation in blocks of one size, default
 * answers, and the factories that make a value from its tag. A default mostly reports
 * KXC_E_NOT_SUPPORTED, so a class replaces just the operations it has. The text, octet and buffer
 * variants are built on format_to, get_octets, parse and set_octets, and so follow what a class
 * does there. A factory first allocates by tag and then runs init, which must succeed before the
 * value is handed out.
 */
#include "kxc_asn_value.h"

#include <algorithm>
#include <climits>

#include "common/kxc_asn_make.h"
#include "kxc_alloc.h"
#include "kxc_asn_object_id.h"
#include "kxc_asn_octet_string.h"
#include "kxc_asn_scalar.h"

namespace {

// The largest value class.
constexpr std::size_t kValueBlock =
    std::max({sizeof(CKxcAsnObjectID), sizeof(CKxcAsnOctetString), sizeof(CKxcAsnUdpAddress),
              sizeof(CKxcAsnIpxAddress), sizeof(CKxcAsnIpv6Address), sizeof(CKxcAsnCounter64),
              sizeof(CKxcAsnExceptionValue)});

}  // namespace

// Values come and go one for one (a decoder replaces a request's NULLs by
// the answer's values), so a released value's block serves the next value
// made, whatever its type.
void* CKxcAsnValue::operator new(std::size_t size) noexcept {
  // Since this is noexcept, a null return makes the new expression skip the constructor and yield
  // null. The max still gives enough room to a class larger than those listed in kValueBlock.
  return kxc_alloc_sized(std::max(size, kValueBlock));
}

void CKxcAsnValue::operator delete(void* block, std::size_t size) noexcept {
  // Must round exactly as operator new does, so that the block goes back under the size it was
  // asked for. The size comes from the class being destroyed; release deletes through the base, so
  // this depends on a virtual destructor.
  kxc_free_sized(block, std::max(size, kValueBlock));
}

int CKxcAsnValue::accept(IKxcAsnVisitor*) noexcept { return KXC_E_NOT_SUPPORTED; }

void CKxcAsnValue::release() noexcept { delete this; }

IKxcAsnObjectID* CKxcAsnValue::get_object_id() noexcept { return nullptr; }

void CKxcAsnValue::query_interface(unsigned id, void** out) const noexcept {
  if (out == nullptr) return;
  // The pointer handed out is the value itself and no count is kept here, so it must not be used
  // after release. Each case fixes the pointer type before it becomes void*, and the caller must
  // cast back to that same type.
  auto* self = const_cast<CKxcAsnValue*>(this);
  switch (id) {
    case KXC_IID_ASN_VALUE:
      *out = static_cast<IKxcAsnValue*>(self);
      return;
    case KXC_IID_ASN_VALUE_BASE:
      *out = self;
      return;
    default:
      *out = nullptr;
  }
}

// Classes that keep this default rely on parse alone to refuse a bad text in
// kxc_create_asn_value_from_text.
bool CKxcAsnValue::is_valid() const noexcept { return true; }

std::int32_t CKxcAsnValue::get_int32(int* err) const noexcept {
  // The -1 returned is also a possible number, so err is what tells a failure. The same holds for
  // the all-ones results of the unsigned getters below.
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return -1;
}

std::uint32_t CKxcAsnValue::get_uint32(int* err) const noexcept {
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return 0xFFFFFFFF;
}

namespace {

// A new buffer filled by fill; handed out even when fill fails.
template <class Fill>
IKxcStringBuffer<char>* new_filled_buffer(int* err, Fill fill) noexcept {
  int rc = KXC_OK;
  IKxcStringBuffer<char>* buffer = kxc_create_string_buffer(&rc);
  // When creation gives null, fill is skipped and err receives the code that creation left in rc.
  // A buffer that is not null does not prove success; err has to be checked.
  if (buffer != nullptr) rc = fill(buffer);
  kxc_set_result(err, rc);
  return buffer;
}

}  // namespace

IKxcStringBuffer<char>* CKxcAsnValue::to_string(int* err) const noexcept {
  return new_filled_buffer(err, [this](IKxcStringBuffer<char>* b) { return format_to(b); });
}

int CKxcAsnValue::format_to(IKxcStringBuffer<char>*) const noexcept { return KXC_E_NOT_SUPPORTED; }

const unsigned char* CKxcAsnValue::get_octets(int* length, int* err) const noexcept {
  // Clearing the length lets a caller that looks only at it see no octets.
  if (length != nullptr) *length = 0;
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return nullptr;
}

IKxcStringBuffer<char>* CKxcAsnValue::to_octets(int* err) const noexcept {
  return new_filled_buffer(err, [this](IKxcStringBuffer<char>* b) { return octets_to(b); });
}

int CKxcAsnValue::octets_to(IKxcStringBuffer<char>* out) const noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  int length = 0;
  int rc = KXC_OK;
  const unsigned char* bytes = get_octets(&length, &rc);
  // The code decides, not the pointer. A class that supplies get_octets thus gets octets_to and
  // to_octets as well.
  if (rc != KXC_OK) return rc;
  return out->assign(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(length));
}

std::uint16_t CKxcAsnValue::get_port(int* err) const noexcept {
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return 0xFFFF;
}

std::uint32_t CKxcAsnValue::get_high32(int* err) const noexcept {
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return 0xFFFFFFFF;
}

std::uint32_t CKxcAsnValue::get_low32(int* err) const noexcept {
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return 0xFFFFFFFF;
}

int CKxcAsnValue::set_int32(std::int32_t) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxcAsnValue::set_uint32(std::uint32_t) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxcAsnValue::parse(const char*) noexcept { return KXC_E_NOT_SUPPORTED; }

int CKxcAsnValue::parse_buffer(const IKxcStringBuffer<char>* buffer) noexcept {
  if (buffer == nullptr) return KXC_E_INVALID_ARG;
  // No length is passed on, so parse has to find the end of the text by itself.
  return parse(buffer->get_buffer());
}

int CKxcAsnValue::set_octets(const unsigned char*, int) noexcept { return KXC_E_NOT_SUPPORTED; }

int CKxcAsnValue::set_octets_buffer(const IKxcStringBuffer<char>* buffer) noexcept {
  if (buffer == nullptr) return KXC_E_INVALID_ARG;
  // A length an int cannot hold arrives as a negative count, which is refused.
  unsigned length = buffer->get_length();
  if (length > INT_MAX) return KXC_E_INVALID_ARG;
  return set_octets(reinterpret_cast<const unsigned char*>(buffer->get_buffer()),
                    static_cast<int>(length));
}

int CKxcAsnValue::set_port(std::uint16_t) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxcAsnValue::set_high32(std::uint32_t) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxcAsnValue::set_low32(std::uint32_t) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxcAsnValue::get_length() const noexcept { return 0; }
// By default the flag makes no difference; a class whose index length depends on it must replace
// this.
int CKxcAsnValue::get_index_length(bool) const noexcept { return get_length(); }

std::uint32_t CKxcAsnValue::get_at(unsigned, int* err) const noexcept {
  kxc_set_result(err, KXC_E_NOT_SUPPORTED);
  return 0xFFFFFFFF;
}

int CKxcAsnValue::append_index_to(IKxcAsnObjectID*, bool) const noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxcAsnValue::write_index_to(IKxcAsnObjectID*, bool) const noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxcAsnValue::read_index_from(const IKxcAsnObjectID*, bool, unsigned) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

// For classes that need nothing beyond construction. The factory calls init on the values it
// makes.
int CKxcAsnValue::init() noexcept { return KXC_OK; }

namespace {

// Only allocates: init is the caller's. An unknown tag clears known.
CKxcAsnValue* new_value(int tag, bool* known) noexcept {
  *known = true;
  switch (tag) {
    case KXC_ASN_INTEGER:
      return kxc_new<CKxcAsnInteger>();
    case KXC_ASN_OCTET_STRING:
      return kxc_new<CKxcAsnOctetString>();
    case KXC_ASN_NULL:
      return kxc_new<CKxcAsnNull>();
    case KXC_ASN_OBJECT_ID:
      return kxc_new<CKxcAsnObjectID>();
    case KXC_ASN_IP_ADDRESS:
      return kxc_new<CKxcAsnIpAddress>();
    case KXC_ASN_COUNTER:
      return kxc_new<CKxcAsnCounter>();
    case KXC_ASN_UNSIGNED:
      return kxc_new<CKxcAsnUnsignedInteger>();
    case KXC_ASN_TIME_TICKS:
      return kxc_new<CKxcAsnTimeTicks>();
    case KXC_ASN_OPAQUE:
      return kxc_new<CKxcAsnOpaque>();
    case KXC_ASN_COUNTER64:
      return kxc_new<CKxcAsnCounter64>();
    case KXC_ASN_IPV6_ADDRESS:
      return kxc_new<CKxcAsnIpv6Address>();
    case KXC_ASN_NO_SUCH_OBJECT:
    case KXC_ASN_NO_SUCH_INSTANCE:
    case KXC_ASN_END_OF_MIB_VIEW:
      // One class serves the three exception tags, so the tag is passed in to tell them apart.
      return kxc_new<CKxcAsnExceptionValue>(tag);
    case KXC_ASN_UDP_ADDRESS:
      return kxc_new<CKxcAsnUdpAddress>();
    case KXC_ASN_IPX_ADDRESS:
      return kxc_new<CKxcAsnIpxAddress>();
    default:
      *known = false;
      return nullptr;
  }
}

}  // namespace

IKxcAsnValue* kxc_create_asn_value(int tag, int* err) noexcept {
  bool known = false;
  CKxcAsnValue* value = new_value(tag, &known);
  if (value == nullptr) {
    // A null pointer has two causes, and known separates them: a tag without a class is the
    // caller's error, otherwise the allocation failed.
    kxc_set_result(err, known ? KXC_E_OUT_OF_MEMORY : KXC_E_INVALID_ARG);
    return nullptr;
  }
  int rc = value->init();
  if (rc != KXC_OK) {
    // A value whose init failed does not leave this function: it is deleted here, and the caller
    // gets null with the code from init.
    value->release();
    value = nullptr;
  }
  kxc_set_result(err, rc);
  return value;
}

IKxcAsnValue* kxc_create_asn_value_int32(std::int32_t number, int tag, int* err) noexcept {
  // For a class without set_int32 the base's KXC_E_NOT_SUPPORTED is the result of the fill.
  return kxc_create_filled_value(tag, err,
                                 [number](IKxcAsnValue* v) { return v->set_int32(number); });
}

IKxcAsnValue* kxc_create_asn_value_from_text(const char* text, int tag, int* err) noexcept {
  if (text == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return nullptr;
  }
  return kxc_create_filled_value(tag, err, [text](IKxcAsnValue* v) {
    int rc = v->parse(text);
    // Parsing may succeed and still leave a value that is not valid, which becomes
    // KXC_E_INVALID_ARG. If parse fails, its own code is kept and is_valid is not asked.
    return rc == KXC_OK && !v->is_valid() ? KXC_E_INVALID_ARG : rc;
  });
}
