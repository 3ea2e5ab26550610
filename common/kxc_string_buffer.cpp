/*
 * Implements a text buffer, templated on the character type, that callers get from a factory
 * function and give up with release(). Content sits in a block of exactly length + 1 characters,
 * the last one zero, with no spare room, so each non-empty assign or append allocates anew. The
 * pointer overloads measure or unpack their argument and pass it to the pointer-and-count forms,
 * which do the work and return a result code.
 */
#include "kxc_string_buffer.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "kxc_alloc.h"
#include "kxc_result.h"

namespace {

constexpr std::uint64_t kMaxLength = UINT32_MAX;

template <class C>
std::uint64_t text_length(const C* text) noexcept {
  return std::basic_string_view<C>(text).size();
}

}  // namespace

template <class C>
CKxcStringBuffer<C>::~CKxcStringBuffer() {
  kxc_free(m_data);
}

template <class C>
void CKxcStringBuffer<C>::release() noexcept {
  // The object must live on the heap, and nothing may touch it after this call.
  delete this;
}

template <class C>
unsigned CKxcStringBuffer<C>::get_length() const noexcept {
  return m_length;
}

template <class C>
const C* CKxcStringBuffer<C>::get_buffer() const noexcept {
  return m_data;
}

// The new block is complete before the old one goes, so a failure keeps the
// content, and bytes taken from this buffer itself stay readable.
template <class C>
int CKxcStringBuffer<C>::assign(const C* bytes, unsigned count) noexcept {
  if (count == 0 || bytes == nullptr) {
    kxc_free(m_data);
    m_data = nullptr;
    m_length = 0;
    return KXC_OK;
  }
  // Widening before the addition matters: with a 64-bit size_t, a count of UINT32_MAX asks for
  // 4294967296 characters instead of wrapping to 0.
  auto* block = static_cast<C*>(kxc_alloc((std::size_t{count} + 1) * sizeof(C)));
  if (block == nullptr) return KXC_E_OUT_OF_MEMORY;
  std::memcpy(block, bytes, std::size_t{count} * sizeof(C));
  block[count] = C{};
  kxc_free(m_data);
  m_data = block;
  m_length = count;
  return KXC_OK;
}

template <class C>
int CKxcStringBuffer<C>::assign(const C* text) noexcept {
  if (text == nullptr) return assign(text, 0);
  std::uint64_t n = text_length(text);
  return n > kMaxLength ? KXC_E_OUT_OF_MEMORY : assign(text, static_cast<unsigned>(n));
}

template <class C>
int CKxcStringBuffer<C>::append(const C* bytes, unsigned count) noexcept {
  // Appending nothing leaves the content alone, whereas assigning nothing empties the buffer.
  if (count == 0 || bytes == nullptr) return KXC_OK;
  std::uint64_t total = std::uint64_t{m_length} + count;
  if (total > kMaxLength) return KXC_E_OUT_OF_MEMORY;
  auto* block = static_cast<C*>(kxc_alloc((total + 1) * sizeof(C)));
  if (block == nullptr) return KXC_E_OUT_OF_MEMORY;
  // An emptied buffer has a null m_data, which memcpy must not be given even for zero bytes.
  if (m_length != 0) std::memcpy(block, m_data, std::size_t{m_length} * sizeof(C));
  std::memcpy(block + m_length, bytes, std::size_t{count} * sizeof(C));
  block[total] = C{};
  // Freed only after both copies, because a buffer may be appended to itself and bytes is then
  // m_data.
  kxc_free(m_data);
  m_data = block;
  m_length = static_cast<unsigned>(total);
  return KXC_OK;
}

template <class C>
int CKxcStringBuffer<C>::append(const C* text) noexcept {
  if (text == nullptr) return KXC_OK;
  std::uint64_t n = text_length(text);
  return n > kMaxLength ? KXC_E_OUT_OF_MEMORY : append(text, static_cast<unsigned>(n));
}

template <class C>
int CKxcStringBuffer<C>::append(const IKxcStringBuffer<C>* other) noexcept {
  if (other == nullptr) return KXC_OK;
  return append(other->get_buffer(), other->get_length());
}

template <class C>
int CKxcStringBuffer<C>::clone(IKxcStringBuffer<C>** out) const noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  auto* copy = kxc_new<CKxcStringBuffer<C>>();
  if (copy == nullptr) return KXC_E_OUT_OF_MEMORY;
  if (copy->assign(m_data, m_length) != KXC_OK) {
    copy->release();
    return KXC_E_OUT_OF_MEMORY;
  }
  *out = copy;
  return KXC_OK;
}

template <class C>
bool CKxcStringBuffer<C>::equals(const C* bytes, unsigned count) const noexcept {
  // Handled first so that memcmp does not see the null block of an emptied buffer. Null bytes with
  // a count of 0 equal an empty buffer, but a null text pointer equals nothing.
  if (count == 0) return m_length == 0;
  if (bytes == nullptr || count != m_length) return false;
  return std::memcmp(m_data, bytes, std::size_t{count} * sizeof(C)) == 0;
}

template <class C>
bool CKxcStringBuffer<C>::equals(const C* text) const noexcept {
  if (text == nullptr) return false;
  std::uint64_t n = text_length(text);
  return n <= kMaxLength && equals(text, static_cast<unsigned>(n));
}

template <class C>
bool CKxcStringBuffer<C>::equals(const IKxcStringBuffer<C>* other) const noexcept {
  return other != nullptr && equals(other->get_buffer(), other->get_length());
}

// The member definitions are in this source file, so another character type needs its own
// instantiation here.
template class CKxcStringBuffer<char>;

IKxcStringBuffer<char>* kxc_create_string_buffer(int* err) noexcept {
  return kxc_create<CKxcStringBuffer<char>>(err);
}
