// Whole wizard runs over the parallel port, driven headless: the port is a
// FIFO standing for "LPT1", the printer queues those of a private CUPS
// server. The queues on the port are stopped before the first send and
// resumed when the run ends, whichever way it ends.
#include <QPushButton>

#include "engine/helpers.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "support/box_recorder.h"
#include "support/cupsd_fixture.h"
#include "support/scoped_env.h"
#include "updater/engine/bidi_switch.h"
#include "updater/engine/heap.h"
#include "updater/ui/dlg_change_setup_of_printer.h"
#include "updater/ui/resource.h"
#include "wizard/wizard_fixture.h"

namespace {

using enginetest::FifoReader;
using States = std::map<std::string, bool>;

// Sends files through the wizard's parallel-port pages into a FIFO and compares what arrives,
// while a private CUPS server shows which queues are stopped. SetUp names the port in a settings
// file, opens it and adds four queues, two of them on the port. Files() prepares the update files,
// and each test then queues steps that Run carries out on the live sheet. The state followed
// throughout is the set of stopped queues: Initial() before the switch-off and after the run,
// PortOff() in between. The last test drives the dialog that does the switching by itself.
class CentroRun : public wizardtest::WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    CacheProcessHeap();
    // The names of stopped queues are kept in a global, so leftovers of an earlier test are
    // dropped before and after each one.
    ClearBidiPrinterNames();
    lpt_ = dir_.file("lpt1");
    // The settings name the device and have to be in use before InitPorts is asked for the
    // parallel port.
    testsupport::write_file(dir_.file("ganlet.conf"), "parallel.device = " + lpt_ + "\n");
    platform::use_tool_settings_file(dir_.file("ganlet.conf"));
    ASSERT_EQ(InitPorts(PORT_MASK_PARALLEL), PORT_MASK_PARALLEL);
    SetBidiStateFilePath(dir_.file("stopped-queues"));
    std::string error;
    ASSERT_TRUE(cupsd_.start(&error)) << error;
    // CUPS clients find their server through this variable. It is set once the server has started,
    // which is why the object is created here and not with the fixture.
    server_ = std::make_unique<testsupport::ScopedEnv>("CUPS_SERVER", cupsd_.socket_path());
    // Only "lpt" should ever change. "lpt_off" is on the same port but already stopped, so a
    // resume that restarted every queue of the port would show; "usb" and "net" show a switch-off
    // that reaches too far.
    for (const auto& [name, uri, stopped] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"lpt", "parallel:" + lpt_, false},
             {"lpt_off", "parallel:" + lpt_, true},
             {"usb", "usb://Norv/One", false},
             {"net", "socket://127.0.0.1:9100", false}}) {
      ASSERT_TRUE(cupsd_.add_queue(name, uri, stopped, &error)) << error;
    }
  }
  void TearDown() override {
    ClearBidiPrinterNames();
    FreePorts();
    WizardTest::TearDown();
  }

  // `count` update files of `size` bytes, each waited for one second.
  std::vector<std::string> Files(int count, std::size_t size = 0x30000) {
    Configure(PORT_MASK_PARALLEL, PORT_MASK_PARALLEL, count);
    std::vector<std::string> data;
    for (int i = 0; i < count; ++i) {
      // The seed i + 1 gives each file its own bytes, so sending the wrong file is noticed. The
      // default size of 0x30000 is 196,608 bytes, three times what a Linux pipe holds by default.
      data.push_back(enginetest::pattern(size, static_cast<unsigned>(i + 1)));
      const std::string path = dir_.file("file" + std::to_string(i) + ".prn");
      testsupport::write_file(path, data.back());
      UpdateFileRecord& f = app_.m_files[i];
      // std::string::copy adds no terminating null, so the last byte of the field is left
      // untouched.
      path.copy(f.szPathBytes, sizeof f.szPathBytes - 1);
      f.nWaitSeconds = 1;
      // File 0 gets 0 and file 1 gets 1, so a two-file run meets both prompts of the result page.
      f.bOn = i % 2;
    }
    return data;
  }
  static States Initial() {
    return {{"lpt", false}, {"lpt_off", true}, {"usb", false}, {"net", false}};
  }
  static States PortOff() {
    States s = Initial();
    s["lpt"] = true;
    return s;
  }

  // Members are destroyed from the bottom up: the environment is put back first, then the server
  // goes, then the directory with its files.
  testsupport::TempDir dir_;
  std::string lpt_;
  testsupport::Cupsd cupsd_;
  std::unique_ptr<testsupport::ScopedEnv> server_;
};

// Each file takes two steps, one on its send page and one on its result page. A single file tests
// the resume straight after the first send, two files test that the queues stay off in between.
TEST_F(CentroRun, EachFileIsSentAndWaitedForAndTheQueuesComeBackAtTheEnd) {
  for (int files : {1, 2}) {
    SCOPED_TRACE(files);
    const std::vector<std::string> data = Files(files);
    testsupport::BoxRecorder boxes;
    CProSheet sheet(u"TekaTool");
    std::unique_ptr<FifoReader> reader;
    std::vector<std::function<void()>> steps{[&] { Press(sheet, ID_WIZNEXT); }};
    for (int i = 0; i < files; ++i) {
      // Send pages have even places and result pages odd ones: file 1 uses pages 2 and 3.
      CPageCentro& send = sheet.m_pagesCentro[2 * i];
      CPageCentro& result = sheet.m_pagesCentro[2 * i + 1];
      // The steps run after the loop has ended, so i is copied; send and result refer to pages of
      // the sheet, which is still there.
      steps.push_back([&, i] {
        ASSERT_EQ(sheet.GetActivePage(), &send);
        EXPECT_FALSE(send.GetDlgItem(IDC_ICON_CENTRO)->IsWindowVisible());
        if (i == 1) {
          // Had the page stopped the queues again, this one would be off.
          EXPECT_TRUE(cupsd_.set_stopped("lpt", false));
        }
        // A FIFO needs a reader before a writer can get through, so this comes ahead of Next.
        reader = std::make_unique<FifoReader>(lpt_);
        const std::uint64_t start = platform::tick_count64();
        Press(sheet, ID_WIZNEXT);
        EXPECT_GE(platform::tick_count64() - start, 1000u);  // the file's wait
      });
      steps.push_back([&, i] {
        // The bytes are compared one step later, when the send has returned and the reader can
        // reach the end of the data.
        EXPECT_TRUE(enginetest::SameBytes(reader->wait(), data[i]));
        ASSERT_EQ(sheet.GetActivePage(), &result);
        EXPECT_EQ(cupsd_.stopped_queues(), i == 0 ? PortOff() : Initial());
        EXPECT_EQ(result.GetDlgItemText(IDC_CENTRO_PROMPT),
                  Text(0x0409, i % 2 ? IDS_PROMPT_SENT_WAIT_READY : IDS_PROMPT_SENT_RESTART));
        EXPECT_TRUE(result.GetDlgItem(IDC_ICON_CENTRO)->IsWindowVisible());
        EXPECT_FALSE(Button(sheet, ID_WIZBACK)->isEnabled());
        Press(sheet, ID_WIZNEXT);
      });
    }
    steps.push_back([&] {
      EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageFinish);
      EXPECT_EQ(sheet.m_nCurrentFile, files - 1);
      // The queues are already back on the finish page, before the wizard is closed.
      EXPECT_EQ(cupsd_.stopped_queues(), Initial());
      EXPECT_TRUE(g_BidiPrinterNames.empty());
      sheet.EndDialog(ID_WIZFINISH);
    });
    EXPECT_EQ(Run(sheet, steps), ID_WIZFINISH);
    EXPECT_TRUE(boxes.boxes().empty());
  }
}

// Cancel on each page of a two-file run, and inside the sending: the
// queues the run stopped come back, the others stay as they were.
TEST_F(CentroRun, CancelOnAnyPageOrWhileSendingResumesTheQueues) {
  struct Case {
    const char* name;
    int page;  // the page of m_pagesCentro Cancel is pressed on; -1 inside the sending
    INT_PTR result;
  };
  for (const Case& c :
       {Case{"first send page", 0, IDCANCEL}, Case{"first result page", 1, IDCANCEL},
        Case{"second send page", 2, IDCANCEL}, Case{"second result page", 3, IDCANCEL},
        Case{"while sending", -1, 5}}) {
    SCOPED_TRACE(c.name);
    // 4 << 20 is 4,194,304 bytes, far more than a pipe buffers, so the send cannot complete unless
    // the reader drains the FIFO.
    const std::vector<std::string> data = Files(2, 4 << 20);
    testsupport::BoxRecorder boxes;
    CProSheet sheet(u"TekaTool");
    std::unique_ptr<FifoReader> reader;
    const bool held = c.page < 0;
    std::optional<wizardtest::CancelWhileSending> cancel;
    if (held) {
      // Hooked to the first send page before the run. Its check sees the queues at the moment of
      // cancelling, when "lpt" must be off.
      cancel.emplace(sheet.m_pagesCentro[0].m_sending,
                     [&] { EXPECT_EQ(cupsd_.stopped_queues(), PortOff()); });
    }
    std::vector<std::function<void()>> steps{[&] { Press(sheet, ID_WIZNEXT); }};
    // Builds steps up to the page of the case: page 2 gives the steps 0, 1 and 2, while -1 gives
    // step 0 alone. That one then presses Next, and the cancel comes from the hook.
    for (int page = 0; page < 4 && (c.page < 0 ? page < 1 : page <= c.page); ++page) {
      steps.push_back([&, page] {
        ASSERT_EQ(sheet.GetActivePage(), &sheet.m_pagesCentro[page]);
        if (page == c.page) {
          Press(sheet, IDCANCEL);
          return;
        }
        // Only send pages write to the port, so the result pages keep the reader they have.
        if (page % 2 == 0) reader = std::make_unique<FifoReader>(lpt_, held);
        Press(sheet, ID_WIZNEXT);
      });
    }
    EXPECT_EQ(Run(sheet, steps), c.result);
    cancel.reset();
    EXPECT_EQ(cupsd_.stopped_queues(), Initial());
    EXPECT_TRUE(g_BidiPrinterNames.empty());
    // Cancel on a page is silent; a cancelled send tells the operator once.
    if (held) {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, Text(0x0409, IDS_UPDATE_CANCELED));
      EXPECT_EQ(boxes.boxes()[0].buttons, platform::BoxButtons::Ok);
    } else {
      EXPECT_TRUE(boxes.boxes().empty());
    }
  }
}

// The notice closes by itself once the switch has run; memory running out
// is its only report.
TEST_F(CentroRun, TheDriverSetupNoticeClosesByItselfAndTellsOnlyOfMemory) {
  for (const bool starve : {false, true}) {
    SCOPED_TRACE(starve);
    CDlgChangeSetupOfPrinter dlg;
    dlg.m_nPortKind = BIDI_PORT_PARALLEL;
    dlg.m_bDisable = 1;
    std::u16string title, text;
    // Has to be set up before DoModal, which returns only after the notice has closed. The texts
    // are copied out here because the window is gone by the time they are compared.
    testsupport::WhenLoopRuns([&] {
      title = dlg.GetWindowText();
      text = dlg.GetDlgItemText(IDC_DRIVER_SETUP_TEXT);
      EXPECT_TRUE(dlg.GetSafeHwnd()->isVisible());
      EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowVisible());
      EXPECT_FALSE(dlg.GetDlgItem(IDCANCEL)->IsWindowVisible());
      // Armed with the notice already on screen, so memory runs out in the switch and not while
      // the dialog is being built.
      if (starve) HeapFailAllocation(1);
    });
    g_UILangID = 0x0409;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    HeapFailAllocation(0);
    EXPECT_EQ(title, Text(0x0409, IDS_DRIVER_SETUP_CAPTION));
    EXPECT_EQ(text, Text(0x0409, IDS_DRIVER_SETUP_TEXT));
    EXPECT_EQ(dlg.m_bOutOfMemory, starve ? 1 : 0);
    // A starved switch leaves every queue as it was.
    EXPECT_EQ(cupsd_.stopped_queues(), starve ? Initial() : PortOff());
    // Succeeds even when nothing was stopped, and gives the second pass of the loop the initial
    // states it expects.
    EXPECT_EQ(RestoreBidi(), 1);
  }
}

}  // namespace
