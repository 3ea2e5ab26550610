// The peers of the USB page tests: USB printers whose device nodes are
// FIFOs (our USB library over a fake sysfs tree, bound as the USB row),
// and a private print server with USB queues running and stopped, which
// the printer-queue switch works on.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/library.h"
#include "support/cupsd_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "updater/engine/bidi_switch.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/engine/usb_library.h"

namespace usbtest {

using States = std::map<std::string, bool>;

class UsbPeers {
 public:
  // Call with ASSERT_NO_FATAL_FAILURE.
  void Start() {
    CacheProcessHeap();
    ClearBidiPrinterNames();
    root_ = dir_.file("root");
    std::filesystem::create_directories(root_ + "/dev/usb");
    std::filesystem::copy_file(USB_LIBRARY, dir_.file("libnorvotekausb.so"));
    testsupport::write_file(dir_.file("norvotekausb.conf"), "root = " + root_ + "/\n");
    ASSERT_EQ(UsbBindLibrary(platform::Library::load_path(dir_.file("libnorvotekausb.so"))), 1);
    g_PortOps[PORT_INDEX_USB] = kUsbPortOps;
    SetBidiStateFilePath(dir_.file("stopped-queues"));
    std::string error;
    ASSERT_TRUE(cupsd.start(&error)) << error;
    server_ = std::make_unique<testsupport::ScopedEnv>("CUPS_SERVER", cupsd.socket_path());
    for (const auto& [name, uri, stopped] :
         {std::tuple{"usb_a", "usb://Norv/A", false}, std::tuple{"usb_off", "usb://Norv/B", true},
          std::tuple{"net", "socket://127.0.0.1:9100", false}}) {
      ASSERT_TRUE(cupsd.add_queue(name, uri, stopped, &error)) << error;
    }
  }
  ~UsbPeers() {
    ClearBidiPrinterNames();
    FreePorts();
    for (PortOps& row : g_PortOps) row = PortOps{};
  }

  // Printer lpN with `model` in its device id; its device name.
  std::u16string Printer(int n, const std::string& model) {
    const std::string sys = root_ + "/sys/class/usbmisc/lp" + std::to_string(n) + "/device";
    std::filesystem::create_directories(sys);
    testsupport::write_file(sys + "/ieee1284_id", "MFG:Norvoteka;MDL:" + model + ";");
    mkfifo(Device(n).c_str(), 0600);
    const std::string name = "/dev/usb/lp" + std::to_string(n);
    return {name.begin(), name.end()};
  }
  // The printer is unplugged.
  void Unplug(int n) {
    std::filesystem::remove_all(root_ + "/sys/class/usbmisc/lp" + std::to_string(n));
  }
  // Its node, which the FIFO readers read.
  std::string Device(int n) const { return root_ + "/dev/usb/lp" + std::to_string(n); }
  std::string File(const std::string& name) const { return dir_.file(name); }

  static States Initial() { return {{"usb_a", false}, {"usb_off", true}, {"net", false}}; }
  static States UsbOff() { return {{"usb_a", true}, {"usb_off", true}, {"net", false}}; }

  testsupport::Cupsd cupsd;

 private:
  testsupport::TempDir dir_;
  std::string root_;
  std::unique_ptr<testsupport::ScopedEnv> server_;
};

}  // namespace usbtest
