// The raw TCP row against loopback listeners on port 9100, inside the test's
// own network namespace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "engine/helpers.h"
#include "platform/clock.h"
#include "support/netns.h"
#include "updater/engine/ports.h"

namespace {

using enginetest::Listener;
using Mood = enginetest::Listener::Mood;

// Gives each test the network row in g_PortOps and replaces it with an empty PortOps afterwards.
// Open and Write go through the public Port calls, so the tests see only result codes, byte counts
// and what the listener received.
class Tcp : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    g_PortOps[PORT_INDEX_NETWORK] = kNetworkPortOps;
  }
  void TearDown() override { g_PortOps[PORT_INDEX_NETWORK] = PortOps{}; }

  // Fields other than the name and address stay zero from row{}. Both strings are freed as soon as
  // PortOpen returns, whether it succeeded or not, so the open handle must not depend on them.
  static PortResult Open(const char16_t* address, PortHandle* h) {
    PrinterRow row{};
    row.pwszName = HeapDupStringW(u"DEVICE_DUMMY_NAME");
    row.pwszAddress = HeapDupStringW(address);
    PortResult r = PortOpen(PORT_INDEX_NETWORK, &row, h);
    HeapFreeSafe(row.pwszName);
    HeapFreeSafe(row.pwszAddress);
    return r;
  }
  // Writes in the command line's blocks; the first failure ends it.
  static PortResult Write(PortHandle h, const std::string& data, std::size_t* sent) {
    *sent = 0;
    // 0x20001 bytes go out as one block of 0x20000 and one of 1. A block that is only partly taken
    // continues at the new offset, and empty data returns PORT_OK without a PortWrite call.
    while (*sent < data.size()) {
      unsigned block = static_cast<unsigned>(std::min<std::size_t>(0x20000, data.size() - *sent));
      unsigned written = 0;
      PortResult r = PortWrite(h, reinterpret_cast<const unsigned char*>(data.data()) + *sent,
                               block, &written);
      *sent += written;
      // The count was added before this check, so *sent includes what a failing call still managed
      // to send.
      if (r != PORT_OK) return r;
    }
    return PORT_OK;
  }
};

struct Target {
  const char* name;
  const char* listen;
  const char16_t* connect;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class TcpSend : public Tcp,
                public ::testing::WithParamInterface<std::tuple<Target, std::size_t>> {};

TEST_P(TcpSend, TheListenerReceivesEveryByteUnchanged) {
  REQUIRE_PRIVATE_NETNS();
  auto [target, size] = GetParam();
  Listener peer(target.listen, Mood::store);
  ASSERT_TRUE(peer.ok());
  const std::string data = enginetest::pattern(size, static_cast<unsigned>(size));
  PortHandle h = nullptr;
  ASSERT_EQ(Open(target.connect, &h), PORT_OK);
  // An open handle begins with the 32-bit index of the row it belongs to.
  EXPECT_EQ(*static_cast<std::int32_t*>(h), PORT_INDEX_NETWORK);
  std::size_t sent = 0;
  EXPECT_EQ(Write(h, data, &sent), PORT_OK);
  EXPECT_EQ(sent, size);
  // The close gives the printer its pause, whatever else it waits for.
  std::uint64_t start = platform::tick_count64();
  EXPECT_EQ(PortClose(h), PORT_OK);
  EXPECT_GE(platform::tick_count64() - start, kClosePauseMs);
  // Compared only after the close, so bytes still under way when Write returned count too.
  EXPECT_TRUE(enginetest::SameBytes(peer.wait(), data));
}

// Three targets times four sizes make twelve tests. The sizes are a single byte, exactly one
// block, one block plus a byte, and 6 MiB, which is 48 full blocks.
INSTANTIATE_TEST_SUITE_P(
    Loopback, TcpSend,
    ::testing::Combine(::testing::Values(Target{"IPv4", "127.0.0.1", u"127.0.0.1"},
                                         Target{"IPv6", "::1", u"::1"},
                                         Target{"HostName", "127.0.0.1", u"localhost"}),
                       ::testing::Values(std::size_t{1}, std::size_t{0x20000}, std::size_t{0x20001},
                                         std::size_t{6} << 20)),
    [](const auto& info) {
      // Gives names such as IPv4_131073. GoogleTest accepts only letters, digits and underscores
      // here, so the addresses themselves would not do.
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

TEST_F(Tcp, NobodyListeningOrNoSuchHostFailsWithFour) {
  REQUIRE_PRIVATE_NETNS();
  PortHandle h = nullptr;
  EXPECT_EQ(Open(u"127.0.0.1", &h), PORT_COMM_FAILURE);
  EXPECT_EQ(Open(u"::1", &h), PORT_COMM_FAILURE);
  // The .invalid domain is reserved and never resolves, so this fails at the name lookup and not
  // at the connect.
  EXPECT_EQ(Open(u"no-such-printer.invalid", &h), PORT_COMM_FAILURE);
  // The same h went through all three calls, so no failed open may leave a handle behind.
  EXPECT_EQ(h, nullptr);
}

TEST_F(Tcp, AResetMidTransferFailsWithFourAndDoesNotKillTheProcess) {
  REQUIRE_PRIVATE_NETNS();
  Listener peer("127.0.0.1", Mood::reset, 1 << 20);
  // 32 MiB is 256 blocks, enough for the reset to arrive while Write is still looping.
  const std::string data = enginetest::pattern(32 << 20);
  PortHandle h = nullptr;
  ASSERT_EQ(Open(u"127.0.0.1", &h), PORT_OK);
  std::size_t sent = 0;
  // Writing to a reset socket raises SIGPIPE by default, which ends the process. Reaching the
  // expectations below is therefore part of the test.
  PortResult w = Write(h, data, &sent);
  PortResult c = PortClose(h);
  // The reset may show up in either call, so one failure is enough, and both codes are printed if
  // neither reports it.
  EXPECT_TRUE(w == PORT_COMM_FAILURE || c == PORT_COMM_FAILURE) << w << " " << c;
  EXPECT_LT(sent, data.size());
}

TEST_F(Tcp, AListenerThatStopsReadingFailsTheWriteAfterTheStallLimit) {
  REQUIRE_PRIVATE_NETNS();
  // Set before the port is opened, and short so that the test does not wait long. The bound on the
  // close below is built from it: 400 + 500 = 900 ms.
  g_StallLimitMs = 500;
  Listener peer("127.0.0.1", Mood::stall);
  // Must be more than the socket buffers at both ends can hold, or Write would finish without ever
  // stalling.
  const std::string data = enginetest::pattern(64 << 20);
  PortHandle h = nullptr;
  ASSERT_EQ(Open(u"127.0.0.1", &h), PORT_OK);
  std::size_t sent = 0;
  EXPECT_EQ(Write(h, data, &sent), PORT_COMM_FAILURE);
  EXPECT_LT(sent, data.size());
  std::uint64_t start = platform::tick_count64();
  // The write has already reported the failure, so the close does not report it again.
  EXPECT_EQ(PortClose(h), PORT_OK);
  // A failed write does not wait for the bytes that will never be taken.
  EXPECT_LT(platform::tick_count64() - start, 400u + g_StallLimitMs);
}

// The reverse of the stalled write: here the data is small enough for Write to succeed, and only
// the close can find out that the listener did not take it.
TEST_F(Tcp, BytesThePrinterNeverAcknowledgedMakeTheCloseFail) {
  REQUIRE_PRIVATE_NETNS();
  g_StallLimitMs = 500;
  Listener peer("127.0.0.1", Mood::stall);
  // Fits into our send buffer, not into the listener's window.
  const std::string data = enginetest::pattern(12 << 10);
  PortHandle h = nullptr;
  ASSERT_EQ(Open(u"127.0.0.1", &h), PORT_OK);
  std::size_t sent = 0;
  ASSERT_EQ(Write(h, data, &sent), PORT_OK);
  EXPECT_EQ(PortClose(h), PORT_COMM_FAILURE);
}

// Closing a TCP socket with unread input makes Linux send a reset, which can cost the peer data it
// has not read yet. So the close must return PORT_OK and the full 1 MiB must also have arrived.
TEST_F(Tcp, APrinterThatKeepsTalkingDoesNotHoldTheCloseUp) {
  REQUIRE_PRIVATE_NETNS();
  Listener peer("127.0.0.1", Mood::talkative, std::size_t{64} << 20);
  const std::string data = enginetest::pattern(1 << 20);
  PortHandle h = nullptr;
  ASSERT_EQ(Open(u"127.0.0.1", &h), PORT_OK);
  std::size_t sent = 0;
  ASSERT_EQ(Write(h, data, &sent), PORT_OK);
  EXPECT_EQ(PortClose(h), PORT_OK);
  EXPECT_TRUE(enginetest::SameBytes(peer.wait(), data));
}

TEST_F(Tcp, ACancelBeforeTheWriteGivesTwoWithNothingSent) {
  REQUIRE_PRIVATE_NETNS();
  Listener peer("127.0.0.1", Mood::store);
  PortHandle h = nullptr;
  ASSERT_EQ(Open(u"127.0.0.1", &h), PORT_OK);
  EXPECT_EQ(PortCancel(h), PORT_OK);
  // Starts at 99 so that the zero below must come from PortWrite itself.
  unsigned written = 99;
  const unsigned char byte = 'x';
  EXPECT_EQ(PortWrite(h, &byte, 1, &written), PORT_CANCELLED);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(PortClose(h), PORT_OK);
  // The connection was made, but the cancelled byte never went out.
  EXPECT_EQ(peer.wait(), "");
}

TEST_F(Tcp, ACancelReachesAWriteThatWaitsForThePrinter) {
  REQUIRE_PRIVATE_NETNS();
  Listener peer("127.0.0.1", Mood::stall);
  const std::string data = enginetest::pattern(64 << 20);
  PortHandle h = nullptr;
  ASSERT_EQ(Open(u"127.0.0.1", &h), PORT_OK);
  std::thread canceller([h] {
    // Long enough for Write to fill the buffers and block. It must stay below the stall limit, or
    // Write would end with PORT_COMM_FAILURE first.
    platform::sleep_ms(300);
    PortCancel(h);
  });
  std::size_t sent = 0;
  EXPECT_EQ(Write(h, data, &sent), PORT_CANCELLED);
  // Joined before PortClose, so the cancel cannot reach a handle that is already closed.
  canceller.join();
  EXPECT_LT(sent, data.size());
  EXPECT_EQ(PortClose(h), PORT_OK);
}

// SYNs to port 9100 vanish while the rule stands.
void DropSyns(bool on) {
  if (on) {
    // The mask matches packets with SYN set and ACK clear, so only new connections are hit. A
    // dropped SYN gets no reply, so the connect waits, where a closed port would refuse it at
    // once. The && chain makes any failing nft step fail the assertion.
    ASSERT_EQ(
        std::system(
            "nft add table inet syndrop && "
            "nft add chain inet syndrop in '{ type filter hook input priority 0; }' && "
            "nft add rule inet syndrop in tcp dport 9100 'tcp flags & (syn|ack) == syn' drop"),
        0);
  } else {
    ASSERT_EQ(std::system("nft delete table inet syndrop"), 0);
  }
}

TEST_F(Tcp, AConnectThatNeverCompletesGivesUpAfterFiveCalls) {
  REQUIRE_PRIVATE_NETNS();
  Listener peer("127.0.0.1", Mood::store);
  DropSyns(true);
  std::uint64_t start = platform::tick_count64();
  PortHandle h = nullptr;
  EXPECT_EQ(Open(u"127.0.0.1", &h), PORT_COMM_FAILURE);
  std::uint64_t took = platform::tick_count64() - start;
  // Waits of 100, 200, 400 and 800 ms lie between the five calls.
  EXPECT_GE(took, 1500u);
  // By default Linux goes on resending SYNs for far longer than this, so the limit comes from the
  // port code and not from the kernel.
  EXPECT_LT(took, 3000u);
}

// The five calls fall at about 0, 100, 300, 700 and 1500 ms. The rule goes at 300 ms and the
// resent SYN at about 1000 ms, so the connection completes during the last wait.
TEST_F(Tcp, AConnectThatCompletesLateSucceedsWithinTheFiveCalls) {
  REQUIRE_PRIVATE_NETNS();
  Listener peer("127.0.0.1", Mood::store);
  DropSyns(true);
  // The kernel sends the SYN again after a second; that one gets through.
  std::thread lift([] {
    platform::sleep_ms(300);
    DropSyns(false);
  });
  PortHandle h = nullptr;
  std::uint64_t start = platform::tick_count64();
  PortResult r = Open(u"127.0.0.1", &h);
  std::uint64_t took = platform::tick_count64() - start;
  // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable would terminate the process.
  lift.join();
  ASSERT_EQ(r, PORT_OK);
  EXPECT_GE(took, 1000u);
  // The wait ends with the connection, not at the fifth call 1500 ms in.
  EXPECT_LT(took, 1450u);
  std::size_t sent = 0;
  EXPECT_EQ(Write(h, "late", &sent), PORT_OK);
  EXPECT_EQ(PortClose(h), PORT_OK);
  EXPECT_EQ(peer.wait(), "late");
}

// The built program over its network port, with the tests' stand-in device
// library beside it (the send itself never calls the library).
TEST(CommandLineLan, SendsTheFileUnchangedAndATooLongPassPhraseKeepsThePortShut) {
  REQUIRE_PRIVATE_NETNS();
  enginetest::ProgramCopy program(/*with_usb=*/false, FAKE_TEKA);
  const std::string file = program.dir().file("update.prn");
  // The odd 5 bytes make the last block a short one.
  const std::string data = enginetest::pattern((3 << 20) + 5, 9);
  testsupport::write_file(file, data);
  const std::vector<std::string> args{"/File:" + file, "/Port:LAN", "/Opt:127.0.0.1"};
  {
    // The inner scope destroys this listener, so the second one below can listen on port 9100.
    Listener peer("127.0.0.1", Mood::store);
    std::string err;
    EXPECT_EQ(program.run_capturing(args, &err), 0) << err;
    EXPECT_TRUE(enginetest::SameBytes(peer.wait(), data));
  }
  // One character more than the record holds: refused, not cut.
  const std::string secret(64, 'k');
  program.settings("snmpv3.auth_passphrase = " + secret + "\n");
  Listener peer("127.0.0.1", Mood::store);
  std::string err;
  EXPECT_EQ(program.run_capturing(args, &err), 1);
  EXPECT_NE(err.find("snmpv3.auth_passphrase is longer than 63 characters"), std::string::npos)
      << err;
  // The message names the setting but must not repeat the pass phrase.
  EXPECT_EQ(err.find(secret), std::string::npos);
  EXPECT_EQ(peer.wait(100), "");
}

}  // namespace
