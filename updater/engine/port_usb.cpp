// Row 1: USB through the USB transfer library, and its binding.
#include <memory>

#include "platform/clock.h"
#include "platform/library.h"
#include "platform/usb/norvotekausb.h"
#include "updater/engine/ports.h"
#include "updater/engine/usb_library.h"

// EnumUsbPrinters passes its model list to the library by reinterpret_cast, so the two node types
// must agree in size and in where the link to the next node lies.
static_assert(sizeof(ModelNameNode) == sizeof(NUsbModelName));
static_assert(offsetof(ModelNameNode, next) == offsetof(NUsbModelName, next));

namespace {

// Owns the loaded library; the entry pointers below are valid only while it stays loaded.
std::unique_ptr<platform::Library> g_usbLibrary;
PFN_nUsbEnumDeviceName g_pfnUsbEnum = nullptr;
PFN_nUsbOpenDevice g_pfnUsbOpen = nullptr;
PFN_nUsbWriteUpdateDevice g_pfnUsbWrite = nullptr;
PFN_nUsbCancelUpdateDevice g_pfnUsbCancel = nullptr;
PFN_nUsbCloseDevice g_pfnUsbClose = nullptr;

void ForgetUsbEntries() {
  g_pfnUsbEnum = nullptr;
  g_pfnUsbOpen = nullptr;
  g_pfnUsbWrite = nullptr;
  g_pfnUsbCancel = nullptr;
  g_pfnUsbClose = nullptr;
}

// Our own record around the library's handle: the row index first.
struct UsbPort {
  std::int32_t portIndex;
  void* device;
};

// The entries must have been bound before this row is used, as they are called without a null
// check.
PortResult UsbOpen(int portIndex, PrinterRow* target, PortHandle* out) {
  NUsbOpenTarget t{target->pszName, target->pszAddress, nullptr};
  void* device = nullptr;
  int result = g_pfnUsbOpen(portIndex, &t, &device);
  // The library's own failure code is passed on, while a success without a device handle becomes a
  // communication failure.
  if (result != PORT_OK || device == nullptr) return result != PORT_OK ? result : PORT_COMM_FAILURE;
  auto* port = static_cast<UsbPort*>(HeapAllocZero(sizeof(UsbPort)));
  if (port == nullptr) {
    // Without a record the caller gets no handle to close, so the device has to be closed here.
    g_pfnUsbClose(device);
    return PORT_OUT_OF_MEMORY;
  }
  port->portIndex = portIndex;
  port->device = device;
  *out = port;
  return PORT_OK;
}

PortResult UsbWrite(PortHandle handle, const unsigned char* data, unsigned length,
                    unsigned* written) {
  if (data == nullptr || written == nullptr) return PORT_BAD_ARGUMENT;
  *written = 0;
  int result = g_pfnUsbWrite(static_cast<UsbPort*>(handle)->device, data, length, written);
  // A count above the request cannot be right: 70 reported for a block of 64 becomes 0 and a
  // failure, so a caller adding up counts never steps past its data.
  if (*written > length) {
    *written = 0;
    return PORT_COMM_FAILURE;
  }
  // "Done" with nothing taken is no success.
  if (result == PORT_OK && length > 0 && *written == 0) return PORT_COMM_FAILURE;
  return result;
}

PortResult UsbCancel(PortHandle handle) {
  return g_pfnUsbCancel(static_cast<UsbPort*>(handle)->device);
}

PortResult UsbClose(PortHandle handle) {
  auto* port = static_cast<UsbPort*>(handle);
  // The pause runs while the device is still open, whereas the parallel row pauses after closing.
  platform::sleep_ms(kClosePauseMs);
  int result = g_pfnUsbClose(port->device);
  HeapFreeSafe(port);
  return result;
}

// The library builds these rows and their strings, but they are freed with our heap routine, so
// they must come from the same process heap.
void FreeLibraryRows(NUsbDeviceRow* rows, int count) {
  if (rows == nullptr) return;
  for (int i = 0; i < count; ++i) {
    HeapFreeSafe(rows[i].printerName);
    HeapFreeSafe(rows[i].deviceName);
    HeapFreeSafe(rows[i].maker);
  }
  HeapFreeSafe(rows);
}

}  // namespace

const PortOps kUsbPortOps = {UsbOpen, UsbWrite, UsbCancel, UsbClose};

int UsbLoadLibrary() {
  // One library serves every system here.
  if (!g_usbLibrary) g_usbLibrary = platform::Library::load("Norvoteka2k.dll");
  return g_usbLibrary ? 1 : 0;
}

int UsbBindLibrary(std::unique_ptr<platform::Library> library) {
  // UsbBind moves the global into the parameter, which leaves it empty until this line puts the
  // library back.
  g_usbLibrary = std::move(library);
  if (!g_usbLibrary) return 0;
  g_pfnUsbEnum = g_usbLibrary->function<PFN_nUsbEnumDeviceName>("nUsbEnumDeviceName");
  g_pfnUsbOpen = g_usbLibrary->function<PFN_nUsbOpenDevice>("nUsbOpenDevice");
  g_pfnUsbWrite = g_usbLibrary->function<PFN_nUsbWriteUpdateDevice>("nUsbWriteUpdateDevice");
  g_pfnUsbCancel = g_usbLibrary->function<PFN_nUsbCancelUpdateDevice>("nUsbCancelUpdateDevice");
  g_pfnUsbClose = g_usbLibrary->function<PFN_nUsbCloseDevice>("nUsbCloseDevice");
  // Binding is all or nothing: one missing entry drops the library and clears the pointers already
  // found.
  if (g_pfnUsbEnum && g_pfnUsbOpen && g_pfnUsbWrite && g_pfnUsbCancel && g_pfnUsbClose) return 1;
  UsbUnloadLibrary();
  return 0;
}

int UsbBind() {
  if (!UsbLoadLibrary()) return 0;
  return UsbBindLibrary(std::move(g_usbLibrary));
}

void UsbUnloadLibrary() {
  // The pointers go first, since they lead into code that the reset may unload.
  ForgetUsbEntries();
  g_usbLibrary.reset();
}

PortResult EnumUsbPrinters(int kind, int flags, const ModelNameNode* models, PrinterRow** rows,
                           int* count) {
  if (rows == nullptr || count == nullptr) return PORT_BAD_ARGUMENT;
  *rows = nullptr;
  *count = 0;
  if (g_pfnUsbEnum == nullptr) return PORT_BAD_ARGUMENT;
  NUsbDeviceRow* found = nullptr;
  int n = 0;
  int result =
      g_pfnUsbEnum(kind, flags, reinterpret_cast<const NUsbModelName*>(models), &found, &n);
  PrinterRow* out = nullptr;
  // A successful search that finds nothing skips this block and returns PORT_OK with null rows and
  // a count of 0.
  if (result == PORT_OK && n > 0 && found != nullptr) {
    // The block is zeroed, so if copying stops at row 1 of 3, the later rows hold only nulls and
    // FreePrinterRows can still be given all 3.
    out = static_cast<PrinterRow*>(HeapAllocZero(sizeof(PrinterRow) * static_cast<std::size_t>(n)));
    bool ok = out != nullptr;
    for (int i = 0; ok && i < n; ++i) {
      PrinterRow& r = out[i];
      const NUsbDeviceRow& f = found[i];
      r.pszName = HeapDupStringA(f.printerName);
      r.pszAddress = HeapDupStringA(f.deviceName);
      r.pwszName = HeapWideCopy(f.printerName);
      r.pwszAddress = HeapWideCopy(f.deviceName);
      // A name the library left null is allowed; only a copy missing for a name that was there
      // counts as out of memory.
      ok = (f.printerName == nullptr || (r.pszName && r.pwszName)) &&
           (f.deviceName == nullptr || (r.pszAddress && r.pwszAddress));
    }
    if (!ok) {
      if (out != nullptr) FreePrinterRows(out, n);
      out = nullptr;
      result = PORT_OUT_OF_MEMORY;
    }
  }
  // The rows handed out hold their own copies, so the library's list is freed on success and
  // failure alike.
  FreeLibraryRows(found, n);
  if (out != nullptr) {
    *rows = out;
    *count = n;
  }
  return result;
}
