// The port-choice page: the ports it shows, the transport pages it adds and
// removes, and the end it offers when no port is usable.
#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>

#include "updater/ui/resource.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// Runs the wizard's first page under different port masks and looks at the radio buttons, the
// prompts and the list of pages in the sheet. Configure sets the offered ports, the usable ports
// and the number of files, and has to come before the sheet is built. Run then shows the sheet and
// carries out one step after another, each acting on what the step before left behind. Next adds
// two pages per file for the chosen port, and Back takes them out again. Most runs end themselves
// with EndDialog, as these tests never send a file.
class Choice : public WizardTest {};

TEST_F(Choice, PortsAreHiddenDisabledOrCheckedByTheOfferedAndUsableMasks) {
  // Checked means usable and preselected, Usable means enabled but not selected.
  enum Show { Hidden, Disabled, Usable, Checked };
  struct Case {
    const char* what;
    PortMask offered;
    PortMask usable;
    Show network, usb, parallel;
  };
  // The masks add 1 for the network, 2 for USB and 4 for the parallel port. In the last row 6
  // offers USB and parallel while 4 leaves only parallel usable: the network is hidden, USB is
  // greyed and parallel is checked. The first usable port in this order is the one preselected.
  const Case cases[] = {
      {"LAN and USB offered, only USB usable", 3, 2, Disabled, Checked, Hidden},
      {"all three usable", 7, 7, Checked, Usable, Usable},
      {"parallel port only", 4, 4, Hidden, Hidden, Checked},
      {"USB offered and not started", 6, 4, Hidden, Disabled, Checked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Configure(c.offered, c.usable, 1);
    CProSheet sheet(u"TekaTool");
    Run(sheet, {[&] {
          CPropertyPage& page = sheet.m_pageChoiceNVT;
          // The order has to be that of the port indexes, since the loop uses the same number for
          // PortControlsOf and for this array.
          const Show expected[] = {c.network, c.usb, c.parallel};
          for (int port = 0; port < CHOICE_PORT_COUNT; ++port) {
            const PortControls& controls = PortControlsOf(port);
            SCOPED_TRACE(port);
            auto* radio = Control<QRadioButton>(page, controls.radio);
            ASSERT_NE(radio, nullptr);
            EXPECT_FALSE(radio->icon().isNull());
            EXPECT_TRUE(radio->text().isEmpty());  // the icon alone
            for (int id : {controls.radio, controls.warning, controls.label}) {
              EXPECT_EQ(page.GetDlgItem(id)->IsShownInParent(), expected[port] != Hidden) << id;
              // A hidden control may be enabled or not; only its being hidden counts.
              if (expected[port] != Hidden) {
                EXPECT_EQ(page.GetDlgItem(id)->IsWindowEnabled(), expected[port] != Disabled) << id;
              }
            }
            // Compared for hidden and disabled ports too, so a second checked button would be
            // noticed.
            EXPECT_EQ(radio->isChecked(), expected[port] == Checked);
          }
          sheet.EndDialog(IDCANCEL);
        }});
  }
}

// Both values are set before the run to something the start must overwrite. The community is kept
// twice, as wide and as narrow text, and the two have to agree.
TEST_F(Choice, StartResetsTheCommunityAndTheUsbSwitchFlag) {
  CProSheet sheet(u"TekaTool");
  sheet.m_bUsbBidiOff = 1;
  sheet.SetCommunity(u"private");
  Run(sheet, {[&] {
        EXPECT_EQ(sheet.m_strCommunity, u"public");
        EXPECT_STREQ(sheet.m_szCommunity, "public");
        EXPECT_EQ(sheet.m_bUsbBidiOff, 0);
        sheet.EndDialog(IDCANCEL);
      }});
  // The narrow copy holds at most 32 characters.
  sheet.SetCommunity(std::u16string(40, u'c'));
  // 40 characters go in and 32 come out: the narrow copy is cut, not refused.
  EXPECT_EQ(std::string(sheet.m_szCommunity), std::string(32, 'c'));
}

TEST_F(Choice, TwoFilesOverTheNetworkGiveFourPagesWithTheirPromptsAndTitles) {
  Configure(7, 7, 2);
  CProSheet sheet(u"TekaTool");
  const std::u16string oneLine = Text(0x0409, IDS_PROMPT_WILL_SEND);
  const std::u16string twoLines = Text(0x0409, IDS_PROMPT_SELECT_PRINTERS) + u"\r\n" + oneLine;
  Run(sheet, {[&] {
                EXPECT_FALSE(Button(sheet, ID_WIZBACK)->isEnabled());
                EXPECT_TRUE(Button(sheet, ID_WIZNEXT)->isEnabled());
                // The sheet's own call posts: the change shows after we return.
                sheet.SetWizardButtons(PSWIZB_BACK);
                EXPECT_TRUE(Button(sheet, ID_WIZNEXT)->isEnabled());
              },
              [&] {
                // Only Back was asked for, so Next is now off. It has to be switched on again
                // here, or the press in the next step would do nothing.
                EXPECT_FALSE(Button(sheet, ID_WIZNEXT)->isEnabled());
                sheet.SetWizardButtons(PSWIZB_NEXT);
              },
              [&] { Press(sheet, ID_WIZNEXT); },
              [&] {
                // The choice page and two pages for each of the two files: 1 + 2 * 2.
                ASSERT_EQ(sheet.GetPageCount(), 5);
                for (int i = 0; i < 4; ++i) {
                  SCOPED_TRACE(i);
                  CPageNetwork& page = sheet.m_pagesNetwork[i];
                  // Page 0 of the sheet is the choice page, so the network pages are found one
                  // place further on.
                  EXPECT_EQ(sheet.GetPage(i + 1), &page);
                  EXPECT_EQ(page.m_bSendPage, i % 2 == 0 ? 1 : 0);
                  // Pages 0 and 1 belong to the first file, 2 and 3 to the second, and both pages
                  // of a file carry the same title.
                  EXPECT_EQ(page.m_strTitle, i < 2 ? u"Module Name:Printer F/W(01.00.01)"
                                                   : u"Module Name:MCU(02.00.02)");
                }
                EXPECT_EQ(sheet.m_pagesNetwork[0].m_strPrompt, twoLines);
                // The request to select printers appears on the first send page only; the second
                // file's page just announces the sending.
                EXPECT_EQ(sheet.m_pagesNetwork[2].m_strPrompt, oneLine);
                EXPECT_TRUE(sheet.m_pagesNetwork[1].m_strPrompt.empty());
                // The page shows them.
                EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pagesNetwork[0]);
                EXPECT_EQ(sheet.m_pagesNetwork[0].GetDlgItemText(IDC_PROMPT), twoLines);
                EXPECT_EQ(sheet.m_pagesNetwork[0].GetDlgItemText(IDC_TITLE),
                          u"Module Name:Printer F/W(01.00.01)");
                EXPECT_TRUE(Button(sheet, ID_WIZBACK)->isEnabled());
                sheet.EndDialog(IDCANCEL);
              }});
}

// Goes forward over the network, back, and forward again over USB. Pages left over from the first
// choice would make the count 9 and not 5.
TEST_F(Choice, BackRemovesTheAddedPagesAndAnotherPortAddsItsOwn) {
  Configure(7, 7, 2);
  CProSheet sheet(u"TekaTool");
  Run(sheet, {[&] { Press(sheet, ID_WIZNEXT); },
              [&] {
                ASSERT_EQ(sheet.GetPageCount(), 5);
                Press(sheet, ID_WIZBACK);
              },
              [&] {
                EXPECT_EQ(sheet.GetPageCount(), 1);
                // The page object is a member of the sheet and lives on, but its window must be
                // gone once the page is removed.
                EXPECT_EQ(sheet.m_pagesNetwork[0].GetSafeHwnd(), nullptr);
                Control<QRadioButton>(sheet.m_pageChoiceNVT, IDC_RADIO_USB)->click();
                Press(sheet, ID_WIZNEXT);
              },
              [&] {
                ASSERT_EQ(sheet.GetPageCount(), 5);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(sheet.GetPage(i + 1), &sheet.m_pagesUSB[i]);
                EXPECT_EQ(sheet.m_pageChoiceNVT.GetPortIndex(), CHOICE_PORT_USB);
                // The USB send page of the first file has two lines too.
                EXPECT_NE(sheet.m_pagesUSB[0].m_strPrompt.find(u"\r\n"), std::u16string::npos);
                sheet.EndDialog(IDCANCEL);
              }});
}

// With one file the sheet has 1 + 2 pages each time Next is pressed; adding them twice would give
// 5.
TEST_F(Choice, BackAndNextWithOneFileNeverDuplicatePages) {
  Configure(4, 4, 1);
  CProSheet sheet(u"TekaTool");
  Run(sheet, {[&] { Press(sheet, ID_WIZNEXT); },
              [&] {
                EXPECT_EQ(sheet.GetPageCount(), 3);
                EXPECT_EQ(sheet.GetPage(1), &sheet.m_pagesCentro[0]);
                EXPECT_EQ(sheet.m_pagesCentro[0].m_strPrompt, Text(0x0409, IDS_PROMPT_WILL_SEND));
                Press(sheet, ID_WIZBACK);
              },
              [&] {
                EXPECT_EQ(sheet.GetPageCount(), 1);
                Press(sheet, ID_WIZNEXT);
              },
              [&] {
                EXPECT_EQ(sheet.GetPageCount(), 3);
                // The result page is checked on this second visit, the send page on the first, so
                // both places of the pair are covered.
                EXPECT_EQ(sheet.GetPage(2), &sheet.m_pagesCentro[1]);
                sheet.EndDialog(IDCANCEL);
              }});
}

// Ports 1 and 2 are offered and none is usable, so the page becomes the only one and its Finish
// button the only way out.
TEST_F(Choice, NoUsablePortOffersOnlyOkAndSaysTheProgramEnds) {
  Configure(3, 0, 1);
  CProSheet sheet(u"TekaTool");
  const INT_PTR result = Run(
      sheet, {[&] {
        EXPECT_TRUE(Shown(sheet, ID_WIZFINISH));
        // The button is still ID_WIZFINISH and only its text changes, so pressing it ends the run
        // with that id and not as a cancel.
        EXPECT_EQ(Button(sheet, ID_WIZFINISH)->text(), QStringLiteral("OK"));
        for (int id : {ID_WIZBACK, ID_WIZNEXT, IDCANCEL}) EXPECT_FALSE(Shown(sheet, id)) << id;
        EXPECT_EQ(sheet.m_pageChoiceNVT.GetDlgItemText(IDC_PROMPT),
                  Text(0x0409, IDS_NO_UPDATE_METHOD));
        // 0 means that no button in this range of ids is checked.
        EXPECT_EQ(
            sheet.m_pageChoiceNVT.GetCheckedRadioButton(IDC_RADIO_NETWORK, IDC_RADIO_PARALLEL), 0);
        Press(sheet, ID_WIZFINISH);
      }});
  EXPECT_EQ(result, ID_WIZFINISH);
}

}  // namespace
