/*
 * Sets up the wizard sheet and serves the requests of its pages. The constructor prepares the
 * flags of the sheet and its pages and adds the one choice page of the edition. The pages are
 * members, so they live as long as the sheet, and the transport pages are found by port and index.
 * Button changes go out as posted messages, and the destructor frees the printer chains that the
 * run gathered.
 */
#include "updater/ui/pro_sheet.h"

#include <algorithm>

#include "platform/codepage.h"
#include "updater/engine/res_string.h"
#include "updater/ui/wizard_rules.h"

CProSheet::CProSheet(const std::u16string& caption, CWnd* pParentWnd, UINT iSelectPage,
                     Edition edition)
    : CPropertySheet(caption, pParentWnd, iSelectPage), m_edition(edition) {
  SetupWizardPages();
}

CProSheet::~CProSheet() {
  // What the run still holds when it ends in any way.
  FreeManualPrinters(&m_pManualPrinters, &m_nManualPrinters);
  // This chain and its count are globals that outlive the sheet. FreeNetworkPrinters only nulls
  // the pointer, so the count has to be reset beside it.
  FreeNetworkPrinters(&g_CarriedOverPrinters);
  g_CarriedOverCount = 0;
}

void CProSheet::SetupWizardPages() {
  m_psh.dwFlags &= ~PSH_HASHELP;
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  for (CPropertyPage* page :
       {static_cast<CPropertyPage*>(&m_pageChoice), static_cast<CPropertyPage*>(&m_pageChoiceNVT),
        static_cast<CPropertyPage*>(&m_pageChoiceMarlit),
        static_cast<CPropertyPage*>(&m_pageChoiceQbt),
        static_cast<CPropertyPage*>(&m_pageFinish)}) {
    // A page's own flag can also ask for a Help button, so clearing the sheet's flag alone would
    // not be enough.
    page->m_psp.dwFlags &= ~PSP_HASHELP;
  }
  for (int i = 0; i < kTransportPages; ++i) {
    m_pagesNetwork[i].m_psp.dwFlags &= ~PSP_HASHELP;
    m_pagesUSB[i].m_psp.dwFlags &= ~PSP_HASHELP;
    m_pagesCentro[i].m_psp.dwFlags &= ~PSP_HASHELP;
  }
  m_pManualPrinters = nullptr;
  m_nManualPrinters = 0;
  switch (m_edition) {
    case Edition::Choice:
      AddPage(&m_pageChoice);
      break;
    case Edition::NVT:
      AddPage(&m_pageChoiceNVT);
      break;
    case Edition::Marlit:
      AddPage(&m_pageChoiceMarlit);
      break;
    case Edition::Qbt:
      AddPage(&m_pageChoiceQbt);
      break;
  }
}

void CProSheet::SetWizardButtons(DWORD dwFlags) {
  // The flags state the whole set of enabled buttons, not a change to it: Back or Next left out of
  // dwFlags becomes disabled.
  PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
}

void CProSheet::SetNextByChecks(bool anyChecked) {
  CWnd* next = GetDlgItem(ID_WIZNEXT);
  CWnd* back = GetDlgItem(ID_WIZBACK);
  const bool nextEnabled = next != nullptr && next->IsWindowEnabled();
  // Back's present state is read and sent along, because a message with PSWIZB_NEXT alone would
  // disable it. A button that is not found counts as disabled.
  const DWORD backFlag = back != nullptr && back->IsWindowEnabled() ? PSWIZB_BACK : 0;
  // A message is posted only when Next differs from what the checks ask for; otherwise both
  // branches are skipped.
  if (anyChecked && !nextEnabled) {
    SetWizardButtons(PSWIZB_NEXT | backFlag);
  } else if (!anyChecked && nextEnabled) {
    SetWizardButtons(backFlag);
  }
}

BOOL CProSheet::OnInitDialog() {
  // The base shows the first page, whose initialisation sets the interface
  // language used here.
  const BOOL result = CPropertySheet::OnInitDialog();
  SetDlgItemText(ID_WIZNEXT, UiText(g_UILangID, IDS_BUTTON_NEXT));
  SetDlgItemText(ID_WIZBACK, UiText(g_UILangID, IDS_BUTTON_BACK));
  SetDlgItemText(IDCANCEL, UiText(g_UILangID, IDS_BUTTON_EXIT));
  return result;
}

namespace {

// One transport page both as a page and as the fields the choice page sets.
struct TransportSlot {
  CPropertyPage* page;
  TransportPageFields* fields;
};

template <class Page>
TransportSlot SlotOf(Page& page) {
  // The page is converted to both of its base types here, while its exact class is still known, so
  // callers need no cast between the two pointers.
  return {&page, &page};
}

TransportSlot Slot(CProSheet& sheet, int port, int index) {
  // The index is checked before any array is touched. Valid values run from 0 to kTransportPages -
  // 1; update file 1, for example, has its send page at 2 and its result page at 3. A bad index or
  // an unknown port gives two null pointers.
  if (index < 0 || index >= kTransportPages) return {nullptr, nullptr};
  switch (port) {
    case CHOICE_PORT_NETWORK:
      return SlotOf(sheet.m_pagesNetwork[index]);
    case CHOICE_PORT_USB:
      return SlotOf(sheet.m_pagesUSB[index]);
    case CHOICE_PORT_PARALLEL:
      return SlotOf(sheet.m_pagesCentro[index]);
    default:
      return {nullptr, nullptr};
  }
}

}  // namespace

CPropertyPage* CProSheet::TransportPage(int port, int index) {
  return Slot(*this, port, index).page;
}

TransportPageFields* CProSheet::TransportFields(int port, int index) {
  return Slot(*this, port, index).fields;
}

void CProSheet::SetCommunity(const std::u16string& community) {
  m_strCommunity = community;
  const std::string narrow = platform::utf16_to_system_cp(community);
  // The limit counts bytes after conversion and leaves one for the NUL: a 40-byte text keeps its
  // first 32, and the NUL goes to index 32. The wide text above stays whole.
  const std::size_t length = std::min<std::size_t>(narrow.size(), sizeof m_szCommunity - 1);
  std::copy_n(narrow.data(), length, m_szCommunity);
  m_szCommunity[length] = '\0';
}

void CProSheet::OnClose() { CPropertySheet::OnClose(); }

// The cast is unchecked, so the page must already belong to a CProSheet.
CProSheet* SheetOf(const CPropertyPage& page) { return static_cast<CProSheet*>(page.GetSheet()); }
