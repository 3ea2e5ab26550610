#include "updater/engine/ports.h"

#include <cstdio>
#include <string>

#include "platform/device_io.h"
#include "platform/sockets.h"
#include "updater/engine/device_library.h"

PortOps g_PortOps[PORT_INDEX_COUNT] = {};
int g_IPStackMask = 0;
std::uint32_t g_StallLimitMs = platform::kStallLimitMs;

namespace {

bool RowFilled(int index) {
  return index >= 0 && index < PORT_INDEX_COUNT && g_PortOps[index].open != nullptr;
}

// The row of a handle, or -1 when the handle names no filled row.
int RowOf(PortHandle handle) {
  if (handle == nullptr) return -1;
  int index = *static_cast<const std::int32_t*>(handle);
  return RowFilled(index) ? index : -1;
}

// The caller's narrow text when it has one: it holds the bytes a user or
// the USB library named, which the wide form may not. Else the wide text in
// the system code page.
char* NarrowCopy(const char* narrow, const char16_t* wide) {
  if (narrow != nullptr) return HeapDupStringA(narrow);
  return HeapNarrowCopy(wide);
}

}  // namespace

PortMask InitPorts(PortMask requested) {
  PortMask usable = 0;
  if (requested & PORT_MASK_PARALLEL) {
    g_PortOps[PORT_INDEX_PARALLEL] = kParallelPortOps;
    usable |= PORT_MASK_PARALLEL;
  }
  if ((requested & PORT_MASK_USB) && UsbBind() == 1) {
    g_PortOps[PORT_INDEX_USB] = kUsbPortOps;
    usable |= PORT_MASK_USB;
  }
  if (requested & PORT_MASK_NETWORK) {
    // Searches would hand the library a setting cut to fit its record.
    std::string problem = UsmSettingsProblem();
    if (!problem.empty()) {
      std::fprintf(stderr, "ganlet: %s; the network port is not started\n", problem.c_str());
    } else if (StartWinsock() == 1) {
      if (LoadDeviceLibrary() == 1) {
        g_PortOps[PORT_INDEX_NETWORK] = kNetworkPortOps;
        usable |= PORT_MASK_NETWORK;
      } else {
        // Only a usable network port is ended at exit.
        platform::net_cleanup();
      }
    }
  }
  return usable;
}

void FreePorts() {
  UsbUnloadLibrary();
  UnloadDeviceLibrary();
  g_PortOps[PORT_INDEX_USB] = PortOps{};
  g_PortOps[PORT_INDEX_NETWORK] = PortOps{};
}

PortResult PortOpen(int portIndex, PrinterRow* target, PortHandle* out) {
  if (out != nullptr) *out = nullptr;
  if (!RowFilled(portIndex) || out == nullptr) return PORT_BAD_ARGUMENT;
  if (portIndex == PORT_INDEX_PARALLEL) return g_PortOps[portIndex].open(portIndex, target, out);
  if (target == nullptr) return PORT_BAD_ARGUMENT;
  // The transports read narrow texts; the caller's row stays as it is.
  PrinterRow local = *target;
  local.pszName = NarrowCopy(target->pszName, target->pwszName);
  local.pszAddress = NarrowCopy(target->pszAddress, target->pwszAddress);
  local.pszExtra = nullptr;
  PortResult result;
  if (((target->pszName != nullptr || target->pwszName != nullptr) && local.pszName == nullptr) ||
      ((target->pszAddress != nullptr || target->pwszAddress != nullptr) &&
       local.pszAddress == nullptr)) {
    result = PORT_OUT_OF_MEMORY;
  } else {
    result = g_PortOps[portIndex].open(portIndex, &local, out);
  }
  HeapFreeSafe(local.pszName);
  HeapFreeSafe(local.pszAddress);
  return result;
}

PortResult PortWrite(PortHandle handle, const unsigned char* data, unsigned length,
                     unsigned* written) {
  int row = RowOf(handle);
  return row < 0 ? PORT_BAD_ARGUMENT : g_PortOps[row].write(handle, data, length, written);
}

PortResult PortCancel(PortHandle handle) {
  int row = RowOf(handle);
  return row < 0 ? PORT_BAD_ARGUMENT : g_PortOps[row].cancel(handle);
}

PortResult PortClose(PortHandle handle) {
  int row = RowOf(handle);
  return row < 0 ? PORT_BAD_ARGUMENT : g_PortOps[row].close(handle);
}

int StartWinsock() {
  if (!platform::net_startup()) return 0;
  g_IPStackMask = 0;
  if (platform::can_create_datagram_socket(true)) g_IPStackMask |= 1;
  if (platform::can_create_datagram_socket(false)) g_IPStackMask |= 2;
  if (g_IPStackMask == 0) {
    platform::net_cleanup();
    return 0;
  }
  return 1;
}

PortResult FreePrinterRows(PrinterRow* rows, int count) {
  if (rows == nullptr || count <= 0) return PORT_BAD_ARGUMENT;
  for (int i = 0; i < count; ++i) {
    HeapFreeSafe(rows[i].pszName);
    HeapFreeSafe(rows[i].pszAddress);
    HeapFreeSafe(rows[i].pszExtra);
    HeapFreeSafe(rows[i].pwszName);
    HeapFreeSafe(rows[i].pwszAddress);
    HeapFreeSafe(rows[i].pwszExtra);
  }
  HeapFreeSafe(rows);
  return PORT_OK;
}
