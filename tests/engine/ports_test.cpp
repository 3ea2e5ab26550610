// The transport table's dispatch, the command line's block writes over a
// recording row, the heap routines, the settings handed to the library and
// the binding of the device library.
#include "updater/engine/ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "updater/engine/device_library.h"
#include "updater/engine/ganlet_app.h"

namespace {

// A transport that records what reaches it; its handle's first word is row 0.
struct Recorder {
  std::vector<unsigned> blocks;
  std::string bytes;
  int opens = 0;
  int closes = 0;
  // The value ~0u stands for no override: RecWrite then reports the length it was asked to write.
  unsigned written_override = ~0u;  // what write reports, when set
  PortResult close_result = PORT_OK;
} g_rec;

// PortWrite, PortCancel and PortClose find their row through the word a handle points to. With 0
// they reach the row that RecordingRow fills.
std::int32_t g_handle_word = 0;

PortResult RecOpen(int, PrinterRow*, PortHandle* out) {
  ++g_rec.opens;
  *out = &g_handle_word;
  return PORT_OK;
}
PortResult RecWrite(PortHandle, const unsigned char* data, unsigned length, unsigned* written) {
  // The requested length and all its bytes are recorded even when a different count is reported,
  // so a test can tell what was asked from what was claimed.
  g_rec.blocks.push_back(length);
  g_rec.bytes.append(reinterpret_cast<const char*>(data), length);
  *written = g_rec.written_override == ~0u ? length : g_rec.written_override;
  return PORT_OK;
}
PortResult RecCancel(PortHandle) { return PORT_OK; }
PortResult RecClose(PortHandle) {
  ++g_rec.closes;
  return g_rec.close_result;
}

// Puts the recorder in the parallel row of the global table, so CGanletApp::SendBuffer runs its
// real open, write and close sequence without a device.
class RecordingRow : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    g_rec = Recorder{};
    g_PortOps[PORT_INDEX_PARALLEL] = PortOps{RecOpen, RecWrite, RecCancel, RecClose};
  }
  // The table is global; emptying the row keeps later tests from reaching the recorder.
  void TearDown() override { g_PortOps[PORT_INDEX_PARALLEL] = PortOps{}; }

  int send(const std::string& data) {
    // The job only points into the caller's string, which lives until SendBuffer returns.
    SilentSendJob job{nullptr, PORT_INDEX_PARALLEL,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<std::uint32_t>(data.size()), 0};
    return app_.SendBuffer(&job);
  }
  CGanletApp app_;
};

TEST_F(RecordingRow, WritesBlocksOf0x20000WithTheRestLast) {
  struct Case {
    std::size_t size;
    std::vector<unsigned> blocks;
  };
  // A size that is an exact multiple ends without an empty block, and 0x50000 splits into two full
  // blocks and a rest of 0x10000.
  const Case cases[] = {
      {1, {1}},
      {0x20000, {0x20000}},
      {0x20001, {0x20000, 1}},
      {0x50000, {0x20000, 0x20000, 0x10000}},
  };
  for (const Case& c : cases) {
    g_rec = Recorder{};
    std::string data(c.size, '\0');
    // The term i * 7 alone repeats every 256 bytes, so all full blocks would look alike. Adding i
    // / 251 tells them apart: byte 0 is 0, while byte 0x20000 is 10, from 522 modulo 256. A
    // repeated or swapped block therefore fails the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_EQ(send(data), 0) << c.size;
    EXPECT_EQ(g_rec.blocks, c.blocks) << c.size;
    EXPECT_EQ(g_rec.bytes, data) << c.size;
    EXPECT_EQ(g_rec.closes, 1);
  }
}

TEST_F(RecordingRow, ACountOutsideOneToRequestedOrAFailedCloseIsNoSuccess) {
  // The first block asks for 0x20000 bytes, so these counts lie just below and just above the
  // accepted range.
  for (unsigned reported : {0u, 0x20001u}) {
    g_rec = Recorder{};
    g_rec.written_override = reported;
    EXPECT_EQ(send(std::string(0x30000, 'x')), 1) << reported;
    // 0x30000 bytes need two blocks; a single recorded one shows that the send stopped at the
    // first bad count.
    EXPECT_EQ(g_rec.blocks.size(), 1u);
    // The handle is closed on the failure path too.
    EXPECT_EQ(g_rec.closes, 1);
  }
  g_rec = Recorder{};
  // Every byte is written here, yet the send must still fail, because the close reports whether
  // the transport really finished.
  g_rec.close_result = PORT_COMM_FAILURE;
  EXPECT_EQ(send("abc"), 1);
}

TEST_F(RecordingRow, DispatchRefusesHandlesOfNoFilledRow) {
  std::int32_t word = 0;
  unsigned written = 0;
  const unsigned char byte = 0;
  EXPECT_EQ(PortWrite(nullptr, &byte, 1, &written), PORT_BAD_ARGUMENT);
  EXPECT_EQ(PortCancel(nullptr), PORT_BAD_ARGUMENT);
  EXPECT_EQ(PortClose(nullptr), PORT_BAD_ARGUMENT);
  // Negative, unfilled and very large indexes must all be turned away before the table's functions
  // are called.
  for (std::int32_t index : {-1, 1, 2, 3, 0x7fffffff}) {
    word = index;
    EXPECT_EQ(PortWrite(&word, &byte, 1, &written), PORT_BAD_ARGUMENT) << index;
    EXPECT_EQ(PortCancel(&word), PORT_BAD_ARGUMENT) << index;
    EXPECT_EQ(PortClose(&word), PORT_BAD_ARGUMENT) << index;
  }
  // The handle starts non-null so that the check below proves a refused open clears it.
  PortHandle h = &word;
  for (int index : {-1, 1, 2, 3}) {
    EXPECT_EQ(PortOpen(index, nullptr, &h), PORT_BAD_ARGUMENT) << index;
    EXPECT_EQ(h, nullptr);
  }
  // None of the refused calls may have reached the recorder.
  EXPECT_TRUE(g_rec.blocks.empty());
  EXPECT_EQ(g_rec.closes, 0);
  // The same word with the filled row's index gets through, so the refusals above were due to the
  // index alone.
  word = 0;
  EXPECT_EQ(PortClose(&word), PORT_OK);
}

PrinterRow* g_seen = nullptr;
std::string g_seen_name, g_seen_address;
// The texts are copied during the call, because the row handed over may not outlive the open. The
// pointer is kept only to be compared, never followed later.
PortResult PeekOpen(int, PrinterRow* target, PortHandle* out) {
  g_seen = target;
  g_seen_name = target->pszName ? target->pszName : "";
  g_seen_address = target->pszAddress ? target->pszAddress : "";
  *out = &g_handle_word;
  return PORT_OK;
}

TEST(PortOpen, HandsTheTransportNarrowCopiesAndLeavesTheCallersRowAlone) {
  CacheProcessHeap();
  g_PortOps[PORT_INDEX_USB] = PortOps{PeekOpen, RecWrite, RecCancel, RecClose};
  struct Case {
    // When both addresses are set the narrow one wins; when it is null the wide one is converted.
    const char* narrow;  // the row's own narrow address, or null
    const char16_t* wide;
    std::string seen;
  };
  const Case cases[] = {
      {nullptr, u"/dev/usb/lp0", "/dev/usb/lp0"},
      // Bytes no wide text holds: the row's narrow text is what is opened.
      {"/dev/usb/\xFF\xFE", u"/dev/usb/\uFFFD\uFFFD", "/dev/usb/\xFF\xFE"},
      {"/dev/usb/lp1", nullptr, "/dev/usb/lp1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    PrinterRow row{};
    row.pwszName = HeapDupStringW(u"Model \u00e9");
    row.pwszAddress = HeapDupStringW(c.wide);
    row.pszAddress = HeapDupStringA(c.narrow);
    // This copies the pointers and not the texts, so the memcmp below shows whether PortOpen
    // replaced any field of the caller's row.
    PrinterRow before = row;
    PortHandle h = nullptr;
    EXPECT_EQ(PortOpen(PORT_INDEX_USB, &row, &h), PORT_OK);
    EXPECT_NE(g_seen, &row);
    EXPECT_EQ(g_seen_address, c.seen);
    // The row has no narrow name, so a non-empty one here must have been made from pwszName.
    EXPECT_FALSE(g_seen_name.empty());
    EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0);
    // The caller still owns its texts after the open and frees them itself.
    HeapFreeSafe(row.pwszName);
    HeapFreeSafe(row.pwszAddress);
    HeapFreeSafe(row.pszAddress);
  }
  g_PortOps[PORT_INDEX_USB] = PortOps{};
}

TEST(Heap, NothingBeforeTheHeapIsCachedThenZeroFilledCopies) {
  // This holds only if CacheProcessHeap has not run earlier in the same process.
  EXPECT_EQ(HeapAllocZero(16), nullptr);
  EXPECT_EQ(HeapDupStringA("x"), nullptr);
  CacheProcessHeap();
  auto* block = static_cast<unsigned char*>(HeapAllocZero(64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  HeapFreeSafe(block);
  HeapFreeSafe(nullptr);
  EXPECT_EQ(HeapDupStringA(nullptr), nullptr);
  EXPECT_EQ(HeapDupStringW(nullptr), nullptr);
  char16_t* w = HeapDupStringW(u"abc");
  EXPECT_EQ(std::u16string(w), u"abc");
  HeapFreeSafe(w);
}

TEST(FreePrinterRows, RefusesNothingToFree) {
  CacheProcessHeap();
  EXPECT_EQ(FreePrinterRows(nullptr, 3), PORT_BAD_ARGUMENT);
  // Zero-filled rows start with null pointers, so only the texts set below are there to free.
  auto* rows = static_cast<PrinterRow*>(HeapAllocZero(2 * sizeof(PrinterRow)));
  // A refused call leaves the rows with the caller, who goes on using them here.
  EXPECT_EQ(FreePrinterRows(rows, 0), PORT_BAD_ARGUMENT);
  // The texts sit in the second row, so the free has to go beyond the first. After it succeeds,
  // the rows and their texts are gone.
  rows[1].pszName = HeapDupStringA("n");
  rows[1].pwszExtra = HeapDupStringW(u"e");
  EXPECT_EQ(FreePrinterRows(rows, 2), PORT_OK);
}

TEST(UsmSettings, TheShippedSettingsGiveTheDefaults) {
  // The test program sits beside the shipped ganlet.conf.
  UsmSettings s;
  // Filling the record with a non-zero byte exposes any field the call leaves untouched.
  std::memset(&s, 0x55, sizeof s);
  SetDefaultUsmSettings(&s);
  EXPECT_STREQ(s.userName, "devagent");
  EXPECT_EQ(s.securityLevel, 2);
  EXPECT_EQ(s.authProtocol, 1);
  EXPECT_EQ(s.privProtocol, 1);
  EXPECT_EQ(std::strlen(s.authPassword), 20u);
  EXPECT_EQ(std::strlen(s.privPassword), 20u);
  EXPECT_STREQ(s.contextName, "");
  // The empty text needs only its first byte to be zero; the last one shows that the rest of the
  // field was cleared as well.
  EXPECT_EQ(s.contextName[511], '\0');
  SetDefaultUsmSettings(nullptr);
}

TEST(UsmSettings, TextsTooLongForTheRecordAreRefusedNeverCut) {
  testsupport::TempDir dir;
  std::string conf = dir.file("ganlet.conf");
  // Each text just fits; then one of them gets one character more.
  const std::string fits = "snmpv3.user = " + std::string(63, 'u') +
                           "\nsnmpv3.auth_passphrase = " + std::string(63, 'a') +
                           "\nsnmpv3.priv_passphrase = " + std::string(63, 'p') +
                           "\nsnmpv3.context = " + std::string(511, 'c') + "\n";
  struct Case {
    const char* key;  // null: nothing too long
    std::size_t length;
    const char* problem;
  };
  const Case cases[] = {
      {nullptr, 0, ""},
      {"snmpv3.auth_passphrase", 64, "snmpv3.auth_passphrase is longer than 63 characters"},
      {"snmpv3.priv_passphrase", 200, "snmpv3.priv_passphrase is longer than 63 characters"},
      {"snmpv3.user", 64, "snmpv3.user is longer than 63 characters"},
      {"snmpv3.context", 512, "snmpv3.context is longer than 511 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::string text = fits;
    // The key is already in the text, so this relies on the later line taking effect.
    if (c.key != nullptr) text += std::string(c.key) + " = " + std::string(c.length, 'X') + "\n";
    testsupport::write_file(conf, text);
    platform::use_tool_settings_file(conf);
    std::string problem = UsmSettingsProblem();
    // Every text starts with an empty one, so for the case with nothing too long it is the second
    // condition that checks for no problem.
    EXPECT_TRUE(problem.starts_with(c.problem) && problem.empty() == (c.key == nullptr)) << problem;
    // Filled anyway, a text that does not fit stays empty rather than cut.
    UsmSettings s;
    std::memset(&s, 0x55, sizeof s);
    SetDefaultUsmSettings(&s);
    struct Field {
      const char* key;
      const char* got;
      std::string full;
    };
    const Field fields[] = {{"snmpv3.user", s.userName, std::string(63, 'u')},
                            {"snmpv3.auth_passphrase", s.authPassword, std::string(63, 'a')},
                            {"snmpv3.priv_passphrase", s.privPassword, std::string(63, 'p')},
                            {"snmpv3.context", s.contextName, std::string(511, 'c')}};
    for (const Field& f : fields) {
      // One refused text must not affect the other three, which still arrive at full length.
      bool refused = c.key != nullptr && std::string(c.key) == f.key;
      EXPECT_EQ(std::string(f.got), refused ? "" : f.full) << f.key;
    }
  }
}

TEST(UsmSettings, BadNumbersKeepTheDefaults) {
  testsupport::TempDir dir;
  std::string conf = dir.file("ganlet.conf");
  // The number 1x must be rejected as a whole, not read as 1, so the level stays at 2. The valid
  // protocol on the next line is still taken.
  testsupport::write_file(conf, "snmpv3.security_level = 1x\nsnmpv3.auth_protocol = 2\n");
  platform::use_tool_settings_file(conf);
  UsmSettings s;
  SetDefaultUsmSettings(&s);
  EXPECT_EQ(s.securityLevel, 2);
  EXPECT_EQ(s.authProtocol, 2);
  EXPECT_EQ(s.privProtocol, 1);
  // A passphrase missing from the file becomes empty, while a missing number such as privProtocol
  // keeps its default.
  EXPECT_STREQ(s.authPassword, "");
}

TEST(DeviceLibrary, BoundOnlyWithAllEightExportsAndASuccessfulInit) {
  using SetInit = void (*)(int);
  using UnInitCalls = int (*)();
  {
    auto lib = platform::Library::load_path(FAKE_TEKA);
    ASSERT_TRUE(lib);
    // The function pointer is fetched now because lib is moved away by the bind.
    auto calls = lib->function<UnInitCalls>("fake_teka_uninit_calls");
    // The result is set before the bind, since the bind itself calls the init.
    lib->function<SetInit>("fake_teka_set_init_result")(0);
    // Without this second reference the unload could unmap the library, and calls() would jump
    // into code that is gone.
    auto keep = platform::Library::load_path(FAKE_TEKA);  // keeps the counter readable
    EXPECT_EQ(BindDeviceLibrary(std::move(lib)), 1);
    EXPECT_NE(g_DeviceHandle, nullptr);
    EXPECT_NE(g_pfnTEKAGetPrtSerialNumberInfo, nullptr);
    UnloadDeviceLibrary();
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(g_DeviceHandle, nullptr);
    EXPECT_EQ(g_pfnTEKAInit, nullptr);

    auto again = platform::Library::load_path(FAKE_TEKA);
    // Loading the same path again gives the same loaded image, so the new init result and the
    // uninit counter are shared with the first round.
    again->function<SetInit>("fake_teka_set_init_result")(-3);
    EXPECT_EQ(BindDeviceLibrary(std::move(again)), 0);
    EXPECT_EQ(g_pfnTEKAInit, nullptr);
    // Unloading after a failed bind is allowed and must leave the counter at 1.
    UnloadDeviceLibrary();
    EXPECT_EQ(calls(), 1);  // a failed init is not undone
  }
  EXPECT_EQ(BindDeviceLibrary(platform::Library::load_path(FAKE_TEKA_PARTIAL)), 0);
  EXPECT_EQ(g_DeviceHandle, nullptr);
  // A null library is refused like an incomplete one.
  EXPECT_EQ(BindDeviceLibrary(nullptr), 0);
}

TEST(InitPorts, TheParallelPortNeedsNoCheckAndTheRowsEmptyAgainAfterwards) {
  EXPECT_EQ(InitPorts(PORT_MASK_PARALLEL), PORT_MASK_PARALLEL);
  EXPECT_NE(g_PortOps[PORT_INDEX_PARALLEL].write, nullptr);
  // Only the row asked for in the mask is filled.
  EXPECT_EQ(g_PortOps[PORT_INDEX_NETWORK].write, nullptr);
  EXPECT_EQ(StartWinsock(), 1);
  // Bit 2 is the IPv4 stack: with the mask at 2 the lab search returns IPv4 addresses only.
  EXPECT_NE(g_IPStackMask & 2, 0);
  FreePorts();
  EXPECT_EQ(g_PortOps[PORT_INDEX_USB].open, nullptr);
}

}  // namespace
