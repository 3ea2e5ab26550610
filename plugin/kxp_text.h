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
