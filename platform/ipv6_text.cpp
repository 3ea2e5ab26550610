/*
 * Turns UTF-16 text into sixteen address bytes and a scope number. The text is narrowed to
 * printable ASCII, cut at the first "%", and the two parts are parsed one after the other. The
 * result is built in a local and copied out at the end, so a refused text leaves the caller's
 * struct as it was.
 */
#include "platform/ipv6_text.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

bool ToAscii(std::u16string_view text, std::string& out) {
  out.clear();
  for (char16_t c : text) {
    if (c <= u' ' || c > u'~') return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

bool ParseScope(const std::string& scope, std::uint32_t* id) {
  if (scope.empty()) return false;
  if (scope.find_first_not_of("0123456789") == std::string::npos) {
    // Ten digits hold UINT32_MAX (4294967295), and the limit keeps std::stoull from throwing on
    // overflow. 4294967296 passes here and is refused by the range check below.
    if (scope.size() > 10) return false;
    const unsigned long long value = std::stoull(scope);
    if (value > UINT32_MAX) return false;
    *id = static_cast<std::uint32_t>(value);
    return true;
  }
  // A name must be one of this machine's interfaces.
  if (scope.size() >= IF_NAMESIZE) return false;
  const unsigned index = if_nametoindex(scope.c_str());
  if (index == 0) return false;
  *id = index;
  return true;
}

}  // namespace

bool parse_ipv6_text(std::u16string_view text, Ipv6Text* out) {
  std::string ascii;
  if (text.empty() || !ToAscii(text, ascii)) return false;
  const std::size_t percent = ascii.find('%');
  const std::string address = ascii.substr(0, percent);
  Ipv6Text parsed{};
  // inet_pton reads numeric text only: it never asks a resolver.
  in6_addr binary{};
  if (inet_pton(AF_INET6, address.c_str(), &binary) != 1) return false;
  std::memcpy(parsed.bytes, &binary, sizeof parsed.bytes);
  // "fe80::1%" has an empty scope and is refused as a whole.
  if (percent != std::string::npos && !ParseScope(ascii.substr(percent + 1), &parsed.scope_id))
    return false;
  if (out != nullptr) *out = parsed;
  return true;
}

}  // namespace platform
