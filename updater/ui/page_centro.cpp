#include "updater/ui/page_centro.h"

#include "updater/ui/resource.h"

CPageCentro::CPageCentro() : CPropertyPage(IDD_CENTRO) {}

void CPageCentro::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CENTRO_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_CENTRO_TITLE, m_strTitle);
}
