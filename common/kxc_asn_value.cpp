#include "kxc_asn_value.h"

#include <algorithm>
#include <climits>

#include "common/kxc_asn_make.h"
#include "kxc_alloc.h"
#include "kxc_asn_object_id.h"
#include "kxc_asn_octet_string.h"
#include "kxc_asn_scalar.h"

#if defined(__SANITIZE_ADDRESS__)
#define KXC_VALUE_BLOCKS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KXC_VALUE_BLOCKS_POISONED 1
#endif
#endif
#ifdef KXC_VALUE_BLOCKS_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The largest value class.
constexpr std::size_t kValueBlock = std::max({sizeof(CKxcAsnObjectID), sizeof(CKxcAsnOctetString),
                                              sizeof(CKxcAsnUdpAddress), sizeof(CKxcAsnIpxAddress),
                                              sizeof(CKxcAsnIpv6Address), sizeof(CKxcAsnCounter64),
                                              sizeof(CKxcAsnExceptionValue)});

// The blocks of values a thread released, kept for the next values it makes:
// values come and go one for one (a decoder replaces a request's NULLs by
// the answer's values), so a few blocks spare the heap most of its work.
// Each kept block's first word links the next.
struct CKeptBlocks {
  void* first = nullptr;
  unsigned count = 0;
  bool flush_armed = false;
  bool closed = false;  // the thread is ending: blocks go back to the heap
};

constexpr unsigned kKeptBlocks = 32;

thread_local CKeptBlocks t_kept;

// Kept blocks are out of bounds, so that a value used after its release is
// still caught where addresses are checked.
void hide_block(void* block) noexcept {
#ifdef KXC_VALUE_BLOCKS_POISONED
  ASAN_POISON_MEMORY_REGION(block, kValueBlock);
#else
  (void)block;
#endif
}

void show_block(void* block) noexcept {
#ifdef KXC_VALUE_BLOCKS_POISONED
  ASAN_UNPOISON_MEMORY_REGION(block, kValueBlock);
#else
  (void)block;
#endif
}

void* take_kept_block() noexcept {
  CKeptBlocks& kept = t_kept;
  void* block = kept.first;
  if (block == nullptr) return nullptr;
  show_block(block);
  kept.first = *static_cast<void**>(block);
  --kept.count;
  return block;
}

// Hands the blocks back to the heap when the thread ends (the main
// thread's before the static objects go).
struct CKeptBlocksFlush {
  bool armed = false;
  ~CKeptBlocksFlush() {
    CKeptBlocks& kept = t_kept;
    kept.closed = true;
    while (void* block = take_kept_block()) kxc_free(block);
  }
};

thread_local CKeptBlocksFlush t_flush;

bool keep_block(void* block) noexcept {
  CKeptBlocks& kept = t_kept;
  if (kept.closed || kept.count == kKeptBlocks) return false;
  if (!kept.flush_armed) {
    t_flush.armed = true;  // its first use registers its destructor
    kept.flush_armed = true;
  }
  *static_cast<void**>(block) = kept.first;
  kept.first = block;
  ++kept.count;
  hide_block(block);
  return true;
}

}  // namespace

void* CKxcAsnValue::operator new(std::size_t size) noexcept {
  if (size > kValueBlock) return kxc_alloc(size);
  // A kept block counts as an allocation for the test hook too.
  if (!kxc_allocation_allowed()) return nullptr;
  if (void* block = take_kept_block()) return block;
  return ::operator new(kValueBlock, std::nothrow);
}

void CKxcAsnValue::operator delete(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kValueBlock || !keep_block(block)) kxc_free(block);
}

int CKxcAsnValue::accept(IKxcAsnVisitor*) noexcept { return KXC_E_NOT_SUPPORTED; }

void CKxcAsnValue::release() noexcept { delete this; }

IKxcAsnObjectID* CKxcAsnValue::get_object_id() noexcept { return nullptr; }

void CKxcAsnValue::query_interface(unsigned id, void** out) const noexcept {
  if (out == nullptr) return;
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

bool CKxcAsnValue::is_valid() const noexcept { return true; }

std::int32_t CKxcAsnValue::get_int32(int* err) const noexcept {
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
    kxc_set_result(err, known ? KXC_E_OUT_OF_MEMORY : KXC_E_INVALID_ARG);
    return nullptr;
  }
  int rc = value->init();
  if (rc != KXC_OK) {
    value->release();
    value = nullptr;
  }
  kxc_set_result(err, rc);
  return value;
}

IKxcAsnValue* kxc_create_asn_value_int32(std::int32_t number, int tag, int* err) noexcept {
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
    return rc == KXC_OK && !v->is_valid() ? KXC_E_INVALID_ARG : rc;
  });
}
