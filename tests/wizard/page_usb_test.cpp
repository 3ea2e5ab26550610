// Whole wizard runs over USB, driven headless: USB printers whose device
// nodes are FIFOs (our USB library over a fake sysfs tree), the printer
// queues those of a private CUPS server.
#include <QPushButton>

#include "engine/helpers.h"
#include "platform/clock.h"
#include "support/box_recorder.h"
#include "updater/engine/bidi_switch.h"
#include "updater/ui/printer_list_rows.h"
#include "updater/ui/resource.h"
#include "wizard/list_clicks.h"
#include "wizard/usb_peers.h"
#include "wizard/wizard_fixture.h"

namespace {

using enginetest::FifoReader;
// Sends files through the wizard's USB pages to FIFOs that stand for printers, and follows the
// printer list, the received bytes and the stopped queues. The peers object supplies the devices
// and the CUPS server, and Files() sets up the update files and the model to look for. A run
// checks printers on the first send page, sends, reads the result page and repeats this for the
// second file with the same printers. The queues go from Initial() to UsbOff() at the first send
// and must be back when the run ends, however it ends.
constexpr std::uint16_t kEnglish = 0x0409;
constexpr auto Initial = usbtest::UsbPeers::Initial;
constexpr auto UsbOff = usbtest::UsbPeers::UsbOff;

class UsbRun : public wizardtest::WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    // Start can fail with an assertion of its own; the macro passes that on, so the test body is
    // not run with half the peers in place.
    ASSERT_NO_FATAL_FAILURE(peers_.Start());
  }

  // `count` update files over USB for the model "TK-3500", each waited for
  // one second; the second reports its version and has ",ON".
  std::vector<std::string> Files(int count) {
    Configure(PORT_MASK_USB, PORT_MASK_USB, count);
    // The blanks around the name must not matter, and it need only begin a printer's model: the
    // first test expects "TK-3500i" in the list as well.
    std::snprintf(app_.m_szModels, sizeof app_.m_szModels, " TK-3500 ");
    std::vector<std::string> data;
    for (int i = 0; i < count; ++i) {
      // Seeded with i + 1, so the two files differ and a mix-up shows in the comparison.
      data.push_back(enginetest::pattern(0x30000, static_cast<unsigned>(i + 1)));
      const std::string path = peers_.File("file" + std::to_string(i) + ".prn");
      testsupport::write_file(path, data.back());
      UpdateFileRecord& f = app_.m_files[i];
      path.copy(f.szPathBytes, sizeof f.szPathBytes - 1);
      f.nWaitSeconds = 1;
      f.bOn = i % 2;
      // Moves together with bOn: file 0 has neither, file 1 has both.
      f.bPollable = i % 2;
    }
    return data;
  }
  // Each row's check image and texts.
  static std::vector<std::vector<std::u16string>> Rows(const CPageUSB& page) {
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < page.m_list.GetItemCount(); ++i) {
      // A list view keeps the number of the check image in bits 12 to 15, so 0x1000 becomes 1, an
      // empty box, and 0x3000 becomes 3, a checked and locked one. The number is turned into a
      // digit to be compared along with the texts.
      const int image = static_cast<int>(page.m_list.GetItemState(i, LVIS_STATEIMAGEMASK) >> 12);
      rows.push_back({std::u16string(1, char16_t(u'0' + image)), page.m_list.GetItemText(i, 1),
                      page.m_list.GetItemText(i, 2), page.m_list.GetItemText(i, 3)});
    }
    return rows;
  }
  usbtest::UsbPeers peers_;
};

using RowTexts = std::vector<std::vector<std::u16string>>;

// The printer in the middle has another model and must stay out of the list, so the rows expected
// are lp0 and lp2 with no gap between them.
TEST_F(UsbRun, TwoFilesGoToTheCheckedPrintersWithTheQueuesOffOnce) {
  const std::vector<std::string> data = Files(2);
  peers_.Printer(0, "TK-3500");
  peers_.Printer(1, "LaserJet 9");
  peers_.Printer(2, "TK-3500i");
  testsupport::BoxRecorder boxes;
  CProSheet sheet(u"TekaTool");
  std::unique_ptr<FifoReader> read0, read2;
  const std::u16string notComplete = Text(kEnglish, IDS_STATUS_NOT_COMPLETE);
  const std::u16string sent = Text(kEnglish, IDS_STATUS_SENT);
  std::vector<std::function<void()>> steps{[&] { Press(sheet, ID_WIZNEXT); }};
  // Checking the printers has a step of its own, ahead of the first send step. The second file
  // gets no such step, as its rows arrive already checked.
  steps.push_back([&] {
    CPageUSB& send = sheet.m_pagesUSB[0];
    ASSERT_EQ(sheet.GetActivePage(), &send);
    EXPECT_EQ(send.m_list.GetHeaderCtrl()->GetItemCount(), 4);
    EXPECT_EQ(Rows(send), (RowTexts{{u"1", u"/dev/usb/lp0", u"TK-3500", notComplete},
                                    {u"1", u"/dev/usb/lp2", u"TK-3500i", notComplete}}));
    EXPECT_TRUE(send.GetDlgItem(IDC_REFRESH)->IsWindowVisible());
    EXPECT_FALSE(send.GetDlgItem(IDC_ICON_USB)->IsWindowVisible());
    // Next stays off until a printer is checked, so this has to be looked at before the clicks.
    EXPECT_FALSE(Button(sheet, ID_WIZNEXT)->isEnabled());
    EXPECT_TRUE(wizardtest::ClickCheckBox(send.m_list, 0));
    EXPECT_TRUE(wizardtest::ClickCheckBox(send.m_list, 1));
  });
  for (int file = 0; file < 2; ++file) {
    steps.push_back([&, file] {
      // The step runs after the loop, so file is copied into it; the page is found as 2 * file, 0
      // or 2.
      CPageUSB& send = sheet.m_pagesUSB[2 * file];
      ASSERT_EQ(sheet.GetActivePage(), &send);
      if (file == 1) {
        // Only the printers sent to, checked and locked.
        EXPECT_EQ(Rows(send), (RowTexts{{u"3", u"/dev/usb/lp0", u"TK-3500", notComplete},
                                        {u"3", u"/dev/usb/lp2", u"TK-3500i", notComplete}}));
        EXPECT_FALSE(Button(sheet, ID_WIZBACK)->isEnabled());
        // Had the page stopped the queues again, this one would be off.
        EXPECT_TRUE(peers_.cupsd.set_stopped("usb_a", false));
      }
      // Both devices need a reader before Next is pressed, because one send writes to both.
      read0 = std::make_unique<FifoReader>(peers_.Device(0));
      read2 = std::make_unique<FifoReader>(peers_.Device(2));
      const std::uint64_t start = platform::tick_count64();
      Press(sheet, ID_WIZNEXT);
      // Waited for, also the file whose printers could tell their version.
      EXPECT_GE(platform::tick_count64() - start, 1000u);
    });
    steps.push_back([&, file] {
      // Each printer must receive the whole file, not a share of it.
      EXPECT_TRUE(enginetest::SameBytes(read0->wait(), data[file]));
      EXPECT_TRUE(enginetest::SameBytes(read2->wait(), data[file]));
      CPageUSB& result = sheet.m_pagesUSB[2 * file + 1];
      ASSERT_EQ(sheet.GetActivePage(), &result);
      // After file 1 the states are the initial ones only because the step before restarted
      // "usb_a" by hand and the page left it alone.
      EXPECT_EQ(peers_.cupsd.stopped_queues(), file == 0 ? UsbOff() : Initial());
      EXPECT_EQ(Rows(result), (RowTexts{{u"3", u"/dev/usb/lp0", u"TK-3500", sent},
                                        {u"3", u"/dev/usb/lp2", u"TK-3500i", sent}}));
      EXPECT_EQ(result.GetDlgItemText(IDC_PROMPT),
                Text(kEnglish, file == 1 ? IDS_PROMPT_SENT_WAIT_READY : IDS_PROMPT_SENT_RESTART));
      EXPECT_FALSE(result.GetDlgItem(IDC_REFRESH)->IsWindowVisible());
      EXPECT_TRUE(result.GetDlgItem(IDC_ICON_USB)->IsWindowVisible());
      EXPECT_TRUE(Button(sheet, ID_WIZNEXT)->isEnabled());
      // After a send there is no way back to its page.
      EXPECT_FALSE(Button(sheet, ID_WIZBACK)->isEnabled());
      Press(sheet, ID_WIZNEXT);
    });
  }
  steps.push_back([&] {
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageFinish);
    EXPECT_EQ(sheet.m_nCurrentFile, 1);
    // Reaching the finish page is enough to resume the queues; the wizard need not be closed
    // first.
    EXPECT_EQ(peers_.cupsd.stopped_queues(), Initial());
    EXPECT_TRUE(g_BidiPrinterNames.empty());
    sheet.EndDialog(ID_WIZFINISH);
  });
  EXPECT_EQ(Run(sheet, steps), ID_WIZFINISH);
  EXPECT_TRUE(boxes.boxes().empty());
  // The printers handed from the first file to the second are held in a global, which has to be
  // empty after the run.
  EXPECT_EQ(g_UsbCarriedOverPrinters, nullptr);
}

// Cancel before and after the switch-off, and the operator stopping the
// send (nobody got the file, so the wizard ends): the queues the run
// stopped come back, the others stay as they were.
TEST_F(UsbRun, CancelOrAStoppedSendResumesTheQueues) {
  struct Case {
    const char* name;
    int page;  // of m_pagesUSB, Cancel pressed there; -1 inside the sending
    INT_PTR result;
  };
  // Added once for all cases, while the files, the sheet and the recorder are made anew for each.
  peers_.Printer(0, "TK-3500");
  for (const Case& c : {Case{"send page", 0, IDCANCEL}, Case{"result page", 1, IDCANCEL},
                        Case{"while sending", -1, 5}}) {
    SCOPED_TRACE(c.name);
    // The bytes are not compared in this test, so the returned contents are dropped.
    Files(2);
    testsupport::BoxRecorder boxes;
    CProSheet sheet(u"TekaTool");
    std::unique_ptr<FifoReader> reader;
    const bool held = c.page < 0;
    std::optional<wizardtest::CancelWhileSending> cancel;
    if (held) {
      // Runs at the moment of cancelling and proves the queues were off by then; without it,
      // finding them in their initial state afterwards could mean they were never stopped.
      cancel.emplace(sheet.m_pagesUSB[0].m_sending,
                     [&] { EXPECT_EQ(peers_.cupsd.stopped_queues(), UsbOff()); });
    }
    std::vector<std::function<void()>> steps{[&] { Press(sheet, ID_WIZNEXT); }};
    // Both -1 and 0 give one pass, for the send page; 1 gives a second, for the result page.
    for (int page = 0; page <= std::max(c.page, 0); ++page) {
      steps.push_back([&, page] {
        ASSERT_EQ(sheet.GetActivePage(), &sheet.m_pagesUSB[page]);
        if (page == c.page) {
          Press(sheet, IDCANCEL);
          return;
        }
        // Reached on the send page only, since the result page is visited just to press Cancel.
        EXPECT_TRUE(wizardtest::ClickCheckBox(sheet.m_pagesUSB[page].m_list, 0));
        reader = std::make_unique<FifoReader>(peers_.Device(0), held);
      });
      // Pressed in a step of its own, after the printer was checked. The page that is cancelled
      // gets no such step, because its own press has ended the run.
      if (page != c.page) steps.push_back([&] { Press(sheet, ID_WIZNEXT); });
    }
    EXPECT_EQ(Run(sheet, steps), c.result);
    cancel.reset();
    EXPECT_EQ(peers_.cupsd.stopped_queues(), Initial());
    EXPECT_TRUE(g_BidiPrinterNames.empty());
    EXPECT_EQ(g_UsbCarriedOverPrinters, nullptr);
    // The single box names the device whose sending was cut short; Cancel on a page shows none.
    if (held) {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text,
                Text(kEnglish, IDS_UPDATE_INTERRUPTED_PRINTER) + u"/dev/usb/lp0");
    } else {
      EXPECT_TRUE(boxes.boxes().empty());
    }
  }
}

}  // namespace
