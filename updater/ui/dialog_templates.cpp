/*
 * Holds the layout of the wizard's pages and dialogs as constant tables and hands them to the
 * window layer. Each control gives its id, kind and first text, then its row, column and spans in
 * a grid, and the id of the group box around it or 0. Join builds the port pages with a language
 * box at compile time from the same port controls that the pages without one use directly.
 * kTemplates ties each dialog id to its controls and is the single table behind both public
 * functions. The dialog classes find their controls by these ids, so an id changed here must
 * change there too.
 */
#include "updater/ui/dialog_templates.h"

#include <array>

#include "updater/ui/resource.h"

namespace {

using platform::gui::ControlKind;
using platform::gui::ControlTemplate;
using platform::gui::DialogTemplate;
using platform::gui::kBold;
using platform::gui::kCenter;
using platform::gui::kExpand;
using platform::gui::kGroup;
using platform::gui::kGrow;
using platform::gui::kHidden;
using platform::gui::kIconOnly;
using platform::gui::kWrap;

// Template texts are the system language's first texts; the code replaces
// every one it shows with the interface language's.
constexpr ControlTemplate kProgress[] = {
    {IDC_PROGRESS_ICON, ControlKind::Icon, nullptr, 0, 0, 3, 1, 0, 0, IDI_UPDATE},
    {IDC_PROGRESS_STATUS, ControlKind::Label, u"", 0, 1, 1, 1, 0, kWrap | kExpand, 0, 50, 2},
    {IDC_PROGRESS_BAR, ControlKind::ProgressBar, nullptr, 1, 1, 1, 1, 0, kExpand},
    {IDC_PROGRESS_PERCENT, ControlKind::Label, u"0%", 2, 1, 1, 1, 0, kCenter},
};

// Puts two control lists together during compilation, so that the result can be a constexpr table.
// The controls of a come first and those of b keep their order after them: with 11 port controls
// and 3 language controls the result has 14, and b[0] lands at index 11.
template <std::size_t A, std::size_t B>
constexpr std::array<ControlTemplate, A + B> Join(const std::array<ControlTemplate, A>& a,
                                                  const std::array<ControlTemplate, B>& b) {
  std::array<ControlTemplate, A + B> all{};
  for (std::size_t i = 0; i < A; ++i) all[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) all[A + i] = b[i];
  return all;
}

// The prompt is in row 0 and the port group in row 1. Positions inside the group start again at 0,
// 0: each port has a row with its radio button, its name and its cable warning. That makes 2 + 3 *
// 3 = 11 entries. The size must follow when a control is added or removed: too small a size does
// not compile, too large a one leaves an empty control at the end.
constexpr std::array<ControlTemplate, 11> kPortChoice{{
    {IDC_PROMPT, ControlKind::MultiLineReadOnlyEdit, u"", 0, 0, 1, 1, 0, kExpand, 0, 70, 2},
    {IDC_GROUP_PORT, ControlKind::GroupBox, u"Select a port for updating", 1, 0},
    {IDC_RADIO_NETWORK, ControlKind::RadioButton, u"Network", 0, 0, 1, 1, IDC_GROUP_PORT,
     kGroup | kIconOnly, IDI_NETWORK},
    {IDC_LABEL_NETWORK, ControlKind::Label, u"Network", 0, 1, 1, 1, IDC_GROUP_PORT, kBold},
    {IDC_WARNING_NETWORK, ControlKind::Label,
     u"Do not disconnect the network cable while updating.", 0, 2, 1, 1, IDC_GROUP_PORT,
     kWrap | kExpand},
    {IDC_RADIO_USB, ControlKind::RadioButton, u"USB", 1, 0, 1, 1, IDC_GROUP_PORT, kIconOnly,
     IDI_USB},
    {IDC_LABEL_USB, ControlKind::Label, u"USB", 1, 1, 1, 1, IDC_GROUP_PORT, kBold},
    {IDC_WARNING_USB, ControlKind::Label, u"Do not disconnect the USB cable while updating.", 1, 2,
     1, 1, IDC_GROUP_PORT, kWrap | kExpand},
    {IDC_RADIO_PARALLEL, ControlKind::RadioButton, u"Parallel", 2, 0, 1, 1, IDC_GROUP_PORT,
     kIconOnly, IDI_PARALLEL},
    {IDC_LABEL_PARALLEL, ControlKind::Label, u"Parallel", 2, 1, 1, 1, IDC_GROUP_PORT, kBold},
    {IDC_WARNING_PARALLEL, ControlKind::Label,
     u"Do not disconnect the parallel cable while updating.", 2, 2, 1, 1, IDC_GROUP_PORT,
     kWrap | kExpand},
}};

// Gives the language group, placed in row 2 so that it comes below the prompt and port group of
// kPortChoice. The entries are one text with a line feed between languages. The text must have
// static storage, as a literal has, because the constexpr tables built from the result keep
// pointing to it.
constexpr std::array<ControlTemplate, 3> LanguageChoice(const char16_t* entries) {
  return {{
      {IDC_GROUP_LANGUAGE, ControlKind::GroupBox, u"Language", 2, 0},
      {IDC_SELECT_LANGUAGE, ControlKind::Label, u"Please select the language", 0, 0, 1, 1,
       IDC_GROUP_LANGUAGE},
      {IDC_LANGUAGE_COMBO, ControlKind::ComboBox, entries, 0, 1, 1, 1, IDC_GROUP_LANGUAGE, kExpand},
  }};
}

// The combobox's first entries, one per selectable language; the Japanese
// system's template lists Japanese as well.
constexpr std::array kPortAndLanguage =
    Join(kPortChoice, LanguageChoice(u"English\nFrançais\nItaliano\nDeutsch\nEspañol\nNederlands\n"
                                     u"Dansk\nNorsk\nSvenska\nPortuguês brasileiro\nРусский"));
// Japanese is added at the end as the twelfth entry, so the eleven before it keep the positions
// they have in kPortAndLanguage. A language added to one list has to go into the other as well.
constexpr std::array kPortAndLanguageJapanese = Join(
    kPortChoice, LanguageChoice(u"English\nFrançais\nItaliano\nDeutsch\nEspañol\nNederlands\n"
                                u"Dansk\nNorsk\nSvenska\nPortuguês brasileiro\nРусский\n日本語"));

// The icon has the shared id IDC_STATIC, so it cannot be told apart by id; only the text can be
// addressed by its own.
constexpr ControlTemplate kFinish[] = {
    {IDC_STATIC, ControlKind::Icon, nullptr, 0, 0, 1, 1, 0, 0, IDI_UPDATE},
    {IDC_FINISH_TEXT, ControlKind::Label, u"Update is finished.", 0, 1, 1, 1, 0,
     kWrap | kExpand | kGrow | kBold, 0, 60},
};

// Transport pages: icon and title line, prompt, then the page's own controls.
constexpr ControlTemplate kNetwork[] = {
    {IDC_ICON_NETWORK, ControlKind::Icon, nullptr, 0, 0, 1, 1, 0, 0, IDI_UPDATE},
    {IDC_TITLE, ControlKind::ReadOnlyEdit, u"", 0, 1, 1, 4, 0, kExpand},
    {IDC_PROMPT, ControlKind::MultiLineReadOnlyEdit, u"", 1, 0, 1, 5, 0, 0, 0, 0, 3},
    {IDC_PRINTER_LIST, ControlKind::ListView, nullptr, 2, 0, 1, 5, 0, kGrow, 0, 90, 8},
    {IDC_REFRESH, ControlKind::PushButton, u"Refresh", 3, 2},
    {IDC_ADD, ControlKind::PushButton, u"Add", 3, 3},
    {IDC_COMMUNITY, ControlKind::PushButton, u"Community", 3, 4},
};

// Laid out like the network page but three columns wide instead of five, as there is only the
// Refresh button below the list. The title therefore spans 2 columns and the prompt and the list
// span 3.
constexpr ControlTemplate kUsb[] = {
    {IDC_ICON_USB, ControlKind::Icon, nullptr, 0, 0, 1, 1, 0, 0, IDI_UPDATE},
    {IDC_TITLE, ControlKind::ReadOnlyEdit, u"", 0, 1, 1, 2, 0, kExpand},
    {IDC_PROMPT, ControlKind::MultiLineReadOnlyEdit, u"", 1, 0, 1, 3, 0, 0, 0, 0, 3},
    {IDC_PRINTER_LIST, ControlKind::ListView, nullptr, 2, 0, 1, 3, 0, kGrow, 0, 90, 8},
    {IDC_REFRESH, ControlKind::PushButton, u"Refresh", 3, 2},
};

// This page has no printer list. Its title and prompt have ids of their own, so code that fills
// IDC_TITLE or IDC_PROMPT does not reach them.
constexpr ControlTemplate kCentro[] = {
    {IDC_ICON_CENTRO, ControlKind::Icon, nullptr, 0, 0, 1, 1, 0, 0, IDI_UPDATE},
    {IDC_CENTRO_TITLE, ControlKind::ReadOnlyEdit, u"", 0, 1, 1, 1, 0, kExpand},
    {IDC_CENTRO_PROMPT, ControlKind::MultiLineReadOnlyEdit, u"", 1, 0, 1, 2, 0, kGrow, 0, 90, 8},
};

// Dialogs with OK and Cancel: the buttons sit at the right of the last row,
// the column before them takes the room left over.
constexpr ControlTemplate kSetIpAddress[] = {
    {IDC_RADIO_IPV4, ControlKind::RadioButton, u"IPv4 Address", 0, 0, 1, 1, 0, kGroup},
    {IDC_IPADDRESS, ControlKind::IpAddress, nullptr, 0, 1, 1, 3},
    {IDC_RADIO_IPV6, ControlKind::RadioButton, u"IPv6 Address", 1, 0},
    {IDC_IPV6_EDIT, ControlKind::Edit, u"", 1, 1, 1, 3, 0, 0, 0, 44},
    {IDOK, ControlKind::DefPushButton, u"OK", 2, 2},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 2, 3},
};

// The empty label in row 2 is a filler: with kExpand it takes the spare width and so keeps OK and
// Cancel at the right. The edit and the caption span all three columns.
constexpr ControlTemplate kSnmp[] = {
    {IDC_COMMUNITY_LABEL, ControlKind::Label, u"Community Name", 0, 0, 1, 3},
    {IDC_COMMUNITY_EDIT, ControlKind::Edit, u"", 1, 0, 1, 3, 0, 0, 0, 36},
    {IDC_STATIC, ControlKind::Label, u"", 2, 0, 1, 1, 0, kExpand},
    {IDOK, ControlKind::DefPushButton, u"OK", 2, 1},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 2, 2},
};

// Cancel is the only button, since there is nothing to confirm while sending; it stands in the
// second of two columns, under the text and the bar that span both.
constexpr ControlTemplate kSending[] = {
    {IDC_SENDING_TEXT, ControlKind::MultiLineReadOnlyEdit, u"", 0, 0, 1, 2, 0, kCenter, 0, 50, 3},
    {IDC_SENDING_PROGRESS, ControlKind::ProgressBar, nullptr, 1, 0, 1, 2, 0, kExpand},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 2, 1},
};

// Both buttons are hidden because the dialog ends itself from its timer. They still exist, so the
// dialog can set their texts like those of other dialogs.
constexpr ControlTemplate kDriverSetup[] = {
    {IDC_DRIVER_SETUP_TEXT, ControlKind::Label, u"The print driver setup is being modified.", 0, 0,
     1, 2, 0, kWrap | kExpand, 0, 45},
    {IDOK, ControlKind::DefPushButton, u"OK", 1, 0, 1, 1, 0, kHidden},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 1, 1, 1, 1, 0, kHidden},
};

// IDD_CHOICE stands here twice, and the second field tells the entries apart: 0 for the general
// one and 0x11 for the one with the Japanese entry. The last three dialogs share kPortChoice and
// so have no language box. Different dialogs may share one control table because the tables are
// constant.
constexpr DialogTemplate kTemplates[] = {
    {IDD_PROGRESS, 0, u"Progress", kProgress},
    {IDD_NETWORK, 0, u"Network", kNetwork, 90},
    {IDD_CHOICE, 0, u"Port", kPortAndLanguage},
    {IDD_CHOICE, 0x11, u"Port", kPortAndLanguageJapanese},
    {IDD_FINISH, 0, u"Finish", kFinish},
    {IDD_USB, 0, u"USB", kUsb, 90},
    {IDD_CENTRO, 0, u"Parallel", kCentro, 90},
    {IDD_SET_IP_ADDRESS, 0, u"Add", kSetIpAddress},
    {IDD_SNMP, 0, u"Community", kSnmp},
    {IDD_SENDING, 0, u"Sending", kSending},
    {IDD_DRIVER_SETUP, 0, u"Modifying print driver setup...", kDriverSetup},
    {IDD_CHOICE_NVT, 0, u"Port", kPortChoice},
    {IDD_CHOICE_MARLIT, 0, u"Port", kPortChoice},
    {IDD_CHOICE_QBT, 0, u"Port", kPortChoice},
};

}  // namespace

// The span looks at a static table, so it stays valid for the whole run and nobody frees it.
std::span<const platform::gui::DialogTemplate> WizardDialogTemplates() { return kTemplates; }

// Hands over the same static table, which outlives every dialog made from it.
void RegisterWizardResources() { platform::gui::SetDialogTemplates(kTemplates); }
