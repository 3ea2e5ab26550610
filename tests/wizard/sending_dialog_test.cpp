// The sending dialog headless over USB printers whose device nodes are
// FIFOs: its texts, its bar, and Cancel from the button, Esc and the close
// box, which cancel the send and never close the dialog themselves.
#include "updater/ui/sending_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "sending/send_fixture.h"
#include "support/qt_app.h"
#include "updater/ui/dialog_templates.h"
#include "updater/ui/resource.h"

namespace {

using enginetest::FifoReader;
using sendtest::Chain;
using testsupport::BoxRecorder;
using testsupport::Control;

// Runs CSending modally over the fixture's printers and watches it from inside its own loop. Each
// test builds a target chain, gives its head and the port index to the dialog, then calls Run(),
// whose timer polls while DoModal() blocks. What the polling sees goes into locals that are
// checked after the dialog has ended, along with the recorded message boxes and, where a file is
// sent, the readers' bytes and the chain's done marks.
class SendingDialog : public sendtest::SendingTest {
 protected:
  void SetUp() override {
    SendingTest::SetUp();
    RegisterWizardResources();
  }
  // Runs `dlg` modally; `step` runs from its loop every 5 ms until it says
  // it is done.
  static INT_PTR Run(CSending& dlg, std::function<bool()> step) {
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
      if (step()) timer->stop();
    });
    timer->start(5);
    INT_PTR r = dlg.DoModal();
    // Deleted as soon as the loop has ended, since `step` refers to the caller's locals and must
    // not fire once they are gone.
    delete timer;
    return r;
  }
};

TEST_F(SendingDialog, TextsAndTheBarInWholeBlocks) {
  usb_printer(0);
  FifoReader reader(device(0));
  Chain chain({u"/dev/usb/lp0"});
  BoxRecorder boxes;
  CSending dlg;
  dlg.m_pTargets = chain.head();
  dlg.m_param.nPortIndex = PORT_INDEX_USB;
  dlg.m_strPrompt = Text(IDS_SENDING_UPDATE_DATA);
  // 0x60000 bytes make three blocks of 0x20000, so the bar has three places to stop.
  const std::string data = update_file(dlg, 0x60000);
  std::vector<int> positions;
  int lower = -1, upper = -1;
  std::u16string title, cancel, prompt;
  EXPECT_EQ(Run(dlg,
                [&] {
                  auto* bar = Control<QProgressBar>(dlg, IDC_SENDING_PROGRESS);
                  if (bar == nullptr) return false;
                  if (positions.empty()) {
                    lower = bar->minimum();
                    upper = bar->maximum();
                    title = dlg.GetWindowText();
                    cancel = dlg.GetDlgItemText(IDCANCEL);
                    prompt = dlg.GetDlgItemText(IDC_SENDING_TEXT);
                  }
                  // Notes a value only when it differs from the last one noted. A step shorter
                  // than the 5 ms between ticks can be missed, so the test checks which values
                  // occur, not that all of them do.
                  if (positions.empty() || positions.back() != bar->value()) {
                    positions.push_back(bar->value());
                  }
                  return false;
                }),
            IDOK);
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
  EXPECT_EQ(chain.done(), std::vector<int>{1});
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 0x60000);
  EXPECT_EQ(title, Text(IDS_SENDING_CAPTION));
  EXPECT_EQ(cancel, Text(IDS_BUTTON_CANCEL));
  EXPECT_EQ(prompt, Text(IDS_SENDING_UPDATE_DATA));
  for (int p : positions) {
    // Values up to 1 are the bar before its first block; after that only whole blocks may show, so
    // 0x30000 would fail.
    EXPECT_TRUE(p <= 1 || p == 0x20000 || p == 0x40000 || p == 0x60000) << std::hex << p;
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// Each way of cancelling, pressed while the first printer's writes wait
// for its reader: the send stops, the box names it, OK goes on with the
// next printer, whose prompt shows.
TEST_F(SendingDialog, TheButtonEscAndTheCloseBoxCancelTheSendOnly) {
  for (const char* how : {"button", "esc", "close box"}) {
    SCOPED_TRACE(how);
    const std::vector<std::u16string> names{usb_printer(0), usb_printer(1)};
    FifoReader held(device(0), /*held=*/true);
    FifoReader next(device(1));
    Chain chain(names);
    BoxRecorder boxes({IDOK});
    CSending dlg;
    dlg.m_pTargets = chain.head();
    dlg.m_param.nPortIndex = PORT_INDEX_USB;
    const std::string data = update_file(dlg, 0x100000);
    bool pressed = false;
    std::u16string promptAfter;
    EXPECT_EQ(Run(dlg,
                  [&] {
                    // Waits until the port is open and the first printer is still the current
                    // target, so the press lands in the middle of its send; `pressed` keeps it to
                    // one press.
                    if (!pressed && dlg.m_param.bPortOpen.load() == 1 &&
                        dlg.m_param.pTarget == chain.head()) {
                      QWidget* window = dlg.GetSafeHwnd();
                      if (std::string(how) == "button") {
                        Control<QPushButton>(dlg, IDCANCEL)->click();
                      } else if (std::string(how) == "esc") {
                        QTest::keyClick(window, Qt::Key_Escape);
                      } else {
                        window->close();
                      }
                      pressed = true;
                      EXPECT_TRUE(dlg.IsInModalLoop());
                    }
                    if (pressed && dlg.m_param.pTarget != chain.head() && promptAfter.empty()) {
                      promptAfter = dlg.GetDlgItemText(IDC_SENDING_TEXT);
                    }
                    return false;
                  }),
              IDOK);
    EXPECT_TRUE(enginetest::SameBytes(next.wait(), data));
    // One mark per printer: 0 for the cancelled one, 1 for the one that took the file.
    EXPECT_EQ(chain.done(), (std::vector<int>{0, 1}));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              Text(IDS_UPDATE_INTERRUPTED_PRINTER) + names[0] + Text(IDS_NEXT_OR_CANCEL));
    EXPECT_EQ(promptAfter, Text(IDS_SENDING_TO_PRINTER) + names[1]);
    // The next pass creates printers 0 and 1 again, so their nodes are cleared away and an empty
    // directory is left.
    std::filesystem::remove_all(root_ + "/dev/usb");
    std::filesystem::create_directories(root_ + "/dev/usb");
  }
}

// A file that cannot be read ends the dialog before it shows.
TEST_F(SendingDialog, AnUnreadableFileEndsItBeforeItShows) {
  Chain chain({u"/dev/usb/lp0"});
  BoxRecorder boxes;
  CSending dlg;
  dlg.m_pTargets = chain.head();
  dlg.m_param.nPortIndex = PORT_INDEX_USB;
  // copy() writes no ending zero, so the path relies on the buffer being zero behind it; its 23
  // characters stay below the limit of 40.
  std::string("/nonexistent/update.prn").copy(dlg.m_szFileBytes, 40);
  bool shown = false;
  EXPECT_EQ(Run(dlg,
                [&] {
                  shown = shown || (dlg.GetSafeHwnd() != nullptr && dlg.GetSafeHwnd()->isVisible());
                  return false;
                }),
            IDOK);
  EXPECT_FALSE(shown);
  // DoModal() gives IDOK here just as after a full send; m_bGoOn at 0 is what tells the failure.
  EXPECT_EQ(dlg.m_bGoOn, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, Text(IDS_BAD_UPDATE_FILE));
}

}  // namespace
