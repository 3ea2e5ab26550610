/*
 * Converts byte strings to UTF-16 and back under named character sets and compares the results
 * with fixed texts. The cases run from valid round trips through malformed and unmappable input to
 * long text, an unknown set name and the set taken from LC_ALL. The last test changes the process
 * environment and leaves LC_ALL unset.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::from_utf16;
using platform::to_utf16;

TEST(CodePage, ValidTextRoundTrips) {
  // The literal is split because a hex escape swallows every hex digit after it, so the e would
  // otherwise join \x9F.
  EXPECT_EQ(to_utf16("Gr\xC3\xBC\xC3\x9F"
                     "e \xE6\x97\xA5",
                     "UTF-8"),
            u"Grüße 日");
  EXPECT_EQ(from_utf16(u"Grüße 日", "UTF-8"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE6\x97\xA5");
  EXPECT_EQ(to_utf16("caf\xE9", "ISO-8859-1"), u"café");
  EXPECT_EQ(from_utf16(u"café", "ISO-8859-1"), "caf\xE9");
  EXPECT_EQ(to_utf16("\xF0\x9F\x96\xA8", "UTF-8"), u"\U0001F5A8");
  EXPECT_EQ(to_utf16("", "UTF-8"), u"");
}

TEST(CodePage, InvalidInputIsReplacedNeverDropped) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},              // cut off at the end
      {"x\xE6\x97", u"x\uFFFD\uFFFD"},  // cut off after two of three bytes
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf16(c.in, "UTF-8"), c.out);

  EXPECT_EQ(from_utf16(u"a日b", "ISO-8859-1"), "a?b");
  // U+1F5A8 takes two UTF-16 units, yet the pair must give one question mark, not two.
  EXPECT_EQ(from_utf16(u"\U0001F5A8!", "ISO-8859-1"), "?!");
  std::u16string lone_surrogate = u"a";
  lone_surrogate.push_back(0xD800);
  lone_surrogate += u"b";
  EXPECT_EQ(from_utf16(lone_surrogate, "UTF-8"), "a?b");
}

TEST(CodePage, LongTextCrossesTheInnerBuffer) {
  std::string in(5000, 'x');
  in += "\xFF";
  in += std::string(5000, 'y');
  std::u16string out = to_utf16(in, "UTF-8");
  // 5000 + 1 + 5000: the bad byte becomes exactly one unit and no neighbour is lost or repeated.
  ASSERT_EQ(out.size(), 10001u);
  EXPECT_EQ(out[5000], u'\uFFFD');
  EXPECT_EQ(from_utf16(out, "ASCII").size(), 10001u);
}

TEST(CodePage, UnknownCharsetActsAsAscii) {
  EXPECT_EQ(to_utf16("ab\xE9", "NO-SUCH-SET"), u"ab\uFFFD");
  EXPECT_EQ(from_utf16(u"abé", "NO-SUCH-SET"), "ab?");
}

TEST(CodePage, SystemCodePageFollowsTheLocale) {
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(platform::system_code_page(), "UTF-8");
  EXPECT_EQ(platform::system_cp_to_utf16("\xC3\xA9"), u"é");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(platform::system_code_page(), "ANSI_X3.4-1968");
  EXPECT_EQ(platform::utf16_to_system_cp(u"é"), "?");
  // Named but not installed: its character set still counts.
  setenv("LC_ALL", "xx_YY.ISO-8859-1", 1);
  EXPECT_EQ(platform::system_code_page(), "ISO-8859-1");
  unsetenv("LC_ALL");
}

}  // namespace
