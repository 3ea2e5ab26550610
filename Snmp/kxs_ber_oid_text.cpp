/*
 * Converts identifiers of any length between dotted text and BER content, without the shapes that
 * the inline paths share. Text is read from its end and written backwards, so no length is needed
 * beforehand. Content is read forwards, the joined first two arcs before the rest. Bad input ends
 * either conversion with a refusal or an error.
 */
#include "Snmp/kxs_ber_oid_text.h"

namespace kxs_ber {

namespace {

// A sub-identifier in base 128 in front of p; the new front.
unsigned char* put_base128(unsigned char* p, std::uint64_t value) noexcept {
  *--p = static_cast<unsigned char>(value & 0x7F);
  // Octets in front of the last carry the high bit: 300 becomes 0x82 0x2C.
  for (value >>= 7; value != 0; value >>= 7)
    *--p = static_cast<unsigned char>(0x80 | (value & 0x7F));
  return p;
}

}  // namespace

SKxsOidContent oid_content_from_end(const char* text, std::size_t length,
                                    unsigned char* end) noexcept {
  constexpr SKxsOidContent kMalformed{0, EKxsOidRefusal::malformed};
  unsigned char* p = end;
  std::uint32_t pending[2] = {0, 0};  // the two read last: [0] precedes [1]
  unsigned count = 0;
  std::size_t at = length;
  for (;;) {
    std::uint32_t sub_id = 0;
    std::size_t start = 0;
    if (!sub_id_before(text, at, &sub_id, &start)) return kMalformed;
    // pending[1] is neither of the first two: it can be written now.
    if (count >= 2) p = put_base128(p, pending[1]);
    pending[1] = pending[0];
    pending[0] = sub_id;
    ++count;
    if (start == 0) break;
    if (start == 1) return kMalformed;  // a leading "."
    at = start - 1;
  }
  if (count == 1) return {0, EKxsOidRefusal::one_sub_id};
  // 64 bits, because 2 * 40 plus a full 32-bit arc passes 32 bits.
  std::uint64_t joined = 0;
  if (!join_arcs(pending[0], pending[1], &joined)) return kMalformed;
  p = put_base128(p, joined);
  return {static_cast<std::size_t>(end - p), EKxsOidRefusal::none};
}

char* put_dotted_sub_id(const unsigned char* octets, std::size_t length, std::size_t* at,
                        char* out) noexcept {
  std::uint64_t sub_id = 0;
  if (read_base128(octets, length, at, kMaxSubId, &sub_id) != KXC_OK) return nullptr;
  *out++ = '.';
  return put_decimal(out, static_cast<std::uint32_t>(sub_id));
}

int oid_long_text(const unsigned char* octets, std::size_t length, char* text,
                  std::size_t* size) noexcept {
  std::size_t i = 0;
  // Empty content fails here, as there is no first octet to read.
  char* out = put_first_arcs(octets, length, &i, text);
  if (out == nullptr) return KXC_E_DECODE;
  while (i < length) {
    out = put_dotted_sub_id(octets, length, &i, out);
    if (out == nullptr) return KXC_E_DECODE;
  }
  *size = static_cast<std::size_t>(out - text);
  return KXC_OK;
}

}  // namespace kxs_ber
