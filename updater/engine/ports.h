// The transport table through which everything is sent (row 0 the parallel
// port "LPT1", row 1 USB, row 2 raw TCP to port 9100), the start of the
// transports, and the binding of the USB transfer library.
#pragma once
#include <cstdint>

#include "updater/engine/heap.h"

// PortMask: the transports asked for or usable.
using PortMask = int;
enum : int {
  PORT_MASK_NETWORK = 1,
  PORT_MASK_USB = 2,
  PORT_MASK_PARALLEL = 4,
};

// Rows of the table.
enum : int {
  PORT_INDEX_PARALLEL = 0,
  PORT_INDEX_USB = 1,
  PORT_INDEX_NETWORK = 2,
  PORT_INDEX_COUNT = 3,
};

// PortResult: the results of the transports, the search and the USB
// enumeration.
using PortResult = int;
enum : int {
  PORT_OK = 0,
  PORT_CANCELLED = 2,
  PORT_BAD_ARGUMENT = 3,
  PORT_COMM_FAILURE = 4,
  PORT_OUT_OF_MEMORY = 5,
  PORT_NO_ANSWER = 9,
};

// An open transport: a record whose first 32-bit word is the row index.
using PortHandle = void*;

// Six heap strings, any of them null: the open target of PortOpen, a row of
// the USB enumeration or of the printer search.
struct PrinterRow {
  char* pszName;
  char* pszAddress;
  char* pszExtra;
  char16_t* pwszName;
  char16_t* pwszAddress;
  char16_t* pwszExtra;
};

// One configured model name, in a chain.
struct ModelNameNode {
  char name[256];
  ModelNameNode* next;
};

struct PortOps {
  PortResult (*open)(int portIndex, PrinterRow* target, PortHandle* out);
  PortResult (*write)(PortHandle handle, const unsigned char* data, unsigned length,
                      unsigned* written);
  PortResult (*cancel)(PortHandle handle);
  PortResult (*close)(PortHandle handle);
};

// Rows start empty; InitPorts fills those that start.
extern PortOps g_PortOps[PORT_INDEX_COUNT];

// 1 an IPv6 datagram socket could be made, 2 an IPv4 one (3 both).
extern int g_IPStackMask;

// A write or close that moves no byte for this long fails with 4; nothing
// else would end it in command-line mode. Tests shorten it.
extern std::uint32_t g_StallLimitMs;

// Every transport's close pauses this long: the printer gets time before the
// next open, and on the network its last answer before the connection ends.
inline constexpr std::uint32_t kClosePauseMs = 300;

[[nodiscard]] PortMask InitPorts(PortMask requested);
void FreePorts();

// USB and network read the target's narrow name and address: the row's own
// narrow texts when it has them (they hold the bytes that were named), else
// its wide texts in the system code page.
[[nodiscard]] PortResult PortOpen(int portIndex, PrinterRow* target, PortHandle* out);
[[nodiscard]] PortResult PortWrite(PortHandle handle, const unsigned char* data, unsigned length,
                                   unsigned* written);
PortResult PortCancel(PortHandle handle);
[[nodiscard]] PortResult PortClose(PortHandle handle);

// 1 started (with at least one of IPv4 and IPv6), 0 not.
int StartWinsock();

// The USB transfer library: non-zero when loaded; 1 when all five entry
// points are bound.
int UsbLoadLibrary();
int UsbBind();
void UsbUnloadLibrary();

[[nodiscard]] PortResult EnumUsbPrinters(int kind, int flags, const ModelNameNode* models,
                                         PrinterRow** rows, int* count);

// 0, or 3 when `rows` is null or `count` is not above 0.
PortResult FreePrinterRows(PrinterRow* rows, int count);

// The rows' operations, filled by InitPorts.
extern const PortOps kParallelPortOps;
extern const PortOps kUsbPortOps;
extern const PortOps kNetworkPortOps;
