/*
 * Converts between numbers and text with no help from the locale or scanf. The single-number
 * readers and the scanner's decimal conversion share read_decimal, which saturates just past a
 * limit set by its caller; the caller then maps the saturated magnitude to its own result. The
 * whole-format functions run a scanner along the text and stop at the first mismatch. Input must
 * end in a null character, as no length is passed.
 */
#include "common/kxc_asn_text.h"

#include <charconv>

namespace kxc_asn_text {

namespace {

// White space as the C locale's isspace has it, whatever the locale.
bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits after white space and a sign; saturates at limit + 1, so callers
// see whether limit was passed.
struct Decimal {
  bool negative = false;
  bool any = false;
  std::uint64_t magnitude = 0;
};

// Moves p past a sign even when no digit follows, so a caller that must not consume a failed
// number passes a copy.
Decimal read_decimal(const char*& p, std::uint64_t limit) noexcept {
  Decimal d;
  if (*p == '+' || *p == '-') d.negative = *p++ == '-';
  for (; is_digit(*p); ++p) {
    d.any = true;
    // Cannot overflow: the magnitude is at most limit here, and limit stays far below 2^60.
    // Further digits are consumed but change nothing.
    if (d.magnitude <= limit) d.magnitude = d.magnitude * 10 + static_cast<unsigned>(*p - '0');
    if (d.magnitude > limit) d.magnitude = limit + 1;
  }
  return d;
}

const char* skip_spaces(const char* p) noexcept {
  while (is_space(*p)) ++p;
  return p;
}

}  // namespace

std::int32_t read_int32(const char* text) noexcept {
  const char* p = skip_spaces(text);
  // The limit is 2^31, not INT32_MAX, so that "-2147483648" is still read exactly.
  Decimal d = read_decimal(p, std::uint64_t{1} << 31);
  if (d.negative) {
    return d.magnitude >= (std::uint64_t{1} << 31) ? INT32_MIN
                                                   : -static_cast<std::int32_t>(d.magnitude);
  }
  return d.magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(d.magnitude);
}

std::uint32_t read_uint32(const char* text) noexcept {
  const char* p = skip_spaces(text);
  Decimal d = read_decimal(p, UINT32_MAX);
  // Tested before the sign is applied: "-4294967296" gives 4294967295, while "-5" gives
  // 4294967291.
  if (d.magnitude > UINT32_MAX) return UINT32_MAX;
  auto value = static_cast<std::uint32_t>(d.magnitude);
  return d.negative ? 0u - value : value;
}

void CScanner::skip_space() noexcept { m_at = skip_spaces(m_at); }

bool CScanner::decimal(std::int64_t* value) noexcept {
  skip_space();
  const char* p = m_at;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 40;
  // With kLimit - 1 as the limit, saturation yields exactly kLimit.
  Decimal d = read_decimal(p, kLimit - 1);
  if (!d.any) return false;
  m_at = p;
  auto magnitude = static_cast<std::int64_t>(d.magnitude);
  *value = d.negative ? -magnitude : magnitude;
  return true;
}

bool CScanner::hex(unsigned width, std::uint32_t* low, bool* beyond) noexcept {
  skip_space();
  const char* p = m_at;
  // The width counts the sign but not the white space before it: width 4 on "-12345" takes "-123",
  // so low is 0xFFFFFEDD.
  const char* end = width == 0 ? nullptr : p + width;
  auto room = [&] { return end == nullptr || p < end; };
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (width == 0 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
  std::uint32_t value = 0;
  bool over = false;
  bool any = false;
  for (int digit; room() && (digit = hex_digit(*p)) >= 0; ++p) {
    any = true;
    // Looks at the top four bits before the shift drops them: "123456789" sets over and leaves
    // 0x23456789, while leading zeros do no harm.
    over = over || (value >> 28) != 0;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  if (!any) return false;
  m_at = p;
  *low = negative ? 0u - value : value;
  *beyond = over;
  return true;
}

bool CScanner::literal(char c) noexcept {
  if (*m_at != c) return false;
  ++m_at;
  return true;
}

unsigned scan_decimals(const char* text, const char* literals, unsigned n,
                       std::int64_t* values) noexcept {
  CScanner scan(text);
  for (unsigned i = 0; i < n; ++i) {
    if (!scan.decimal(&values[i])) return i;
    // Number i is already stored, hence i + 1. The last number needs no literal, so n - 1 literals
    // are enough.
    if (i + 1 < n && !scan.literal(literals[i])) return i + 1;
  }
  return n;
}

unsigned scan_hexes(const char* text, const SHexField* fields, unsigned n, std::uint32_t* low,
                    bool* beyond) noexcept {
  CScanner scan(text);
  for (unsigned i = 0; i < n; ++i) {
    if (!scan.hex(fields[i].width, &low[i], &beyond[i])) return i;
    if (fields[i].literal != 0 && !scan.literal(fields[i].literal)) return i + 1;
  }
  return n;
}

unsigned write_uint64(char* out, std::uint64_t value) noexcept {
  return static_cast<unsigned>(std::to_chars(out, out + kMaxDigits, value).ptr - out);
}

unsigned write_int32(char* out, std::int32_t value) noexcept {
  return static_cast<unsigned>(std::to_chars(out, out + kMaxDigits, value).ptr - out);
}

unsigned write_hex(char* out, std::uint32_t value, unsigned min_digits) noexcept {
  char digits[8];
  unsigned n = static_cast<unsigned>(std::to_chars(digits, digits + 8, value, 16).ptr - digits);
  unsigned length = 0;
  // 0x1f with min_digits 4 has n = 2, so two zeros go first, giving "001f" and length 4.
  for (; length + n < min_digits; ++length) out[length] = '0';
  for (unsigned i = 0; i < n; ++i) out[length++] = digits[i];
  return length;
}

}  // namespace kxc_asn_text
