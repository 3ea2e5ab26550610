/*
 * Holds the wizard's decisions and texts as functions of their arguments and constant tables, so
 * pages can ask for a result and apply it to their controls. The tables depend on position: the
 * port order settles which port wins, and the language order is the combobox order.
 */
#include "updater/ui/wizard_rules.h"

#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"

const PortControls kPortControlsInOrder[CHOICE_PORT_COUNT] = {
    {CHOICE_PORT_PARALLEL, PORT_MASK_PARALLEL, IDC_RADIO_PARALLEL, IDC_WARNING_PARALLEL,
     IDC_LABEL_PARALLEL, IDS_LABEL_PARALLEL, IDS_WARNING_PARALLEL, IDI_PARALLEL},
    {CHOICE_PORT_USB, PORT_MASK_USB, IDC_RADIO_USB, IDC_WARNING_USB, IDC_LABEL_USB, IDS_LABEL_USB,
     IDS_WARNING_USB, IDI_USB},
    {CHOICE_PORT_NETWORK, PORT_MASK_NETWORK, IDC_RADIO_NETWORK, IDC_WARNING_NETWORK,
     IDC_LABEL_NETWORK, IDS_LABEL_NETWORK, IDS_WARNING_NETWORK, IDI_NETWORK},
};

const PortControls& PortControlsOf(int port) {
  for (const PortControls& c : kPortControlsInOrder) {
    if (c.port == port) return c;
  }
  // An unknown port falls back to the last row, the network.
  return kPortControlsInOrder[CHOICE_PORT_COUNT - 1];
}

PortChoice ChoosePorts(PortMask offered, PortMask usable, int currentPort) {
  PortChoice choice{};
  choice.port = currentPort;
  // Each usable port overwrites the one before. With all three offered but only parallel and USB
  // usable, the port becomes 2, then 1, and the network is shown disabled. With none usable,
  // currentPort stays.
  for (const PortControls& c : kPortControlsInOrder) {
    if ((offered & c.bit) == 0) {
      choice.show[c.port] = PortShow::Hidden;
    } else if ((usable & c.bit) == 0) {
      choice.show[c.port] = PortShow::Disabled;
    } else {
      choice.show[c.port] = PortShow::Usable;
      choice.port = c.port;
    }
  }
  choice.check = usable != 0;
  return choice;
}

const LanguageEntry kLanguageTable[kLanguageCount] = {
    {0x0409, IDS_LANGUAGE_ENGLISH}, {0x040C, IDS_LANGUAGE_FRENCH},
    {0x0410, IDS_LANGUAGE_ITALIAN}, {0x0407, IDS_LANGUAGE_GERMAN},
    {0x0C0A, IDS_LANGUAGE_SPANISH}, {0x0413, IDS_LANGUAGE_DUTCH},
    {0x0406, IDS_LANGUAGE_DANISH},  {0x0414, IDS_LANGUAGE_NORWEGIAN},
    {0x041D, IDS_LANGUAGE_SWEDISH}, {0x0416, IDS_LANGUAGE_PORTUGUESE_BR},
    {0x0419, IDS_LANGUAGE_RUSSIAN}, {0x0411, IDS_LANGUAGE_JAPANESE},
};

// The primary language is the low ten bits of a language id: 0x040C gives 0x0C and so index 1,
// French. The indexes here must follow kLanguageTable's order; English needs no row, as 0 is the
// fallback.
int LanguageIndexForPrimary(std::uint16_t primary) {
  struct Row {
    std::uint16_t primary;
    int index;
  };
  constexpr Row kRows[] = {{0x06, 6}, {0x07, 3}, {0x0A, 4}, {0x0C, 1},  {0x10, 2}, {0x11, 11},
                           {0x13, 5}, {0x14, 7}, {0x16, 9}, {0x19, 10}, {0x1D, 8}};
  for (const Row& r : kRows) {
    if (r.primary == primary) return r.index;
  }
  return 0;
}

std::uint16_t LanguageOfIndex(int index) {
  if (index < 0 || index >= kLanguageCount) return kLangEnglishUS;
  return kLanguageTable[index].langId;
}

int LanguageEntryCount(std::uint16_t systemPrimary) {
  // Leaving out the last entry works because Japanese stands at the end of the table.
  return systemPrimary == kPrimaryJapanese ? kLanguageCount : kLanguageCount - 1;
}

std::u16string UiText(std::uint16_t lang, unsigned id) {
  // Zeroed so that a text that is not written reads as empty. The size passed on is in bytes, 520
  // for 260 characters.
  char16_t buffer[260] = {};
  LoadResString(lang, id, buffer, sizeof buffer);
  return buffer;
}

std::u16string PageTitleFor(std::uint16_t lang, const UpdateFileRecord& file) {
  std::u16string title = UiText(lang, IDS_MODULE_NAME);
  // The kind is added to a base id, so the module strings must have consecutive ids in the order
  // of the kinds. A kind out of range leaves the name out but keeps the version.
  if (file.nModule >= 0 && file.nModule < kModuleKindCount)
    title += UiText(lang, IDS_MODULE_RELEASE + static_cast<unsigned>(file.nModule));
  title += u"(";
  title += file.szVersion;
  title += u")";
  return title;
}

std::u16string SendPagePrompt(std::uint16_t lang, int port, int pageIndex, unsigned secondLine) {
  if (pageIndex == 0 && port != CHOICE_PORT_PARALLEL)
    return UiText(lang, IDS_PROMPT_SELECT_PRINTERS) + u"\r\n" + UiText(lang, secondLine);
  return UiText(lang, IDS_PROMPT_WILL_SEND);
}

int ProgressPercent(int lower, int upper, int pos) {
  // Equal ends would otherwise divide by zero.
  if (upper == lower) return 100;
  // Widened so that multiplying by 100 cannot overflow an int. Division truncates: on a bar from 0
  // to 1000, position 999 gives 99 and 1000 gives 100.
  const long long percent =
      (static_cast<long long>(pos) - lower) * 100 / (static_cast<long long>(upper) - lower);
  return static_cast<int>(percent == 100 ? 100 : percent % 100);
}

bool IsCommunityChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         c == u'-' || c == u'_';
}

int FirstForbiddenCommunityChar(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsCommunityChar(text[i])) return static_cast<int>(i);
  }
  return -1;
}
