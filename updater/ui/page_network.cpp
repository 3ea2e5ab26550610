#include "updater/ui/page_network.h"

#include "updater/ui/resource.h"

CPageNetwork::CPageNetwork() : CPropertyPage(IDD_NETWORK) {}

void CPageNetwork::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_TITLE, m_strTitle);
}
