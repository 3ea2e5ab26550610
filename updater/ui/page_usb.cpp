#include "updater/ui/page_usb.h"

#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

CPageUSB::CPageUSB() : CPropertyPage(IDD_USB) {}

void CPageUSB::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_TITLE, m_strTitle);
}

BOOL CPageUSB::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(IDC_REFRESH, UiText(g_UILangID, IDS_REFRESH));
  return TRUE;
}
