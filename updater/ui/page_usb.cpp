#include "updater/ui/page_usb.h"

#include "updater/ui/resource.h"

CPageUSB::CPageUSB() : CPropertyPage(IDD_USB) {}

void CPageUSB::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_TITLE, m_strTitle);
}
