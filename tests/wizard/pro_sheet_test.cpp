// The wizard's sheet and finish page, and the interface language of the
// choice page with the language choice.
#include <QComboBox>
#include <QTest>

#include "updater/ui/resource.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// Runs the real wizard sheet and checks which buttons its pages show and which language its texts
// use. Each test builds a sheet and hands Run a list of steps that act on it while it is open: a
// step looks at the active page, then presses a button, changes the page or ends the dialog. The
// order of the steps matters, since each relies on the page or language the one before left. The
// language tests compare the texts on screen with the resources for the language id in g_UILangID.
class Sheet : public WizardTest {};

TEST_F(Sheet, NoPageShowsHelpOrApplyAndTheFinishPageOnlyItsOkButton) {
  Configure(7, 7, 2);
  CProSheet sheet(u"TekaTool");
  auto noHelpNoApply = [&] {
    EXPECT_FALSE(Shown(sheet, IDHELP)) << sheet.GetActiveIndex();
    EXPECT_FALSE(Shown(sheet, ID_APPLY_NOW)) << sheet.GetActiveIndex();
  };
  // The steps hold references to the sheet and to noHelpNoApply, so both must live until Run
  // returns.
  std::vector<std::function<void()>> steps = {[&] {
    EXPECT_EQ(sheet.GetSafeHwnd()->windowTitle(), QStringLiteral("TekaTool"));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageChoiceNVT);
    noHelpNoApply();
    Press(sheet, ID_WIZNEXT);
  }};
  // The network send page (its Next would send: the finish page is shown
  // straight away).
  steps.push_back([&] {
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pagesNetwork[0]);
    noHelpNoApply();
    // The finish page has to be added before GetPageIndex can find it and SetActivePage can show
    // it.
    sheet.AddPage(&sheet.m_pageFinish);
    sheet.SetActivePage(sheet.GetPageIndex(&sheet.m_pageFinish));
  });
  steps.push_back([&] {
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageFinish);
    noHelpNoApply();
    EXPECT_TRUE(Shown(sheet, ID_WIZFINISH));
    EXPECT_EQ(Button(sheet, ID_WIZFINISH)->text(), QStringLiteral("OK"));
    for (int id : {ID_WIZBACK, ID_WIZNEXT, IDCANCEL}) EXPECT_FALSE(Shown(sheet, id)) << id;
    EXPECT_EQ(sheet.m_pageFinish.GetDlgItemText(IDC_FINISH_TEXT), u"Update is finished.");
    // Closes the sheet, which makes Run return ID_WIZFINISH below.
    Press(sheet, ID_WIZFINISH);
  });
  EXPECT_EQ(Run(sheet, std::move(steps)), ID_WIZFINISH);
}

TEST_F(Sheet, ButtonsSpeakTheLanguageTheChoicePageSet) {
  struct Case {
    const char* locale;
    Edition edition;
    std::uint16_t lang;
    int entries;
    const char16_t* selected;
  };
  // Korean falls back to English, and only the Japanese case has a twelfth entry. The NVT edition
  // stays English under a Swedish locale and has no language box, marked here by a null selected
  // text.
  const Case cases[] = {
      {"sv_SE.UTF-8", Edition::Choice, 0x041D, 11, u"Svenska"},
      {"ja_JP.UTF-8", Edition::Choice, 0x0411, 12, u"日本語"},
      {"ko_KR.UTF-8", Edition::Choice, 0x0409, 11, u"English"},
      {"ru_RU.UTF-8", Edition::Choice, 0x0419, 11, u"Русский"},
      {"sv_SE.UTF-8", Edition::NVT, 0x0409, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Must come before the sheet is made and run, so that the choice page finds this locale.
    SetSystemLanguage(c.locale);
    CProSheet sheet(u"TekaTool", nullptr, 0, c.edition);
    Run(sheet, {[&] {
          EXPECT_EQ(g_UILangID, c.lang);
          EXPECT_EQ(sheet.GetDlgItemText(ID_WIZNEXT), Text(c.lang, IDS_BUTTON_NEXT));
          EXPECT_EQ(sheet.GetDlgItemText(ID_WIZBACK), Text(c.lang, IDS_BUTTON_BACK));
          EXPECT_EQ(sheet.GetDlgItemText(IDCANCEL), Text(c.lang, IDS_BUTTON_EXIT));
          CPropertyPage* page = sheet.GetActivePage();
          EXPECT_EQ(page->GetDlgItemText(IDC_LABEL_NETWORK), Text(c.lang, IDS_LABEL_NETWORK));
          EXPECT_EQ(page->GetDlgItemText(IDC_GROUP_PORT), Text(c.lang, IDS_GROUP_SELECT_PORT));
          if (c.selected != nullptr) {
            auto* combo = Control<QComboBox>(*page, IDC_LANGUAGE_COMBO);
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->count(), c.entries);
            EXPECT_EQ(combo->currentText(), QString::fromUtf16(c.selected));
          } else {
            EXPECT_EQ(page->GetDlgItem(IDC_LANGUAGE_COMBO), nullptr);
          }
          // Ends this sheet's run so that the next case can start with a fresh one.
          sheet.EndDialog(IDCANCEL);
        }});
  }
}

TEST_F(Sheet, ChangingTheLanguageReloadsEveryTextAndKeepsTheEntry) {
  CProSheet sheet(u"TekaTool", nullptr, 0, Edition::Choice);
  // The keys are sent in one step and their effect is checked in the next, after the sheet has had
  // time to handle the change.
  Run(sheet, {[&] {
                CPropertyPage* page = sheet.GetActivePage();
                auto* combo = Control<QComboBox>(*page, IDC_LANGUAGE_COMBO);
                ASSERT_EQ(combo->currentIndex(), 0);
                combo->setFocus();
                // Three steps down from entry 0 reach entry 3, whose language id is 0x0407.
                for (int i = 0; i < 3; ++i) QTest::keyClick(combo, Qt::Key_Down);  // Deutsch
              },
              [&] {
                CPropertyPage* page = sheet.GetActivePage();
                auto* combo = Control<QComboBox>(*page, IDC_LANGUAGE_COMBO);
                EXPECT_EQ(g_UILangID, 0x0407);
                EXPECT_EQ(combo->currentIndex(), 3);
                EXPECT_EQ(combo->count(), 11);
                EXPECT_EQ(combo->currentText(), QStringLiteral("Deutsch"));
                EXPECT_EQ(sheet.GetDlgItemText(ID_WIZNEXT), Text(0x0407, IDS_BUTTON_NEXT));
                EXPECT_EQ(sheet.GetDlgItemText(IDCANCEL), Text(0x0407, IDS_BUTTON_EXIT));
                EXPECT_EQ(page->GetDlgItemText(IDC_WARNING_USB), Text(0x0407, IDS_WARNING_USB));
                EXPECT_EQ(page->GetDlgItemText(IDC_SELECT_LANGUAGE),
                          Text(0x0407, IDS_SELECT_LANGUAGE));
                // Makes sure the German and English texts differ; otherwise the check before it
                // would pass without any reload.
                EXPECT_NE(Text(0x0407, IDS_SELECT_LANGUAGE), Text(0x0409, IDS_SELECT_LANGUAGE));
                // The transport pages are then made in that language.
                Press(sheet, ID_WIZNEXT);
                // Compares only the first four characters, so the rest of the page title may
                // differ from the module name.
                EXPECT_EQ(sheet.m_pagesNetwork[0].m_strTitle.substr(0, 4),
                          Text(0x0407, IDS_MODULE_NAME).substr(0, 4));
                sheet.EndDialog(IDCANCEL);
              }});
}

}  // namespace
