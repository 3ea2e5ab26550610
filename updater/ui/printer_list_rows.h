// What the check-box printer lists show, without a window: their columns by
// the usable IP stacks, and per printer record the check-box image and the
// texts of its row. The lists (network_printer_list.h, usb_printer_list.h)
// put these into their list view.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "updater/ui/printer_nodes.h"

// The check boxes are item state images.
enum CheckImage : int {
  CHECK_UNCHECKED = 1,
  CHECK_CHECKED = 2,
  CHECK_CHECKED_LOCKED = 3,    // grey, cannot be changed
  CHECK_UNCHECKED_LOCKED = 4,  // grey, cannot be changed
};

// Checked means any image but the two unchecked ones.
constexpr bool IsCheckedImage(int image) {
  return image != CHECK_UNCHECKED && image != CHECK_UNCHECKED_LOCKED;
}
constexpr bool IsLockedImage(int image) {
  return image == CHECK_CHECKED_LOCKED || image == CHECK_UNCHECKED_LOCKED;
}

struct ListColumn {
  unsigned heading;  // string id; 0 for the check column's empty heading
  int width;         // pixels
};

// The network list's columns. IPv4 and IPv6: check, IPv6 address, IPv4
// address, name, version, status; one stack: check, its address, name,
// version, status (no IPv4 column).
struct NetworkColumns {
  std::vector<ListColumn> columns;
  int check = 0;
  int address = 1;
  bool addressIsIPv6 = false;  // the address column shows the IPv6 text
  int ipv4 = -1;               // -1 when absent
  int name = 2;
  int version = 3;
  int status = 4;
};
// `stackMask` as g_IPStackMask: 3 both, 1 IPv6 only, anything else IPv4 only.
NetworkColumns NetworkListColumns(int stackMask);

// The USB list: check, "Serial No." (the device), name, status.
std::vector<ListColumn> UsbListColumns();

struct ListRow {
  int image;                          // CheckImage
  std::vector<std::u16string> texts;  // by column; the check column's is empty
};

// One network printer's row. `checksEnabled` on a send page (1), not on a
// result page (0). On a send page a printer whose version already equals
// `fileVersion` (character for character) shows "Completed".
ListRow NetworkListRow(const NetworkPrinterNode& node, const NetworkColumns& columns,
                       bool checksEnabled, std::u16string_view fileVersion, std::uint16_t lang);
ListRow UsbListRow(const UsbPrinterNode& node, bool checksEnabled, std::uint16_t lang);

// The status word of a PrinterStatus.
std::u16string StatusText(int status, std::uint16_t lang);

// The dotted-decimal text of an address whose first octet is the most
// significant byte (as the address control gives it); at most 15 characters.
std::u16string IPv4Text(std::uint32_t address);
