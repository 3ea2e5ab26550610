// The progress dialog: its percentage, its owner disabled while it lives,
// and the messages it lets through at every step.
#include "updater/ui/progress_dlg.h"

#include <QLabel>
#include <QTest>
#include <span>
#include <string>
#include <vector>

#include "platform/gui/dialog_template.h"
#include "updater/ui/resource.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// An owner window with a timer, as the sheet is during a wait.
class Owner : public CDialog {
 public:
  Owner() : CDialog(IDD_FINISH) {}
  int ticks = 0;

 protected:
  void OnTimer(UINT_PTR) override { ++ticks; }
};

class Progress : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    ASSERT_TRUE(owner_.Create(IDD_FINISH));
  }
  std::u16string Percent(CProgressDlg& dialog) {
    return dialog.GetDlgItemText(IDC_PROGRESS_PERCENT);
  }
  Owner owner_;
};

TEST_F(Progress, ThousandStepsShowEveryWholePercentOnceFromZeroToAHundred) {
  CProgressDlg dialog;
  EXPECT_EQ(dialog.GetCaptionID(), static_cast<UINT>(IDS_PROGRESS_CAPTION));
  ASSERT_TRUE(dialog.CreateOver(&owner_));
  dialog.SetWindowText(Text(0x0409, IDS_UPDATING_CAPTION));
  dialog.SetDlgItemText(IDC_PROGRESS_STATUS, Text(0x0409, IDS_DO_NOT_POWER_OFF));
  dialog.SetProgressRange(0, 1000);
  dialog.SetProgressStep(1);
  dialog.SetProgressPos(0);
  EXPECT_EQ(Percent(dialog), u"0%");
  int changes = 0;
  std::vector<int> changedAt;
  std::u16string shown = Percent(dialog);
  for (int step = 1; step <= 1000; ++step) {
    EXPECT_EQ(dialog.StepProgress(), step - 1);
    if (Percent(dialog) != shown) {
      shown = Percent(dialog);
      ++changes;
      if (changedAt.size() < 3) changedAt.push_back(step);
    }
  }
  EXPECT_EQ(Percent(dialog), u"100%");
  EXPECT_EQ(changes, 100);
  EXPECT_EQ(changedAt, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(dialog.SetProgressPos(500), 1000);
  EXPECT_EQ(Percent(dialog), u"50%");
}

TEST_F(Progress, OwnerIsDisabledWhileShownAndEnabledAfterAlsoWhenCreationFails) {
  {
    CProgressDlg dialog;
    ASSERT_TRUE(dialog.CreateOver(&owner_));
    EXPECT_FALSE(owner_.IsWindowEnabled());
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.IsWindowEnabled());
  }  // the destructor destroys it
  EXPECT_TRUE(owner_.IsWindowEnabled());

  // An owner disabled by someone else stays disabled.
  owner_.EnableWindow(FALSE);
  {
    CProgressDlg dialog;
    ASSERT_TRUE(dialog.CreateOver(&owner_));
    dialog.DestroyWindow();
  }
  EXPECT_FALSE(owner_.IsWindowEnabled());
  owner_.EnableWindow(TRUE);

  // Without its template the dialog cannot be made.
  const std::span<const platform::gui::DialogTemplate> all = WizardDialogTemplates();
  std::vector<platform::gui::DialogTemplate> without;
  for (const auto& t : all)
    if (t.id != IDD_PROGRESS) without.push_back(t);
  platform::gui::SetDialogTemplates(without);
  CProgressDlg failing;
  EXPECT_EQ(failing.CreateOver(&owner_), 0);
  EXPECT_TRUE(owner_.IsWindowEnabled());
  RegisterWizardResources();
}

TEST_F(Progress, KeysAndTheCloseBoxDoNotEndItAndStepsLetTimersThrough) {
  CProgressDlg dialog;
  ASSERT_TRUE(dialog.CreateOver(&owner_));
  QWidget* window = dialog.GetSafeHwnd();
  QTest::keyClick(window, Qt::Key_Escape);
  QTest::keyClick(window, Qt::Key_Return);
  window->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.IsWindowVisible());
  // The owner's timer runs from inside the wait.
  owner_.SetTimer(1, 1);
  dialog.SetProgressRange(0, 100);
  dialog.SetProgressStep(1);
  for (int i = 0; i < 100 && owner_.ticks < 3; ++i) {
    QTest::qSleep(5);
    dialog.StepProgress();
  }
  EXPECT_GE(owner_.ticks, 3);
  owner_.KillTimer(1);
  // Equal ends (which the pages never set) show a full bar, not a division by zero.
  dialog.SetProgressRange(7, 7);
  dialog.SetProgressPos(7);
  EXPECT_EQ(Percent(dialog), u"100%");
}

}  // namespace
