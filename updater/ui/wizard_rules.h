// The wizard's rules that need no window: which port controls the choice
// page shows, the interface languages it offers, the transport pages' texts,
// the progress percentage and the community characters. The pages apply
// them to their controls; tests check them directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/engine/ports.h"
#include "updater/engine/update_file.h"

// The choice page's own port order (it picks the sheet's page array): 0
// network, 1 USB, 2 parallel port.
enum : int {
  CHOICE_PORT_NETWORK = 0,
  CHOICE_PORT_USB = 1,
  CHOICE_PORT_PARALLEL = 2,
  CHOICE_PORT_COUNT = 3,
};

// One port's controls on the choice page.
struct PortControls {
  int port;      // CHOICE_PORT_*
  PortMask bit;  // its PortMask bit
  int radio;     // icon radio button
  int warning;   // the text beside it
  int label;     // its name
  unsigned labelText;
  unsigned warningText;
  unsigned icon;
};

// In the order the page looks at them: parallel port, USB, network (so the
// network wins over USB, and USB over the parallel port).
extern const PortControls kPortControlsInOrder[CHOICE_PORT_COUNT];
// The same, indexed by CHOICE_PORT_*.
const PortControls& PortControlsOf(int port);

enum class PortShow { Hidden, Disabled, Usable };

struct PortChoice {
  PortShow show[CHOICE_PORT_COUNT];  // by CHOICE_PORT_*
  int port;                          // the preselected port (unchanged when none is usable)
  bool check;                        // a radio button is to be checked
};

// Ports not offered are hidden, offered ones that did not start disabled;
// the last usable one in kPortControlsInOrder is preselected.
PortChoice ChoosePorts(PortMask offered, PortMask usable, int currentPort);

// The interface languages by combobox index: 0 English ... 10 Russian, 11
// Japanese (offered only on a Japanese system).
inline constexpr int kLanguageCount = 12;
inline constexpr int kJapaneseIndex = 11;
struct LanguageEntry {
  std::uint16_t langId;
  unsigned text;  // the entry's string (the same in every table)
};
extern const LanguageEntry kLanguageTable[kLanguageCount];

constexpr std::uint16_t kPrimaryJapanese = 0x11;
// The entry preselected for the system's primary language (English for
// languages without an entry).
int LanguageIndexForPrimary(std::uint16_t primary);
// The language of an entry; English for no selection (CB_ERR) or an index
// outside the table.
std::uint16_t LanguageOfIndex(int index);
// Entries the combobox lists.
int LanguageEntryCount(std::uint16_t systemPrimary);

// Texts in one language, each read through a buffer of 260 characters as the
// pages read them (a missing text is empty).
std::u16string UiText(std::uint16_t lang, unsigned id);

// "Module Name:" + the module kind's name + "(" + the version + ")".
std::u16string PageTitleFor(std::uint16_t lang, const UpdateFileRecord& file);

// The prompt of send page `pageIndex` (even) of the chosen port: the first
// network or USB send page has two lines (the second is `secondLine`),
// every other one only text 124.
std::u16string SendPagePrompt(std::uint16_t lang, int port, int pageIndex, unsigned secondLine);

// The percentage a bar from lower to upper shows at pos: 0 to 99, and 100
// only at the upper end; a bar whose ends are equal shows 100.
int ProgressPercent(int lower, int upper, int pos);

// Community names use only "0"-"9", "a"-"z", "A"-"Z", "-" and "_".
bool IsCommunityChar(char16_t c);
// The index of the first other character, or -1.
int FirstForbiddenCommunityChar(std::u16string_view text);
