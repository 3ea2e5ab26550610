// Number texts of the value classes, read and written by hand: the values
// keep the conversions of a platform whose long has 32 bits, and no scanf
// whose overflow is undefined.
#pragma once
#include <cstdint>

namespace kxc_asn_text {

// Decimal in strtol's manner with a 32-bit long: leading white space, one
// sign, digits up to the first other character; beyond the range the
// nearest limit; no digits read as 0.
std::int32_t read_int32(const char* text) noexcept;
// The same in strtoul's manner: a minus sign negates modulo 2^32, a number
// beyond 4294967295 gives 4294967295.
std::uint32_t read_uint32(const char* text) noexcept;

// Steps through a text as scanf steps through it for a format of %d, %x
// and literal characters: a conversion skips white space and takes one
// sign; a literal must come next, exactly.
class CScanner {
 public:
  explicit CScanner(const char* text) noexcept : m_at(text) {}

  // %d. Numbers far beyond the int range come out as +-(1 << 40).
  bool decimal(std::int64_t* value) noexcept;
  // %x, or %Nx with width N (0: none, when a 0x prefix is also taken).
  // low: the number modulo 2^32; beyond: it did not fit 32 bits.
  bool hex(unsigned width, std::uint32_t* low, bool* beyond) noexcept;
  bool literal(char c) noexcept;

 private:
  void skip_space() noexcept;

  const char* m_at;
};

// Whole formats: conversions, each followed by the literal that the format
// has after it (0 for none). The results count the numbers read, as scanf's do.
unsigned scan_decimals(const char* text, const char* literals, unsigned n,
                       std::int64_t* values) noexcept;
struct SHexField {
  unsigned width;
  char literal;
};
unsigned scan_hexes(const char* text, const SHexField* fields, unsigned n, std::uint32_t* low,
                    bool* beyond) noexcept;

// The texts of numbers, without terminator; the results are their lengths.
constexpr unsigned kMaxDigits = 20;
unsigned write_uint64(char* out, std::uint64_t value) noexcept;
unsigned write_int32(char* out, std::int32_t value) noexcept;
// Lower-case hexadecimal, at least min_digits digits.
unsigned write_hex(char* out, std::uint32_t value, unsigned min_digits) noexcept;

}  // namespace kxc_asn_text
