/*
 * Works out how a character set splits bytes into characters and walks text by that rule. A set's
 * name is reduced to a scheme, the length of a character follows from the scheme and the bytes at
 * hand, and the search advances by those lengths. Where no part of a longer character can equal
 * the wanted byte, it scans plain bytes instead.
 */
#include "platform/mbcs.h"

#include <cstring>
#include <exception>

#include "platform/codepage.h"

namespace platform {
namespace {

// Upper case without '-' and '_': "Shift_JIS", "SHIFT-JIS" and "shiftjis" are one name.
bool same_name(std::string_view name, std::string_view key) noexcept {
  // k counts the key characters matched so far. The check after the loop refuses a name that is
  // only the start of a key, such as "SJI" for "SJIS". Keys must be upper case without separators.
  std::size_t k = 0;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (k == key.size() || key[k] != c) return false;
    ++k;
  }
  return k == key.size();
}

bool is_continuation(unsigned char b) noexcept { return b >= 0x80 && b <= 0xBF; }

std::size_t utf8_length(const unsigned char* p, std::size_t remaining) noexcept {
  // 0xC0, 0xC1 and bytes above 0xF4 start no UTF-8 character and count as one byte, like a stray
  // continuation byte.
  std::size_t n = p[0] >= 0xC2 && p[0] <= 0xDF   ? 2
                  : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                  : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4
                                                 : 1;
  if (n > remaining) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (!is_continuation(p[i])) return 1;
  }
  return n;
}

}  // namespace

MbScheme mb_scheme_of(std::string_view charset) noexcept {
  if (same_name(charset, "UTF8")) return MbScheme::utf8;
  for (std::string_view key : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI"}) {
    if (same_name(charset, key)) return MbScheme::shift_jis;
  }
  for (std::string_view key : {"GBK", "CP936", "GB18030", "GB2312", "EUCCN", "BIG5", "BIG5HKSCS",
                               "CP950", "EUCKR", "CP949", "UHC"}) {
    if (same_name(charset, key)) return MbScheme::dbcs;
  }
  return MbScheme::single_byte;
}

MbScheme system_mb_scheme() noexcept {
  static const MbScheme scheme = [] {
    try {
      // An exception leaving this noexcept function would end the process. The single-byte
      // fallback, once taken, is kept like any other result.
      return mb_scheme_of(system_code_page());
    } catch (const std::exception&) {
      return MbScheme::single_byte;
    }
  }();
  return scheme;
}

std::size_t mb_char_length(MbScheme scheme, const char* text, std::size_t remaining) noexcept {
  if (remaining == 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  bool lead = false;
  switch (scheme) {
    case MbScheme::single_byte:
      return 1;
    case MbScheme::utf8:
      return utf8_length(p, remaining);
    case MbScheme::shift_jis:
      lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
      break;
    case MbScheme::dbcs:
      lead = p[0] >= 0x81 && p[0] <= 0xFE;
      break;
  }
  // A lead byte takes whatever follows it, as the platform's tables do, but
  // never the terminator.
  return lead && remaining > 1 && p[1] != 0 ? 2 : 1;
}

std::size_t mb_find_char(MbScheme scheme, const char* text, std::size_t length, std::size_t start,
                         char c) noexcept {
  if (start >= length) return mb_npos;
  // No multibyte character of these schemes holds a byte below 0x80.
  if (scheme == MbScheme::single_byte ||
      (scheme == MbScheme::utf8 && static_cast<unsigned char>(c) < 0x80)) {
    const void* hit = std::memchr(text + start, c, length - start);
    return hit == nullptr ? mb_npos : static_cast<const char*>(hit) - text;
  }
  // In Shift_JIS the bytes 0x83 0x5C are one character whose second byte equals a backslash; the
  // step of 2 passes over it. The length is at least 1 because i < length, so the loop always
  // advances.
  for (std::size_t i = start; i < length; i += mb_char_length(scheme, text + i, length - i)) {
    if (text[i] == c) return i;
  }
  return mb_npos;
}

}  // namespace platform
