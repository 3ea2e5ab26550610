// IPv6 address texts as the operator types them: the numeric address of
// RFC 4291 (an embedded IPv4 tail allowed), optionally followed by "%" and a
// scope: a decimal number, or the name of one of this machine's network
// interfaces. Strict: nothing is resolved, no blank or bracket is accepted,
// and a text that is not such an address is refused.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

struct Ipv6Text {
  unsigned char bytes[16];
  std::uint32_t scope_id;  // 0 when the text gave none (or "%0")
};

// true with the address in *out (which may be null) when `text` is valid.
bool parse_ipv6_text(std::u16string_view text, Ipv6Text* out);

// fe80::/10.
constexpr bool is_link_local(const Ipv6Text& a) {
  return a.bytes[0] == 0xFE && (a.bytes[1] & 0xC0) == 0x80;
}

}  // namespace platform
