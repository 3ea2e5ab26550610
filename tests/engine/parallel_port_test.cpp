// The parallel-port row over a FIFO standing for "LPT1".
#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/helpers.h"
#include "platform/settings.h"
#include "updater/engine/ports.h"

namespace {

using enginetest::FifoReader;

class ParallelPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // HeapAllocZero returns null until CacheProcessHeap has run, so this comes before any port
    // call.
    CacheProcessHeap();
    // Only the path is chosen here. Each test decides whether a FIFO, a plain file or nothing
    // stands at it.
    device_ = dir_.file("lp0");
    testsupport::write_file(dir_.file("ganlet.conf"), "parallel.device = " + device_ + "\n");
    platform::use_tool_settings_file(dir_.file("ganlet.conf"));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // port row.
    ASSERT_EQ(InitPorts(PORT_MASK_PARALLEL), PORT_MASK_PARALLEL);
  }
  const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  }
  testsupport::TempDir dir_;
  std::string device_;
};

TEST_F(ParallelPort, TheBytesArriveUnchangedAndEveryWriteReportsItsCount) {
  // One byte, exactly one block, one block and a byte, and 5 MiB, which is 40 full blocks.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{0x20000}, std::size_t{0x20001}, std::size_t{5} << 20}) {
    FifoReader reader(device_);
    const std::string data = enginetest::pattern(size, static_cast<unsigned>(size));
    PortHandle h = nullptr;
    ASSERT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_OK);
    for (std::size_t at = 0; at < size; at += 0x20000) {
      unsigned block = static_cast<unsigned>(std::min<std::size_t>(0x20000, size - at));
      unsigned written = 0;
      ASSERT_EQ(PortWrite(h, bytes(data) + at, block, &written), PORT_OK);
      // The loop moves on by 0x20000 whatever was reported, so a short count has to show up here.
      EXPECT_EQ(written, block);
    }
    // A FIFO gives its reader end of file only after the last writer has closed, so the close
    // comes before wait().
    EXPECT_EQ(PortClose(h), PORT_OK);
    EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data)) << size;
    std::filesystem::remove(device_);
  }
}

TEST_F(ParallelPort, OnlyAnExistingDeviceWithAReaderOpens) {
  PortHandle h = nullptr;
  EXPECT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_COMM_FAILURE);  // missing
  // The failed open must not have created a file at the path.
  EXPECT_FALSE(std::filesystem::exists(device_));
  mkfifo(device_.c_str(), 0600);
  // A blocking write-only open of a FIFO would wait here for a reader; the port has to fail
  // instead.
  EXPECT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_COMM_FAILURE);  // no reader
  std::filesystem::remove(device_);
  testsupport::write_file(device_, "keep");
  EXPECT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_COMM_FAILURE);  // a plain file
  // The refusal must come without truncating the file.
  EXPECT_EQ(testsupport::read_file(device_), "keep");
  EXPECT_EQ(h, nullptr);
}

TEST_F(ParallelPort, ASecondWriterIsRefusedWhileTheFirstHoldsThePort) {
  FifoReader reader(device_);
  PortHandle first = nullptr, second = nullptr;
  ASSERT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &first), PORT_OK);
  // A FIFO itself accepts several writers, so this refusal comes from the port code.
  EXPECT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &second), PORT_COMM_FAILURE);
  EXPECT_EQ(PortClose(first), PORT_OK);
}

TEST_F(ParallelPort, ACancelEndsAWaitingWriteWithTwoAndTheRealCount) {
  // The held reader takes nothing until release(), and 1 MiB is more than a pipe holds by default,
  // so the write fills the pipe and waits.
  FifoReader reader(device_, /*held=*/true);
  const std::string data = enginetest::pattern(1 << 20);
  PortHandle h = nullptr;
  ASSERT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_OK);
  unsigned written = ~0u;
  std::thread canceller([h] {
    // The pause lets the write fill the pipe first. A cancel before the first byte would leave the
    // count at 0 and fail the check below.
    usleep(200000);
    PortCancel(h);
  });
  EXPECT_EQ(PortWrite(h, bytes(data), static_cast<unsigned>(data.size()), &written),
            PORT_CANCELLED);
  // The thread uses the handle, so it must end before PortClose.
  canceller.join();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  // Once cancelled, the handle stays cancelled.
  unsigned again = 0;
  EXPECT_EQ(PortWrite(h, bytes(data), 1, &again), PORT_CANCELLED);
  EXPECT_EQ(PortClose(h), PORT_OK);
  reader.release();
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data.substr(0, written)));
}

TEST_F(ParallelPort, AStalledOrVanishedReaderFailsWithFourAndTheRealCount) {
  g_StallLimitMs = 300;
  const std::string data = enginetest::pattern(1 << 20);
  for (bool vanish : {false, true}) {
    FifoReader reader(device_, /*held=*/true);
    PortHandle h = nullptr;
    ASSERT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_OK);
    if (vanish) reader.vanish();  // the write meets no reader: no SIGPIPE
    unsigned written = ~0u;
    EXPECT_EQ(PortWrite(h, bytes(data), static_cast<unsigned>(data.size()), &written),
              PORT_COMM_FAILURE)
        << vanish;
    // The count began at ~0u, so this also fails if the write never set it.
    EXPECT_LT(written, data.size());
    if (vanish) {
      EXPECT_EQ(written, 0u);
    }
    EXPECT_EQ(PortClose(h), PORT_OK);
    reader.release();
    if (!vanish) {
      EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data.substr(0, written)));
    }
    std::filesystem::remove(device_);
  }
}

TEST_F(ParallelPort, NullArgumentsAreRefused) {
  FifoReader reader(device_);
  PortHandle h = nullptr;
  ASSERT_EQ(PortOpen(PORT_INDEX_PARALLEL, nullptr, &h), PORT_OK);
  unsigned written = 0;
  const unsigned char b = 1;
  EXPECT_EQ(PortWrite(h, nullptr, 1, &written), PORT_BAD_ARGUMENT);
  EXPECT_EQ(PortWrite(h, &b, 1, nullptr), PORT_BAD_ARGUMENT);
  EXPECT_EQ(PortClose(h), PORT_OK);
  // Neither refused write may have sent a byte.
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), ""));
}

}  // namespace
