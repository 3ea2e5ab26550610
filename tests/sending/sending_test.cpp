// The sending run over real transports, without a window: which printers
// are sent to, which boxes come with which buttons, the go-on flag, the
// progress, and that no worker outlives the run.
#include <gtest/gtest.h>

#include "sending/send_fixture.h"

namespace {

using enginetest::FifoReader;
using platform::BoxButtons;
using sendtest::Chain;
using sendtest::Drive;
using sendtest::TestRun;
using testsupport::BoxRecorder;

// Runs the sending code against printers faked as FIFOs and checks what each reader received, the
// done flags, the boxes and m_bGoOn. A test makes the device nodes and readers first, links the
// names into a Chain, then fills in the run's target list, port index and update file before Drive
// carries the run to its end. The callback given to Drive sees the run while it is in progress,
// and the tests use it to press Cancel, make a reader vanish or sample state. How often a port was
// opened is read from the shared sendtest::g_ledger.
class Sending : public sendtest::SendingTest {};

TEST_F(Sending, EveryPrinterOfTheChainGetsTheWholeFileFromOneBuffer) {
  std::vector<std::u16string> names;
  std::vector<std::unique_ptr<FifoReader>> readers;
  for (int n = 0; n < 3; ++n) {
    names.push_back(usb_printer(n));
    readers.push_back(std::make_unique<FifoReader>(device(n)));
  }
  Chain chain(names);
  chain.head()->bDone = 1;  // a flag left from an earlier file is cleared first
  BoxRecorder boxes;
  TestRun run;
  run.m_pTargets = chain.head();
  run.m_param.nPortIndex = PORT_INDEX_USB;
  // 0x50001 is two steps of 0x20000, the step the bar test below counts in, plus 0x10001 bytes, so
  // the last piece is short and of odd length.
  const std::string data = update_file(run, 0x50001);
  Drive(run);
  for (auto& r : readers) EXPECT_TRUE(enginetest::SameBytes(r->wait(), data));
  EXPECT_EQ(chain.done(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(run.m_bGoOn, 1);
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_EQ(run.prompts.size(), 2u);  // the page set the first printer's prompt
  EXPECT_EQ(run.prompts[1], Text(IDS_SENDING_TO_PRINTER) + names[2]);
  // One open for each of the three printers: a retry or a second open of the same port would show
  // here even if all the bytes were right.
  EXPECT_EQ(sendtest::g_ledger.opens, 3);
}

// Failures and cancels by printer, the operator's answers, what the boxes
// said and offered, and what the run ends with.
struct Case {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // characters googletest accepts there.
  const char* name;
  int port;                        // PORT_INDEX_USB or PORT_INDEX_PARALLEL
  int printers;                    // USB: the chain's length
  // Counted from 0 along the chain. Parallel rows have a single target, and the test takes index 0
  // for them whatever stands here.
  int failing;                     // the printer that fails (-1 none)
  // "no-node" leaves out the failing printer's reader, "vanish" takes its reader away during a
  // write, and the two cancels differ only in when Cancel is pressed.
  const char* how;                 // "no-node", "vanish", "cancel-first-tick", "cancel-writing"
  // Rows whose box offers only OK leave this empty; rows with an OkCancel box give the one answer
  // that decides whether the chain goes on.
  std::deque<int> answers;         // to the boxes in turn
  // One flag per printer in chain order, so {1, 0, 1} means the second failed and the third was
  // still sent.
  std::vector<int> done;           // the done flags at the end
  int goOn;                        // m_bGoOn at the end
  // Must be as long as buttons: the checks walk both lists with one index, and only this one's
  // length is compared with the number of boxes.
  std::vector<unsigned> boxTexts;  // each box's telling string id
  std::vector<BoxButtons> buttons;
};

// Googletest finds this by argument-dependent lookup and prints the row's name in messages instead
// of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SendingFailure : public Sending, public ::testing::WithParamInterface<Case> {};

TEST_P(SendingFailure, BoxesButtonsDoneFlagsAndGoOn) {
  const Case& c = GetParam();
  std::vector<std::u16string> names;
  std::vector<std::unique_ptr<FifoReader>> readers;
  // True for "vanish" and "cancel-writing", the two ways that need a write in progress to
  // interrupt. It is handed to the failing printer's reader and also gates the callback below.
  const bool held = std::string(c.how) != "no-node" && std::string(c.how) != "cancel-first-tick";
  if (c.port == PORT_INDEX_USB) {
    for (int n = 0; n < c.printers; ++n) {
      const bool fails = n == c.failing;
      names.push_back(usb_printer(n, fails && std::string(c.how) == "no-node" ? "" : "fifo"));
      if (!(fails && std::string(c.how) == "no-node")) {
        readers.push_back(std::make_unique<FifoReader>(device(n), fails && held));
      } else {
        // The empty slot keeps readers in step with the chain, so that readers[n] belongs to the
        // n-th printer in the callback and in the final check.
        readers.push_back(nullptr);
      }
    }
  } else {
    names.push_back(u"");
    if (std::string(c.how) != "no-node") {
      readers.push_back(std::make_unique<FifoReader>(lpt_, held));
    } else {
      readers.push_back(nullptr);
    }
  }
  Chain chain(names);
  BoxRecorder boxes(c.answers);
  TestRun run;
  run.m_pTargets = chain.head();
  run.m_param.nPortIndex = c.port;
  const std::string data = update_file(run, 0x100000);
  const std::string how = c.how;
  const int failingAt = c.port == PORT_INDEX_USB ? c.failing : 0;
  // The callback runs again and again during the run; this makes the failure or the Cancel happen
  // only once, so later printers are left alone.
  bool acted = false;
  Drive(run, [&](TestRun& r) {
    if (acted) return;
    // Acts on the very first call without looking at port or worker, so the Cancel comes before
    // the first printer has been sent anything.
    if (how == "cancel-first-tick") {
      r.OnCancelPressed();
      acted = true;
      return;
    }
    // The failing printer's writes are under way: its reader goes, or Cancel.
    if (!held || r.m_param.bPortOpen.load() != 1 || r.m_param.bWorkerActive.load() != 1) return;
    // Finds the current printer's place by walking the chain, which requires pTarget to be one of
    // its nodes. With failingAt 1, the calls during the first printer give 0 and return with acted
    // still false; once the second is current the count is 1 and the action follows.
    int at = 0;
    for (SendTarget* t = chain.head(); t != r.m_param.pTarget; t = t->pNext) ++at;
    if (at != failingAt) return;
    if (how == "vanish") readers[static_cast<std::size_t>(at)]->vanish();
    if (how == "cancel-writing") r.OnCancelPressed();
    acted = true;
  });
  EXPECT_EQ(chain.done(), c.done);
  EXPECT_EQ(run.m_bGoOn, c.goOn);
  // An ASSERT, because the loop below indexes the recorded boxes by the expected count.
  ASSERT_EQ(boxes.boxes().size(), c.boxTexts.size());
  for (std::size_t i = 0; i < c.boxTexts.size(); ++i) {
    // Looks only for the telling string, since a box's full text is put together from several
    // strings and may name the printer.
    EXPECT_TRUE(Contains(boxes.boxes()[i].text, c.boxTexts[i])) << i;
    EXPECT_EQ(boxes.boxes()[i].buttons, c.buttons[i]) << i;
  }
  // A done flag must be backed by the whole file at that printer's reader. Printers without a
  // reader or with flag 0 are passed over, as they may have got nothing or only a part.
  for (std::size_t n = 0; n < readers.size(); ++n) {
    if (readers[n] != nullptr && chain.done()[n] == 1) {
      EXPECT_TRUE(enginetest::SameBytes(readers[n]->wait(), data)) << n;
    }
  }
}

constexpr int kUsb = PORT_INDEX_USB;
constexpr int kLpt = PORT_INDEX_PARALLEL;
const BoxButtons kOk = BoxButtons::Ok;
const BoxButtons kOkCancel = BoxButtons::OkCancel;

// Two rules can be read from the rows. The box has a Cancel button only if another printer follows
// the failing one: failing 1 of 3 gives OkCancel, failing 1 of 2 gives Ok. And a failed or
// cancelled USB run still ends with m_bGoOn 1, while a parallel one ends with 0.
INSTANTIATE_TEST_SUITE_P(Cases, SendingFailure,
                         ::testing::Values(Case{"OpenFailsCheckConnection",
                                                kUsb,
                                                1,
                                                0,
                                                "no-node",
                                                {},
                                                {0},
                                                1,
                                                {IDS_CHECK_CONNECTION},
                                                {kOk}},
                                           Case{"WriteFailsCommunicationError",
                                                kUsb,
                                                1,
                                                0,
                                                "vanish",
                                                {},
                                                {0},
                                                1,
                                                {IDS_COMMUNICATION_ERROR},
                                                {kOk}},
                                           Case{"SecondOfThreeFailsOkGoesOn",
                                                kUsb,
                                                3,
                                                1,
                                                "vanish",
                                                {IDOK},
                                                {1, 0, 1},
                                                1,
                                                {IDS_NEXT_OR_CANCEL},
                                                {kOkCancel}},
                                           Case{"SecondOfThreeFailsCancelStops",
                                                kUsb,
                                                3,
                                                1,
                                                "no-node",
                                                {IDCANCEL},
                                                {1, 0, 0},
                                                1,
                                                {IDS_CHECK_CONNECTION},
                                                {kOkCancel}},
                                           Case{"CancelBeforeTheFirstTickNamesTheFirst",
                                                kUsb,
                                                2,
                                                0,
                                                "cancel-first-tick",
                                                {IDOK},
                                                {0, 1},
                                                1,
                                                {IDS_UPDATE_INTERRUPTED_PRINTER},
                                                {kOkCancel}},
                                           Case{"CancelWhileWritingThenOk",
                                                kUsb,
                                                2,
                                                0,
                                                "cancel-writing",
                                                {IDOK},
                                                {0, 1},
                                                1,
                                                {IDS_UPDATE_INTERRUPTED_PRINTER},
                                                {kOkCancel}},
                                           Case{"LastNetworkLikePrinterFailsGoOnStays",
                                                kUsb,
                                                2,
                                                1,
                                                "vanish",
                                                {},
                                                {1, 0},
                                                1,
                                                {IDS_COMMUNICATION_ERROR},
                                                {kOk}},
                                           Case{"ParallelWriteFailsGoOnZero",
                                                kLpt,
                                                1,
                                                0,
                                                "vanish",
                                                {},
                                                {0},
                                                0,
                                                {IDS_UPDATE_FAILED},
                                                {kOk}},
                                           Case{"ParallelOpenFailsGoOnZero",
                                                kLpt,
                                                1,
                                                0,
                                                "no-node",
                                                {},
                                                {0},
                                                0,
                                                {IDS_CHECK_CONNECTION},
                                                {kOk}},
                                           Case{"ParallelCancelledGoOnZero",
                                                kLpt,
                                                1,
                                                0,
                                                "cancel-writing",
                                                {},
                                                {0},
                                                0,
                                                {IDS_UPDATE_CANCELED},
                                                {kOk}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(Sending, AnUnreadableFileEndsAtOnceWithItsBoxAndOpensNothing) {
  for (const char* kind : {"missing", "empty", "folder"}) {
    SCOPED_TRACE(kind);
    usb_printer(0);
    FifoReader reader(device(0));
    Chain chain({u"/dev/usb/lp0"});
    BoxRecorder boxes;
    TestRun run;
    run.m_pTargets = chain.head();
    run.m_param.nPortIndex = PORT_INDEX_USB;
    update_file(run, 10);
    const std::string path = run.m_szFileBytes;
    // update_file has already set the path in the run, so the file is taken away afterwards and,
    // for two of the kinds, replaced under the same name. "missing" leaves nothing there.
    std::filesystem::remove(path);
    if (std::string(kind) == "empty") testsupport::write_file(path, "");
    if (std::string(kind) == "folder") std::filesystem::create_directory(path);
    // Start is called directly because it is expected to refuse: it returns false with the run
    // already ended and its box already shown, so there is nothing to drive.
    EXPECT_FALSE(run.Start());
    EXPECT_TRUE(run.ended);
    run.ReleaseRun();
    // Unlike a printer that fails on USB, a file that cannot be used clears the go-on flag.
    EXPECT_EQ(run.m_bGoOn, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, Text(IDS_BAD_UPDATE_FILE));
    // No port may be opened for a bad file, so it has to be found out before the first printer is
    // touched.
    EXPECT_EQ(sendtest::g_ledger.opens, 0);
    // remove_all copes with a file, a folder and no entry at all, so one call clears up after each
    // kind.
    std::filesystem::remove_all(path);
  }
}

TEST_F(Sending, NoWorkerStartsWithoutATarget) {
  BoxRecorder boxes;
  // m_pTargets is left as the constructor set it; only the port and the file are given.
  TestRun run;
  run.m_param.nPortIndex = PORT_INDEX_USB;
  update_file(run, 10);
  bool workerSeen = false;
  // Remembers whether a worker thread was seen at any call, as a look after the run could miss one
  // that had come and gone.
  Drive(run, [&](TestRun&) { workerSeen = workerSeen || g_SendThread != nullptr; });
  EXPECT_FALSE(workerSeen);
  EXPECT_TRUE(boxes.boxes().empty());
  // A run with nobody to send to is no failure, so the flag ends as it does after a full success.
  EXPECT_EQ(run.m_bGoOn, 1);
}

// A result with no box of its own (here 3: the row was never started)
// stops the chain with the failure box that offers no going on.
TEST_F(Sending, AResultWithoutABoxOfItsOwnEndsTheRunWithTheFailureBox) {
  // Two OKs are at hand, so if the chain stops after the first box, the run itself stopped it and
  // not the operator's answer.
  BoxRecorder boxes({IDOK, IDOK});
  Chain chain({u"192.0.2.1", u"192.0.2.2"});
  TestRun run;
  run.m_pTargets = chain.head();
  run.m_param.nPortIndex = PORT_INDEX_NETWORK;  // not started in this test
  update_file(run, 10);
  Drive(run);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(Contains(boxes.boxes()[0].text, IDS_CHECK_CONNECTION));
  // Only OK, although a second printer follows; for a failure with its own box this place in the
  // chain would bring OkCancel.
  EXPECT_EQ(boxes.boxes()[0].buttons, BoxButtons::Ok);
  EXPECT_EQ(chain.done(), (std::vector<int>{0, 0}));
  EXPECT_EQ(run.m_bGoOn, 1);
}

TEST_F(Sending, TheBarCountsWholeBlocksOfTheFile) {
  // upper is the length rounded down to whole steps of 0x20000, but at least one step: 0x6FFFF
  // gives 0x60000 and 0x1000 gives 0x20000. allowed holds each position the bar may take.
  struct Size {
    std::size_t length;
    unsigned upper;
    std::set<unsigned> allowed;
  };
  for (const Size& s : {Size{0x60000, 0x60000, {0, 0x20000, 0x40000, 0x60000}},
                        Size{0x6FFFF, 0x60000, {0, 0x20000, 0x40000, 0x60000, 0x6FFFF}},
                        Size{0x1000, 0x20000, {0, 0x20000}}}) {
    SCOPED_TRACE(s.length);
    usb_printer(0);
    FifoReader reader(device(0));
    Chain chain({u"/dev/usb/lp0"});
    TestRun run;
    run.m_pTargets = chain.head();
    run.m_param.nPortIndex = PORT_INDEX_USB;
    update_file(run, s.length);
    unsigned upper = 0;
    // Keeps the value from the last call. If the callback never ran, upper would stay 0 and the
    // check below would fail.
    Drive(run, [&](TestRun& r) { upper = r.ProgressUpper(); });
    EXPECT_EQ(upper, s.upper);
    ASSERT_FALSE(run.positions.empty());
    // Positions may repeat but must not go back, and each must be a whole step or the file's exact
    // end.
    for (std::size_t i = 0; i < run.positions.size(); ++i) {
      EXPECT_EQ(s.allowed.count(run.positions[i]), 1u) << run.positions[i];
      if (i > 0) {
        EXPECT_GE(run.positions[i], run.positions[i - 1]);
      }
    }
    // A file shorter than one step ends at the full step, so 0x1000 fills the bar at 0x20000. Any
    // other ends at its own length, so 0x6FFFF finishes above its upper of 0x60000.
    EXPECT_EQ(run.positions.back(), s.length < 0x20000 ? 0x20000u : s.length);
    EXPECT_EQ(chain.done(), std::vector<int>{1});
    // The node is removed so that the next size can create printer 0 afresh.
    std::filesystem::remove(device(0));
  }
}

// A Cancel pressed once the last block is written but before the worker has
// closed: the printer that has everything is done, and the Cancel stops
// before the next printer instead.
TEST_F(Sending, ACancelAfterTheLastWriteStopsBeforeTheNextPrinter) {
  // The same late Cancel with and without a printer left to stop before.
  for (const bool more : {true, false}) {
    SCOPED_TRACE(more);
    std::vector<std::u16string> names{usb_printer(0)};
    if (more) names.push_back(usb_printer(1));
    FifoReader r0(device(0));
    std::unique_ptr<FifoReader> r1 = more ? std::make_unique<FifoReader>(device(1)) : nullptr;
    Chain chain(names);
    BoxRecorder boxes({IDCANCEL});
    TestRun run;
    run.m_pTargets = chain.head();
    run.m_param.nPortIndex = PORT_INDEX_USB;
    const std::string data = update_file(run, 0x30000);
    // Pressed once only, when nSent has reached the file's size and bWorkerActive is back to 0
    // while the first printer is still current: all bytes are written and the target has not moved
    // on.
    bool pressed = false;
    Drive(run, [&](TestRun& r) {
      // The USB close waits before it lets go, so this lands in the worker's close.
      if (!pressed && r.m_param.pTarget == chain.head() && r.m_param.nSent.load() == data.size() &&
          r.m_param.bWorkerActive.load() == 0) {
        r.OnCancelPressed();
        pressed = true;
      }
    });
    // Without this the test could pass with the moment missed and no Cancel pressed at all.
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(enginetest::SameBytes(r0.wait(), data));
    if (more) {
      EXPECT_EQ(chain.done(), (std::vector<int>{1, 0}));
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text,
                Text(IDS_UPDATE_INTERRUPTED_PRINTER) + names[1]);  // the last: no "next" line
      // A single open shows that the Cancel took effect before the second printer's port was
      // opened, not after.
      EXPECT_EQ(sendtest::g_ledger.opens, 1);
    } else {
      // With no printer left the Cancel has nothing to interrupt, so the run ends as a plain
      // success without a box.
      EXPECT_EQ(chain.done(), std::vector<int>{1});
      EXPECT_TRUE(boxes.boxes().empty());
    }
    // Takes away the nodes of this round and puts the empty folder back for those of the next.
    std::filesystem::remove_all(root_ + "/dev/usb");
    std::filesystem::create_directories(root_ + "/dev/usb");
  }
}

}  // namespace
