/*
 * Shows progress in a modeless dialog that moves only when its owner calls it. CreateOver disables
 * the owner and makes the window, each position change or step pumps messages before it moves the
 * bar and refreshes the percentage, and DestroyWindow gives the owner back. Range and step are
 * also kept in members, from which OnInitDialog sets up the bar.
 */
#include "updater/ui/progress_dlg.h"

#include <string>

#include "platform/gui/message_pump.h"
#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

CProgressDlg::CProgressDlg(UINT nCaptionID)
    : CDialog(IDD_PROGRESS), m_nCaptionID(nCaptionID != 0 ? nCaptionID : IDS_PROGRESS_CAPTION) {}

// An owner still disabled is enabled here too, when the dialog goes away without an explicit
// DestroyWindow.
CProgressDlg::~CProgressDlg() { DestroyWindow(); }

BOOL CProgressDlg::CreateOver(CWnd* pOwner) {
  m_pParentWnd = pOwner;
  if (pOwner != nullptr && pOwner->IsWindowEnabled()) {
    pOwner->EnableWindow(FALSE);
    // Set only when this dialog did the disabling, so an owner that was disabled before stays so
    // afterwards.
    m_bParentDisabled = TRUE;
  }
  if (!Create(IDD_PROGRESS, pOwner)) {
    if (m_bParentDisabled && pOwner != nullptr) pOwner->EnableWindow(TRUE);
    m_bParentDisabled = FALSE;
    return 0;
  }
  return 1;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS_BAR, m_Progress);
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Progress.SetRange(static_cast<short>(m_nLower), static_cast<short>(m_nUpper));
  m_Progress.SetStep(m_nStep);
  m_Progress.SetPos(m_nLower);
  return 1;
}

void CProgressDlg::SetProgressRange(int nLower, int nUpper) {
  // The members are cut to 16 bits just as the bar's bounds are, so ShowPercent reckons with the
  // same range. Bounds must lie within -32768 and 32767.
  m_nLower = static_cast<short>(nLower);
  m_nUpper = static_cast<short>(nUpper);
  m_Progress.SetRange(static_cast<short>(m_nLower), static_cast<short>(m_nUpper));
}

void CProgressDlg::SetProgressStep(int nStep) {
  m_nStep = nStep;
  m_Progress.SetStep(nStep);
}

int CProgressDlg::SetProgressPos(int nPos) {
  // Other handlers run inside this call, so the caller's state may have changed by the time it
  // returns.
  PumpPendingMessages();
  const int old = m_Progress.SetPos(nPos);
  ShowPercent();
  return old;
}

int CProgressDlg::StepProgress() {
  PumpPendingMessages();
  const int old = m_Progress.StepIt();
  ShowPercent();
  return old;
}

void CProgressDlg::ShowPercent() {
  if (GetSafeHwnd() == nullptr) return;
  const int percent = ProgressPercent(m_nLower, m_nUpper, m_Progress.GetPos());
  std::u16string text;
  for (char c : std::to_string(percent)) text += static_cast<char16_t>(c);
  text += u'%';
  if (GetDlgItemText(IDC_PROGRESS_PERCENT) != text) SetDlgItemText(IDC_PROGRESS_PERCENT, text);
}

BOOL CProgressDlg::DestroyWindow() {
  // The owner is enabled before the window goes, since Windows would otherwise pass activation to
  // some other window while the owner is still disabled.
  if (m_bParentDisabled && m_pParentWnd != nullptr) m_pParentWnd->EnableWindow(TRUE);
  m_bParentDisabled = FALSE;
  return CDialog::DestroyWindow();
}

void CProgressDlg::OnOK() {}

void CProgressDlg::OnCancel() {}
