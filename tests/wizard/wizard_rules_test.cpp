// The wizard's rules that need no window.
#include "updater/ui/wizard_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "updater/engine/res_string.h"

namespace {

// In the masks bit 1 is the network, 2 is USB and 4 is the parallel port. Offered 3 with usable 2
// therefore shows the network control disabled, hides the parallel one and preselects USB.
TEST(ChoosePorts, OfferedAndUsableMasksGiveTheControlsAndThePreselection) {
  using S = PortShow;
  struct Case {
    const char* what;
    PortMask offered;
    PortMask usable;
    S network, usb, parallel;
    int port;
    bool check;
  };
  // The rows fix the order of preference: network before USB before parallel, among the usable
  // ports. A port that is offered but not usable is Disabled, and one that is not offered is
  // Hidden.
  const Case cases[] = {
      {"LAN and USB offered, USB usable", 3, 2, S::Disabled, S::Usable, S::Hidden, CHOICE_PORT_USB,
       true},
      {"all usable: the network wins", 7, 7, S::Usable, S::Usable, S::Usable, CHOICE_PORT_NETWORK,
       true},
      {"USB and parallel usable: USB wins", 6, 6, S::Hidden, S::Usable, S::Usable, CHOICE_PORT_USB,
       true},
      {"parallel only", 4, 4, S::Hidden, S::Hidden, S::Usable, CHOICE_PORT_PARALLEL, true},
      {"offered, none started", 3, 0, S::Disabled, S::Disabled, S::Hidden, CHOICE_PORT_PARALLEL,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The earlier choice stays when nothing is usable.
    const PortChoice choice = ChoosePorts(c.offered, c.usable, CHOICE_PORT_PARALLEL);
    EXPECT_EQ(choice.show[CHOICE_PORT_NETWORK], c.network);
    EXPECT_EQ(choice.show[CHOICE_PORT_USB], c.usb);
    EXPECT_EQ(choice.show[CHOICE_PORT_PARALLEL], c.parallel);
    // In the last row this is the parallel port handed in as the earlier choice, although that
    // port is not offered there and its control is hidden.
    EXPECT_EQ(choice.port, c.port);
    EXPECT_EQ(choice.check, c.check);
  }
}

// The primary value is the low part of the full language identifier: 0x1D belongs to 0x041D.
// Korean has no entry of its own and falls back to index 0, which is 0x0409.
TEST(InterfaceLanguages, SystemLanguagePreselectsItsEntry) {
  struct Case {
    std::uint16_t primary;
    int index;
    std::uint16_t lang;
    int entries;
  };
  const Case cases[] = {
      {0x1D, 8, 0x041D, 11},   // Swedish
      {0x11, 11, 0x0411, 12},  // Japanese, listed only on a Japanese system
      {0x12, 0, 0x0409, 11},   // Korean: English
      {0x16, 9, 0x0416, 11},   // Portuguese: the Brazilian table
      {0x19, 10, 0x0419, 11},  // Russian
      {0x07, 3, 0x0407, 11},   // German
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    EXPECT_EQ(LanguageIndexForPrimary(c.primary), c.index);
    EXPECT_EQ(LanguageOfIndex(c.index), c.lang);
    // The count depends on the system language. Japanese gives 12 entries, which makes index 11
    // selectable; the other rows give 11, so their last index is 10.
    EXPECT_EQ(LanguageEntryCount(c.primary), c.entries);
  }
  // No selection, or none of the table: English.
  EXPECT_EQ(LanguageOfIndex(-1), 0x0409);
  // Index 12 lies one past the Japanese entry at 11.
  EXPECT_EQ(LanguageOfIndex(12), 0x0409);
  // Every entry's name is the same text in every table.
  for (const LanguageEntry& e : kLanguageTable)
    EXPECT_EQ(UiText(0x0411, e.text), UiText(0x0409, e.text)) << e.text;
}

// With 0 as the third argument the network and USB pages put a line about selecting printers
// first. The parallel page has no such line, and with 2 it is gone for every port.
TEST(TransportPageTexts, PromptsAndTitlesFollowThePageAndItsFile) {
  EXPECT_EQ(SendPagePrompt(0x0409, CHOICE_PORT_NETWORK, 0, IDS_PROMPT_WILL_SEND_FIRST),
            u"Please select printers to update. \r\nUpdate data will be sent to the printer when "
            u"you click Next.");
  // The first line with its trailing blank is 34 characters long, so the line break has to be
  // found at offset 34.
  EXPECT_EQ(SendPagePrompt(0x0409, CHOICE_PORT_USB, 0, IDS_PROMPT_WILL_SEND).find(u"\r\n"), 34u);
  for (int port : {CHOICE_PORT_NETWORK, CHOICE_PORT_USB, CHOICE_PORT_PARALLEL}) {
    EXPECT_EQ(SendPagePrompt(0x0409, port, 2, IDS_PROMPT_WILL_SEND_FIRST),
              u"Update data will be sent to the printer when you click Next.");
  }
  EXPECT_EQ(SendPagePrompt(0x0409, CHOICE_PORT_PARALLEL, 0, IDS_PROMPT_WILL_SEND_FIRST),
            u"Update data will be sent to the printer when you click Next.");
  // Brazilian Portuguese tells the first page's second line apart.
  EXPECT_NE(UiText(0x0416, IDS_PROMPT_WILL_SEND_FIRST), UiText(0x0416, IDS_PROMPT_WILL_SEND));

  UpdateFileRecord file{};
  file.nModule = 1;
  std::u16string version = u"02.10.07";
  // The copy writes eight characters and no terminator; the zero fill of the record ends the text.
  version.copy(file.szVersion, version.size());
  EXPECT_EQ(PageTitleFor(0x0409, file), u"Module Name:MCU(02.10.07)");
  // Without a module kind just the name drops out; the label and the version in brackets stay.
  file.nModule = kNoModuleKind;
  EXPECT_EQ(PageTitleFor(0x0409, file), u"Module Name:(02.10.07)");
  // A language without the text leaves that piece empty.
  EXPECT_EQ(UiText(0x0401, IDS_MODULE_NAME), u"");
}

TEST(ProgressPercent, CountsFromTheLowerEndAndShowsAHundredOnlyAtTheTop) {
  struct Case {
    int lower, upper, pos, percent;
  };
  // Percentages round down: 999 of 1000 is 99.9 and gives 99. Past the top whole hundreds fall
  // away, so 250 in 0 to 100 gives 50 and 200 gives 0. The last row covers the whole signed 16-bit
  // range, 65535 steps.
  const Case cases[] = {
      {0, 1000, 0, 0},
      {0, 1000, 9, 0},
      {0, 1000, 10, 1},
      {0, 1000, 999, 99},
      {0, 1000, 1000, 100},
      {100, 200, 150, 50},
      {0, 100, 250, 50},  // past the top wraps
      {0, 100, 200, 0},
      {5, 5, 5, 100},
      {5, 5, 0, 100},  // equal ends: full
      {-32768, 32767, 32767, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.lower, c.upper, c.pos), c.percent)
        << c.lower << ".." << c.upper << " at " << c.pos;
  }
}

TEST(CommunityCharacters, OnlyLettersDigitsHyphenAndUnderscore) {
  struct Case {
    std::u16string text;
    // Zero-based index of the first refused character, or -1 when there is none, as in the empty
    // text. The blank after the six letters of "public" gives 6, and the accented letter is
    // refused at 3, so being a letter is not enough.
    int first;
  };
  const Case cases[] = {
      {u"public", -1}, {u"Pub-lic_9", -1}, {u"", -1},         {u"public ", 6},
      {u"ab#cd", 2},   {u" x", 0},         {u"caf\u00e9", 3}, {u"a.b", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstForbiddenCommunityChar(c.text), c.first);
}

}  // namespace
