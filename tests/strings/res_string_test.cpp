#include "updater/engine/res_string.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

// A small module: English blocks 9 and 10, German block 9 only (with 130
// absent), and a damaged block whose length runs past its end.
constexpr char16_t kEnglish9[] = {5, u'T', u'i', u't', u'l', u'e', 0, 2, u'O', u'K', 0,
                                  0, 0,    0,    0,    0,    0,    0, 0, 0,    0};
constexpr char16_t kEnglish10[] = {0,    0, 0, 0, 0, 0, 0, 3, u'N', u'e',
                                   u'w', 0, 0, 0, 0, 0, 0, 0, 0};
constexpr char16_t kGerman9[] = {5, u'T', u'i', u't', u'e', u'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr char16_t kDamaged9[] = {40, u'x', u'y'};
constexpr platform::StringBlock kBlocks[] = {
    {0x0407, 9, kGerman9, std::size(kGerman9)},
    {0x0409, 9, kEnglish9, std::size(kEnglish9)},
    {0x0409, 10, kEnglish10, std::size(kEnglish10)},
    {0x0499, 9, kDamaged9, std::size(kDamaged9)},
};
constexpr platform::ResourceModule kModule{kBlocks, std::size(kBlocks)};

constexpr char16_t kUntouched = u'#';

struct LookupCase {
  std::uint16_t lang;
  unsigned id;
  const char16_t* expected;  // null: absent
};

TEST(LoadResString, CopiesTheStringOrLeavesTheBufferAlone) {
  const LookupCase cases[] = {
      {0x0409, 128, u"Title"},
      {0x0409, 130, u"OK"},
      {0x0409, 151, u"New"},
      {0x0407, 128, u"Titel"},
      // In English but not in German: an empty entry, then a whole block missing.
      {0x0407, 130, nullptr},
      {0x0407, 151, nullptr},
      // No fall-back: another region of English, language 0, a language without tables.
      {0x0809, 128, nullptr},
      {0x0000, 128, nullptr},
      {0x0411, 128, nullptr},
      {0x0409, 129, nullptr},
      {0x0409, 0x10000 + 128, nullptr},
      // A length running past its block.
      {0x0499, 128, nullptr},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lang << " " << std::dec << c.id);
    std::array<char16_t, 16> buffer;
    buffer.fill(kUntouched);
    int n = LoadResStringFrom(kModule, c.lang, c.id, buffer.data(), sizeof buffer);
    if (c.expected == nullptr) {
      EXPECT_EQ(n, 0);
      for (char16_t unit : buffer) ASSERT_EQ(unit, kUntouched);
    } else {
      EXPECT_EQ(std::u16string(buffer.data()), c.expected);
      EXPECT_EQ(n, static_cast<int>(std::u16string(c.expected).size()));
    }
  }
}

TEST(LoadResString, CutsToTheBufferAndTerminates) {
  std::array<char16_t, 8> buffer;
  buffer.fill(kUntouched);
  EXPECT_EQ(LoadResStringFrom(kModule, 0x0409, 128, buffer.data(), 4 * sizeof(char16_t) + 1), 3);
  EXPECT_EQ(std::u16string(buffer.data()), u"Tit");
  EXPECT_EQ(buffer[4], kUntouched);

  buffer.fill(kUntouched);
  EXPECT_EQ(LoadResStringFrom(kModule, 0x0409, 128, buffer.data(), 1), 0);
  EXPECT_EQ(LoadResStringFrom(kModule, 0x0409, 128, nullptr, 64), 0);
  EXPECT_EQ(buffer[0], kUntouched);
}

// The twelve languages the port-choice page offers, by their language words.
constexpr std::uint16_t kLanguages[] = {0x0409, 0x040C, 0x0410, 0x0407, 0x0C0A, 0x0413,
                                        0x0406, 0x0414, 0x041D, 0x0416, 0x0419, 0x0411};

TEST(ProgramStrings, EveryLanguageCarriesTheTables) {
  for (std::uint16_t lang : kLanguages) {
    SCOPED_TRACE(lang);
    // The language names read the same in every table.
    EXPECT_EQ(LoadResText(lang, IDS_LANGUAGE_ENGLISH), u"English");
    EXPECT_EQ(LoadResText(lang, IDS_LANGUAGE_JAPANESE), u"日本語");
    EXPECT_EQ(LoadResText(lang, IDS_LANGUAGE_PORTUGUESE_BR), u"Português brasileiro");
    // Pieces that the code joins keep their line breaks.
    EXPECT_EQ(LoadResText(lang, IDS_NEXT_OR_CANCEL).substr(0, 4), u"\r\n\r\n");
    EXPECT_EQ(LoadResText(lang, IDS_COMMUNICATION_ERROR).substr(0, 2), u"\r\n");
  }
}

TEST(ProgramStrings, EnglishTextsStandAsWritten) {
  char16_t buffer[260];
  EXPECT_EQ(LoadResString(0x0409, IDS_PROMPT_SELECT_PRINTERS, buffer, sizeof buffer), 34);
  EXPECT_EQ(std::u16string(buffer), u"Please select printers to update. ");
  EXPECT_EQ(LoadResText(0x0409, IDS_UPDATE_FAILED_PRINTER), u"Printer Update failed.\r\nPrinter:");
  EXPECT_EQ(LoadResText(0x0409, IDS_COMMUNITY_INVALID),
            u"The characters used in the Community Name are invalid. Only alphabets, numbers, "
            u"\"-\" (hyphen) and \"_\" (underscore) can be used.");
  EXPECT_EQ(LoadResText(0x0409, IDS_MODULE_RELEASE + 10), u"Panel F/W");
  EXPECT_EQ(LoadResText(0x0416, IDS_BUTTON_CANCEL), u"Cancelar");
  EXPECT_NE(LoadResText(0x0416, IDS_PROMPT_WILL_SEND_FIRST),
            LoadResText(0x0416, IDS_PROMPT_WILL_SEND));
  EXPECT_EQ(LoadResText(0x0409, IDS_PROMPT_WILL_SEND_FIRST),
            LoadResText(0x0409, IDS_PROMPT_WILL_SEND));
}

}  // namespace
