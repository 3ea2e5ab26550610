// CNetworkPrinterList: the network page's printer list. Its columns follow
// the IP stacks usable on this machine (g_IPStackMask): both give an IPv6
// and an IPv4 column, one stack gives one address column. Row i always
// shows the i-th node of the page's chain; the operator's checks live in
// the list until the page collects them into a chain of printers to send to.
#pragma once
#include <cstdint>
#include <string_view>

#include "updater/ui/my_list_ctrl.h"
#include "updater/ui/printer_nodes.h"

class CNetworkPrinterList : public CMyListCtrl {
 public:
  // The header, the check boxes and the columns by g_IPStackMask.
  void InitColumns();
  // Rebuilds every row from `chain`; on a send page a printer whose
  // version already equals `fileVersion` shows "Completed". Returns 1.
  int FillPrinterList(const NetworkPrinterNode* chain, std::u16string_view fileVersion);
  // The checked rows' printers, in chain order, into *targets (a new chain
  // the caller owns) and their number into *count. 1, or 0 after the
  // out-of-memory box (nothing is handed out then).
  int CollectCheckedTargets(const NetworkPrinterNode* chain, SendTarget** targets, int* count);
  static void FreeSendTargets(SendTarget** targets);
  // The dotted text of an address control's value into `buffer` of `size`
  // characters (cut to fit); 1.
  static int IPv4ToText(std::uint32_t address, char16_t* buffer, int size);

  // A click in the check column toggles an unlocked row.
  void OnItemClicked(int nItem, int nColumn) override;

  int m_nCheckColumn = 0;
  int m_nAddressColumn = 1;
  int m_nIPv4Column = -1;  // -1 when absent
  int m_nNameColumn = 2;
  int m_nVersionColumn = 3;
  int m_nStatusColumn = 4;
};
