// The wizard-mode property sheet: page creation and moves, pages added and
// removed by pages, the wizard buttons (sent and posted), Finish and Cancel.
#include "platform/gui/property_sheet.h"

#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "test_templates.h"

namespace {

using namespace windowtest;
using testsupport::Control;
using testsupport::WhenLoopRuns;
using Log = std::vector<std::string>;

// A page that writes each call into a log shared with the other pages, so one list shows the order
// of calls across pages. The log must outlive the page, which holds it by reference.
class ProbePage : public CPropertyPage {
 public:
  ProbePage(UINT id, std::string name, Log& log)
      : CPropertyPage(id), name_(std::move(name)), log_(log) {}
  // The answer to Next: 0 moves to the following page, -1 stays, and a page's template id jumps to
  // that page.
  LRESULT next = 0;
  LRESULT back = 0;
  // When FALSE, OnSetActive refuses and the sheet goes on to the next page in the same direction.
  BOOL accept = TRUE;
  BOOL mayCancel = TRUE;
  std::function<void()> onSetActive;
  std::function<void()> onNext;
  std::function<void()> onBack;

  BOOL OnInitDialog() override {
    log_.push_back("init " + name_);
    return CPropertyPage::OnInitDialog();
  }
  // The entry is written before the answer is known, so a refused activation also leaves its "set"
  // in the log. The hook may change the sheet's pages from in here.
  BOOL OnSetActive() override {
    log_.push_back("set " + name_);
    if (onSetActive) onSetActive();
    return accept && CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    log_.push_back("kill " + name_);
    return CPropertyPage::OnKillActive();
  }
  // The hook runs before the answer is returned, so pages it adds are there when the sheet looks
  // for the following one.
  LRESULT OnWizardNext() override {
    log_.push_back("next " + name_);
    if (onNext) onNext();
    return next;
  }
  LRESULT OnWizardBack() override {
    log_.push_back("back " + name_);
    if (onBack) onBack();
    return back;
  }
  BOOL OnQueryCancel() override {
    log_.push_back("query " + name_);
    return mayCancel;
  }
  void OnCancel() override { log_.push_back("cancel " + name_); }

 private:
  std::string name_;
  Log& log_;
};

class Sheets : public TemplateTest {
 protected:
  Sheets() : a_(kPageA, "A", log_), b_(kPageB, "B", log_), c_(kPageC, "C", log_) {}

  QPushButton* Button(int id) { return Control<QPushButton>(sheet_, id); }
  // click() on a disabled button does nothing and reports nothing, so the state is asserted first.
  // A failed assertion leaves only this helper; the calling step carries on.
  void Press(int id) {
    QPushButton* button = Button(id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
    button->click();
  }
  // Runs the sheet; `steps` run one after another inside its loop.
  INT_PTR Run(std::vector<std::function<void()>> steps) {
    // The condition holds while the sheet has a window. DoModal blocks until one of the steps ends
    // the sheet, so the steps have to include one that does.
    testsupport::StepsInLoop(std::move(steps), [this] { return sheet_.GetSafeHwnd() != nullptr; });
    return sheet_.DoModal();
  }

  // Members are destroyed in reverse order. The pages go first, while the sheet they belong to and
  // the log they refer to both still exist.
  Log log_;
  CPropertySheet sheet_{u"Wizard"};
  ProbePage a_;
  ProbePage b_;
  ProbePage c_;
};

TEST_F(Sheets, PagesAreMadeOnFirstActivationAndMovedThroughInOrder) {
  // Four calls but three pages: adding one that is already there changes nothing.
  for (ProbePage* p : {&a_, &b_, &c_, &a_}) sheet_.AddPage(p);  // A again: not twice
  EXPECT_EQ(sheet_.GetPageCount(), 3);
  EXPECT_EQ(b_.GetParent(), &sheet_);
  // Adding a page does not make its window; that waits for the first activation.
  EXPECT_EQ(b_.GetSafeHwnd(), nullptr);
  const INT_PTR result = Run({
      [&] { EXPECT_EQ(sheet_.GetActivePage(), &a_); },
      [&] { Press(ID_WIZNEXT); },
      [&] { Press(ID_WIZNEXT); },
      [&] {
        EXPECT_EQ(sheet_.GetActiveIndex(), 2);
        EXPECT_TRUE(c_.GetSafeHwnd()->isVisible());
        EXPECT_FALSE(a_.GetSafeHwnd()->isVisible());
        // C gives way to B, whose window already exists, so the log gets "set B" without another
        // "init B".
        Press(ID_WIZBACK);
      },
      [&] { sheet_.SetWizardButtons(PSWIZB_FINISH); },
      [&] { Press(ID_WIZFINISH); },
  });
  // The sheet's result is the id of the Finish button, not IDOK.
  EXPECT_EQ(result, ID_WIZFINISH);
  // Leaving a page logs its button first and then "kill"; a new page logs "init" before "set".
  // Finish adds no entry, so the log ends with the last activation of B.
  EXPECT_EQ(log_, (Log{"init A", "set A", "next A", "kill A", "init B", "set B", "next B", "kill B",
                       "init C", "set C", "back C", "kill C", "set B"}));
  // The windows went with the sheet; the pages are still held.
  EXPECT_EQ(a_.GetSafeHwnd(), nullptr);
  EXPECT_EQ(sheet_.GetPageCount(), 3);
}

TEST_F(Sheets, PageHandlersChooseWhereTheSheetGoes) {
  for (ProbePage* p : {&a_, &b_, &c_}) sheet_.AddPage(p);
  Run({
      [&] {
        a_.next = -1;  // stay
        Press(ID_WIZNEXT);
        EXPECT_EQ(sheet_.GetActivePage(), &a_);
        a_.next = kPageC;  // straight to C
        Press(ID_WIZNEXT);
        EXPECT_EQ(sheet_.GetActivePage(), &c_);
      },
      [&] {
        b_.accept = FALSE;  // B refuses: Back goes on to A
        Press(ID_WIZBACK);
        EXPECT_EQ(sheet_.GetActivePage(), &a_);
        a_.next = 0;
        Press(ID_WIZNEXT);  // and Next on to C
        EXPECT_EQ(sheet_.GetActivePage(), &c_);
        sheet_.EndDialog(5);
      },
  });
  // B was tried twice, once on the way back and once on the way forward, and refused both times.
  // Its window was made at the first try and kept, hence a single "init B".
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "set B"), 2);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "init B"), 1);
}

TEST_F(Sheets, PagesAddedAndRemovedByPagesAreNeverDuplicated) {
  sheet_.AddPage(&a_);
  // B and C are added on every Next from A. The counts below would go wrong if a page could be
  // held twice or a removed one could not return.
  a_.onNext = [&] {
    sheet_.AddPage(&b_);
    sheet_.AddPage(&c_);
  };
  // Does nothing on the first activation, when A is alone. On the way back there are three pages:
  // C is removed by pointer, which leaves B at index 1 to be removed by index.
  a_.onSetActive = [&] {
    if (sheet_.GetPageCount() > 1) {
      sheet_.RemovePage(&c_);
      sheet_.RemovePage(1);
    }
  };
  Run({
      [&] { Press(ID_WIZNEXT); },
      [&] {
        EXPECT_EQ(sheet_.GetPageCount(), 3);
        Press(ID_WIZBACK);
      },
      [&] {
        EXPECT_EQ(sheet_.GetPageCount(), 1);
        EXPECT_EQ(b_.GetSafeHwnd(), nullptr);  // removed pages lose their window
        Press(ID_WIZNEXT);
      },
      [&] {
        EXPECT_EQ(sheet_.GetPageCount(), 3);
        EXPECT_EQ(sheet_.GetActivePage(), &b_);
        // Removing the active page shows its neighbour.
        sheet_.RemovePage(&b_);
        EXPECT_EQ(sheet_.GetActivePage(), &c_);
        sheet_.EndDialog(IDOK);
      },
  });
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "init B"), 2);  // made again after removal
}

TEST_F(Sheets, WizardButtonsFollowTheFlags) {
  // Back has no "shown" field because it stays visible and is only greyed. Next and Finish replace
  // each other. nextEnabled counts only where nextShown is true.
  struct Case {
    DWORD flags;
    bool backEnabled;
    bool nextShown;
    bool nextEnabled;
    bool finishShown;
  };
  const Case cases[] = {
      {PSWIZB_BACK | PSWIZB_NEXT, true, true, true, false},
      {PSWIZB_NEXT, false, true, true, false},
      {PSWIZB_BACK, true, true, false, false},
      {0, false, true, false, false},
      {PSWIZB_FINISH, false, false, false, true},
      {PSWIZB_BACK | PSWIZB_FINISH, true, false, false, true},
  };
  sheet_.AddPage(&a_);
  Run({[&] {
    // All rows run on one open sheet, so each call must replace the earlier flags completely. For
    // example, the row with 0 greys both Back and Next after a row that had Back enabled.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.flags);
      sheet_.SetWizardButtons(c.flags);
      EXPECT_TRUE(Button(ID_WIZBACK)->isVisible());
      EXPECT_EQ(Button(ID_WIZBACK)->isEnabled(), c.backEnabled);
      EXPECT_EQ(Button(ID_WIZNEXT)->isVisible(), c.nextShown);
      if (c.nextShown) {
        EXPECT_EQ(Button(ID_WIZNEXT)->isEnabled(), c.nextEnabled);
      }
      EXPECT_EQ(Button(ID_WIZFINISH)->isVisible(), c.finishShown);
    }
    // A posted change shows only after the caller returns to the loop.
    sheet_.SetWizardButtons(PSWIZB_NEXT);
    // The posted form carries the flags in the last argument. Until events are processed the
    // buttons keep the state set just above, Next alone; afterwards Back alone is enabled.
    sheet_.PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
    EXPECT_TRUE(Button(ID_WIZNEXT)->isEnabled());
    EXPECT_FALSE(Button(ID_WIZBACK)->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Button(ID_WIZNEXT)->isEnabled());
    EXPECT_TRUE(Button(ID_WIZBACK)->isEnabled());
    // A finish text leaves Finish alone for the rest of the run.
    sheet_.SetFinishText(u"Done");
    // Asking for Back and Next again must not bring either of them back once a finish text is set.
    sheet_.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    EXPECT_FALSE(Button(ID_WIZBACK)->isVisible());
    EXPECT_FALSE(Button(ID_WIZNEXT)->isVisible());
    EXPECT_TRUE(Button(ID_WIZFINISH)->isVisible());
    EXPECT_EQ(Button(ID_WIZFINISH)->text(), QStringLiteral("Done"));
    Press(ID_WIZFINISH);
  }});
}

TEST_F(Sheets, HelpAndApplyFollowTheSheetAndPageFlags) {
  // Help needs two flags: the sheet's decides whether the button is shown, the page's whether it
  // is enabled. Apply is shown unless the sheet has PSH_NOAPPLYNOW.
  struct Case {
    DWORD sheetFlags;
    DWORD pageFlags;
    bool help;
    bool helpEnabled;
    bool apply;
  };
  const Case cases[] = {
      {PSH_HASHELP, PSP_HASHELP, true, true, true},
      {PSH_HASHELP, 0, true, false, true},
      {PSH_NOAPPLYNOW, PSP_HASHELP, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheetFlags);
    CPropertySheet sheet(u"Flags");
    ProbePage page(kPageA, "P", log_);
    // Assigned and not combined, so the default flags are lost. That is why the row with only
    // PSH_NOAPPLYNOW has no Help button, although its page offers help.
    sheet.m_psh.dwFlags = c.sheetFlags;
    page.m_psp.dwFlags = c.pageFlags;
    sheet.AddPage(&page);
    WhenLoopRuns([&] {
      auto* help = Control<QPushButton>(sheet, IDHELP);
      EXPECT_EQ(help->isVisible(), c.help);
      if (c.help) {
        EXPECT_EQ(help->isEnabled(), c.helpEnabled);
      }
      EXPECT_EQ(Control<QPushButton>(sheet, ID_APPLY_NOW)->isVisible(), c.apply);
      sheet.EndDialog(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
  }
  // The class library's defaults: help on, apply on.
  EXPECT_EQ(CPropertySheet(u"x").m_psh.dwFlags & PSH_HASHELP, PSH_HASHELP);
  EXPECT_EQ(ProbePage(kPageA, "Q", log_).m_psp.dwFlags & PSP_HASHELP, PSP_HASHELP);
}

TEST_F(Sheets, CancelEscAndTheCloseBoxAskTheActivePage) {
  enum class Act { CancelButton, Esc, CloseBox, Refused };
  for (Act act : {Act::CancelButton, Act::Esc, Act::CloseBox, Act::Refused}) {
    SCOPED_TRACE(static_cast<int>(act));
    // The log is shared by all rounds, so it is emptied to keep the counts below to one act.
    log_.clear();
    CPropertySheet sheet(u"Cancel");
    ProbePage first(kPageA, "A", log_);
    ProbePage second(kPageB, "B", log_);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    // Refused presses the same Cancel button as the first act; only the page's answer to
    // OnQueryCancel differs.
    second.mayCancel = act != Act::Refused;
    WhenLoopRuns([&] {
      // Moves to the second page first, so that asking the active page can be told from asking the
      // first one.
      Control<QPushButton>(sheet, ID_WIZNEXT)->click();
      QWidget* window = sheet.GetSafeHwnd();
      switch (act) {
        case Act::CancelButton:
        case Act::Refused:
          Control<QPushButton>(sheet, IDCANCEL)->click();
          break;
        case Act::Esc:
          QTest::keyClick(window, Qt::Key_Escape);
          break;
        case Act::CloseBox:
          window->close();
          break;
      }
      // A refused cancel leaves the sheet open, and nothing else would end it, so the test does so
      // with a value of its own.
      if (act == Act::Refused) {
        EXPECT_NE(sheet.GetSafeHwnd(), nullptr);
        sheet.EndDialog(5);
      }
    });
    const INT_PTR result = sheet.DoModal();
    if (act == Act::Refused) {
      EXPECT_EQ(result, 5);
      EXPECT_EQ(std::count(log_.begin(), log_.end(), "cancel B"), 0);
    } else {
      EXPECT_EQ(result, IDCANCEL);
      // The page is asked once and then told once, whichever of the three ways was used.
      EXPECT_EQ(std::count(log_.begin(), log_.end(), "query B"), 1);
      EXPECT_EQ(std::count(log_.begin(), log_.end(), "cancel B"), 1);
      EXPECT_EQ(std::count(log_.begin(), log_.end(), "cancel A"), 0);  // only the active page
    }
  }
}

TEST_F(Sheets, PageDestroyedBeforeItsSheetLeavesIt) {
  auto page = std::make_unique<ProbePage>(kPageA, "T", log_);
  sheet_.AddPage(page.get());
  // The sheet was given a plain pointer and does not own the page. The page must take itself out
  // when it is destroyed, or the sheet would keep a dangling pointer.
  page.reset();
  EXPECT_EQ(sheet_.GetPageCount(), 0);
}

}  // namespace
