/*
 * Turns printer records into what a list view shows: a column layout and, per record, a check-box
 * image with one text per column. For the network list, NetworkListColumns decides the layout and
 * NetworkListRow writes each text at the index that layout names, so headings and rows must come
 * from the same NetworkColumns value. The USB list has a fixed order instead, which UsbListColumns
 * and UsbListRow must keep alike. Nothing here holds state between calls.
 */
#include "updater/ui/printer_list_rows.h"

#include "updater/engine/res_string.h"
#include "updater/ui/wizard_rules.h"

namespace {

constexpr std::u16string_view kNone = u"-";

}  // namespace

NetworkColumns NetworkListColumns(int stackMask) {
  NetworkColumns c;
  if (stackMask == 3) {
    c.columns = {{0, 16},
                 {IDS_IPV6_ADDRESS, 250},
                 {IDS_IPV4_ADDRESS, 90},
                 {IDS_COLUMN_PRINTER_NAME, 140},
                 {IDS_MODULE_RELEASE, 120},
                 {IDS_COLUMN_STATUS, 120}};
    c.addressIsIPv6 = true;
    // The extra IPv4 column takes index 2, so name, version and status each move one up from their
    // defaults of 2, 3 and 4.
    c.ipv4 = 2;
    c.name = 3;
    c.version = 4;
    c.status = 5;
  } else if (stackMask == 1) {
    c.columns = {{0, 16},
                 {IDS_IPV6_ADDRESS, 250},
                 {IDS_COLUMN_PRINTER_NAME, 180},
                 {IDS_MODULE_RELEASE, 120},
                 {IDS_COLUMN_STATUS, 120}};
    c.addressIsIPv6 = true;
  } else {
    // Masks other than 3 and 1, 0 included, end here. The default indices already fit these five
    // columns, and addressIsIPv6 stays false.
    c.columns = {{0, 16},
                 {IDS_IPV4_ADDRESS, 100},
                 {IDS_COLUMN_PRINTER_NAME, 180},
                 {IDS_MODULE_RELEASE, 120},
                 {IDS_COLUMN_STATUS, 120}};
  }
  return c;
}

std::vector<ListColumn> UsbListColumns() {
  return {
      {0, 16}, {IDS_COLUMN_SERIAL, 150}, {IDS_COLUMN_PRINTER_NAME, 180}, {IDS_COLUMN_STATUS, 120}};
}

std::u16string StatusText(int status, std::uint16_t lang) {
  // Relies on the status strings having consecutive ids in the order of PrinterStatus:
  // STATUS_FAILED is 4, so its text is the fourth after IDS_STATUS_NOT_COMPLETE.
  return UiText(lang, IDS_STATUS_NOT_COMPLETE + static_cast<unsigned>(status));
}

ListRow NetworkListRow(const NetworkPrinterNode& node, const NetworkColumns& columns,
                       bool checksEnabled, std::u16string_view fileVersion, std::uint16_t lang) {
  ListRow row;
  if (node.bSelected) {
    // Locking never hides a selection: a carried-over printer on a send page still counts as
    // checked for IsCheckedImage, though its box is grey.
    row.image = checksEnabled && !node.bCarriedOver ? CHECK_CHECKED : CHECK_CHECKED_LOCKED;
  } else if (!checksEnabled) {
    row.image = CHECK_UNCHECKED_LOCKED;
  } else {
    // A printer added by address that did not answer cannot be chosen.
    const bool silent = TextOf(node.szVersion) == kNone && !node.bFoundBySearch;
    row.image = silent ? CHECK_UNCHECKED_LOCKED : CHECK_UNCHECKED;
  }
  row.texts.resize(columns.columns.size());
  auto set = [&row](int column, std::u16string_view text) {
    // An absent column has index -1 and is skipped, so the calls below need not ask which layout
    // is in use.
    if (column >= 0 && static_cast<std::size_t>(column) < row.texts.size())
      row.texts[static_cast<std::size_t>(column)] = text;
  };
  set(columns.address, columns.addressIsIPv6 ? TextOf(node.szIPv6) : TextOf(node.szIPv4));
  set(columns.ipv4, TextOf(node.szIPv4));
  set(columns.name, TextOf(node.szModel));
  set(columns.version, node.bNoVersion ? kNone : TextOf(node.szVersion));
  // This compares szVersion itself, not the text shown, so bNoVersion has no influence on the
  // status. On a result page only nStatus counts.
  if (checksEnabled && TextOf(node.szVersion) == fileVersion) {
    set(columns.status, StatusText(STATUS_COMPLETED, lang));
  } else {
    set(columns.status, StatusText(node.nStatus, lang));
  }
  return row;
}

ListRow UsbListRow(const UsbPrinterNode& node, bool checksEnabled, std::uint16_t lang) {
  ListRow row;
  if (node.bSelected) {
    row.image = checksEnabled && !node.bCarriedOver ? CHECK_CHECKED : CHECK_CHECKED_LOCKED;
  } else {
    row.image = checksEnabled ? CHECK_UNCHECKED : CHECK_UNCHECKED_LOCKED;
  }
  row.texts = {std::u16string(), std::u16string(TextOf(node.szDevice)),
               std::u16string(TextOf(node.szModel)), StatusText(node.nStatus, lang)};
  return row;
}

std::u16string IPv4Text(std::uint32_t address) {
  std::u16string text;
  // Takes the octets from the top byte down: 0x01020304 gives 1, 2, 3 and 4 at shifts 24, 16, 8
  // and 0. The shift must be signed, as the loop ends when it reaches -8.
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += u'.';
    for (char c : std::to_string((address >> shift) & 0xFF)) text += static_cast<char16_t>(c);
  }
  return text;
}
