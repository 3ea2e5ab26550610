// The network pages' ways out, driven headless with a scripted search and
// sending in place of the network (the lab tests, network_page_netns_test.cpp,
// use the real ones): an abort frees everything and nothing freed is used
// afterwards, and a box of a failed poll never lets the timer start another.
#include <chrono>

#include "list_clicks.h"
#include "support/box_recorder.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/ui/page_network.h"
#include "updater/ui/resource.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// The scripted search: every call answers g_find with one printer.
PortResult g_find = PORT_OK;
// Raised on every call to ScriptedFind, failing ones included. Tests set it back to 0 to count
// from a chosen moment.
int g_findCalls = 0;
// Written into the bDone of every target by ScriptedSend; 0 makes a send that updated nobody.
int g_sendDone = 1;
// What ScriptedSend returns: 1 lets the wizard go on, 0 stands for an operator who stopped the
// sending.
int g_sendGoOn = 1;
std::uint32_t g_now = 0;

// A scripted failure returns before rows and count are touched, so the caller's own initial values
// must hold up. On success the row and its four strings are separate heap blocks, and all five
// have to be freed for nothing to leak.
PortResult ScriptedFind(int, int, const ModelNameNode*, const char*, int, const char* const*, int,
                        int, std::uint32_t, PrinterRow** rows, int* count) {
  ++g_findCalls;
  if (g_find != PORT_OK) return g_find;
  // Zeroed memory keeps the fields not filled in below at null or 0.
  auto* row = static_cast<PrinterRow*>(HeapAllocZero(sizeof(PrinterRow)));
  row->pszAddress = HeapDupStringA("192.0.2.11");
  row->pwszAddress = HeapDupStringW(u"192.0.2.11");
  row->pwszName = HeapDupStringW(u"Vask 4410qe MFP");
  row->pwszExtra = HeapDupStringW(u"01.30.00");
  *rows = row;
  *count = 1;
  return PORT_OK;
}

// Every printer gets the same serial, whatever address is asked for, and CopyText is told the size
// of the caller's buffer.
PortResult ScriptedSerial(const char*, const char*, std::uint32_t, char* out, std::size_t size) {
  CopyText(out, size, "VK1");
  return PORT_OK;
}

// Marks the whole chain alike, so there is no partly successful send here. The return value is
// independent of the marks, which lets a test stop a send whose targets are all done.
int ScriptedSend(const SendRequest& request) {
  for (SendTarget* t = request.targets; t != nullptr; t = t->pNext) t->bDone = g_sendDone;
  return g_sendGoOn;
}

// Each call moves the clock on by ten seconds, 10000, then 20000, so time measured with it passes
// without waiting. SetUp does not reset it: it keeps running from one test to the next.
std::uint32_t Ticks() { return g_now += 10000; }

// Boxes answered OK; while one is open the page's timer fires (as it would
// in the box's own loop).
class TimerInBoxes final : public IWizardUi {
 public:
  // The former UI has to be read before this one is installed; the other way round the destructor
  // would put back a pointer to the object being destroyed.
  explicit TimerInBoxes(CPageNetwork& page) : page_(page), before_(CurrentWizardUi()) {
    SetWizardUi(this);
  }
  ~TimerInBoxes() override { SetWizardUi(before_); }
  // Compares the search count before and after the tick. If the page searched while its box was
  // open, a count of 1 would become 2 and nestedPolls would rise by one.
  int ShowBox(const platform::MessageBoxRequest&) override {
    ++boxes;
    const int calls = g_findCalls;
    page_.SendMessage(WM_TIMER, kFollowUpTimer, 0);
    nestedPolls += g_findCalls - calls;
    return IDOK;
  }
  void RunWizardSheet() override {}
  int boxes = 0;
  int nestedPolls = 0;

 private:
  CPageNetwork& page_;
  IWizardUi* before_;
};

class NetworkPageExits : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    g_IPStackMask = 2;
    // The script lives in globals that outlast a test, so each test starts again from a search and
    // a send that succeed.
    g_find = PORT_OK;
    g_findCalls = 0;
    g_sendDone = 1;
    g_sendGoOn = 1;
    // The scripted row's name, "Vask 4410qe MFP", begins with this text.
    std::snprintf(app_.m_szModels, sizeof app_.m_szModels, "Vask");
    UpdateFileRecord& f = app_.m_files[0];
    f.nModule = 0;
    f.bOn = 1;
    f.bPollable = 1;
    app_.m_nTimeout = 300;
  }
  void TearDown() override {
    g_IPStackMask = 0;
    WizardTest::TearDown();
  }
  // The hooks are members of the sheet's pages, so this has to run on each new sheet before Run
  // starts it.
  static void Script(CProSheet& sheet) {
    for (CPageNetwork& page : sheet.m_pagesNetwork) {
      page.m_queries.find = ScriptedFind;
      page.m_queries.serial = ScriptedSerial;
      page.m_pSend = ScriptedSend;
      page.m_pTickCount = Ticks;
      page.m_nFollowUpPeriodMs = 3600 * 1000;  // ticks come from the test only
    }
  }
  // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper, not the
  // step that called it.
  static void CheckFirstRow(CPageNetwork& page) { ASSERT_TRUE(ClickCheckBox(page.m_list, 0)); }
  // Choice page, search, check the printer, send.
  static std::vector<std::function<void()>> ToTheSend(CProSheet& sheet) {
    // The steps keep a reference to the sheet, which therefore has to outlive them.
    return {[&sheet] { Press(sheet, ID_WIZNEXT); },
            [&sheet] { CheckFirstRow(sheet.m_pagesNetwork[0]); },
            [&sheet] { Press(sheet, ID_WIZNEXT); }};
  }
  // Looks at all network pages, not only those the run visited, and at the two lists kept outside
  // them.
  static void ExpectNothingHeld(CProSheet& sheet) {
    for (CPageNetwork& page : sheet.m_pagesNetwork) {
      EXPECT_EQ(page.m_pPrinters, nullptr);
      EXPECT_EQ(page.m_pTargets, nullptr);
      EXPECT_EQ(page.m_pRows, nullptr);
      EXPECT_EQ(page.m_pModels, nullptr);
      EXPECT_EQ(page.m_nTimerId, 0u);
    }
    EXPECT_EQ(sheet.m_pManualPrinters, nullptr);
    EXPECT_EQ(g_CarriedOverPrinters, nullptr);
  }
};

TEST_F(NetworkPageExits, AStoppedOrFruitlessSendEndsTheWizardHoldingNothing) {
  struct Case {
    const char* what;
    int goOn, done;
  };
  // Each case spoils one half of the answer: stopped with every target done (0, 1), or not stopped
  // with no target done (1, 0). Either alone has to end the wizard.
  const Case cases[] = {{"the operator stopped the sending", 0, 1}, {"nobody was updated", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sendGoOn = c.goOn;
    g_sendDone = c.done;
    testsupport::BoxRecorder boxes;
    CProSheet sheet(u"TekaTool");
    Script(sheet);
    EXPECT_EQ(Run(sheet, ToTheSend(sheet)), kWizardAborted);
    EXPECT_TRUE(sheet.m_pagesNetwork[0].Aborted());
    ExpectNothingHeld(sheet);
  }
}

TEST_F(NetworkPageExits, AFailedPollShowsOneBoxAndTheTimerStartsNoPollMeanwhile) {
  CProSheet sheet(u"TekaTool");
  Script(sheet);
  CPageNetwork& result = sheet.m_pagesNetwork[1];
  // Declared after the sheet, so it is destroyed first and its reference to the page stays valid
  // throughout.
  TimerInBoxes ui(result);
  auto steps = ToTheSend(sheet);
  steps.push_back([&] {
    ASSERT_EQ(sheet.GetActivePage(), &result);
    ASSERT_NE(result.m_nTimerId, 0u);
    g_find = PORT_COMM_FAILURE;
    // Drops the searches made on the way to this page, so the 1 expected below is this tick's
    // alone.
    g_findCalls = 0;
    result.SendMessage(WM_TIMER, kFollowUpTimer, 0);
    EXPECT_EQ(g_findCalls, 1);
    EXPECT_EQ(ui.boxes, 1);
    EXPECT_EQ(ui.nestedPolls, 0);
    // Two ticks have arrived by now, this one and the one fired inside the box, yet a single poll
    // is counted.
    EXPECT_EQ(g_PollCount, 1);
    // The next poll tries again; this one runs out of memory: its box and
    // the end of the wizard, the timer killed.
    g_find = PORT_OUT_OF_MEMORY;
    result.SendMessage(WM_TIMER, kFollowUpTimer, 0);
    EXPECT_EQ(ui.boxes, 2);
    EXPECT_EQ(ui.nestedPolls, 0);
  });
  EXPECT_EQ(Run(sheet, std::move(steps)), kWizardAborted);
  EXPECT_TRUE(result.Aborted());
  ExpectNothingHeld(sheet);
}

TEST_F(NetworkPageExits, CancelOnTheResultPageKillsTheFollowUpAndFreesTheRun) {
  testsupport::BoxRecorder boxes;
  CProSheet sheet(u"TekaTool");
  Script(sheet);
  CPageNetwork& result = sheet.m_pagesNetwork[1];
  auto steps = ToTheSend(sheet);
  steps.push_back([&] {
    ASSERT_EQ(sheet.GetActivePage(), &result);
    EXPECT_NE(result.m_nTimerId, 0u);
    // The list must exist before Cancel, or the null pointers checked after the run would prove
    // nothing.
    EXPECT_NE(result.m_pPrinters, nullptr);
    Press(sheet, IDCANCEL);
  });
  EXPECT_EQ(Run(sheet, std::move(steps)), IDCANCEL);
  ExpectNothingHeld(sheet);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(NetworkPageExits, FilesWithoutAFollowUpAreSentAndNextComesAtOnce) {
  struct Case {
    const char* what;
    int module, on;
    bool waits;  // the kind reports no version: the file's seconds in the progress dialog
  };
  const Case cases[] = {{"FEEDER reports no version", 5, 1, true},
                        {"MCUFIRM without ,ON", 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateFileRecord& f = app_.m_files[0];
    f.nModule = c.module;
    f.bOn = c.on;
    // Taken from the kind's own table entry, so each case uses the pollable flag that belongs to
    // its module number.
    f.bPollable = ModuleKindTable[c.module].versionPollable;
    f.nWaitSeconds = 1;
    testsupport::BoxRecorder boxes;
    CProSheet sheet(u"TekaTool");
    Script(sheet);
    CPageNetwork& result = sheet.m_pagesNetwork[1];
    auto steps = ToTheSend(sheet);
    // Read before Run, so the measured time also covers the choice page and the search. It is
    // therefore checked only against a lower limit.
    const auto start = std::chrono::steady_clock::now();
    steps.push_back([&] {
      const auto waited = std::chrono::steady_clock::now() - start;
      ASSERT_EQ(sheet.GetActivePage(), &result);
      if (c.waits) {
        EXPECT_GE(waited, std::chrono::milliseconds(1000));
      }
      EXPECT_EQ(result.m_nTimerId, 0u);  // no follow-up
      EXPECT_EQ(result.m_list.GetItemText(0, 4), UiText(0x0409, IDS_STATUS_SENT));
      EXPECT_TRUE(Button(sheet, ID_WIZNEXT)->isEnabled());
      Press(sheet, ID_WIZNEXT);
    });
    steps.push_back([&] { Press(sheet, ID_WIZFINISH); });
    EXPECT_EQ(Run(sheet, std::move(steps)), ID_WIZFINISH);
    EXPECT_TRUE(boxes.boxes().empty());
  }
}

}  // namespace
