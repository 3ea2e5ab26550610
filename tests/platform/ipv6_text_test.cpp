/*
 * Parses IPv6 texts from a table and checks acceptance, scope number and the link-local verdict. A
 * scope may be a number or an interface name, and brackets, blanks, host names and plain IPv4 are
 * refused.
 */
#include "platform/ipv6_text.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <string>

namespace {

TEST(Ipv6Text, StrictNumericTextWithAnOptionalScope) {
  const unsigned lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  struct Case {
    std::u16string text;
    bool valid;
    std::uint32_t scope;
    bool linkLocal;
  };
  // Link-local is fe80::/10, so febf::1 is the last block inside and fec0::1 the first outside.
  // The scope 4294967296 is 2^32, one more than 32 bits hold.
  const Case cases[] = {
      {u"::", true, 0, false},
      {u"2001:db8::1", true, 0, false},
      {u"fe80::1", true, 0, true},
      {u"fe80::1%3", true, 3, true},
      {u"fe80::1%0", true, 0, true},
      {u"febf::1", true, 0, true},
      {u"fec0::1", true, 0, false},
      {u"fe80::1%lo", true, lo, true},
      {u"::ffff:192.0.2.1", true, 0, false},
      {u"fe80::1%no-such-if", false, 0, false},
      {u"fe80::1%", false, 0, false},
      {u"fe80::1%4294967296", false, 0, false},
      {u"localhost", false, 0, false},
      {u"192.0.2.1", false, 0, false},
      {u" ::1", false, 0, false},
      {u"[::1]", false, 0, false},
      {u"1:2:3:4:5:6:7:8:9", false, 0, false},
      {u"fe80::\u0661", false, 0, false},
      {u"", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    platform::Ipv6Text address{};
    ASSERT_EQ(platform::parse_ipv6_text(c.text, &address), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address.scope_id, c.scope);
    EXPECT_EQ(platform::is_link_local(address), c.linkLocal);
  }
  // A null result pointer asks for the verdict alone.
  EXPECT_TRUE(platform::parse_ipv6_text(u"::1", nullptr));
}

}  // namespace
