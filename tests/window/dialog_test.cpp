// Dialogs of the window layer: templates as data, the modal loop and its
// ends, posted messages, timers, modeless dialogs, pumping and the wait cursor.
#include "platform/gui/dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/message_pump.h"
#include "support/qt_app.h"
#include "test_templates.h"

namespace {

using namespace windowtest;
using testsupport::Control;
using testsupport::WhenLoopRuns;

// Records what reaches it; OnOK and OnCancel end it only when asked to.
class ProbeDialog : public CDialog {
 public:
  explicit ProbeDialog(UINT id = kDialog, CWnd* owner = nullptr) : CDialog(id, owner) {}

  // Called from OnInitDialog, while DoModal is still setting up. DoModal blocks its caller, so
  // this hook is where a test checks the controls or queues work for the modal loop.
  std::function<void(ProbeDialog&)> onInit;
  // With this or endOnCancel false the override only counts the call and skips the base class, so
  // the dialog stays open until the test calls EndDialog itself.
  bool endOnOk = true;
  bool endOnCancel = true;
  int oks = 0;
  int cancels = 0;
  int closes = 0;
  std::vector<std::pair<UINT, UINT>> commands;
  // Messages from WM_USER upwards in order of arrival, sent and posted ones alike.
  std::vector<UINT> userMessages;
  std::vector<UINT_PTR> ticks;
  std::function<void(ProbeDialog&, UINT_PTR)> onTimer;

  // The base class runs first, so the hook sees the dialog after the normal initialisation. The
  // hook may already end the dialog here.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  void OnOK() override {
    ++oks;
    if (endOnOk) CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancels;
    if (endOnCancel) CDialog::OnCancel();
  }

 protected:
  BOOL OnCommand(UINT id, UINT code) override {
    commands.emplace_back(id, code);
    return CDialog::OnCommand(id, code);
  }
  // The base class turns a close into OnCancel, so one click on the close box raises both closes
  // and cancels by one.
  void OnClose() override {
    ++closes;
    CDialog::OnClose();
  }
  // The tick is recorded before the hook runs, so a tick whose hook kills its own timer still
  // counts.
  void OnTimer(UINT_PTR id) override {
    ticks.push_back(id);
    if (onTimer) onTimer(*this, id);
  }
  // Records the message before dispatch and then passes it on, so recording changes nothing in how
  // CDialog handles it.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER) userMessages.push_back(message);
    return CDialog::WindowProc(message, wParam, lParam);
  }
};

class Dialogs : public TemplateTest {};

// All checks sit in the init hook because the controls exist only while DoModal runs. The 77 is no
// button's id, so getting it back shows that EndDialog's value passes through unchanged.
TEST_F(Dialogs, TemplateBuildsEveryControlByIdWithItsInitialState) {
  ProbeDialog dialog;
  dialog.onInit = [](ProbeDialog& d) {
    EXPECT_EQ(d.GetSafeHwnd()->windowTitle(), QStringLiteral("Test dialog"));
    EXPECT_EQ(d.GetDlgItemText(kLabel), u"Hello");
    EXPECT_EQ(d.GetDlgItemText(kEdit), u"start");
    EXPECT_EQ(d.GetDlgItemText(kGroupBox), u"Choose");
    // The wrapper speaks CR LF line ends while the Qt widget holds bare LF, so the same text is
    // compared once on each side of the conversion.
    EXPECT_EQ(d.GetDlgItemText(kMultiLine), u"line 1\r\nline 2");
    EXPECT_EQ(Control<QTextEdit>(d, kMultiLine)->toPlainText(), QStringLiteral("line 1\nline 2"));
    // Members of a group box lie inside it.
    EXPECT_EQ(Control<QLabel>(d, kGroupMember)->parentWidget(), Control<QGroupBox>(d, kGroupBox));
    // The wrapper's class follows the control's kind.
    EXPECT_NE(dynamic_cast<CEdit*>(d.GetDlgItem(kEdit)), nullptr);
    EXPECT_NE(dynamic_cast<CButton*>(d.GetDlgItem(kRadioA)), nullptr);
    EXPECT_NE(dynamic_cast<CComboBox*>(d.GetDlgItem(kCombo)), nullptr);
    EXPECT_NE(dynamic_cast<CProgressCtrl*>(d.GetDlgItem(kProgress)), nullptr);
    EXPECT_NE(dynamic_cast<CIPAddressCtrl*>(d.GetDlgItem(kAddress)), nullptr);
    EXPECT_NE(dynamic_cast<CStatic*>(d.GetDlgItem(kIconControl)), nullptr);
    EXPECT_EQ(d.GetDlgItem(12345), nullptr);
    // The dialog itself is not on screen yet during initialisation, so Qt's isVisible would be
    // false for the shown label too. IsShownInParent asks about the control's own state instead.
    EXPECT_FALSE(d.GetDlgItem(kHiddenLabel)->IsShownInParent());
    EXPECT_TRUE(d.GetDlgItem(kLabel)->IsShownInParent());
    EXPECT_FALSE(d.GetDlgItem(kDisabledButton)->IsWindowEnabled());
    // Icons: the static shows one, the icon-only radio keeps its text unseen.
    EXPECT_NE(static_cast<CStatic*>(d.GetDlgItem(kIconControl))->GetIcon(), nullptr);
    EXPECT_FALSE(Control<QLabel>(d, kIconControl)->pixmap().isNull());
    EXPECT_TRUE(Control<QRadioButton>(d, kRadioC)->text().isEmpty());
    EXPECT_EQ(d.GetDlgItemText(kRadioC), u"C (icon)");
    // The wrapper has to keep the text of an icon-only button itself: the new text is read back
    // through the dialog while the Qt widget stays empty.
    d.SetDlgItemText(kRadioC, u"still unseen");
    EXPECT_TRUE(Control<QRadioButton>(d, kRadioC)->text().isEmpty());
    EXPECT_EQ(d.GetDlgItemText(kRadioC), u"still unseen");
    d.EndDialog(77);
  };
  EXPECT_EQ(dialog.DoModal(), 77);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST_F(Dialogs, TemplateOfTheSystemLanguageIsPreferred) {
  struct Case {
    const char* lang;
    const char16_t* caption;
  };
  const char* saved = std::getenv("LANG");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string savedLang = saved != nullptr ? saved : "";
  // Both variables take precedence over LANG, so either one left set could hide the values the
  // loop tries.
  for (const char* var : {"LC_ALL", "LC_MESSAGES"}) unsetenv(var);
  for (const Case& c : {Case{"ja_JP.UTF-8", u"テスト"}, Case{"de_DE.UTF-8", u"Test dialog"},
                        Case{"C", u"Test dialog"}}) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    // Looked up afresh for each LANG, so the choice must follow the environment at the time of the
    // call. Japanese gets its own caption; de_DE and C both end at "Test dialog".
    const platform::gui::DialogTemplate* t = platform::gui::FindDialogTemplate(kDialog);
    ASSERT_NE(t, nullptr);
    // Wrapped in a string so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::u16string(t->caption), c.caption);
  }
  setenv("LANG", savedLang.c_str(), 1);
  EXPECT_EQ(platform::gui::FindDialogTemplate(kMissing), nullptr);
}

// The two ways to open a dialog report a missing template differently: DoModal returns -1, Create
// returns FALSE and leaves no window. The modal attempt must also fail before OnInitDialog is
// reached.
TEST_F(Dialogs, MissingTemplateFailsCleanly) {
  ProbeDialog modal(kMissing);
  bool initialised = false;
  modal.onInit = [&](ProbeDialog&) { initialised = true; };
  EXPECT_EQ(modal.DoModal(), -1);
  ProbeDialog modeless(kMissing);
  EXPECT_FALSE(modeless.Create(kMissing));
  EXPECT_EQ(modeless.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(initialised);
}

TEST_F(Dialogs, EndDialogFromInitialisationEndsBeforeTheDialogIsShown) {
  ProbeDialog dialog;
  bool loopRan = false;
  dialog.onInit = [&](ProbeDialog& d) {
    WhenLoopRuns([&] { loopRan = true; });
    // IDCANCEL is 2, so the result is 42, which neither the OK nor the Cancel path could produce.
    d.EndDialog(IDCANCEL + 40);
    EXPECT_FALSE(d.GetSafeHwnd()->isVisible());
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL + 40);
  EXPECT_FALSE(loopRan);  // no modal loop ran
  // The queued callback holds loopRan by reference, so pending events are drained while that local
  // still exists.
  QCoreApplication::processEvents();
}

TEST_F(Dialogs, KeysCloseBoxAndButtonsReachOkAndCancel) {
  enum class Act { Esc, CloseBox, Enter, OkButton, CancelButton };
  struct Case {
    const char* what;
    Act act;
    int oks;
    int cancels;
    int closes;
    INT_PTR result;
  };
  // Each row gives the expected OnOK, OnCancel and OnClose counts, then DoModal's result. The
  // close box is the one way that also passes through OnClose; Esc goes to OnCancel directly.
  const Case cases[] = {
      {"Esc", Act::Esc, 0, 1, 0, IDCANCEL},
      {"close box", Act::CloseBox, 0, 1, 1, IDCANCEL},
      {"Enter presses the default button", Act::Enter, 1, 0, 0, IDOK},
      {"OK", Act::OkButton, 1, 0, 0, IDOK},
      {"Cancel", Act::CancelButton, 0, 1, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dialog for each row starts its counters at zero.
    ProbeDialog dialog;
    dialog.onInit = [&](ProbeDialog& d) {
      // The input has to come from inside the modal loop, since DoModal does not return until one
      // of these acts ends the dialog.
      WhenLoopRuns([&] {
        QWidget* window = d.GetSafeHwnd();
        EXPECT_EQ(QApplication::activeModalWidget(), window);
        switch (c.act) {
          case Act::Esc:
            QTest::keyClick(window, Qt::Key_Escape);
            break;
          case Act::CloseBox:
            window->close();
            break;
          case Act::Enter:
            QTest::keyClick(window, Qt::Key_Return);
            break;
          case Act::OkButton:
            Control<QPushButton>(d, IDOK)->click();
            break;
          case Act::CancelButton:
            Control<QPushButton>(d, IDCANCEL)->click();
            break;
        }
      });
    };
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.oks, c.oks);
    EXPECT_EQ(dialog.cancels, c.cancels);
    EXPECT_EQ(dialog.closes, c.closes);
  }
}

TEST_F(Dialogs, DialogWhoseOkAndCancelDoNothingStaysUntilEnded) {
  ProbeDialog dialog(kBare);
  dialog.endOnOk = false;
  dialog.endOnCancel = false;
  dialog.onInit = [](ProbeDialog& d) {
    WhenLoopRuns([&d] {
      QWidget* window = d.GetSafeHwnd();
      QTest::keyClick(window, Qt::Key_Escape);
      QTest::keyClick(window, Qt::Key_Return);
      window->close();
      // Lets any hide or close that was only queued take effect before visibility is checked.
      QCoreApplication::processEvents();
      EXPECT_TRUE(window->isVisible());
      // IDOK is 1 and IDCANCEL is 2, so a result of 3 can come only from this call.
      d.EndDialog(3);
    });
  };
  EXPECT_EQ(dialog.DoModal(), 3);
  EXPECT_EQ(dialog.cancels, 2);  // Esc and the close box
  EXPECT_EQ(dialog.oks, 0);      // no default button: Enter does nothing
}

TEST_F(Dialogs, NestedModalDialogBlocksItsOwnerUntilItEnds) {
  ProbeDialog outer;
  ProbeDialog inner(kBare, &outer);
  bool innerRan = false;
  inner.onInit = [&](ProbeDialog& d) {
    WhenLoopRuns([&] {
      innerRan = true;
      EXPECT_EQ(QApplication::activeModalWidget(), d.GetSafeHwnd());
      // The outer dialog takes no input now.
      QPushButton* ok = Control<QPushButton>(outer, IDOK);
      // The click goes to the native window handle and not to the button, because Qt applies modal
      // blocking to window-level input. An event sent straight to the widget would skip that test.
      // mapTo turns the button's centre into window coordinates.
      QTest::mouseClick(outer.GetSafeHwnd()->windowHandle(), Qt::LeftButton, {},
                        ok->mapTo(outer.GetSafeHwnd(), ok->rect().center()));
      QCoreApplication::processEvents();
      EXPECT_EQ(outer.oks, 0);
      d.EndDialog(IDOK);
    });
  };
  outer.onInit = [&](ProbeDialog&) {
    WhenLoopRuns([&] {
      // This DoModal runs a second loop inside the outer one, so the lines below wait until the
      // inner dialog has ended.
      EXPECT_EQ(inner.DoModal(), IDOK);
      {
        // Once the inner dialog is gone, the same click reaches the outer one.
        QPushButton* ok = Control<QPushButton>(outer, IDOK);
        // The click should be counted without closing the outer dialog, which is still needed for
        // the visibility check and for EndDialog(9).
        outer.endOnOk = false;
        QTest::mouseClick(outer.GetSafeHwnd()->windowHandle(), Qt::LeftButton, {},
                          ok->mapTo(outer.GetSafeHwnd(), ok->rect().center()));
        QCoreApplication::processEvents();
        EXPECT_EQ(outer.oks, 1);
      }
      EXPECT_TRUE(outer.GetSafeHwnd()->isVisible());
      outer.EndDialog(9);
    });
  };
  EXPECT_EQ(outer.DoModal(), 9);
  // Without this check the test could pass with the inner callback, and the assertions in it, left
  // out.
  EXPECT_TRUE(innerRan);
}

TEST_F(Dialogs, PostedMessagesArriveAfterTheCallerReturnsAndInOrder) {
  ProbeDialog dialog;
  dialog.onInit = [](ProbeDialog& d) {
    EXPECT_TRUE(d.PostMessage(WM_USER + 1));
    EXPECT_TRUE(d.PostMessage(WM_USER + 2));
    EXPECT_TRUE(d.userMessages.empty());
    // SendMessage runs the handler before it returns, so message 3 overtakes 1 and 2, which were
    // posted earlier. The final order is 3, 1, 2.
    d.SendMessage(WM_USER + 3);
    EXPECT_EQ(d.userMessages, std::vector<UINT>{WM_USER + 3});
    WhenLoopRuns([&d] {
      EXPECT_EQ(d.userMessages, (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
      d.EndDialog(IDOK);
    });
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // Without a window there is nothing to deliver to: PostMessage returns FALSE, and SetTimer
  // returns 0 instead of the timer's id.
  CWnd windowless;
  EXPECT_FALSE(windowless.PostMessage(WM_USER));
  EXPECT_EQ(windowless.SetTimer(1, 10), 0u);
}

TEST_F(Dialogs, TimersRepeatUntilKilledAndRestartWhenSetAgain) {
  ProbeDialog dialog;
  dialog.onInit = [](ProbeDialog& d) {
    EXPECT_EQ(d.SetTimer(7, 5), 7u);
    EXPECT_EQ(d.SetTimer(8, 5), 8u);
  };
  int sevens = 0;
  dialog.onTimer = [&](ProbeDialog& d, UINT_PTR id) {
    // Timer 8 kills itself on its first tick and returns early, so it leaves one entry in ticks
    // and does not add to sevens.
    if (id == 8) {
      EXPECT_TRUE(d.KillTimer(8));
      return;
    }
    if (++sevens == 3) {
      EXPECT_TRUE(d.KillTimer(7));
      // The second kill finds no timer 7 any more and says so with FALSE.
      EXPECT_FALSE(d.KillTimer(7));
      // Ticks left after a kill never arrive; the dialog ends later.
      QTimer::singleShot(50, [&d] { d.EndDialog(IDOK); });
    }
  };
  // If the ticks stop coming, this ends the dialog after 30 seconds with -5, so the test fails on
  // the result instead of hanging.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { dialog.EndDialog(-5); });
  guard.start(30000);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The dialog stays open for 50 ms after the kill, ten periods of 5 ms. A tick that outlived the
  // kill would raise this to 4.
  EXPECT_EQ(sevens, 3);
  EXPECT_EQ(std::count(dialog.ticks.begin(), dialog.ticks.end(), 8u), 1);
}

TEST_F(Dialogs, ModelessDialogStaysUsableWhenItsOwnerIsDisabled) {
  ProbeDialog owner;
  ASSERT_TRUE(owner.Create(kDialog));
  ProbeDialog tool(kBare, &owner);
  ASSERT_TRUE(tool.Create(kBare));
  EXPECT_TRUE(tool.GetSafeHwnd()->isVisible());
  EXPECT_TRUE(owner.GetSafeHwnd()->isVisible());
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // succeeded.
  EXPECT_FALSE(owner.EnableWindow(FALSE));  // it was enabled
  EXPECT_FALSE(owner.IsWindowEnabled());
  EXPECT_TRUE(tool.IsWindowEnabled());
  // Qt hands a disabled state down to child widgets, so the Qt widget is checked as well as the
  // wrapper's own answer.
  EXPECT_TRUE(tool.GetSafeHwnd()->isEnabled());
  EXPECT_TRUE(owner.EnableWindow(TRUE));  // it was disabled
  EXPECT_TRUE(tool.DestroyWindow());
  EXPECT_EQ(tool.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(tool.DestroyWindow());
  // Its controls' wrappers went with it.
  EXPECT_EQ(tool.GetDlgItem(kLabel), nullptr);
}

TEST_F(Dialogs, PumpingLetsPostedMessagesAndTimersThroughWithoutWaiting) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(kBare));
  dialog.PostMessage(WM_USER + 5);
  // No modal loop runs here, so the posted message arrives only because this call dispatches what
  // is queued.
  PumpPendingMessages();
  EXPECT_EQ(dialog.userMessages, std::vector<UINT>{WM_USER + 5});
  PumpPendingMessages();  // nothing waits: returns at once
  EXPECT_EQ(dialog.userMessages.size(), 1u);
  EXPECT_FALSE(IsWaitCursorShown());
  {
    // Two nested wait cursors. Qt stacks override cursors, so the null check after the block holds
    // only if both objects have undone their own.
    CWaitCursor outer;
    CWaitCursor inner;
    EXPECT_TRUE(IsWaitCursorShown());
    // Has to stop the test on null, since the next line dereferences the cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_FALSE(IsWaitCursorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
