// A sending run without a window, driven by the test as the GUI thread
// would drive it, over real transports: USB printers whose device nodes are
// FIFOs (a fake sysfs tree for our USB library), the parallel port on a FIFO,
// and a row wrapper that counts opens, cancels and closes per handle.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/helpers.h"
#include "platform/clock.h"
#include "platform/library.h"
#include "platform/settings.h"
#include "support/box_recorder.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/engine/res_string.h"
#include "updater/engine/sending.h"
#include "updater/engine/usb_library.h"

namespace sendtest {

// Every open, cancel and close through the wrapped rows, per handle.
struct HandleLedger {
  std::mutex lock;
  std::set<PortHandle> open;
  std::set<std::string> openedAddresses;  // of the opens that succeeded
  int opens = 0;
  int closes = 0;
  int badUses = 0;  // a cancel or close of a handle not open (closed twice, or freed)
};
inline HandleLedger g_ledger;
inline PortOps g_inner[PORT_INDEX_COUNT];

template <int Row>
PortResult CountedOpen(int index, PrinterRow* target, PortHandle* out) {
  PortResult r = g_inner[Row].open(index, target, out);
  if (r == PORT_OK) {
    std::lock_guard<std::mutex> hold(g_ledger.lock);
    ++g_ledger.opens;
    g_ledger.open.insert(*out);
    if (target != nullptr && target->pszAddress != nullptr) {
      g_ledger.openedAddresses.insert(target->pszAddress);
    }
  }
  return r;
}
template <int Row>
PortResult CountedWrite(PortHandle h, const unsigned char* data, unsigned length, unsigned* n) {
  return g_inner[Row].write(h, data, length, n);
}
template <int Row>
PortResult CountedCancel(PortHandle h) {
  {
    std::lock_guard<std::mutex> hold(g_ledger.lock);
    if (g_ledger.open.count(h) == 0) {
      ++g_ledger.badUses;
      return PORT_BAD_ARGUMENT;
    }
  }
  return g_inner[Row].cancel(h);
}
template <int Row>
PortResult CountedClose(PortHandle h) {
  {
    std::lock_guard<std::mutex> hold(g_ledger.lock);
    if (g_ledger.open.erase(h) == 0) {
      ++g_ledger.badUses;
      return PORT_BAD_ARGUMENT;
    }
    ++g_ledger.closes;
  }
  return g_inner[Row].close(h);
}
template <int Row>
void InstallCounted(const PortOps& inner) {
  g_inner[Row] = inner;
  g_PortOps[Row] = {CountedOpen<Row>, CountedWrite<Row>, CountedCancel<Row>, CountedClose<Row>};
}

// A run that records what it would show.
class TestRun : public SendRun {
 public:
  std::vector<std::u16string> prompts;
  std::vector<unsigned> positions;  // the bar after each tick
  bool ended = false;
  int timerRunning = 1;

 protected:
  void PromptChanged() override { prompts.push_back(m_strPrompt); }
  void StopTimer() override { timerRunning = 0; }
  void StartTimer() override { timerRunning = 1; }
  void OnRunEnd() override { ended = true; }
};

// Starts the run and ticks it every few milliseconds until it ends;
// `beforeTick` runs before each tick. The run is released at the end.
inline void Drive(TestRun& run, const std::function<void(TestRun&)>& beforeTick = {}) {
  if (run.Start()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!run.ended) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the run did not end";
      if (beforeTick) beforeTick(run);
      run.OnTick();
      run.positions.push_back(run.ProgressPosition());
      platform::sleep_ms(3);
    }
  }
  run.ReleaseRun();
  EXPECT_EQ(g_SendThread, nullptr);
  EXPECT_EQ(g_SendLock, nullptr);
}

// A chain of targets (heap records, as the pages make them), freed at the end.
class Chain {
 public:
  explicit Chain(const std::vector<std::u16string>& addresses) {
    SendTarget** link = &head_;
    for (const std::u16string& a : addresses) {
      auto* t = static_cast<SendTarget*>(HeapAllocZero(sizeof(SendTarget)));
      a.copy(t->szAddress, std::size(t->szAddress) - 1);
      std::u16string(u"TK-3500").copy(t->szName, 7);
      *link = t;
      link = &t->pNext;
    }
  }
  ~Chain() {
    while (head_ != nullptr) {
      SendTarget* next = head_->pNext;
      HeapFreeSafe(head_);
      head_ = next;
    }
  }
  SendTarget* head() const { return head_; }
  std::vector<int> done() const {
    std::vector<int> flags;
    for (SendTarget* t = head_; t != nullptr; t = t->pNext) flags.push_back(t->bDone);
    return flags;
  }

 private:
  SendTarget* head_ = nullptr;
};

// USB printers lp0, lp1, ... under a fake sysfs root, the parallel port on
// a FIFO, the update file, and the boxes' texts.
class SendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    g_UILangID = kLangEnglishUS;
    root_ = dir_.file("root");
    std::filesystem::create_directories(root_ + "/dev/usb");
    std::filesystem::copy_file(USB_LIBRARY, dir_.file("libnorvotekausb.so"));
    testsupport::write_file(dir_.file("norvotekausb.conf"), "root = " + root_ + "/\n");
    ASSERT_EQ(UsbBindLibrary(platform::Library::load_path(dir_.file("libnorvotekausb.so"))), 1);
    InstallCounted<PORT_INDEX_USB>(kUsbPortOps);
    lpt_ = dir_.file("lpt1");
    testsupport::write_file(dir_.file("ganlet.conf"), "parallel.device = " + lpt_ + "\n");
    platform::use_tool_settings_file(dir_.file("ganlet.conf"));
    InstallCounted<PORT_INDEX_PARALLEL>(kParallelPortOps);
    std::lock_guard<std::mutex> hold(g_ledger.lock);
    g_ledger.open.clear();
    g_ledger.openedAddresses.clear();
    g_ledger.opens = g_ledger.closes = g_ledger.badUses = 0;
  }
  void TearDown() override {
    FreePorts();
    for (PortOps& row : g_PortOps) row = PortOps{};
    g_UILangID = 0;
    EXPECT_EQ(g_ledger.opens, g_ledger.closes);
    EXPECT_EQ(g_ledger.badUses, 0);
  }

  // USB printer n with its device node: "fifo", or "" for none.
  std::u16string usb_printer(int n, const std::string& node = "fifo") {
    const std::string sys = root_ + "/sys/class/usbmisc/lp" + std::to_string(n) + "/device";
    std::filesystem::create_directories(sys);
    testsupport::write_file(sys + "/ieee1284_id", "MFG:Norvoteka;MDL:TK-3500;");
    if (node == "fifo") mkfifo(device(n).c_str(), 0600);
    std::string name = "/dev/usb/lp" + std::to_string(n);
    return std::u16string(name.begin(), name.end());
  }
  std::string device(int n) const { return root_ + "/dev/usb/lp" + std::to_string(n); }

  // The update file, `size` bytes; the run sends it.
  std::string update_file(SendRun& run, std::size_t size, unsigned seed = 7) {
    const std::string data = enginetest::pattern(size, seed);
    const std::string path = dir_.file("update.prn");
    testsupport::write_file(path, data);
    UpdateFileRecord file{};
    path.copy(file.szPathBytes, sizeof file.szPathBytes - 1);
    run.SetUpdateFile(file);
    return data;
  }

  static std::u16string Text(unsigned id) { return LoadResText(kLangEnglishUS, id); }
  static bool Contains(const std::u16string& text, unsigned id) {
    return text.find(Text(id)) != std::u16string::npos;
  }

  testsupport::TempDir dir_;
  std::string root_;
  std::string lpt_;
};

}  // namespace sendtest
