// The sending run over raw TCP to loopback listeners on port 9100, inside
// the test's own network namespace.
#include <gtest/gtest.h>

#include "sending/send_fixture.h"
#include "support/netns.h"

namespace {

using enginetest::Listener;
using Mood = enginetest::Listener::Mood;
using sendtest::Chain;
using sendtest::Drive;
using sendtest::TestRun;
using testsupport::BoxRecorder;

class SendingTcp : public sendtest::SendingTest {
 protected:
  void SetUp() override {
    SendingTest::SetUp();
    sendtest::InstallCounted<PORT_INDEX_NETWORK>(kNetworkPortOps);
  }
  void TearDown() override {
    g_StallLimitMs = 120000;
    SendingTest::TearDown();
  }
};

// A good printer, one that resets the connection mid-file, one where nobody
// listens, and a good one again: each failure has its own text and the
// chain goes on after OK.
TEST_F(SendingTcp, FailuresOfOneTextEachAndTheRestStillSent) {
  REQUIRE_PRIVATE_NETNS();
  Listener good("127.0.0.1", Mood::store);
  Listener reset("::1", Mood::reset, 1 << 20);
  Listener last("127.0.0.2", Mood::store);
  ASSERT_TRUE(good.ok() && reset.ok() && last.ok());
  Chain chain({u"127.0.0.1", u"::1", u"127.0.0.3", u"127.0.0.2"});
  BoxRecorder boxes({IDOK, IDOK});
  TestRun run;
  run.m_pTargets = chain.head();
  run.m_param.nPortIndex = PORT_INDEX_NETWORK;
  const std::string data = update_file(run, 24 << 20);
  Drive(run);
  EXPECT_TRUE(enginetest::SameBytes(good.wait(), data));
  EXPECT_TRUE(enginetest::SameBytes(last.wait(), data));
  EXPECT_EQ(chain.done(), (std::vector<int>{1, 0, 0, 1}));
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, Text(IDS_UPDATE_FAILED_PRINTER) + u"::1" +
                                       Text(IDS_COMMUNICATION_ERROR) + Text(IDS_NEXT_OR_CANCEL));
  EXPECT_EQ(boxes.boxes()[1].text, Text(IDS_UPDATE_FAILED_PRINTER) + u"127.0.0.3" +
                                       Text(IDS_CHECK_CONNECTION) + Text(IDS_NEXT_OR_CANCEL));
  EXPECT_EQ(run.m_bGoOn, 1);
}

// The printer never takes the last bytes: the close fails, and so does the
// send, though every write went through.
TEST_F(SendingTcp, BytesThePrinterNeverTookAreNoSuccess) {
  REQUIRE_PRIVATE_NETNS();
  g_StallLimitMs = 500;
  Listener stalled("127.0.0.1", Mood::stall);
  Chain chain({u"127.0.0.1"});
  BoxRecorder boxes;
  TestRun run;
  run.m_pTargets = chain.head();
  run.m_param.nPortIndex = PORT_INDEX_NETWORK;
  const std::string data = update_file(run, 12 << 10);  // fits the send buffer
  Drive(run);
  EXPECT_EQ(chain.done(), std::vector<int>{0});
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(Contains(boxes.boxes()[0].text, IDS_COMMUNICATION_ERROR));
}

// A Cancel during a long send to a slow printer ends its write within the
// transport's notice time; the next printer is sent after OK.
TEST_F(SendingTcp, ACancelReachesAWriteToAPrinterThatTakesItsTime) {
  REQUIRE_PRIVATE_NETNS();
  Listener slow("127.0.0.1", Mood::stall);
  Listener next("::1", Mood::store);
  Chain chain({u"127.0.0.1", u"::1"});
  BoxRecorder boxes({IDOK});
  TestRun run;
  run.m_pTargets = chain.head();
  run.m_param.nPortIndex = PORT_INDEX_NETWORK;
  const std::string data = update_file(run, 8 << 20);
  bool pressed = false;
  Drive(run, [&](TestRun& r) {
    if (!pressed && r.m_param.pTarget == chain.head() && r.m_param.bPortOpen.load() == 1) {
      r.OnCancelPressed();
      pressed = true;
    }
  });
  slow.release();
  EXPECT_TRUE(enginetest::SameBytes(next.wait(), data));
  EXPECT_EQ(chain.done(), (std::vector<int>{0, 1}));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(Contains(boxes.boxes()[0].text, IDS_UPDATE_INTERRUPTED_PRINTER));
}

}  // namespace
