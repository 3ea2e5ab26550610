// An object identifier's dotted text and its BER content, both ways. The
// identifiers of one message mostly share their first sub-identifiers
// (columns of one table, objects of one group), so each direction keeps a
// shape of the identifier it did last and the next one reuses what they
// share. The short paths are inline: they run for every binding.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Snmp/kxs_ber_primitives.h"

// Why a text gave no content.
enum class EKxsOidRefusal : unsigned char {
  none,
  malformed,   // not sub-identifiers that BER can carry
  one_sub_id,  // BER joins the first two: one alone has no form
  no_memory,
};

// Content octets written for a text, or why there are none.
struct SKxsOidContent {
  std::size_t size;
  EKxsOidRefusal refusal;

  bool ok() const noexcept { return refusal == EKxsOidRefusal::none; }
};

// What the encoder knows of the identifier it wrote last, so that the next
// one keeps the octets of the sub-identifiers they share instead of reading
// its text again.
struct CKxsOidShape {
  // Texts shorter than this are read forwards and shared; longer ones,
  // with more sub-identifiers, are read from their end.
  static constexpr unsigned kMaxText = 128;

  const char* text = nullptr;
  unsigned length = 0;  // 0: nothing to share
  // At the offset of each "." and of the end of the text: the content
  // octets of the sub-identifiers in front of it; 0 behind the first, which
  // travels joined with the second.
  unsigned char octets_before[kMaxText];
  // Its BER content, never longer than its text; the next identifier
  // writes its own behind the octets they share.
  unsigned char content[kMaxText];
};

// What the decoder knows of the identifier it read last: its content and
// text, so that the next one takes the text of the leading sub-identifiers
// they share instead of writing it again.
struct CKxsOidTextShape {
  static constexpr unsigned kMaxContent = 128;  // contents shorter than this

  const unsigned char* content = nullptr;  // in the message
  unsigned length = 0;                     // 0: nothing to share
  unsigned first_end = 0;                  // where the first two arcs end in the content
  // At each offset of the content where a sub-identifier ends: where it
  // ends in the text.
  unsigned short text_end[kMaxContent];
  // Three digits and a dot an octet at most, and room for writing four
  // characters where fewer count.
  char text[4 * kMaxContent + 4];
};

namespace kxs_ber {

// --- Text to content

// The sub-identifier that ends at text[end]; its first character's offset
// goes to start. False when it is empty, not decimal or above 32 bits.
inline bool sub_id_before(const char* text, std::size_t end, std::uint32_t* value,
                          std::size_t* start) noexcept {
  std::size_t at = end;
  while (at > 0 && text[at - 1] != '.') --at;
  std::size_t digits = end - at;
  if (digits == 0 || digits > 10) return false;
  std::uint64_t number = 0;
  for (std::size_t i = at; i < end; ++i) {
    unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
    if (digit > 9) return false;
    number = number * 10 + digit;
  }
  if (number > kMaxSubId) return false;
  *value = static_cast<std::uint32_t>(number);
  *start = at;
  return true;
}

// The first two arcs as BER joins them: only 0, 1 and 2 exist, and under 0
// and 1 the second is below 40. False when they cannot be joined.
inline bool join_arcs(std::uint32_t first, std::uint32_t second, std::uint64_t* joined) noexcept {
  if (first > 2 || (first < 2 && second >= 40)) return false;
  *joined = std::uint64_t{first} * 40 + second;
  return true;
}

// The content of a text of any length, read from its end and written so
// that it ends at end; it never takes more bytes than the text has
// characters.
SKxsOidContent oid_content_from_end(const char* text, std::size_t length,
                                    unsigned char* end) noexcept;

// Copies n bytes (n up to 127, usually ten or so) without a call: two
// overlapping fixed-size copies cover any n from 2 to 16.
inline void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t n) noexcept {
  for (; n > 16; n -= 16, to += 16, from += 16) std::memcpy(to, from, 16);
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

inline std::uint64_t load_word(const unsigned char* p) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether the n bytes at a and b are the same. Identifier texts mostly have
// 8 to 32 characters: those are compared as overlapping words.
inline bool same_bytes(const void* a, const void* b, std::size_t n) noexcept {
  if (n < 8 || n > 32) return std::memcmp(a, b, n) == 0;
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  std::uint64_t diff =
      (load_word(x) ^ load_word(y)) | (load_word(x + n - 8) ^ load_word(y + n - 8));
  if (n > 16)
    diff |= (load_word(x + 8) ^ load_word(y + 8)) | (load_word(x + n - 16) ^ load_word(y + n - 16));
  return diff == 0;
}

// Characters (or bytes) at the start of a and b that are the same, up to n.
inline std::size_t common_prefix(const void* a, const void* b, std::size_t n) noexcept {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t u = 0;
    std::uint64_t v = 0;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    if (u != v) return i + static_cast<std::size_t>(__builtin_ctzll(u ^ v)) / 8;  // little-endian
  }
  while (i < n && x[i] == y[i]) ++i;
  return i;
}

// Where the leading sub-identifiers that text shares whole with the last
// identifier end: the offset of the "." behind them or of text's end; 0
// when they share none.
inline std::size_t shared_end(const char* text, std::size_t length,
                              const CKxsOidShape& last) noexcept {
  if (last.length == 0) return 0;
  std::size_t same = common_prefix(text, last.text, std::min<std::size_t>(length, last.length));
  // Both texts end or have a "." there: all up to it is shared.
  if ((same == length || text[same] == '.') && (same == last.length || last.text[same] == '.')) {
    return same;
  }
  while (same > 0 && text[same - 1] != '.') --same;
  return same == 0 ? 0 : same - 1;
}

// Octets of a sub-identifier in base 128.
inline unsigned base128_size(std::uint64_t value) noexcept {
  if (value < 0x80) return 1;  // most of them
  return static_cast<unsigned>(70 - __builtin_clzll(value)) / 7;
}

// The decimal sub-identifier at s[*at]; *at then is behind it. False when
// it is empty, has more than ten digits or is above 32 bits.
inline bool read_decimal(const unsigned char* s, std::size_t length, std::size_t* at,
                         std::uint32_t* out) noexcept {
  std::size_t i = *at;
  std::uint64_t number = 0;
  for (unsigned digit; i != length && (digit = s[i] - static_cast<unsigned>('0')) <= 9; ++i) {
    number = number * 10 + digit;
  }
  if (i - *at - 1 >= 10 || number > kMaxSubId) return false;  // empty wraps around
  *out = static_cast<std::uint32_t>(number);
  *at = i;
  return true;
}

// A sub-identifier in base 128 at out[n]; the new count of octets.
inline std::size_t append_base128(unsigned char* out, std::size_t n, std::uint64_t value) noexcept {
  if (value < 0x80) {
    out[n] = static_cast<unsigned char>(value);
    return n + 1;
  }
  std::size_t last = n + base128_size(value) - 1;
  out[last] = static_cast<unsigned char>(value & 0x7F);
  for (std::size_t k = last; k > n;) {
    value >>= 7;
    out[--k] = static_cast<unsigned char>(0x80 | (value & 0x7F));
  }
  return last + 1;
}

// The content of a text of 1 to CKxsOidShape::kMaxText - 1 characters,
// written so that it ends at end: the first two sub-identifiers as one,
// then the others; the octets of the sub-identifiers it shares with the
// identifier `shape` describes are kept from there. It never takes more
// bytes than the text has characters. `shape` then describes this
// identifier (length 0 when it cannot be shared). Inlined where it is
// used, sparing each identifier a call's frame.
[[gnu::always_inline]] inline SKxsOidContent oid_content(const char* text, std::size_t length,
                                                         unsigned char* end,
                                                         CKxsOidShape* shape) noexcept {
  constexpr SKxsOidContent kMalformed{0, EKxsOidRefusal::malformed};
  std::size_t i = shared_end(text, length, *shape);
  unsigned char* before = shape->octets_before;
  unsigned char* out = shape->content;
  std::size_t n = i == 0 ? 0 : before[i];
  shape->length = 0;  // until this one is written whole
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  if (n == 0) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint64_t joined = 0;
    i = 0;
    if (!read_decimal(s, length, &i, &first)) return kMalformed;
    if (i == length) return {0, EKxsOidRefusal::one_sub_id};
    before[i++] = 0;
    if (s[i - 1] != '.' || !read_decimal(s, length, &i, &second) ||
        !join_arcs(first, second, &joined)) {
      return kMalformed;
    }
    n = append_base128(out, 0, joined);
    before[i] = static_cast<unsigned char>(n);
  }
  // What follows: a "." and more sub-identifiers, or nothing.
  while (i != length) {
    std::size_t left = length - i;
    unsigned first = left > 1 ? s[i + 1] - static_cast<unsigned>('0') : 10;
    if (s[i] != '.' || first > 9) return kMalformed;
    if (left == 2 || s[i + 2] == '.') {
      // Mostly one or two digits: one octet.
      out[n++] = static_cast<unsigned char>(first);
      i += 2;
    } else if (unsigned second = s[i + 2] - static_cast<unsigned>('0');
               second <= 9 && (left == 3 || s[i + 3] == '.')) {
      out[n++] = static_cast<unsigned char>(10 * first + second);
      i += 3;
    } else {
      std::uint32_t sub_id = 0;
      ++i;
      if (!read_decimal(s, length, &i, &sub_id)) return kMalformed;
      n = append_base128(out, n, sub_id);
    }
    before[i] = static_cast<unsigned char>(n);
  }
  copy_bytes(end - n, out, n);
  shape->text = text;
  shape->length = static_cast<unsigned>(length);
  return {n, EKxsOidRefusal::none};
}

// --- Content to text

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* put_decimal(char* out, std::uint32_t value) noexcept {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  char digits[10];
  char* p = digits + sizeof digits;
  while (value >= 100) {
    unsigned pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * value, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  std::size_t n = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, n);
  return out + n;
}

// "." and the decimal digits of each one-octet sub-identifier, 0 to 127,
// padded to four characters, and how many of them count.
struct CDotDecimal {
  char text[4];
  unsigned length;
};

constexpr std::array<CDotDecimal, 128> make_dot_decimals() noexcept {
  std::array<CDotDecimal, 128> table{};
  for (unsigned v = 0; v < 128; ++v) {
    CDotDecimal& d = table[v];
    d.text[0] = '.';
    if (v >= 100) {
      d.text[1] = static_cast<char>('0' + v / 100);
      d.text[2] = static_cast<char>('0' + v / 10 % 10);
      d.text[3] = static_cast<char>('0' + v % 10);
      d.length = 4;
    } else if (v >= 10) {
      d.text[1] = static_cast<char>('0' + v / 10);
      d.text[2] = static_cast<char>('0' + v % 10);
      d.length = 3;
    } else {
      d.text[1] = static_cast<char>('0' + v);
      d.length = 2;
    }
  }
  return table;
}

inline constexpr std::array<CDotDecimal, 128> kDotDecimals = make_dot_decimals();

// A sub-identifier in base 128 from octets[*at]; above limit is refused.
inline int read_base128(const unsigned char* octets, std::size_t length, std::size_t* at,
                        std::uint64_t limit, std::uint64_t* out) noexcept {
  std::uint64_t sub_id = 0;
  unsigned octet = 0x80;
  while ((octet & 0x80) != 0) {
    if (*at == length) {
      log_error("decode error. oid format is wrong.");
      return KXC_E_DECODE;
    }
    octet = octets[(*at)++];
    sub_id = (sub_id << 7) | (octet & 0x7F);
    if (sub_id > limit) return KXC_E_DECODE;
  }
  *out = sub_id;
  return KXC_OK;
}

// The first sub-identifier of the content, which holds the first two arcs
// (so it may pass 32 bits by 80), as their text at out: the end of the
// text, or null when the content is not BER.
inline char* put_first_arcs(const unsigned char* octets, std::size_t length, std::size_t* at,
                            char* out) noexcept {
  std::uint64_t sub_id = 0;
  if (read_base128(octets, length, at, kMaxSubId + 80, &sub_id) != KXC_OK) return nullptr;
  std::uint64_t arc = std::min<std::uint64_t>(sub_id / 40, 2);
  out = put_decimal(out, static_cast<std::uint32_t>(arc));
  *out++ = '.';
  return put_decimal(out, static_cast<std::uint32_t>(sub_id - 40 * arc));
}

// A sub-identifier of more than one octet from octets[*at], as "." and its
// digits at out: the end of the text, or null when it is not BER. Kept out
// of the loop of one-octet sub-identifiers, which it would slow.
[[gnu::noinline]] char* put_dotted_sub_id(const unsigned char* octets, std::size_t length,
                                          std::size_t* at, char* out) noexcept;

// The text of 1 to CKxsOidTextShape::kMaxContent - 1 content octets, in
// last->text; its length goes to size. The text of the leading
// sub-identifiers whose octets equal those of the identifier `last`
// describes is kept from there; `last` then describes this one (length 0
// when it failed). Inlined where it is used, as oid_content is.
[[gnu::always_inline]] inline int oid_text(const unsigned char* octets, std::size_t length,
                                           CKxsOidTextShape* last, std::size_t* size) noexcept {
  char* const text = last->text;
  char* out = text;
  std::size_t i = 0;
  if (last->length != 0) {
    // The sub-identifiers whose octets equal the last identifier's keep
    // their text, which is still in place.
    std::size_t same =
        common_prefix(octets, last->content, std::min<std::size_t>(length, last->length));
    while (same > 0 && (octets[same - 1] & 0x80) != 0) --same;  // back to a whole one
    if (same >= last->first_end) {
      i = same;
      out = text + last->text_end[same - 1];
    }
  }
  last->length = 0;  // until this one is read whole
  if (i == 0) {
    if ((out = put_first_arcs(octets, length, &i, out)) == nullptr) return KXC_E_DECODE;
    last->first_end = static_cast<unsigned>(i);
    last->text_end[i - 1] = static_cast<unsigned short>(out - text);
  }
  while (i < length) {
    unsigned octet = octets[i];
    if (octet < 0x80) {  // most sub-identifiers: one octet
      const CDotDecimal& d = kDotDecimals[octet];
      std::memcpy(out, d.text, sizeof d.text);
      out += d.length;
      ++i;
    } else {
      out = put_dotted_sub_id(octets, length, &i, out);
      if (out == nullptr) return KXC_E_DECODE;
    }
    last->text_end[i - 1] = static_cast<unsigned short>(out - text);
  }
  last->content = octets;
  last->length = static_cast<unsigned>(length);
  *size = static_cast<std::size_t>(out - text);
  return KXC_OK;
}

// The text of content octets of any length, into text, which has room for
// 4 * length + 2 characters; its length goes to size.
int oid_long_text(const unsigned char* octets, std::size_t length, char* text,
                  std::size_t* size) noexcept;

}  // namespace kxs_ber
