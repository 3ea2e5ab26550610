/*
 * Gives the engine's SendRun a window and a timer. OnInitDialog starts the run, and each tick then
 * lets it advance through OnTick and copies its position to the bar. The run acts on the dialog
 * through the overrides for the timer, the prompt and its end, where OnRunEnd closes the dialog by
 * way of OnOK.
 */
#include "updater/ui/sending_dialog.h"

#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {
constexpr UINT_PTR kSendTimer = 1;
constexpr UINT kTickMs = 100;
}  // namespace

CSending::CSending(CWnd* pParent) : CDialog(IDD_SENDING, pParent) {}

CSending::~CSending() {
  // The timer stops first, so that no tick can reach a run already released.
  KillTimer(kSendTimer);
  ReleaseRun();
}

void CSending::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SENDING_PROGRESS, m_Progress);
}

BOOL CSending::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_SENDING_TEXT, m_strPrompt);
  if (!Start()) return 1;  // its box was shown and the dialog ended
  m_Progress.SetRange32(1, static_cast<int>(ProgressUpper()));
  m_Progress.SetStep(1);
  m_Progress.SetPos(0);
  m_nTimerId = static_cast<int>(SetTimer(kSendTimer, kTickMs));
  SetWindowText(UiText(g_UILangID, IDS_SENDING_CAPTION));
  SetDlgItemText(IDCANCEL, UiText(g_UILangID, IDS_BUTTON_CANCEL));
  return 1;
}

void CSending::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kSendTimer) {
    OnTick();
    // OnTick may have ended the run and with it the dialog, so the bar is moved only while the
    // modal loop still runs.
    if (GetSafeHwnd() != nullptr && IsInModalLoop()) {
      m_Progress.SetPos(static_cast<int>(ProgressPosition()));
    }
  }
  CDialog::OnTimer(nIDEvent);
}

// The base version is not called, as it would close the dialog at once; the run decides when to
// end.
void CSending::OnCancel() { OnCancelPressed(); }

void CSending::OnOK() {
  // The destructor calls ReleaseRun again after this, so it must bear a second call.
  ReleaseRun();
  EndDialog(IDOK);
}

void CSending::StopTimer() { KillTimer(kSendTimer); }

void CSending::StartTimer() { m_nTimerId = static_cast<int>(SetTimer(kSendTimer, kTickMs)); }

void CSending::PromptChanged() { SetDlgItemText(IDC_SENDING_TEXT, m_strPrompt); }

void CSending::OnRunEnd() { OnOK(); }
