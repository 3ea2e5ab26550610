// The USB pages' run without a window: a sheet of USB pages whose window
// side is recorded, over real peers: USB printers whose device nodes are
// FIFOs (our USB library over a fake sysfs tree), the sending run of the
// engine through the USB row, and the printer-queue switch against a
// private CUPS server.
#include "updater/ui/usb_page_run.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/helpers.h"
#include "sending/send_fixture.h"
#include "updater/engine/bidi_switch.h"
#include "updater/ui/printer_list_rows.h"
#include "wizard/usb_peers.h"

namespace {

using enginetest::FifoReader;
using testsupport::BoxRecorder;

// Drives the page logic of UsbPageRun with the window replaced by memory: the overridden hooks
// fill rows, set button flags and append to a log that the tests compare as a whole. A test
// activates a page with RunSetActive(), clicks rows, then calls RunWizardNext(), which hands the
// printers on to the following page. Sending and queue switching are real, and the queue states
// are noted as each send begins. Printers carried over from one file to the next live in globals,
// so the fixture frees them before and after each test.
struct FakeSheet;

// A USB page whose window side writes what it does into the sheet's log.
class FakeUsbPage : public UsbPageRun {
 public:
  FakeUsbPage(FakeSheet* sheet, int index) : sheet_(sheet), index_(index) {}

  // The list as the operator sees it: device and check image per row.
  std::vector<std::pair<std::u16string, int>> rows;
  std::u16string prompt;

  // The operator clicks the check box of `device` (a locked box stays).
  void Click(const std::u16string& device) {
    for (auto& [name, image] : rows) {
      // A locked row keeps its image, which is how printers carried over to a later file stay
      // checked whatever is clicked.
      if (name != device || IsLockedImage(image)) continue;
      image = IsCheckedImage(image) ? CHECK_UNCHECKED : CHECK_CHECKED;
    }
    SetNextByChecks();
  }

 protected:
  // Pages come in pairs, one pair per file: the even index sends, the odd one shows the result.
  // File 1 therefore has pages 2 and 3.
  bool IsSendPage() const override { return index_ % 2 == 0; }
  int FileCount() const override;
  int& CurrentFile() override;
  int& QueuesSwitchedOff() override;
  UsbPageRun* PageAt(int index) override;
  void SetPrompt(const std::u16string& text) override { prompt = text; }
  void ShowPageControls(bool) override {}
  // Rebuilds the rows from the chain in chain order. CollectChecked() later uses nItem as an index
  // into them, so a node's nItem must equal its position in the chain.
  void FillList(bool checksEnabled) override {
    rows.clear();
    for (const UsbPrinterNode* n = m_pPrinters; n != nullptr; n = n->pNext)
      rows.emplace_back(TextOf(n->szDevice), UsbListRow(*n, checksEnabled, kLangEnglishUS).image);
  }
  // Copies the checked printers into a new chain of targets and gives it up through `targets`. It
  // returns 1 even when nothing is checked; SetNextByChecks() keeps Next off in that case.
  int CollectChecked(SendTarget** targets) override {
    SendTargetChain chain;
    for (const UsbPrinterNode* n = m_pPrinters; n != nullptr; n = n->pNext) {
      // The bound comes first, so a node without a row is left out instead of reading past the end
      // of `rows`.
      if (n->nItem < static_cast<int>(rows.size()) && IsCheckedImage(rows[n->nItem].second))
        chain.Append(TextOf(n->szDevice), TextOf(n->szModel), {});
    }
    *targets = chain.Detach();
    return 1;
  }
  void SetNextByChecks() override;
  void SetWizardButtons(DWORD flags) override;
  void RemovePage(int index) override;
  void AddFinishPage() override;
  void EndWizard(int result) override;
  int RunSending(SendTarget* targets, const std::u16string& text) override;
  int RunQueueSwitch(bool off) override;
  void WaitAfterSend(int seconds) override;

 private:
  FakeSheet* sheet_;
  int index_;
};

// What the pages of one run share. Each page keeps a pointer back to its sheet, so the sheet has
// to stay where it was built for as long as its pages are used.
struct FakeSheet {
  explicit FakeSheet(int files) : files(files) {
    for (int i = 0; i < 2 * files; ++i) pages.push_back(std::make_unique<FakeUsbPage>(this, i));
  }
  int files;
  int current = 0;
  // Handed to the pages by reference, so what one page stores here is still there for the next
  // file's pages; two files then log "queues off" only once.
  int bidiOff = 0;
  DWORD buttons = PSWIZB_BACK | PSWIZB_NEXT;  // as the choice page leaves them
  std::vector<std::unique_ptr<FakeUsbPage>> pages;
  std::vector<std::string> log;
  // Called inside each send, as the dialog's timer would be.
  std::function<void(sendtest::TestRun&)> duringSend;
  // The queues as each send began.
  std::vector<std::map<std::string, bool>> queuesAtSend;
  // While this is null, RunSending() records no queue states; Prepare() sets it.
  testsupport::Cupsd* cupsd = nullptr;

  FakeUsbPage& page(int i) { return *pages[i]; }
};

int FakeUsbPage::FileCount() const { return sheet_->files; }
int& FakeUsbPage::CurrentFile() { return sheet_->current; }
int& FakeUsbPage::QueuesSwitchedOff() { return sheet_->bidiOff; }
UsbPageRun* FakeUsbPage::PageAt(int index) {
  // An index outside the sheet gives null. With one file only 0 and 1 are valid, so asking for
  // page 2 tells that no file follows.
  return index >= 0 && index < 2 * sheet_->files ? sheet_->pages[index].get() : nullptr;
}
void FakeUsbPage::SetNextByChecks() {
  const bool checked = std::any_of(rows.begin(), rows.end(),
                                   [](const auto& row) { return IsCheckedImage(row.second); });
  // Back is taken over as it stands, and the buttons are set only when Next has to change. Back
  // and Next with no row checked becomes Back alone; Next alone with a checked row stays as it is.
  const DWORD back = sheet_->buttons & PSWIZB_BACK;
  if (checked && !(sheet_->buttons & PSWIZB_NEXT)) SetWizardButtons(PSWIZB_NEXT | back);
  if (!checked && (sheet_->buttons & PSWIZB_NEXT)) SetWizardButtons(back);
}
void FakeUsbPage::SetWizardButtons(DWORD flags) { sheet_->buttons = flags; }
void FakeUsbPage::RemovePage(int index) {
  sheet_->log.push_back("remove " + std::to_string(index));
}
void FakeUsbPage::AddFinishPage() { sheet_->log.push_back("finish"); }
void FakeUsbPage::EndWizard(int result) { sheet_->log.push_back("end " + std::to_string(result)); }
void FakeUsbPage::WaitAfterSend(int seconds) {
  sheet_->log.push_back("wait " + std::to_string(seconds));
}
int FakeUsbPage::RunQueueSwitch(bool off) {
  sheet_->log.push_back(off ? "queues off" : "queues back");
  if (off) {
    // Stops the queues on USB ports only: usb_a goes off, usb_off was stopped already and net
    // keeps running. Restoring starts usb_a again and leaves usb_off stopped.
    DisableBidiForPort(BIDI_PORT_USB);
  } else {
    RestoreBidi();
  }
  return 1;
}
int FakeUsbPage::RunSending(SendTarget* targets, const std::u16string& text) {
  std::string sent = "send";
  for (const SendTarget* t = targets; t != nullptr; t = t->pNext)
    sent += " " + std::string(t->szAddress, t->szAddress + TextOf(t->szAddress).size());
  sheet_->log.push_back(sent);
  // Taken before the run is driven, so it shows whether the queues were already off when the first
  // byte could go out.
  if (sheet_->cupsd != nullptr) sheet_->queuesAtSend.push_back(sheet_->cupsd->stopped_queues());
  sendtest::TestRun run;
  run.m_pTargets = targets;
  run.m_param.nPortIndex = PORT_INDEX_USB;
  run.m_strPrompt = text;
  run.SetUpdateFile(m_file);
  sendtest::Drive(run, sheet_->duringSend);
  // The page goes by this result: 0 means the run was stopped, and RunWizardNext() then ends the
  // wizard instead of moving on.
  return run.m_bGoOn;
}

using Rows = std::vector<std::pair<std::u16string, int>>;
using usbtest::States;

constexpr auto Initial = usbtest::UsbPeers::Initial;
constexpr auto UsbStopped = usbtest::UsbPeers::UsbOff;

class UsbPageRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_UILangID = kLangEnglishUS;
    // An ASSERT inside Start() returns from Start() alone; this wrapper makes SetUp() stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(peers_.Start());
    UsbPageRun::FreeCarriedOverPrinters();
    data_ = enginetest::pattern(0x30000, 3);
    const std::string path = peers_.File("update.prn");
    testsupport::write_file(path, data_);
    // copy() adds no ending zero. `file_` starts zeroed and the limit leaves its last byte alone,
    // so the path always ends.
    path.copy(file_.szPathBytes, sizeof file_.szPathBytes - 1);
    file_.nWaitSeconds = 7;
  }
  void TearDown() override {
    UsbPageRun::FreeCarriedOverPrinters();
    g_UILangID = 0;
  }

  std::u16string printer(int n, const std::string& model) { return peers_.Printer(n, model); }
  std::string device(int n) const { return peers_.Device(n); }
  // The pages of `sheet` with the model names and the update file.
  void Prepare(FakeSheet& sheet, const UpdateFileRecord& file) {
    sheet.cupsd = &peers_.cupsd;
    // Each page gets its own model list with the single name "TK-3500". A device matches when its
    // model begins with that name: "TK-3500c" is listed, "LaserJet 9" is not.
    for (auto& page : sheet.pages) {
      page->m_file = file;
      page->m_pModels = static_cast<ModelNameNode*>(HeapAllocZero(sizeof(ModelNameNode)));
      std::snprintf(page->m_pModels->name, sizeof page->m_pModels->name, "TK-3500");
    }
  }
  static std::u16string Text(unsigned id) { return LoadResText(kLangEnglishUS, id); }

  usbtest::UsbPeers peers_;
  std::string data_;
  UpdateFileRecord file_{};
};

TEST(UsbPrinterRows, RowsBecomeNodesByDeviceNameWithTheNameCut) {
  // This test does without the fixture, whose peers would otherwise do this, and the nodes come
  // from that heap.
  CacheProcessHeap();
  const std::u16string longName(200, u'N');
  const std::u16string longDevice(256, u'd');
  char16_t lp0[] = u"/dev/usb/lp0", lp1[] = u"/dev/usb/lp1", tk[] = u"TK-3500";
  std::u16string named = longName, tooLong = longDevice;
  PrinterRow rows[] = {
      {nullptr, nullptr, nullptr, tk, lp0, nullptr},
      {nullptr, nullptr, nullptr, tk, nullptr, nullptr},         // no device: left out
      {nullptr, nullptr, nullptr, tk, tooLong.data(), nullptr},  // would be cut: left out
      {nullptr, nullptr, nullptr, named.data(), lp1, nullptr},   // name cut to 128
      {nullptr, nullptr, nullptr, nullptr, lp0 + 0, nullptr},    // no name
  };
  // Starts as a pointer that is neither null nor valid, so a call that left it unset would show
  // up.
  UsbPrinterNode* chain = reinterpret_cast<UsbPrinterNode*>(1);
  ASSERT_EQ(MakeUsbPrinters(rows, 5, &chain), PORT_OK);
  std::vector<std::tuple<int, std::u16string, std::u16string>> got;
  for (const UsbPrinterNode* n = chain; n != nullptr; n = n->pNext) {
    got.emplace_back(n->nItem, std::u16string(TextOf(n->szDevice)),
                     std::u16string(TextOf(n->szModel)));
    EXPECT_EQ(n->bSelected + n->nStatus + n->bCarriedOver, 0);
  }
  // nItem counts the nodes made, not the rows read: the row at index 3 becomes item 1 because two
  // rows before it were left out. Two rows with the same device both stay.
  EXPECT_EQ(got, (std::vector<std::tuple<int, std::u16string, std::u16string>>{
                     {0, u"/dev/usb/lp0", u"TK-3500"},
                     {1, u"/dev/usb/lp1", longName.substr(0, 128)},
                     {2, u"/dev/usb/lp0", u""}}));
  FreeUsbPrinters(&chain);

  // Memory running out at any node hands out nothing.
  for (unsigned nth = 1; nth <= 3; ++nth) {
    HeapFailAllocation(nth);
    chain = reinterpret_cast<UsbPrinterNode*>(1);
    EXPECT_EQ(MakeUsbPrinters(rows, 5, &chain), PORT_OUT_OF_MEMORY) << nth;
    EXPECT_EQ(chain, nullptr);
    HeapFailAllocation(0);
  }
  EXPECT_EQ(MakeUsbPrinters(rows, 5, nullptr), PORT_BAD_ARGUMENT);
}

TEST_F(UsbPageRunTest, ListsConfiguredModelsByDeviceAndKeepsChecksOverRefresh) {
  const std::u16string a = printer(0, "TK-3500");
  printer(1, "LaserJet 9");
  const std::string longModel = "TK-3500 " + std::string(150, 'x');
  const std::u16string b = printer(2, longModel);
  FakeSheet sheet(1);
  Prepare(sheet, file_);
  FakeUsbPage& send = sheet.page(0);
  ASSERT_TRUE(send.RunSetActive());
  EXPECT_EQ(send.rows, (Rows{{a, CHECK_UNCHECKED}, {b, CHECK_UNCHECKED}}));
  // The model has 8 + 150 = 158 characters, of which the node keeps the first 128.
  EXPECT_EQ(TextOf(send.m_pPrinters->pNext->szModel),
            std::u16string(longModel.begin(), longModel.begin() + 128));
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_BACK});

  send.Click(b);
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_BACK | PSWIZB_NEXT});
  // A new printer comes between the two: the check stays with its device.
  const std::u16string c = printer(1, "TK-3500c");
  send.OnRefresh();
  // The checked printer moved from row 1 to row 2, and its check moved along, so checks are
  // matched by device name and not by row.
  EXPECT_EQ(send.rows, (Rows{{a, CHECK_UNCHECKED}, {c, CHECK_UNCHECKED}, {b, CHECK_CHECKED}}));
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_BACK | PSWIZB_NEXT});
  // A printer that went away takes its check along.
  peers_.Unplug(2);
  send.OnRefresh();
  EXPECT_EQ(send.rows, (Rows{{a, CHECK_UNCHECKED}, {c, CHECK_UNCHECKED}}));
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_BACK});
  EXPECT_TRUE(sheet.log.empty());
}

TEST_F(UsbPageRunTest, TwoFilesSwitchTheQueuesOffOnceAndBackWhenTheLastResultIsLeft) {
  const std::u16string a = printer(0, "TK-3500");
  const std::u16string b = printer(1, "TK-3500");
  const std::u16string c = printer(2, "TK-3500");
  FakeSheet sheet(2);
  Prepare(sheet, file_);
  BoxRecorder boxes;  // c has no reader: its box, then the run goes on
  {
    // The inner block ends these readers before the second file's readers open the same two nodes.
    FifoReader readA(device(0)), readB(device(1));
    ASSERT_TRUE(sheet.page(0).RunSetActive());
    for (const std::u16string& d : {a, b, c}) sheet.page(0).Click(d);
    ASSERT_EQ(sheet.page(0).RunWizardNext(), 0);
    EXPECT_TRUE(enginetest::SameBytes(readA.wait(), data_));
    EXPECT_TRUE(enginetest::SameBytes(readB.wait(), data_));
  }
  EXPECT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_NEXT});

  // The result page took the chain: statuses, every row locked.
  FakeUsbPage& result = sheet.page(1);
  // The chain has moved on to the result page, so exactly one page holds it and it cannot be freed
  // twice.
  EXPECT_EQ(sheet.page(0).m_pPrinters, nullptr);
  ASSERT_TRUE(result.RunSetActive());
  EXPECT_EQ(
      result.rows,
      (Rows{{a, CHECK_CHECKED_LOCKED}, {b, CHECK_CHECKED_LOCKED}, {c, CHECK_CHECKED_LOCKED}}));
  EXPECT_EQ(result.prompt, Text(IDS_PROMPT_SENT_RESTART));
  std::vector<int> statuses;
  for (const UsbPrinterNode* n = result.m_pPrinters; n != nullptr; n = n->pNext)
    statuses.push_back(n->nStatus);
  EXPECT_EQ(statuses, (std::vector<int>{STATUS_SENT, STATUS_SENT, STATUS_FAILED}));
  ASSERT_EQ(result.RunWizardNext(), 0);
  EXPECT_EQ(sheet.current, 1);
  // Only the two printers with STATUS_SENT are carried over; c failed and gets no second file.
  EXPECT_EQ(g_UsbCarriedOverCount, 2);

  // The second file goes only to the printers sent to, checked and locked.
  FifoReader readA2(device(0)), readB2(device(1));
  ASSERT_TRUE(sheet.page(2).RunSetActive());
  EXPECT_EQ(sheet.page(2).rows, (Rows{{a, CHECK_CHECKED_LOCKED}, {b, CHECK_CHECKED_LOCKED}}));
  sheet.page(2).Click(a);
  EXPECT_EQ(sheet.page(2).rows[0].second, CHECK_CHECKED_LOCKED);
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_NEXT});
  ASSERT_EQ(sheet.page(2).RunWizardNext(), 0);
  EXPECT_TRUE(enginetest::SameBytes(readA2.wait(), data_));
  EXPECT_TRUE(enginetest::SameBytes(readB2.wait(), data_));
  EXPECT_EQ(peers_.cupsd.stopped_queues(), UsbStopped());
  ASSERT_TRUE(sheet.page(3).RunSetActive());
  ASSERT_EQ(sheet.page(3).RunWizardNext(), 0);

  // The whole run in order: the second send leaves out lp2, each send has its own wait, and the
  // queues are switched once each way although there are two files.
  const std::string sendAbc = "send /dev/usb/lp0 /dev/usb/lp1 /dev/usb/lp2";
  EXPECT_EQ(sheet.log, (std::vector<std::string>{"queues off", sendAbc, "wait 7",
                                                 "send /dev/usb/lp0 /dev/usb/lp1", "wait 7",
                                                 "queues back", "finish"}));
  // Off before the first send, still off at the second, back at the end.
  EXPECT_EQ(sheet.queuesAtSend, (std::vector<States>{UsbStopped(), UsbStopped()}));
  // Equal to the start, which means usb_off is still stopped: only a queue that this run stopped
  // is started again.
  EXPECT_EQ(peers_.cupsd.stopped_queues(), Initial());
  EXPECT_EQ(sheet.page(3).m_pPrinters, nullptr);
}

TEST_F(UsbPageRunTest, AVersionReportingKindIsStillWaitedForAndNextIsEnabledAtOnce) {
  printer(0, "TK-3500");
  FifoReader read(device(0));
  FakeSheet sheet(1);
  UpdateFileRecord file = file_;
  file.bOn = 1;
  file.bPollable = 1;
  file.nWaitSeconds = 3;
  Prepare(sheet, file);
  ASSERT_TRUE(sheet.page(0).RunSetActive());
  sheet.page(0).Click(u"/dev/usb/lp0");
  ASSERT_EQ(sheet.page(0).RunWizardNext(), 0);
  ASSERT_TRUE(sheet.page(1).RunSetActive());
  EXPECT_EQ(sheet.buttons, DWORD{PSWIZB_NEXT});
  EXPECT_EQ(sheet.page(1).prompt, Text(IDS_PROMPT_SENT_WAIT_READY));
  // The log ends at the wait, with no "queues back", because the result page has been entered but
  // not left.
  EXPECT_EQ(sheet.log, (std::vector<std::string>{"queues off", "send /dev/usb/lp0", "wait 3"}));
}

// Each way a run can stop after the queues went off resumes them, and the
// wizard ends (result 5) or goes to the finish page.
TEST_F(UsbPageRunTest, EveryEndAfterTheSwitchOffResumesTheQueues) {
  enum class End {
    NobodyTookTheFile,
    OperatorStoppedTheSend,
    CancelOnTheResultPage,
    ResultWithNobodyToCarry
  };
  struct Case {
    End end;
    std::vector<std::string> log;
  };
  // A stopped send ends the wizard with 5 and never waits. Cancel on the result page only resumes
  // the queues. With nobody to carry over, the second file's pages 2 and 3 are removed before the
  // finish page is added.
  const Case cases[] = {
      {End::NobodyTookTheFile, {"queues off", "send /dev/usb/lp0", "queues back", "end 5"}},
      {End::OperatorStoppedTheSend, {"queues off", "send /dev/usb/lp0", "queues back", "end 5"}},
      {End::CancelOnTheResultPage, {"queues off", "send /dev/usb/lp0", "wait 7", "queues back"}},
      {End::ResultWithNobodyToCarry,
       {"queues off", "send /dev/usb/lp0", "wait 7", "queues back", "remove 2", "remove 3",
        "finish"}},
  };
  printer(0, "TK-3500");
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    FakeSheet sheet(2);
    Prepare(sheet, file_);
    // Answers the box about the failed printer with Cancel, so the run stops there.
    BoxRecorder boxes({IDCANCEL});
    std::unique_ptr<FifoReader> reader;
    // With no reader on the node nobody takes the file. For the stopped send the reader is held,
    // which keeps the file on its way until the cancel.
    if (c.end != End::NobodyTookTheFile)
      reader = std::make_unique<FifoReader>(device(0), c.end == End::OperatorStoppedTheSend);
    bool cancelled = false;
    if (c.end == End::OperatorStoppedTheSend) {
      // Cancel once the file is on its way (the reader holds it back).
      sheet.duringSend = [&](sendtest::TestRun& run) {
        if (run.m_param.bPortOpen && !cancelled) {
          cancelled = true;
          run.OnCancelPressed();
          // Let go only after the cancel is in, or the rest of the file could get through first.
          reader->release();
        }
      };
    }
    ASSERT_TRUE(sheet.page(0).RunSetActive());
    sheet.page(0).Click(u"/dev/usb/lp0");
    const LRESULT next = sheet.page(0).RunWizardNext();
    if (c.end == End::NobodyTookTheFile || c.end == End::OperatorStoppedTheSend) {
      // -1 keeps the wizard from turning the page, where 0 lets it go on.
      EXPECT_EQ(next, -1);
      EXPECT_TRUE(sheet.page(0).Aborted());
    } else {
      ASSERT_EQ(next, 0);
      FakeUsbPage& result = sheet.page(1);
      ASSERT_TRUE(result.RunSetActive());
      if (c.end == End::CancelOnTheResultPage) {
        result.RunCancel();
      } else {
        // A result page none of whose printers took the file.
        for (UsbPrinterNode* n = result.m_pPrinters; n != nullptr; n = n->pNext)
          n->nStatus = STATUS_FAILED;
        ASSERT_EQ(result.RunWizardNext(), 0);
        EXPECT_EQ(g_UsbCarriedOverPrinters, nullptr);
      }
      EXPECT_EQ(result.m_pPrinters, nullptr);
    }
    EXPECT_EQ(sheet.log, c.log);
    EXPECT_EQ(sheet.queuesAtSend, std::vector<States>{UsbStopped()});
    // The print server is shared by all the cases, so each must leave the queues as it found them
    // for the next to start alike.
    EXPECT_EQ(peers_.cupsd.stopped_queues(), Initial());
    EXPECT_TRUE(g_BidiPrinterNames.empty());
    EXPECT_EQ(g_UsbCarriedOverCount, 0);
  }
}

}  // namespace
