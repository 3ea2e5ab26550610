/*
 * Fills the network page's list from its printer chain and turns the operator's checks back into a
 * chain to send to. InitColumns has to run before FillPrinterList, since both derive the layout
 * from g_IPStackMask. The list keeps no printers itself: collecting walks the caller's chain again
 * and asks each node's row for its check.
 */
#include "updater/ui/network_printer_list.h"

#include "updater/engine/ports.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/ui/printer_list_rows.h"

void CNetworkPrinterList::InitColumns() {
  m_pHeader = GetHeaderCtrl();
  InitCheckImages();
  const NetworkColumns columns = NetworkListColumns(g_IPStackMask);
  MakeColumns(columns.columns);
  m_nCheckColumn = columns.check;
  m_nAddressColumn = columns.address;
  m_nIPv4Column = columns.ipv4;
  m_nNameColumn = columns.name;
  m_nVersionColumn = columns.version;
  m_nStatusColumn = columns.status;
}

int CNetworkPrinterList::FillPrinterList(const NetworkPrinterNode* chain,
                                         std::u16string_view fileVersion) {
  DeleteAllItems();
  // The mask must still be what InitColumns saw, or cells would land under the wrong headings.
  const NetworkColumns columns = NetworkListColumns(g_IPStackMask);
  int i = 0;
  for (const NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext, ++i) {
    InsertRow(i, NetworkListRow(*node, columns, m_bChecksEnabled != 0, fileVersion, g_UILangID));
  }
  return 1;
}

int CNetworkPrinterList::CollectCheckedTargets(const NetworkPrinterNode* chain,
                                               SendTarget** targets, int* count) {
  if (targets != nullptr) *targets = nullptr;
  if (count != nullptr) *count = 0;
  SendTargetChain collected;
  for (const NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    // The row comes from the node's own nItem, which FillPrinterList never writes, so it must
    // already equal the node's place in the chain.
    if (!GetItemCheck(node->nItem)) continue;
    if (!collected.Append(TextOf(node->szSendAddress), TextOf(node->szModel),
                          TextOf(node->szSerial))) {
      ShowOutOfMemory();
      return 0;
    }
  }
  if (count != nullptr) *count = collected.Count();
  SendTarget* made = collected.Detach();
  if (targets != nullptr) {
    *targets = made;
  } else {
    // Detach has given up ownership, so a caller wanting only the number would otherwise leak the
    // chain.
    FreeSendTargetChain(&made);
  }
  return 1;
}

void CNetworkPrinterList::FreeSendTargets(SendTarget** targets) { FreeSendTargetChain(targets); }

int CNetworkPrinterList::IPv4ToText(std::uint32_t address, char16_t* buffer, int size) {
  if (buffer != nullptr && size > 0)
    CopyText(buffer, static_cast<std::size_t>(size), IPv4Text(address));
  return 1;
}

void CNetworkPrinterList::OnItemClicked(int nItem, int nColumn) {
  ToggleCheckColumn(nItem, nColumn);
}
