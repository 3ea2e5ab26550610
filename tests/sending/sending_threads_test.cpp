// Cancel against the worker at random moments: whatever the order, each
// open handle is closed exactly once, never used after its close, no worker
// outlives the run, and a printer marked done got the whole file.
#include <gtest/gtest.h>

#include <random>

#include "sending/send_fixture.h"

namespace {

using enginetest::FifoReader;
using sendtest::Chain;
using sendtest::Drive;
using sendtest::TestRun;
using testsupport::BoxRecorder;

class SendingThreads : public sendtest::SendingTest {};

TEST_F(SendingThreads, CancelAtAnyMomentClosesEachHandleOnceAndKeepsDoneHonest) {
  std::mt19937 random(20261219);
  const std::vector<std::u16string> names{usb_printer(0), usb_printer(1)};
  int cancelledSends = 0, completedSends = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<FifoReader>> readers;
    for (int n = 0; n < 2; ++n) readers.push_back(std::make_unique<FifoReader>(device(n)));
    Chain chain(names);
    std::deque<int> answers;
    for (int i = 0; i < 4; ++i) answers.push_back(random() % 2 ? IDOK : IDCANCEL);
    BoxRecorder boxes(answers);
    TestRun run;
    run.m_pTargets = chain.head();
    run.m_param.nPortIndex = PORT_INDEX_USB;
    const std::string data = update_file(run, 0x180000, static_cast<unsigned>(round));
    const int cancelAtTick = static_cast<int>(random() % 160);
    const unsigned pauseUs = static_cast<unsigned>(random() % 3000);
    int tick = 0;
    Drive(run, [&](TestRun& r) {
      if (tick++ != cancelAtTick) return;
      usleep(pauseUs);
      r.OnCancelPressed();
    });
    const std::vector<int> done = chain.done();
    std::set<std::string> opened;
    {
      std::lock_guard<std::mutex> hold(sendtest::g_ledger.lock);
      opened.swap(sendtest::g_ledger.openedAddresses);
    }
    for (std::size_t n = 0; n < readers.size(); ++n) {
      const std::string address(names[n].begin(), names[n].end());
      if (opened.count(address) == 0) {
        EXPECT_EQ(done[n], 0) << n;
        EXPECT_EQ(readers[n]->received(), 0u) << n;
        ++cancelledSends;
        continue;
      }
      const std::string got = readers[n]->wait(60000);
      if (done[n] == 1) {
        EXPECT_TRUE(enginetest::SameBytes(got, data)) << n;
        ++completedSends;
      } else {
        EXPECT_EQ(got, data.substr(0, got.size())) << n;  // a clean prefix, nothing else
        ++cancelledSends;
      }
    }
    std::lock_guard<std::mutex> hold(sendtest::g_ledger.lock);
    EXPECT_TRUE(sendtest::g_ledger.open.empty());
  }
  // Both outcomes happened, so the cancels did meet running sends.
  EXPECT_GT(cancelledSends, 0);
  EXPECT_GT(completedSends, 0);
}

}  // namespace
