/*
 * Checks how character set names map to multibyte schemes and how a byte search steps over whole
 * characters. The search must not report a byte that is only the tail of a longer character, such
 * as a backslash value inside Shift_JIS.
 */
#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::MbScheme;

TEST(Mbcs, SchemeOfCharsetNames) {
  struct Row {
    const char* name;
    MbScheme scheme;
  };
  // Spelling variants and upper or lower case lead to the same scheme. A name without a multibyte
  // scheme here, even UTF-16 or an empty one, falls back to single bytes.
  const Row rows[] = {
      {"UTF-8", MbScheme::utf8},
      {"utf8", MbScheme::utf8},
      {"SHIFT_JIS", MbScheme::shift_jis},
      {"sjis", MbScheme::shift_jis},
      {"CP932", MbScheme::shift_jis},
      {"GBK", MbScheme::dbcs},
      {"BIG5", MbScheme::dbcs},
      {"EUC-KR", MbScheme::dbcs},
      {"ISO-8859-1", MbScheme::single_byte},
      {"ANSI_X3.4-1968", MbScheme::single_byte},
      {"", MbScheme::single_byte},
      {"UTF-16", MbScheme::single_byte},
  };
  for (const Row& r : rows) EXPECT_EQ(platform::mb_scheme_of(r.name), r.scheme) << r.name;
}

TEST(Mbcs, SecondBytesOfDoubleByteCharactersDoNotMatch) {
  struct Row {
    MbScheme scheme;
    std::string text;
    std::size_t start;
    char c;
    std::size_t at;
  };
  const std::size_t none = platform::mb_npos;
  // Positions count bytes. In "a\x83\x5C." the pair fills bytes 1 and 2, so the dot is at 3. In
  // the first dbcs row the pair's second byte 0x40 is itself '@', so the match is the separate one
  // at 2.
  const Row rows[] = {
      // 0x83 0x5C is one Shift_JIS character whose second byte is '\'.
      {MbScheme::shift_jis, "\x83\x5C", 0, '\\', none},
      {MbScheme::shift_jis, "\x83\x5C\\", 0, '\\', 2},
      {MbScheme::shift_jis, "a\x83\x5C.", 0, '.', 3},
      {MbScheme::shift_jis, "\xA1\\", 0, '\\', 1},  // 0xA1 is a single-byte kana
      {MbScheme::single_byte, "\x83\x5C", 0, '\\', 1},
      {MbScheme::dbcs, "\x81\x40@", 0, '@', 2},
      {MbScheme::dbcs, "\x81", 0, '\x81', 0},  // a lead byte at the end stands alone
      {MbScheme::utf8, "\xC3\xA9.", 0, '\xA9', none},
      {MbScheme::utf8, "\xC3\xA9.", 0, '.', 2},
      {MbScheme::utf8, "\xC3.\xA9", 0, '\xA9', 2},  // a broken sequence is single bytes
      {MbScheme::utf8, "ab.", 3, '.', none},
      {MbScheme::utf8, "a.b.", 2, '.', 3},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(platform::mb_find_char(r.scheme, r.text.data(), r.text.size(), r.start, r.c), r.at)
        << static_cast<int>(r.scheme) << " row text size " << r.text.size();
  }
}

}  // namespace
