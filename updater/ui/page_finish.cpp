/*
 * Sets up the closing page each time it is shown, taking its texts in the current interface
 * language.
 */
#include "updater/ui/page_finish.h"

#include "updater/engine/res_string.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

CPageFinish::CPageFinish() : CPropertyPage(IDD_FINISH) {}

BOOL CPageFinish::OnSetActive() {
  CProSheet* sheet = SheetOf(*this);
  sheet->SetWizardButtons(PSWIZB_FINISH);
  sheet->SetFinishText(UiText(g_UILangID, IDS_BUTTON_OK));
  SetDlgItemText(IDC_FINISH_TEXT, UiText(g_UILangID, IDS_UPDATE_FINISHED));
  // The button belongs to the sheet, not to this page, hence the lookup there.
  if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
  return CPropertyPage::OnSetActive();
}
