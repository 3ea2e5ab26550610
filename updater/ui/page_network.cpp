#include "updater/ui/page_network.h"

#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

CPageNetwork::CPageNetwork() : CPropertyPage(IDD_NETWORK) {}

void CPageNetwork::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_TITLE, m_strTitle);
}

BOOL CPageNetwork::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(IDC_REFRESH, UiText(g_UILangID, IDS_REFRESH));
  SetDlgItemText(IDC_ADD, UiText(g_UILangID, IDS_ADD));
  SetDlgItemText(IDC_COMMUNITY, UiText(g_UILangID, IDS_COMMUNITY));
  return TRUE;
}
