/*
 * Shows the page's printer chain as list rows and turns the checked rows back into send targets.
 * Both directions rely on nItem matching the row, so the chain passed for collecting must be the
 * one the list was last filled from.
 */
#include "updater/ui/usb_printer_list.h"

#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/ui/printer_list_rows.h"

void CUSBPrinterList::InitColumns() {
  m_pHeader = GetHeaderCtrl();
  InitCheckImages();
  MakeColumns(UsbListColumns());
}

int CUSBPrinterList::FillPrinterList(const UsbPrinterNode* chain) {
  DeleteAllItems();
  int i = 0;
  for (const UsbPrinterNode* node = chain; node != nullptr; node = node->pNext, ++i)
    InsertRow(i, UsbListRow(*node, m_bChecksEnabled != 0, g_UILangID));
  return 1;
}

int CUSBPrinterList::CollectCheckedTargets(const UsbPrinterNode* chain, SendTarget** targets) {
  // Cleared first, so the caller finds null if memory runs out midway.
  if (targets != nullptr) *targets = nullptr;
  SendTargetChain collected;
  for (const UsbPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (!GetItemCheck(node->nItem)) continue;
    if (!collected.Append(TextOf(node->szDevice), TextOf(node->szModel), {})) {
      ShowOutOfMemory();
      return 0;
    }
  }
  SendTarget* made = collected.Detach();
  if (targets != nullptr) {
    *targets = made;
  } else {
    // Without a place to put it, the chain has no other owner and is freed here.
    FreeSendTargetChain(&made);
  }
  return 1;
}

void CUSBPrinterList::FreeSendTargets(SendTarget** targets) { FreeSendTargetChain(targets); }

void CUSBPrinterList::OnItemClicked(int nItem, int nColumn) { ToggleCheckColumn(nItem, nColumn); }
