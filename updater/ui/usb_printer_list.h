// CUSBPrinterList: the USB page's printer list: check box, the device name
// in the "Serial No." column, the printer's name and its status. Row i
// always shows the i-th node of the page's chain.
#pragma once
#include "updater/ui/my_list_ctrl.h"
#include "updater/ui/printer_nodes.h"

class CUSBPrinterList : public CMyListCtrl {
 public:
  // The header, the check boxes and the four columns.
  void InitColumns();
  // Rebuilds every row from `chain`. Returns 1.
  int FillPrinterList(const UsbPrinterNode* chain);
  // The checked rows' printers, in chain order, into *targets (a new chain
  // the caller owns): the device name as the address, no serial number. 1,
  // or 0 after the out-of-memory box (nothing is handed out then).
  int CollectCheckedTargets(const UsbPrinterNode* chain, SendTarget** targets);
  static void FreeSendTargets(SendTarget** targets);

  // A click in the check column toggles an unlocked row.
  void OnItemClicked(int nItem, int nColumn) override;
};
