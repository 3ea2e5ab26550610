// Templates the window layer's tests build their dialogs and pages from.
#pragma once
#include <gtest/gtest.h>

#include "platform/gui/dialog_template.h"

namespace windowtest {

using platform::gui::ControlKind;
using platform::gui::ControlTemplate;
using platform::gui::DialogTemplate;
namespace flags = platform::gui;

enum : int {
  kDialog = 500,  // a dialog with one control of each kind
  kBare = 501,    // no buttons
  kPageA = 510,   // property pages
  kPageB = 511,
  kPageC = 512,
  kListDialog = 520,
  kMissing = 599,  // no template
  kIcon = 900,     // icon resource of the tests
  kBitmap = 901,   // 13 x 13 bitmap of the tests: white box, black border, red centre
};

// Ids need to be unique only inside one template, so kLabel serves both the test dialog and the
// bare one, and kEdit both the dialog and the pages.
enum : int {
  kLabel = 10,
  kEdit = 11,
  kRadioA = 20,
  kRadioB = 21,
  kRadioC = 22,
  kCombo = 30,
  kProgress = 40,
  kAddress = 50,
  kHiddenLabel = 60,
  kDisabledButton = 61,
  kIconControl = 70,
  kGroupBox = 80,
  kGroupMember = 81,
  kMultiLine = 90,
  kList = 100,
  kPageLabel = 200,
};

// The radios and kGroupMember name kGroupBox and start again at row 0, although kLabel already
// stands there: their rows count inside the group. IDOK and IDCANCEL share row 8 in columns 0 and
// 1.
inline constexpr ControlTemplate kDialogControls[] = {
    {kLabel, ControlKind::Label, u"Hello", 0, 0},
    {kEdit, ControlKind::Edit, u"start", 0, 1, 1, 1, 0, flags::kExpand},
    {kGroupBox, ControlKind::GroupBox, u"Choose", 1, 0, 1, 2},
    {kRadioA, ControlKind::RadioButton, u"A", 0, 0, 1, 1, kGroupBox, flags::kGroup},
    {kRadioB, ControlKind::RadioButton, u"B", 1, 0, 1, 1, kGroupBox},
    {kRadioC, ControlKind::RadioButton, u"C (icon)", 2, 0, 1, 1, kGroupBox, flags::kIconOnly,
     kIcon},
    {kGroupMember, ControlKind::Label, u"inside", 3, 0, 1, 1, kGroupBox},
    {kCombo, ControlKind::ComboBox, u"one\ntwo\nthree", 2, 0, 1, 2},
    {kProgress, ControlKind::ProgressBar, nullptr, 3, 0, 1, 2},
    {kAddress, ControlKind::IpAddress, nullptr, 4, 0, 1, 2},
    {kHiddenLabel, ControlKind::Label, u"hidden", 5, 0, 1, 1, 0, flags::kHidden},
    {kDisabledButton, ControlKind::PushButton, u"Off", 5, 1, 1, 1, 0, flags::kDisabled},
    {kIconControl, ControlKind::Icon, nullptr, 6, 0, 1, 1, 0, 0, kIcon},
    {kMultiLine, ControlKind::MultiLineReadOnlyEdit, u"line 1\r\nline 2", 7, 0, 1, 2},
    {IDOK, ControlKind::DefPushButton, u"OK", 8, 0},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 8, 1},
};

inline constexpr ControlTemplate kBareControls[] = {
    {kLabel, ControlKind::Label, u"nothing to press", 0, 0},
};

inline constexpr ControlTemplate kPageControls[] = {
    {kPageLabel, ControlKind::Label, u"page", 0, 0, 1, 1, 0, flags::kExpand},
    {kEdit, ControlKind::Edit, nullptr, 1, 0},
};

inline constexpr ControlTemplate kListControls[] = {
    {kList, ControlKind::ListView, nullptr, 0, 0, 1, 1, 0, flags::kExpand | flags::kGrow, 0, 40, 8},
};

// kDialog is listed twice, under language 0 and under 0x11, with the same controls, so a test can
// tell from the caption which entry was chosen. The three pages share one control table: a control
// id alone does not say which page it belongs to.
inline constexpr DialogTemplate kTemplates[] = {
    {kDialog, 0, u"Test dialog", kDialogControls},
    {kDialog, 0x11, u"テスト", kDialogControls},
    {kBare, 0, u"Bare", kBareControls},
    {kPageA, 0, u"A", kPageControls},
    {kPageB, 0, u"B", kPageControls},
    {kPageC, 0, u"C", kPageControls},
    {kListDialog, 0, u"List", kListControls},
};

// Registers the tests' templates for one test and restores the table before.
class TemplateTest : public ::testing::Test {
 protected:
  // A fixture that overrides SetUp or TearDown has to call these, or the test runs without the
  // templates or leaves them registered for the next one.
  void SetUp() override {
    // Read before the table is replaced; the other way round TearDown would put the tests' own
    // table back.
    saved_ = platform::gui::GetDialogTemplates();
    platform::gui::SetDialogTemplates(kTemplates);
  }
  void TearDown() override { platform::gui::SetDialogTemplates(saved_); }

 private:
  // A span owns nothing, so the table registered before must stay alive until TearDown.
  std::span<const DialogTemplate> saved_;
};

}  // namespace windowtest
