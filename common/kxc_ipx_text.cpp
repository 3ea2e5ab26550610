/*
 * Converts an IPX address between raw bytes and strict text: two hex digits per byte and one colon
 * after the fourth byte, with nothing before, between or after them.
 */
#include "kxc_ipx_text.h"

#include <cstring>

#include "common/kxc_asn_text.h"

namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool kxc_parse_ipx_text(const char* text, unsigned char bytes[KXC_IPX_ADDRESS_BYTES]) noexcept {
  if (text == nullptr) return false;
  unsigned char read[KXC_IPX_ADDRESS_BYTES];
  const char* p = text;
  for (unsigned i = 0; i < KXC_IPX_ADDRESS_BYTES; ++i) {
    // A text that is too short fails here or at a digit check: '\0' is neither ':' nor a hex
    // digit, so nothing behind the terminator is read.
    if (i == 4 && *p++ != ':') return false;
    int high = hex_value(p[0]);
    if (high < 0) return false;
    int low = hex_value(p[1]);
    if (low < 0) return false;
    read[i] = static_cast<unsigned char>(high * 16 + low);
    p += 2;
  }
  if (*p != '\0') return false;
  // Copied only once the whole text has passed, so bytes keeps its old content after a failure.
  std::memcpy(bytes, read, sizeof read);
  return true;
}

void kxc_format_ipx_text(const unsigned char bytes[KXC_IPX_ADDRESS_BYTES],
                         char text[KXC_IPX_TEXT_LENGTH + 1]) noexcept {
  char* p = text;
  for (unsigned i = 0; i < KXC_IPX_ADDRESS_BYTES; ++i) {
    if (i == 4) *p++ = ':';
    p += kxc_asn_text::write_hex(p, bytes[i], 2);
  }
  *p = '\0';
}
