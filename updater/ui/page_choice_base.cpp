/*
 * Lets the operator pick a port and builds the wizard's transport pages for it. OnInitDialog
 * shows, disables or hides each port's controls as ChoosePorts decides, then leaves the texts to
 * the virtual InitLanguage. Next adds a send page and a result page per update file, and
 * OnSetActive removes them when the operator comes back, so another port can be chosen. Both find
 * the pages through m_nPortIndex.
 */
#include "updater/ui/page_choice_base.h"

#include <algorithm>

#include "updater/engine/ganlet_app.h"
#include "updater/engine/res_string.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

CPageChoiceBase::CPageChoiceBase(UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

void CPageChoiceBase::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
}

CProSheet* CPageChoiceBase::Sheet() const { return SheetOf(*this); }

int CPageChoiceBase::UsablePorts() const { return m_pApp != nullptr ? m_pApp->m_nUsablePorts : 0; }

BOOL CPageChoiceBase::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_pApp = static_cast<CGanletApp*>(AfxGetApp());
  // A template without one of these buttons leaves a null entry, which is why later uses test the
  // pointer.
  for (int port = 0; port < CHOICE_PORT_COUNT; ++port)
    m_pRadio[port] = static_cast<CButton*>(GetDlgItem(PortControlsOf(port).radio));

  CProSheet* sheet = Sheet();
  sheet->SetCommunity(u"public");
  sheet->m_bUsbBidiOff = 0;

  const PortMask offered = m_pApp != nullptr ? m_pApp->m_nOfferedPorts : 0;
  const PortChoice choice = ChoosePorts(offered, UsablePorts(), m_nPortIndex);
  for (const PortControls& c : kPortControlsInOrder) {
    for (int id : {c.radio, c.warning, c.label}) {
      CWnd* control = GetDlgItem(id);
      if (control == nullptr) continue;
      // Any other PortShow value leaves the control as the template made it.
      if (choice.show[c.port] == PortShow::Hidden) control->ShowWindow(SW_HIDE);
      if (choice.show[c.port] == PortShow::Disabled) control->EnableWindow(FALSE);
    }
  }
  m_nPortIndex = choice.port;
  if (choice.check && m_pRadio[m_nPortIndex] != nullptr)
    m_pRadio[m_nPortIndex]->SetCheck(BST_CHECKED);

  for (int port = 0; port < CHOICE_PORT_COUNT; ++port) {
    if (m_pRadio[port] != nullptr)
      m_pRadio[port]->SetIcon(LoadIconResource(PortControlsOf(port).icon));
  }
  // Runs last because the derived page's texts depend on m_pApp and overwrite controls prepared
  // above.
  InitLanguage();
  return TRUE;
}

unsigned CPageChoiceBase::EnglishSecondPromptLine() { return IDS_PROMPT_WILL_SEND; }

void CPageChoiceBase::InitEnglish() {
  g_UILangID = kLangEnglishUS;
  UpdateData(FALSE);
  // Must follow UpdateData, which would put m_strPrompt back over the message.
  if (UsablePorts() == 0) ShowNoUsablePort();
  SetPortTexts();
}

void CPageChoiceBase::ShowNoUsablePort() {
  CProSheet* sheet = Sheet();
  // With no port to send through, the page becomes a dead end: Finish, captioned as OK, is the one
  // button left, since Cancel is hidden.
  sheet->SetWizardButtons(PSWIZB_FINISH);
  SetDlgItemText(IDC_PROMPT, UiText(g_UILangID, IDS_NO_UPDATE_METHOD));
  sheet->SetFinishText(UiText(g_UILangID, IDS_BUTTON_OK));
  if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
}

void CPageChoiceBase::SetPortTexts() {
  for (const PortControls& c : kPortControlsInOrder) {
    SetDlgItemText(c.label, UiText(g_UILangID, c.labelText));
    SetDlgItemText(c.warning, UiText(g_UILangID, c.warningText));
  }
  SetDlgItemText(IDC_GROUP_PORT, UiText(g_UILangID, IDS_GROUP_SELECT_PORT));
}

BOOL CPageChoiceBase::OnSetActive() {
  CProSheet* sheet = Sheet();
  // Repeated on each activation because the wizard buttons belong to the sheet, and other pages
  // change them.
  if (UsablePorts() == 0) {
    ShowNoUsablePort();
  } else {
    sheet->SetWizardButtons(PSWIZB_NEXT);
    // Back from the transport pages: take away those the last Next added.
    if (sheet->GetPageCount() > 2 && m_pApp != nullptr) {
      // m_nPortIndex must still name the port of the last Next, as the pages are looked up by it.
      // Two files mean pages 0 to 3 are taken away.
      for (int i = 0; i < 2 * m_pApp->m_nFileCount; ++i)
        sheet->RemovePage(sheet->TransportPage(m_nPortIndex, i));
    }
  }
  return CPropertyPage::OnSetActive();
}

LRESULT CPageChoiceBase::OnWizardNext() {
  CProSheet* sheet = Sheet();
  sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  for (int port = 0; port < CHOICE_PORT_COUNT; ++port) {
    // With no button checked, the earlier m_nPortIndex stays in force.
    if (m_pRadio[port] != nullptr && m_pRadio[port]->GetCheck() == BST_CHECKED) m_nPortIndex = port;
  }
  // The cap keeps page numbers within the file table; three files give six pages, numbered 0 to 5.
  const int pages = m_pApp != nullptr ? 2 * std::min(m_pApp->m_nFileCount, kMaxUpdateFiles) : 0;
  for (int i = 0; i < pages; ++i) {
    sheet->AddPage(sheet->TransportPage(m_nPortIndex, i));
    TransportPageFields* fields = sheet->TransportFields(m_nPortIndex, i);
    // Even numbers are send pages and odd ones result pages, the same numbering the transport
    // pages use to find each other.
    if (i % 2 == 0) {
      fields->m_bSendPage = 1;
      fields->m_strPrompt = SendPagePrompt(g_UILangID, m_nPortIndex, i, SecondPromptLine());
    } else {
      // The send page sets the result page's prompt later.
      fields->m_bSendPage = 0;
    }
    SetPageTitle(i, fields->m_strTitle);
  }
  return CPropertyPage::OnWizardNext();
}

void CPageChoiceBase::SetPageTitle(int index, std::u16string& title) const {
  // Halving the page number gives the file, so pages 4 and 5 both take their title from file 2. A
  // number beyond the loaded files leaves the title untouched.
  if (m_pApp == nullptr || index < 0 || index / 2 >= m_pApp->m_nFileCount) return;
  title = PageTitleFor(g_UILangID, m_pApp->m_files[index / 2]);
}
