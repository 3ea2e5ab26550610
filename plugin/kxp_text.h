// Copies of texts into fixed fields. What a caller hands over must fit and is
// refused otherwise; what a device answers is kept up to the field's size.
#pragma once
#include <cstddef>
#include <cstring>

#include "kxc_result.h"

// True when `text` ends within `size` bytes (at most size - 1 characters);
// never reads more than `size` bytes.
inline bool kxp_fits(const char* text, std::size_t size) noexcept {
  return strnlen(text, size) < size;
}

// Copies `text` with its NUL; KXC_E_INVALID_ARG, the field unchanged, when it
// does not fit.
template <std::size_t N>
int kxp_copy_text(char (&field)[N], const char* text) noexcept {
  if (!kxp_fits(text, N)) return KXC_E_INVALID_ARG;
  std::memcpy(field, text, std::strlen(text) + 1);
  return KXC_OK;
}

// The first `length` bytes of `bytes`, at most size - 1 of them, and a NUL.
inline void kxp_keep_text(char* field, std::size_t size, const char* bytes,
                          std::size_t length) noexcept {
  if (length > size - 1) length = size - 1;
  if (length != 0) std::memcpy(field, bytes, length);
  field[length] = '\0';
}

template <std::size_t N>
void kxp_keep_text(char (&field)[N], const char* text) noexcept {
  kxp_keep_text(field, N, text, std::strlen(text));
}

// IANA numbers of the character sets whose multi-byte characters a cut
// knows (any other set is cut as UTF-8 where the text is UTF-8).
inline constexpr int KXP_CHARSET_SHIFT_JIS = 17;

// How many of the first `length` bytes of `bytes` to keep in at most `max`
// bytes without splitting a character: a Shift_JIS text is stepped by its
// lead bytes; otherwise a UTF-8 sequence that would be cut is left out
// whole (bytes that do not form one are single characters).
inline std::size_t kxp_char_cut(const char* bytes, std::size_t length, std::size_t max,
                                int charset = 0) noexcept {
  if (length <= max) return length;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (charset == KXP_CHARSET_SHIFT_JIS) {
    std::size_t at = 0;
    while (at < max) {
      std::size_t width =
          (b[at] >= 0x81 && b[at] <= 0x9F) || (b[at] >= 0xE0 && b[at] <= 0xFC) ? 2 : 1;
      if (at + width > max) break;
      at += width;
    }
    return at;
  }
  // The lead byte of the sequence that holds byte `max`, at most 3 back.
  std::size_t lead = max;
  while (lead > 0 && max - lead < 3 && (b[lead] & 0xC0) == 0x80) --lead;
  unsigned char c = b[lead];
  std::size_t width = c >= 0xF0 && c <= 0xF4   ? 4
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xC2 && c <= 0xDF ? 2
                                               : 1;
  if (lead == max || width == 1 || lead + width > length) return max;
  for (std::size_t i = lead + 1; i < lead + width; ++i) {
    if ((b[i] & 0xC0) != 0x80) return max;
  }
  return lead + width <= max ? max : lead;
}

// kxp_keep_text, cut on a character boundary.
inline void kxp_keep_chars(char* field, std::size_t size, const char* bytes, std::size_t length,
                           int charset = 0) noexcept {
  kxp_keep_text(field, size, bytes, kxp_char_cut(bytes, length, size - 1, charset));
}
