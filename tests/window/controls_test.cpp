// The controls of the window layer, driven through their real widgets.
#include "platform/gui/controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"
#include "platform/gui/qt_bridge.h"
#include "support/qt_app.h"
#include "test_templates.h"

namespace {

using namespace windowtest;
using testsupport::Control;

// A modeless dialog that records its notifications.
class Recorder : public CDialog {
 public:
  Recorder() : CDialog(kDialog) {}
  std::vector<std::pair<UINT, UINT>> commands;
  std::vector<std::u16string> editTexts;  // the edit's text at each EN_UPDATE
  std::function<void()> onEditUpdate;

 protected:
  BOOL OnCommand(UINT id, UINT code) override {
    // Recorded before the hook and the base class run, so nested notifications appear in the order
    // in which they began.
    commands.emplace_back(id, code);
    if (id == kEdit && code == EN_UPDATE) {
      // The text is kept before the hook runs, since the hook may replace it.
      editTexts.push_back(GetDlgItemText(kEdit));
      if (onEditUpdate) onEditUpdate();
    }
    return CDialog::OnCommand(id, code);
  }
};

class Controls : public TemplateTest {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    ASSERT_TRUE(dialog_.Create(kDialog));
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    TemplateTest::TearDown();
  }
  std::vector<UINT> CodesOf(int id) const {
    std::vector<UINT> codes;
    for (const auto& [cid, code] : dialog_.commands)
      if (static_cast<int>(cid) == id) codes.push_back(code);
    return codes;
  }
  Recorder dialog_;
};

TEST_F(Controls, EditNotifiesEveryChangeTypedOrSetAndKeepsItsLimit) {
  auto* edit = static_cast<CEdit*>(dialog_.GetDlgItem(kEdit));
  edit->LimitText(5);
  EXPECT_EQ(edit->GetLimitText(), 5);
  // Drops whatever creation and LimitText may have sent, so the next check sees SetWindowText
  // alone.
  dialog_.commands.clear();
  edit->SetWindowText(u"ab");
  EXPECT_EQ(CodesOf(kEdit), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  QLineEdit* line = Control<QLineEdit>(dialog_, kEdit);
  line->setFocus();
  // The caret goes behind "ab" with nothing selected, so the typed keys append: c, d and e fill
  // the limit of 5, f and g are dropped.
  line->end(false);
  QTest::keyClicks(line, "cdefg");  // two over the limit
  EXPECT_EQ(dialog_.GetDlgItemText(kEdit), u"abcde");
  EXPECT_EQ(dialog_.editTexts.back(), u"abcde");
  // -1 as the end selects up to the end of the text, which GetSel reports as 5.
  edit->SetSel(0, -1);
  int start = -1;
  int end = -1;
  edit->GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  // A handler that sets the text again is called again, inside the first call.
  int depth = 0;
  int deepest = 0;
  // The hook removes one trailing "!" per call. From "x!!" it sets "x!" inside the first call and
  // "x" inside the second; the third finds no "!" and ends the recursion, hence the depth of 3.
  dialog_.onEditUpdate = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    std::u16string text = dialog_.GetDlgItemText(kEdit);
    if (!text.empty() && text.back() == u'!') edit->SetWindowText(text.substr(0, text.size() - 1));
    --depth;
  };
  edit->SetWindowText(u"x!!");
  EXPECT_EQ(dialog_.GetDlgItemText(kEdit), u"x");
  EXPECT_EQ(deepest, 3);
}

TEST_F(Controls, ComboBoxTellsOnlyTheOperatorsSelection) {
  auto* combo = static_cast<CComboBox*>(dialog_.GetDlgItem(kCombo));
  // The template's entries, none selected.
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetCurSel(), CB_ERR);
  EXPECT_EQ(combo->GetLBText(2), u"three");
  EXPECT_EQ(combo->SetCurSel(1), 1);
  // An index past the last entry returns CB_ERR and also clears the selection made just before.
  EXPECT_EQ(combo->SetCurSel(7), CB_ERR);
  EXPECT_EQ(combo->GetCurSel(), CB_ERR);
  combo->ResetContent();
  EXPECT_EQ(combo->AddString(u"Deutsch"), 0);
  EXPECT_EQ(combo->AddString(u"日本語"), 1);
  EXPECT_EQ(combo->GetCurSel(), CB_ERR);  // adding selects nothing
  combo->SetCurSel(0);
  EXPECT_TRUE(CodesOf(kCombo).empty());  // the program's own changes are not told
  QComboBox* box = Control<QComboBox>(dialog_, kCombo);
  box->setFocus();
  // A real key press stands for the operator: from entry 0 it moves to 1 and sends one
  // CBN_SELCHANGE.
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(CodesOf(kCombo), std::vector<UINT>{CBN_SELCHANGE});
  EXPECT_EQ(combo->GetLBText(5), u"");
}

TEST_F(Controls, RadioGroupsCheckOneAndCanBeClearedWhole) {
  dialog_.CheckRadioButton(kRadioA, kRadioC, kRadioB);
  EXPECT_EQ(dialog_.GetCheckedRadioButton(kRadioA, kRadioC), kRadioB);
  Control<QRadioButton>(dialog_, kRadioA)->click();
  EXPECT_EQ(dialog_.GetCheckedRadioButton(kRadioA, kRadioC), kRadioA);
  EXPECT_EQ(dialog_.IsDlgButtonChecked(kRadioB), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(CodesOf(kRadioA), std::vector<UINT>{BN_CLICKED});
  // Qt refuses to uncheck the checked button of an exclusive group through setChecked(false), so
  // the layer has to do more than pass the call on.
  static_cast<CButton*>(dialog_.GetDlgItem(kRadioA))->SetCheck(BST_UNCHECKED);
  EXPECT_EQ(dialog_.GetCheckedRadioButton(kRadioA, kRadioC), 0);
  // A click on a disabled radio does nothing.
  dialog_.GetDlgItem(kRadioC)->EnableWindow(FALSE);
  QTest::mouseClick(Control<QRadioButton>(dialog_, kRadioC), Qt::LeftButton);
  EXPECT_EQ(dialog_.GetCheckedRadioButton(kRadioA, kRadioC), 0);
  EXPECT_TRUE(CodesOf(kRadioC).empty());
  // Operations meant for another kind of control do nothing.
  CButton notAButton;
  // The CButton is put on the combo box's window, so its type and the widget's do not match;
  // SetCheck must leave no trace.
  notAButton.Attach(dialog_.GetDlgItem(kCombo)->GetSafeHwnd());
  notAButton.SetCheck(BST_CHECKED);
  EXPECT_EQ(notAButton.GetCheck(), BST_UNCHECKED);
}

TEST_F(Controls, ProgressBarClampsWrapsAndTakesA32BitRange) {
  auto* bar = static_cast<CProgressCtrl*>(dialog_.GetDlgItem(kProgress));
  // The upper end, 393216, does not fit into 16 bits, so a range cut to 16 bits would show here.
  bar->SetRange32(1, 0x60000);
  int lower = 0;
  int upper = 0;
  bar->GetRange(lower, upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 0x60000);
  // SetPos and StepIt return the position before the change, SetStep the step before it.
  EXPECT_EQ(bar->SetPos(0x40000), 1);  // the position was clamped to the lower end
  EXPECT_EQ(bar->GetPos(), 0x40000);
  EXPECT_EQ(Control<QProgressBar>(dialog_, kProgress)->value(), 0x40000);
  bar->SetPos(0x70000);
  EXPECT_EQ(bar->GetPos(), 0x60000);
  // The position 0x60000 lies outside the new range and is pulled down to 100.
  bar->SetRange(0, 100);
  EXPECT_EQ(bar->GetPos(), 100);
  EXPECT_EQ(bar->SetStep(30), 10);
  bar->SetPos(80);
  EXPECT_EQ(bar->StepIt(), 80);
  EXPECT_EQ(bar->GetPos(), 10);  // 110 wraps past the upper end to 10
  // Equal ends: a full bar, never a busy one.
  bar->SetRange32(50, 50);
  EXPECT_EQ(bar->GetPos(), 50);
  auto* widget = Control<QProgressBar>(dialog_, kProgress);
  // The widget needs two different ends although the control's are equal; its value sits at the
  // upper one, which draws the bar full.
  EXPECT_LT(widget->minimum(), widget->maximum());
  EXPECT_EQ(widget->value(), widget->maximum());
}

TEST_F(Controls, AddressControlReadsItsFieldsMostSignificantFirst) {
  auto* address = static_cast<CIPAddressCtrl*>(dialog_.GetDlgItem(kAddress));
  EXPECT_TRUE(address->IsBlank());
  // 0xC0000201 splits into C0, 00, 02 and 01, the fields 192, 0, 2 and 1. GetAddress returns how
  // many fields are filled, here 4.
  address->SetAddress(0xC0000201);
  DWORD value = 0;
  EXPECT_EQ(address->GetAddress(value), 4);
  EXPECT_EQ(value, 0xC0000201u);
  address->ClearAddress();
  auto* widget =
      dynamic_cast<platform::gui::IpAddressWidget*>(dialog_.GetDlgItem(kAddress)->GetSafeHwnd());
  ASSERT_NE(widget, nullptr);
  // Typed: a value above 255 reads as 255 (as the platform's control
  // corrects it), blank fields read as 0.
  QTest::keyClicks(widget->Field(0), "10");
  QTest::keyClicks(widget->Field(2), "999");
  // Only fields 0 and 2 are filled, so the count is 2 and the value is 0x0A00FF00, the fields 10,
  // 0, 255 and 0.
  EXPECT_EQ(address->GetAddress(value), 2);
  EXPECT_EQ(value, 0x0A000000u | (255u << 8));
}

TEST(ControlResources, MissingIconIsNullAndKnownIconIsKept) {
  EXPECT_EQ(LoadIconResource(4242), nullptr);
  HICON icon = LoadIconResource(kIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconResource(kIcon), icon);
  // A CButton without a window: its calls must return neutral values and change nothing.
  CButton detached;
  EXPECT_EQ(detached.SetIcon(icon), nullptr);
  EXPECT_EQ(detached.GetCheck(), BST_UNCHECKED);
  detached.SetWindowText(u"ignored");
  EXPECT_EQ(detached.GetWindowText(), u"");
}

}  // namespace
