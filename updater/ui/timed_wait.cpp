#include "updater/ui/timed_wait.h"

#include "platform/clock.h"
#include "updater/engine/res_string.h"
#include "updater/ui/progress_dlg.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

void WaitAfterSending(CWnd* pOwner, int seconds) {
  CProgressDlg progress(IDS_UPDATING_CAPTION);
  const BOOL shown = progress.CreateOver(pOwner);
  if (shown) {
    progress.SetWindowText(UiText(g_UILangID, IDS_UPDATING_CAPTION));
    progress.SetDlgItemText(IDC_PROGRESS_STATUS, UiText(g_UILangID, IDS_DO_NOT_POWER_OFF));
  }
  progress.SetProgressRange(0, 1000);
  progress.SetProgressStep(1);
  progress.SetProgressPos(0);
  const auto pause = static_cast<std::uint32_t>(seconds > 0 ? seconds : 0) * 10u;
  for (int step = 0; step < 1000; ++step) {
    if (step % 10 == 0) platform::sleep_ms(pause);
    progress.StepProgress();
  }
  progress.DestroyWindow();
}
