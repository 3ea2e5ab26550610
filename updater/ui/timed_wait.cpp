/*
 * Holds the GUI thread for a given number of seconds, moving a progress bar when the dialog could
 * be created and pumping messages itself otherwise, so the sleeps add up the same either way.
 */
#include "updater/ui/timed_wait.h"

#include "platform/clock.h"
#include "platform/gui/message_pump.h"
#include "updater/engine/res_string.h"
#include "updater/ui/progress_dlg.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {
constexpr int kSteps = 1000;
}

void WaitAfterSending(CWnd* pOwner, int seconds) {
  CProgressDlg progress;
  const bool shown = progress.CreateOver(pOwner) != 0;
  if (shown) {
    progress.SetWindowText(UiText(g_UILangID, IDS_UPDATING_CAPTION));
    progress.SetDlgItemText(IDC_PROGRESS_STATUS, UiText(g_UILangID, IDS_DO_NOT_POWER_OFF));
    progress.SetProgressRange(0, kSteps);
    progress.SetProgressStep(1);
    progress.SetProgressPos(0);
  }
  // One hundred of the 1000 steps sleep, step 0 included, so 30 seconds becomes 100 sleeps of 300
  // ms. A negative count is taken as 0 before the unsigned cast.
  const auto perTenSteps = static_cast<std::uint32_t>(seconds > 0 ? seconds : 0) * 10u;
  for (int step = 0; step < kSteps; ++step) {
    if (step % 10 == 0) platform::sleep_ms(perTenSteps);
    // Without its window the wait still lets the windows and timers run.
    if (shown) {
      progress.StepProgress();
    } else {
      PumpPendingMessages();
    }
  }
  if (shown) progress.DestroyWindow();
}
