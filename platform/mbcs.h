// Multibyte text of the system code page: where characters begin, so that a
// search for a byte does not match the second byte of a double-byte character.
#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

// How a code page splits text into characters.
enum class MbScheme {
  single_byte,
  utf8,
  shift_jis,  // lead bytes 0x81-0x9F and 0xE0-0xFC
  dbcs,       // lead bytes 0x81-0xFE (GBK, Big5, the Korean sets)
};

// The scheme of a character-set name as system_code_page() gives it
// ("UTF-8", "SHIFT_JIS", "GBK", "ISO-8859-1"...); unknown sets are single-byte.
MbScheme mb_scheme_of(std::string_view charset) noexcept;

// The scheme of the system code page, looked up once.
MbScheme system_mb_scheme() noexcept;

// Bytes of the character that starts at text[0]; 1 when `remaining` is 1, for
// a lead byte without its trail byte and for bytes that begin no valid
// character. 0 only when `remaining` is 0.
std::size_t mb_char_length(MbScheme scheme, const char* text, std::size_t remaining) noexcept;

// The index of the first character at or after `start` that is the byte c, or
// npos. `start` is taken as the beginning of a character.
inline constexpr std::size_t mb_npos = static_cast<std::size_t>(-1);
std::size_t mb_find_char(MbScheme scheme, const char* text, std::size_t length, std::size_t start,
                         char c) noexcept;

}  // namespace platform
