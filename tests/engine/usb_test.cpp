// The USB row and our USB transfer library over a fake sysfs tree whose
// device nodes are FIFOs.
#include <gtest/gtest.h>

#include <thread>

#include "engine/helpers.h"
#include "platform/library.h"
#include "platform/usb/norvotekausb.h"
#include "updater/engine/ports.h"
#include "updater/engine/usb_library.h"

namespace {

using enginetest::FifoReader;
namespace fs = std::filesystem;

// Builds a private root directory per test with sysfs entries and device nodes, and loads a copy
// of the USB library that is configured to look there. Tests add printers first and then enumerate
// or open them.
class UsbPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    root_ = dir_.file("root");
    fs::create_directories(root_ + "/dev/usb");
    // The copy sits beside a norvotekausb.conf whose root setting points at the fake tree. Both
    // files are in place before the library is loaded.
    fs::copy_file(USB_LIBRARY, dir_.file("libnorvotekausb.so"));
    testsupport::write_file(dir_.file("norvotekausb.conf"), "root = " + root_ + "/\n");
    ASSERT_EQ(UsbBindLibrary(platform::Library::load_path(dir_.file("libnorvotekausb.so"))), 1);
    g_PortOps[PORT_INDEX_USB] = kUsbPortOps;
  }
  void TearDown() override { FreePorts(); }

  // A printer lpN with this device id; `node` "fifo", "file" or "" (none).
  void add_printer(int n, const std::string& id, const std::string& node = "fifo") {
    std::string sys = root_ + "/sys/class/usbmisc/lp" + std::to_string(n) + "/device";
    fs::create_directories(sys);
    testsupport::write_file(sys + "/ieee1284_id", id);
    std::string dev = root_ + "/dev/usb/lp" + std::to_string(n);
    // A FIFO stands in for the printer's character device, so a test can read back what was
    // written. An empty `node` matches neither branch and leaves a sysfs entry without a device.
    if (node == "fifo") mkfifo(dev.c_str(), 0600);
    if (node == "file") testsupport::write_file(dev, "");
  }
  // Links the names into a chain inside a vector that is sized up front, so the next pointers stay
  // valid. No names at all are passed as a null chain.
  std::vector<std::pair<std::string, std::u16string>> enumerate(std::vector<std::string> names) {
    std::vector<ModelNameNode> chain(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::snprintf(chain[i].name, sizeof chain[i].name, "%s", names[i].c_str());
      chain[i].next = i + 1 < names.size() ? &chain[i + 1] : nullptr;
    }
    // Neither start value is a valid result, so the call has to set both: a count of 0 must come
    // with null rows.
    PrinterRow* rows = reinterpret_cast<PrinterRow*>(1);
    int count = -1;
    EXPECT_EQ(EnumUsbPrinters(1, 1, chain.empty() ? nullptr : chain.data(), &rows, &count),
              PORT_OK);
    std::vector<std::pair<std::string, std::u16string>> out;
    if (count == 0) {
      EXPECT_EQ(rows, nullptr);
    }
    for (int i = 0; i < count; ++i) {
      // The wide name must be the narrow one widened character by character, which holds for the
      // ASCII names used here.
      EXPECT_EQ(std::u16string(rows[i].pwszName),
                std::u16string(rows[i].pszName, rows[i].pszName + std::strlen(rows[i].pszName)));
      EXPECT_EQ(rows[i].pszExtra, nullptr);
      EXPECT_EQ(rows[i].pwszExtra, nullptr);
      out.emplace_back(rows[i].pszName, rows[i].pwszAddress);
    }
    // Freed only when there are rows, because FreePrinterRows refuses a null pointer with
    // PORT_BAD_ARGUMENT. The results were copied into `out` before this.
    if (count > 0) FreePrinterRows(rows, count);
    return out;
  }

  testsupport::TempDir dir_;
  std::string root_;
};

TEST_F(UsbPrinters, EnumerationListsPrintersWhoseModelHoldsAConfiguredName) {
  add_printer(10, "MFG:Norvoteka;MDL:TK-3500i;CLS:PRINTER;");
  // The long key names and the newline at the end must be accepted as well.
  add_printer(2, "MANUFACTURER:Norvoteka;MODEL:TK-3500;\n");
  add_printer(3, "MFG:Other;MDL:LaserJet 9;");
  add_printer(4, "MFG:Norvoteka;MDL:TK-3500s;", "");      // no device node
  add_printer(5, "MFG:Norvoteka;MDL:TK-3500x;", "file");  // not a device
  add_printer(6, "MFG:Norvoteka;CLS:PRINTER;");           // no model
  using Rows = std::vector<std::pair<std::string, std::u16string>>;
  // The configured name may be just a part of the model. The order is by number: lp10 was added
  // first and would also sort before lp2 as text, yet lp2 is expected first.
  EXPECT_EQ(enumerate({"TK-3500"}),
            (Rows{{"TK-3500", u"/dev/usb/lp2"}, {"TK-3500i", u"/dev/usb/lp10"}}));
  // An empty name matches nothing rather than everything, and the maker plays no part in the
  // match.
  EXPECT_EQ(enumerate({"", "Laser"}), (Rows{{"LaserJet 9", u"/dev/usb/lp3"}}));
  // Matching is case-sensitive.
  EXPECT_EQ(enumerate({"tk-3500"}), Rows{});
  EXPECT_EQ(enumerate({""}), Rows{});
  EXPECT_EQ(enumerate({}), Rows{});
}

TEST_F(UsbPrinters, NoPrintersGiveCountZeroAndNoRows) {
  EXPECT_EQ(enumerate({"TK"}).size(), 0u);
  PrinterRow* rows = nullptr;
  // Missing output pointers are an error, unlike a missing name chain, which just finds no
  // printers.
  EXPECT_EQ(EnumUsbPrinters(1, 1, nullptr, nullptr, nullptr), PORT_BAD_ARGUMENT);
  EXPECT_EQ(FreePrinterRows(rows, 0), PORT_BAD_ARGUMENT);
}

TEST_F(UsbPrinters, SendsUnchangedThroughTheRowAndOpensOnlyEnumeratedNames) {
  add_printer(0, "MFG:Norvoteka;MDL:TK-3500;");
  // The reader exists before the port is opened, since opening a FIFO for writing blocks or fails
  // while nobody has it open for reading.
  FifoReader reader(root_ + "/dev/usb/lp0");
  auto open = [](const char16_t* device, PortHandle* h) {
    PrinterRow row{};
    row.pwszName = HeapDupStringW(u"DEVICE_DUMMY_NAME");
    row.pwszAddress = HeapDupStringW(device);
    PortResult r = PortOpen(PORT_INDEX_USB, &row, h);
    HeapFreeSafe(row.pwszName);
    HeapFreeSafe(row.pwszAddress);
    return r;
  };
  PortHandle h = nullptr;
  // lp1 was never added. The second path leads to the real node but is not spelled as enumeration
  // gives it, so the name itself is compared and not the file it reaches.
  for (const char16_t* bad : {u"/dev/usb/lp1", u"/dev/usb/../usb/lp0", u"lp0", u""}) {
    EXPECT_EQ(open(bad, &h), PORT_COMM_FAILURE);
    EXPECT_EQ(h, nullptr);
  }
  ASSERT_EQ(open(u"/dev/usb/lp0", &h), PORT_OK);
  EXPECT_EQ(*static_cast<std::int32_t*>(h), PORT_INDEX_USB);
  // One byte more than the command line's block, handed over in a single call that has to take all
  // of it.
  const std::string data = enginetest::pattern(0x20001);
  unsigned written = 0;
  EXPECT_EQ(PortWrite(h, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<unsigned>(data.size()), &written),
            PORT_OK);
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(PortClose(h), PORT_OK);
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
}

TEST_F(UsbPrinters, ACancelFromAnotherThreadEndsTheWriteWithTwo) {
  add_printer(1, "MFG:Norvoteka;MDL:TK-3500;");
  // A held reader takes nothing until release(). A FIFO holds 64 KiB by default on Linux, so the 1
  // MiB write below has to wait.
  FifoReader reader(root_ + "/dev/usb/lp1", /*held=*/true);
  PrinterRow row{};
  // Only the address is set; the open must succeed without a name.
  row.pwszAddress = HeapDupStringW(u"/dev/usb/lp1");
  PortHandle h = nullptr;
  ASSERT_EQ(PortOpen(PORT_INDEX_USB, &row, &h), PORT_OK);
  HeapFreeSafe(row.pwszAddress);
  const std::string data = enginetest::pattern(1 << 20);
  std::thread canceller([h] {
    usleep(200000);
    PortCancel(h);
  });
  unsigned written = 0;
  EXPECT_EQ(PortWrite(h, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<unsigned>(data.size()), &written),
            PORT_CANCELLED);
  // The cancelling thread uses h, so it has to end before the port is closed.
  canceller.join();
  EXPECT_LT(written, data.size());
  EXPECT_EQ(PortClose(h), PORT_OK);
  reader.release();
  // The count must be exact even after a cancel: the reader gets the first `written` bytes and
  // nothing more.
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data.substr(0, written)));
}

// Calls the library's exported functions directly, without the port row in between. Each refusal
// is the code 3.
TEST_F(UsbPrinters, TheLibraryRefusesBadArguments) {
  add_printer(0, "MFG:Norvoteka;MDL:TK-3500;");
  FifoReader reader(root_ + "/dev/usb/lp0");
  auto lib = platform::Library::load_path(dir_.file("libnorvotekausb.so"));
  auto nUsbOpenDevice = lib->function<PFN_nUsbOpenDevice>("nUsbOpenDevice");
  auto nUsbWriteUpdateDevice = lib->function<PFN_nUsbWriteUpdateDevice>("nUsbWriteUpdateDevice");
  auto nUsbCancelUpdateDevice = lib->function<PFN_nUsbCancelUpdateDevice>("nUsbCancelUpdateDevice");
  auto nUsbCloseDevice = lib->function<PFN_nUsbCloseDevice>("nUsbCloseDevice");
  NUsbOpenTarget t{"x", "/dev/usb/lp0", nullptr};
  // Starts as a non-null value to show that a refused open clears it.
  void* dev = reinterpret_cast<void*>(1);
  EXPECT_EQ(nUsbOpenDevice(0, &t, &dev), 3);
  EXPECT_EQ(dev, nullptr);
  EXPECT_EQ(nUsbOpenDevice(1, nullptr, &dev), 3);
  EXPECT_EQ(nUsbWriteUpdateDevice(nullptr, nullptr, 0, nullptr), 3);
  EXPECT_EQ(nUsbCancelUpdateDevice(nullptr), 3);
  EXPECT_EQ(nUsbCloseDevice(nullptr), 3);
}

}  // namespace
