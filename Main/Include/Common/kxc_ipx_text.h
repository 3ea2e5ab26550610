// IPX addresses as text: the network number as eight hexadecimal digits, ":",
// the node number as twelve ("00000000:000000000000" is the any-address).
#pragma once

constexpr unsigned KXC_IPX_TEXT_LENGTH = 21;
constexpr unsigned KXC_IPX_ADDRESS_BYTES = 10;  // network number 4, node number 6

// The address bytes of an IPX text, of either letter case; false (and
// nothing written) for any other text.
bool kxc_parse_ipx_text(const char* text, unsigned char bytes[KXC_IPX_ADDRESS_BYTES]) noexcept;

// The lower-case text of the address bytes, NUL-terminated.
void kxc_format_ipx_text(const unsigned char bytes[KXC_IPX_ADDRESS_BYTES],
                         char text[KXC_IPX_TEXT_LENGTH + 1]) noexcept;
