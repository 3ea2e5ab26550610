/*
 * Lets the notice appear before the work starts: OnInitDialog only sets the texts and starts a
 * timer, and OnTimer runs the switch once and ends the modal loop.
 */
#include "updater/ui/dlg_change_setup_of_printer.h"

#include "platform/last_error.h"
#include "updater/engine/bidi_switch.h"
#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {
constexpr UINT_PTR kSwitchTimer = 1;
}

CDlgChangeSetupOfPrinter::CDlgChangeSetupOfPrinter(CWnd* pParent)
    : CDialog(IDD_DRIVER_SETUP, pParent) {}

BOOL CDlgChangeSetupOfPrinter::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(UiText(g_UILangID, IDS_DRIVER_SETUP_CAPTION));
  SetDlgItemText(IDC_DRIVER_SETUP_TEXT, UiText(g_UILangID, IDS_DRIVER_SETUP_TEXT));
  SetDlgItemText(IDOK, UiText(g_UILangID, IDS_BUTTON_OK));
  SetDlgItemText(IDCANCEL, UiText(g_UILangID, IDS_BUTTON_CANCEL));
  m_nTimerId = static_cast<int>(SetTimer(kSwitchTimer, 100));
  return 1;
}

void CDlgChangeSetupOfPrinter::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kSwitchTimer) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  // Stopped before the switch runs, so that a further tick cannot start it a second time.
  KillTimer(kSwitchTimer);
  // Clears an older error, which would otherwise be taken for this switch's when it fails without
  // setting one.
  platform::SetLastError(0);
  const int ok = m_bDisable != 0 ? DisableBidiForPort(m_nPortKind) : RestoreBidi();
  if (ok == 0 && platform::GetLastError() == platform::ERROR_INSUFFICIENT_BUFFER) {
    m_bOutOfMemory = 1;
  }
  EndDialog(IDOK);
}
