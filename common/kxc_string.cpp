/*
 * Stores a byte string either in an array inside the object or, when it does not fit there, in a
 * heap block. m_data points at the storage in use, m_capacity is its size and m_length the count
 * of characters before the terminator. Assigning and appending write in place while the result and
 * its terminator fit; otherwise they fill a new block, drop the old storage through clear() and
 * then adopt the new one. A failed allocation is not reported: it leaves the string empty.
 */
#include "kxc_string.h"

#include <cstdint>
#include <cstring>

#include "kxc_alloc.h"
#include "platform/mbcs.h"

const char CKxcString::s_empty[1] = {0};

namespace {

// Block sizes step through 64, 128, 256, 512 and 1024 bytes, then fit exactly.
std::uint64_t capacity_for(std::uint64_t n) noexcept {
  // The test is strict because the terminator needs a byte: n = 63 gives 64, n = 64 gives 128, and
  // n = 1024 gives 1025.
  for (std::uint64_t step = 64; step <= 1024; step *= 2) {
    if (n < step) return step;
  }
  return n + 1;
}

// A block for n characters and the terminator, with its capacity; null when
// memory runs out or the capacity would not fit the string's fields.
char* new_block(std::uint64_t n, unsigned* capacity) noexcept {
  std::uint64_t size = capacity_for(n);
  // The size is 64 bits wide, so a count of UINT32_MAX, which text_length returns for oversized
  // text, becomes 4294967296 and is refused here; in 32 bits it would wrap to 0.
  if (size > UINT32_MAX) return nullptr;
  *capacity = static_cast<unsigned>(size);
  return static_cast<char*>(kxc_alloc_sized(size));
}

unsigned text_length(const char* text) noexcept {
  std::size_t n = std::strlen(text);
  // Longer than a string can hold: taken as a failed allocation.
  return n >= UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(n);
}

}  // namespace

CKxcString::CKxcString(const char* text) noexcept {
  if (text != nullptr) assign(text, text_length(text));
}

CKxcString::CKxcString(const CKxcString& other) noexcept { assign(other); }

CKxcString::~CKxcString() { clear(); }

CKxcString& CKxcString::operator=(const CKxcString& other) noexcept {
  assign(other);
  return *this;
}

CKxcString& CKxcString::operator=(const char* text) noexcept {
  if (text == nullptr) {
    clear();
  } else if (text != m_data) {
    assign(text, text_length(text));
  }
  return *this;
}

CKxcString& CKxcString::operator+=(const char* text) noexcept {
  if (text != nullptr) append(text, text_length(text));
  return *this;
}

CKxcString& CKxcString::operator+=(char c) noexcept {
  append(&c, 1);
  return *this;
}

void CKxcString::clear() noexcept {
  // The sized free gets the size the block was allocated with, so this must run before m_capacity
  // is reset.
  if (owns_block()) kxc_free_sized(m_data, m_capacity);
  m_data = m_inline;
  m_inline[0] = 0;
  m_length = 0;
  m_capacity = kInline;
}

void CKxcString::assign(const char* text, unsigned count) noexcept {
  if (count == 0 || text == nullptr) {
    clear();
    return;
  }
  // An owned block is kept when the new text is shorter. memmove is needed because the text may
  // overlap this string's own storage.
  if (count < m_capacity) {
    std::memmove(m_data, text, count);
    m_data[count] = 0;
    m_length = count;
    return;
  }
  // The text may be this string's own: copy it before the old block goes.
  unsigned capacity = 0;
  char* block = new_block(count, &capacity);
  if (block != nullptr) std::memcpy(block, text, count);
  clear();
  if (block == nullptr) return;
  block[count] = 0;
  m_data = block;
  m_length = count;
  m_capacity = capacity;
}

void CKxcString::assign(const CKxcString& other) noexcept {
  if (&other != this) assign(other.m_data, other.m_length);
}

void CKxcString::append(const char* text, unsigned count) noexcept {
  if (count == 0 || text == nullptr) return;
  std::uint64_t total = std::uint64_t{m_length} + count;
  if (total < m_capacity) {
    std::memmove(m_data + m_length, text, count);
    m_data[total] = 0;
    m_length = static_cast<unsigned>(total);
    return;
  }
  unsigned capacity = 0;
  char* block = new_block(total, &capacity);
  if (block == nullptr) {
    clear();
    return;
  }
  std::memcpy(block, m_data, m_length);
  std::memcpy(block + m_length, text, count);
  block[total] = 0;
  // Both copies are done by now, so text may have pointed into the storage that is released here.
  clear();
  m_data = block;
  m_length = static_cast<unsigned>(total);
  m_capacity = capacity;
}

void CKxcString::erase(unsigned start, unsigned count) noexcept {
  if (start >= m_length) return;
  if (start == 0 && count >= m_length) {
    clear();
    return;
  }
  // Compared against what lies behind start, so no sum can wrap.
  unsigned behind = m_length - start;
  if (count < behind) {
    // The extra byte moves the terminator along: erase(1, 2) on "abcdef" has behind = 5 and moves
    // 4 bytes, "def" and its zero, giving "adef".
    std::memmove(m_data + start, m_data + start + count, behind - count + 1);
    m_length -= count;
  } else {
    m_data[start] = 0;
    m_length = start;
  }
}

// The target must not own a block, since m_data is overwritten without a free. swap() keeps to
// this by taking into a new string or one that the previous take emptied.
void CKxcString::take(CKxcString& other) noexcept {
  if (other.owns_block()) {
    m_data = other.m_data;
    m_capacity = other.m_capacity;
  } else {
    // Inline text has to be copied; taking the pointer would leave m_data aimed into the other
    // object.
    std::memcpy(m_inline, other.m_inline, other.m_length + 1);
    m_data = m_inline;
    m_capacity = kInline;
  }
  m_length = other.m_length;
  other.m_data = other.m_inline;
  other.m_inline[0] = 0;
  other.m_length = 0;
  other.m_capacity = kInline;
}

void CKxcString::swap(CKxcString& other) noexcept {
  if (&other == this) return;
  CKxcString held;
  held.take(*this);
  take(other);
  other.take(held);
}

int CKxcString::compare(const char* text) const noexcept {
  int order = std::strcmp(m_data, text == nullptr ? s_empty : text);
  return (order > 0) - (order < 0);
}

unsigned CKxcString::find(char c, unsigned start) const noexcept {
  if (c == 0 || start >= m_length) return npos;
  std::size_t at = platform::mb_find_char(platform::system_mb_scheme(), m_data, m_length, start, c);
  return at == platform::mb_npos ? npos : static_cast<unsigned>(at);
}

bool operator==(const CKxcString& a, const CKxcString& b) noexcept {
  return std::strcmp(a.m_data, b.m_data) == 0;
}
