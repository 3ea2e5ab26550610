// The printer search and the serial-number query, through the device
// library's TEKA functions (bound by device_library.h; every call passes
// g_DeviceHandle). Searches run synchronously on the caller's thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "updater/engine/ports.h"

// One device seen during a search.
struct PrinterData {
  std::u16string m_strDescription;  // its sysDescr
  std::u16string m_strAddress;
  std::u16string m_strExtra;  // always empty
  int m_bMatched = 0;         // 1 once a model name matched
};

// The devices of the running search, unique by address; empty between searches.
extern std::vector<PrinterData> g_FoundPrinters;

// Search flags.
enum : int {
  SEARCH_BROADCAST = 1,
  SEARCH_LISTED = 2,
};

// Finds the printers whose description holds one of `models`: by broadcast
// over IPv4 and IPv6 (each where g_IPStackMask has it, SNMPv1 with
// `community` and then SNMPv3), and by probing each listed address (SNMPv3
// first). `ignored1` and `ignored2` are not used. `moduleIndex` is the update
// file's row of the module kinds: it chooses the version reported as each
// row's extra text. On 0 with printers found, *rows receives `*count`
// process-heap rows (name, address, version; narrow and wide) that the
// caller frees with FreePrinterRows; with none, *rows is null and *count 0.
// Any other result writes neither: 3 null row places or no bound library,
// 4 communication failure, 5 out of memory.
PortResult FindNetworkPrinters(int ignored1, int ignored2, const ModelNameNode* models,
                               const char* community, int flags, const char* const* addresses,
                               int addressCount, int moduleIndex, std::uint32_t timeoutMs,
                               PrinterRow** rows, int* count);

// Reads the printer's serial number into `out` (NUL-terminated, cut to
// `size`), asking with SNMPv3 first and SNMPv1 when v3 gets no serial
// number. 0 only when a non-empty serial number was read; 4 otherwise, 5 out
// of memory.
PortResult QueryPrinterSerial(const char* address, const char* community, std::uint32_t timeoutMs,
                              char* out, std::size_t size);

// The steps behind them, for the tests.

// FindNetworkPrinters with the rows' wide texts only.
PortResult SearchPrinters(int ignored1, int ignored2, const ModelNameNode* models,
                          const char* community, int flags, const char* const* addresses,
                          int addressCount, int moduleIndex, std::uint32_t timeoutMs,
                          PrinterRow** rows, int* count);
// One broadcast: every device found goes to g_FoundPrinters. 0, 4, 5, or 9
// when the library saw no answer.
PortResult FindPrintersSnmp(int transport, int version, std::uint32_t timeoutMs,
                            std::uint32_t retries, const char* community);
// One listed address: its description goes to g_FoundPrinters. 0, 4, 5 or 9.
PortResult ProbePrinter(const char* address, int version, std::uint32_t timeoutMs,
                        std::uint32_t retries, const char* community);
PortResult GetPrinterSerial(const char* address, const char* community, std::uint32_t timeoutMs,
                            char* out, std::size_t size);
// Appends a device unless one with the same address (exact) is there; a null
// address adds nothing. 5 when memory runs out, else 0.
PortResult AddPrinterData(const char16_t* address, const char16_t* description);
// Marks the devices whose description holds a model name (case-sensitive,
// within its first 511 bytes in the system code page). 0, or 5.
PortResult FilterByModel(const ModelNameNode* models);

// Brings a description's version part into the form "Model(Net v,Controller
// v,Engine v)": after the first "(" (or in place of the first ";", with ")"
// appended) NIC becomes Net, ESS Controller and IOT Engine. 1 when rewritten,
// 0 when the text has neither "(" nor ";".
int RewriteVersionText(std::u16string& text);
// The name (the model before "(") and the version of module kind
// `moduleIndex` (after its component word, up to "," or ")") of a
// description. Without a "(...)" part the name is the whole description.
void GetComponentVersion(const std::u16string& description, int moduleIndex, std::u16string* name,
                         std::u16string* version);
