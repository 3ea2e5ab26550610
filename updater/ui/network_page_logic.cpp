/*
 * Keeps the network page's chain of printers through an update. Search rows and printers added by
 * the operator are merged by serial number, the results of sending set the status of the nodes,
 * and polled rows or the timeout settle those still updating. Nodes that succeeded can be copied
 * aside and the chain rebuilt from those that answer a new search. The send address links nodes,
 * send targets and search rows, so its text must be the same in all three. Chains and address
 * lists are heap memory that the caller frees.
 */
#include "updater/ui/network_page_logic.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/sockets.h"
#include "updater/engine/heap.h"

namespace {

constexpr std::u16string_view kNone = u"-";
constexpr std::u16string_view kUnknownVersion = u"00.00.00";
// A model text is cut to this many characters when it comes from a search.
constexpr std::size_t kMergedModelChars = 127;

// Strictly less than N, because the terminating null needs the last place.
template <std::size_t N>
bool Fits(const char16_t (&)[N], std::u16string_view text) {
  return text.size() < N;
}

// Wide and Narrow turn a null pointer into an empty view; building a view from a null pointer
// directly is undefined.
std::u16string_view Wide(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}
std::string_view Narrow(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// The callers rely on zeroed memory: texts they do not fill are empty, flags are 0 and pNext is
// null.
NetworkPrinterNode* NewNode() {
  return static_cast<NetworkPrinterNode*>(HeapAllocZero(sizeof(NetworkPrinterNode)));
}

// Appends in order; keeps the tail.
class NodeAppender {
 public:
  // Finds the tail once, so each append takes constant time. The chain must not be freed or
  // extended by others while the appender is in use, and the head pointer must outlive it.
  explicit NodeAppender(NetworkPrinterNode** head) : m_head(head) {
    for (m_tail = *head; m_tail != nullptr && m_tail->pNext != nullptr; m_tail = m_tail->pNext) {
    }
  }
  // With no tail yet the node becomes the head. pNext of the node is not touched, so it must
  // already be null; a copied node has to have it cleared first.
  void Append(NetworkPrinterNode* node) {
    (m_tail != nullptr ? m_tail->pNext : *m_head) = node;
    m_tail = node;
  }

 private:
  NetworkPrinterNode** m_head;
  NetworkPrinterNode* m_tail;
};

// Both forms must change together: the wide one is compared with targets and rows, the narrow one
// is passed to the printer queries.
void SetSendAddress(NetworkPrinterNode* node, std::u16string_view wide, std::string_view narrow) {
  CopyText(node->szSendAddress, wide);
  CopyText(node->szSendAddressA, narrow);
}

// The first IPv6 text a manual printer holds; empty when none.
std::u16string_view FirstIPv6(const ManualPrinterNode& manual) {
  for (const auto& slot : manual.szIPv6) {
    if (slot[0] != u'\0') return TextOf(slot);
  }
  return {};
}

// Makes a string first because a view need not end with a null, which GetAddressFamily expects. A
// text that is not a numeric address gives false.
bool IsIPv6Text(std::string_view narrow) {
  int family = 0;
  const std::string text(narrow);
  return GetAddressFamily(text.c_str(), &family) == 1 && family == FAMILY_IPV6;
}

const SendTarget* TargetByAddress(const SendTarget* targets, std::u16string_view address) {
  for (const SendTarget* t = targets; t != nullptr; t = t->pNext) {
    if (TextOf(t->szAddress) == address) return t;
  }
  return nullptr;
}

// Counts the nodes first and then fills an array of exactly that size; a negative limit takes the
// whole chain. The entries point into the nodes, so the nodes must outlive the list, and the
// caller frees only the array. An empty chain gives PORT_OK with a null list and count 0.
template <class Node, class Address>
PortResult AddressList(const Node* chain, int limit, Address address, const char*** list,
                       int* count) {
  *list = nullptr;
  *count = 0;
  int n = 0;
  for (const Node* node = chain; node != nullptr && (limit < 0 || n < limit); node = node->pNext)
    ++n;
  if (n == 0) return PORT_OK;
  auto* addresses = static_cast<const char**>(HeapAllocZero(sizeof(const char*) * n));
  if (addresses == nullptr) return PORT_OUT_OF_MEMORY;
  int i = 0;
  for (const Node* node = chain; i < n; node = node->pNext) addresses[i++] = address(*node);
  *list = addresses;
  *count = n;
  return PORT_OK;
}

}  // namespace

// Gives 1 for a numeric address and 0 for anything else, in which case family is left as it was. A
// null family is allowed when only the answer counts.
int GetAddressFamily(const char* address, int* family) {
  const int found = platform::numeric_address_family(address);
  if (found == 0) return 0;
  if (family != nullptr) *family = found == 4 ? FAMILY_IPV4 : FAMILY_IPV6;
  return 1;
}

// Splits at commas and trims blanks and tabs. Empty entries are kept as nodes with an empty name:
// "A, B,," gives "A", "B", "" and "". A null or empty text therefore gives one empty node, not an
// empty chain.
PortResult MakeModelNames(const char* models, ModelNameNode** chain) {
  *chain = nullptr;
  // The configured text, at most 255 characters.
  std::string_view rest = Narrow(models).substr(0, 255);
  ModelNameNode* tail = nullptr;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    const std::size_t first = entry.find_first_not_of(" \t");
    // An entry of blanks only has no first character to cut from and becomes empty. For " B" first
    // and last are both 1, so the length is 1 - 1 + 1 = 1.
    entry = first == std::string_view::npos
                ? std::string_view()
                : entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    auto* node = static_cast<ModelNameNode*>(HeapAllocZero(sizeof(ModelNameNode)));
    if (node == nullptr) {
      // Drops the names made so far, so a failure leaves the caller a null chain and nothing to
      // free.
      FreeModelNames(chain);
      return PORT_OUT_OF_MEMORY;
    }
    CopyText(node->name, entry);
    (tail != nullptr ? tail->next : *chain) = node;
    tail = node;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return PORT_OK;
}

void FreeModelNames(ModelNameNode** chain) {
  if (chain == nullptr) return;
  for (ModelNameNode* node = *chain; node != nullptr;) {
    // The link is read before the node is freed, as it is gone afterwards.
    ModelNameNode* next = node->next;
    HeapFreeSafe(node);
    node = next;
  }
  *chain = nullptr;
}

PortResult SendAddressList(const NetworkPrinterNode* chain, int limit, const char*** list,
                           int* count) {
  // The lambda takes the node by reference so that the pointer it gives is into the node itself;
  // from a copy it would dangle as soon as the lambda returns.
  return AddressList(
      chain, limit, [](const NetworkPrinterNode& n) { return n.szSendAddressA; }, list, count);
}

PortResult ManualAddressList(const ManualPrinterNode* chain, const char*** list, int* count) {
  return AddressList(
      chain, -1, [](const ManualPrinterNode& n) { return n.szAddressA; }, list, count);
}

// Frees the old chain and builds it in two passes: the search rows, then the manual printers whose
// serial number was not found in it. If a printer answers with an IPv4 and an IPv6 row, both end
// in one node with the IPv6 address as send address, whichever row comes first. When memory runs
// out, the nodes made so far stay in the chain for the caller to free.
PortResult MergeFoundPrinters(NetworkPrinterNode** chain, const PrinterRow* rows, int count,
                              const MergeContext& context) {
  if (chain == nullptr) return PORT_BAD_ARGUMENT;
  FreeNetworkPrinters(chain);
  // Made only after the old chain is freed, because it takes its tail from the chain at this
  // point.
  NodeAppender out(chain);
  int item = 0;
  for (int r = 0; rows != nullptr && r < count; ++r) {
    const PrinterRow& row = rows[r];
    const std::u16string_view address = Wide(row.pwszAddress);
    const std::string_view addressA = Narrow(row.pszAddress);
    char serial[kSerialRoom] = {};
    const PortResult read = context.queries.serial(row.pszAddress, context.community,
                                                   kQueryTimeoutMs, serial, sizeof serial);
    if (read == PORT_OUT_OF_MEMORY) return PORT_OUT_OF_MEMORY;
    if (read != PORT_OK) continue;  // a printer without a serial number is not listed
    int family = 0;
    // The family decides which column the address goes into, so a row whose address is not numeric
    // cannot be placed and is left out.
    if (GetAddressFamily(row.pszAddress, &family) != 1) continue;
    const bool ipv6 = family == FAMILY_IPV6;
    NetworkPrinterNode dummy{};
    // An address too long for its column is left out rather than cut, as a cut one could name
    // another printer. dummy is there only for the array sizes.
    if (!(ipv6 ? Fits(dummy.szIPv6, address) : Fits(dummy.szIPv4, address))) continue;

    // The search moves this pointer, so it starts at the head again for each row. It may be used
    // only while haveManual is true.
    ManualPrinterNode* manual = context.manual;
    const bool haveManual = FindManualPrinterBySerial(&manual, serial) == 1;
    NetworkPrinterNode* node = *chain;
    if (FindNodeBySerial(&node, serial) == 1) {
      // An IPv4 row for a known printer fills only its column; the send address stays as it is.
      if (!ipv6) {
        CopyText(node->szIPv4, address);
      } else if (TextOf(node->szIPv6) == kNone) {
        // The first IPv6 address of a printer known so far by IPv4 takes over as its send address.
        SetSendAddress(node, address, addressA);
        CopyText(node->szIPv6, address);
      } else if (haveManual && IsIPv6Text(TextOf(manual->szAddressA))) {
        // The address the operator typed last; an IPv4 one never goes into
        // the IPv6 column.
        SetSendAddress(node, TextOf(manual->szAddress), TextOf(manual->szAddressA));
        CopyText(node->szIPv6, TextOf(manual->szAddress));
      }
      continue;
    }
    NetworkPrinterNode* made = NewNode();
    if (made == nullptr) return PORT_OUT_OF_MEMORY;
    // The numbers run on through both passes. Rows that are skipped or merged use none up, so
    // nItem has no gaps.
    made->nItem = item++;
    SetSendAddress(made, address, addressA);
    const std::u16string_view version = Wide(row.pwszExtra);
    CopyText(made->szVersion, version.empty() ? kNone : version);
    CopyText(made->szSerial, std::string_view(serial));
    if (ipv6) {
      CopyText(made->szIPv6, address);
      // The IPv4 address typed by the operator for the same serial number fills the column until
      // an IPv4 row replaces it.
      CopyText(made->szIPv4,
               haveManual && manual->szIPv4[0] != u'\0' ? TextOf(manual->szIPv4) : kNone);
    } else {
      CopyText(made->szIPv4, address);
      CopyText(made->szIPv6, kNone);
    }
    const std::u16string_view name = Wide(row.pwszName);
    CopyText(made->szModel, name.empty() ? kNone : name.substr(0, kMergedModelChars));
    made->nStatus = STATUS_NOT_COMPLETE;
    made->bFoundBySearch = 1;
    made->bCarriedOver = context.carriedOver ? 1 : 0;
    out.Append(made);
  }

  for (ManualPrinterNode* manual = context.manual; manual != nullptr; manual = manual->pNext) {
    // Asks again for a printer that gave no serial number when it was added. The answer is kept in
    // the manual node, so later merges need no further query for it.
    if (manual->szSerial[0] == '\0') {
      const PortResult read =
          context.queries.serial(manual->szAddressA, context.community, kQueryTimeoutMs,
                                 manual->szSerial, sizeof manual->szSerial);
      if (read == PORT_OUT_OF_MEMORY) return PORT_OUT_OF_MEMORY;
      // A failed query may have left something in the buffer, which must not pass for a serial
      // number.
      if (read != PORT_OK) manual->szSerial[0] = '\0';
    }
    NetworkPrinterNode* node = *chain;
    if (FindNodeBySerial(&node, manual->szSerial) == 1) continue;
    NetworkPrinterNode* made = NewNode();
    if (made == nullptr) return PORT_OUT_OF_MEMORY;
    made->nItem = item++;
    SetSendAddress(made, TextOf(manual->szAddress), TextOf(manual->szAddressA));
    if (manual->szIPv4[0] != u'\0') {
      CopyText(made->szIPv4, TextOf(manual->szIPv4));
      CopyText(made->szIPv6, kNone);
    } else {
      CopyText(made->szIPv4, kNone);
      const std::u16string_view first = FirstIPv6(*manual);
      CopyText(made->szIPv6, first.empty() ? kNone : first);
    }
    CopyText(made->szVersion, kNone);
    CopyText(made->szModel, kNone);
    made->nStatus = STATUS_NOT_COMPLETE;
    made->bCarriedOver = context.carriedOver ? 1 : 0;
    out.Append(made);
  }
  return PORT_OK;
}

// Goes through three cases: an address already held, a new address of a printer known by its
// serial number, and a new printer. Only the last adds a node and raises count. A printer that
// does not answer is still added, with an empty serial number; only lack of memory or an address
// that does not fit stops the call.
PortResult AddManualPrinter(ManualPrinterNode** chain, int* count, std::u16string_view address,
                            bool ipv4Mode, const char* community, const NetworkQueries& queries) {
  ManualPrinterNode dummy{};
  // Never cut: a cut address is another printer's.
  if (!Fits(dummy.szAddress, address) || (ipv4Mode && !Fits(dummy.szIPv4, address)))
    return PORT_BAD_ARGUMENT;
  // The converted text can differ in length from the wide one, so it is checked on its own; sizeof
  // includes the null, hence >= refuses.
  const std::string narrow = platform::utf16_to_system_cp(address);
  if (narrow.size() >= sizeof dummy.szAddressA) return PORT_BAD_ARGUMENT;

  for (ManualPrinterNode* m = *chain; m != nullptr; m = m->pNext) {
    bool known = TextOf(m->szIPv4) == address;
    for (const auto& slot : m->szIPv6)
      known = known || (slot[0] != u'\0' && TextOf(slot) == address);
    if (!known) continue;
    // Typing a known IPv6 address again makes it the send address once more. A known IPv4 address
    // changes nothing.
    if (!ipv4Mode) {
      CopyText(m->szAddress, address);
      CopyText(m->szAddressA, narrow);
    }
    return PORT_OK;
  }

  char serial[kSerialRoom] = {};
  const PortResult read =
      queries.serial(narrow.c_str(), community, kQueryTimeoutMs, serial, sizeof serial);
  if (read == PORT_OUT_OF_MEMORY) return PORT_OUT_OF_MEMORY;
  if (read != PORT_OK) serial[0] = '\0';

  ManualPrinterNode* same = *chain;
  // Printers without a serial number are not matched with each other, since an empty text does not
  // identify a printer.
  if (serial[0] != '\0' && FindManualPrinterBySerial(&same, serial) == 1) {
    if (ipv4Mode) {
      CopyText(same->szIPv4, address);
      return PORT_OK;
    }
    // Takes the first free slot. When all are in use, slot stays at the first one and its address
    // is replaced.
    auto* slot = &same->szIPv6[0];
    for (auto& s : same->szIPv6) {
      if (s[0] == u'\0') {
        slot = &s;
        break;
      }
    }
    CopyText(*slot, address);
    CopyText(same->szAddress, address);
    CopyText(same->szAddressA, narrow);
    return PORT_OK;
  }

  auto* made = static_cast<ManualPrinterNode*>(HeapAllocZero(sizeof(ManualPrinterNode)));
  if (made == nullptr) return PORT_OUT_OF_MEMORY;
  CopyText(made->szAddress, address);
  CopyText(made->szAddressA, narrow);
  CopyText(made->szSerial, std::string_view(serial));
  if (ipv4Mode) {
    CopyText(made->szIPv4, address);
  } else {
    CopyText(made->szIPv6[0], address);
  }
  // Walks the links rather than the nodes, so an empty chain needs no case of its own: end then
  // still points to the caller's head.
  ManualPrinterNode** end = chain;
  while (*end != nullptr) end = &(*end)->pNext;
  *end = made;
  if (count != nullptr) ++*count;
  return PORT_OK;
}

// Marks the nodes that were sent to before, for use after the chain has been rebuilt and the old
// nodes are gone. It only sets marks and clears none; a target whose printer is no longer listed
// is passed over.
void ReselectBySerial(NetworkPrinterNode* chain, const SendTarget* targets) {
  for (const SendTarget* t = targets; t != nullptr; t = t->pNext) {
    NetworkPrinterNode* node = chain;
    if (FindNodeBySerial(&node, t->szSerial) == 1) node->bSelected = 1;
  }
}

// Each target marks the first node with its send address: failed when bDone is 0, otherwise
// updating if the printers are followed, or sent if not. The result is true when some node is
// neither incomplete nor failed, and nodes outside the targets count with the status they have.
bool ApplySendResults(NetworkPrinterNode* chain, const SendTarget* targets, bool followed) {
  for (const SendTarget* t = targets; t != nullptr; t = t->pNext) {
    for (NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext) {
      if (TextOf(node->szSendAddress) != TextOf(t->szAddress)) continue;
      node->bSelected = 1;
      node->nStatus = t->bDone == 0 ? STATUS_FAILED : followed ? STATUS_UPDATING : STATUS_SENT;
      break;
    }
  }
  // Clears the versions read before the send. Otherwise a polled row with an empty version would
  // be judged by the old text.
  ForgetVersions(chain);
  for (const NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (node->nStatus != STATUS_NOT_COMPLETE && node->nStatus != STATUS_FAILED) return true;
  }
  return false;
}

// Leading zeros are ignored only when the lengths differ: "1.02" and "01.02" compare equal. A text
// of zeros only becomes empty, so "0" equals "00".
int CompareVersionText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    // find_first_not_of gives npos for a text of zeros only or an empty one; min turns that into
    // the full length, which remove_prefix accepts.
    a.remove_prefix(std::min(a.find_first_not_of(u'0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of(u'0'), b.size()));
  }
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Takes model and version from each row into the node with the same send address, then settles the
// nodes that are updating and among the targets. The result is the number of nodes settled in this
// call; a settled node is no longer updating and is not counted again at the next poll.
int ApplyPolledVersions(NetworkPrinterNode* chain, const PrinterRow* rows, int count,
                        const PollContext& context) {
  int decided = 0;
  for (int r = 0; rows != nullptr && r < count; ++r) {
    const PrinterRow& row = rows[r];
    const std::u16string_view version = Wide(row.pwszExtra);
    // The printer answered without a usable version, so the node stays as it is and waits for a
    // later poll.
    if (version == kUnknownVersion) continue;
    NetworkPrinterNode* node = chain;
    while (node != nullptr && TextOf(node->szSendAddress) != Wide(row.pwszAddress))
      node = node->pNext;
    if (node == nullptr) continue;
    CopyText(node->szModel, Wide(row.pwszName).substr(0, kModelRoom - 1));
    if (!version.empty()) CopyText(node->szVersion, version);
    if (node->nStatus != STATUS_UPDATING ||
        TargetByAddress(context.targets, TextOf(node->szSendAddress)) == nullptr)
      continue;
    const bool same = CompareVersionText(TextOf(node->szVersion), context.fileVersion) == 0;
    // For this module a node is left updating while pollCount is 0 to 3 and judged from 4 on. A
    // version that still differs then counts as sent with bNoVersion set, not as failed.
    if (context.module == kModuleNicAppl) {
      if (context.pollCount < 4) continue;
      node->nStatus = same ? STATUS_COMPLETED : STATUS_SENT;
      if (!same) node->bNoVersion = 1;
    } else {
      // Other modules are judged at the first usable row: the file's version means completed, a
      // different one failed.
      node->nStatus = same ? STATUS_COMPLETED : STATUS_FAILED;
    }
    ++decided;
  }
  return decided;
}

// Settles what polling left open, with the same split by module as ApplyPolledVersions, so no node
// is still updating afterwards. Gives the number of nodes changed.
int DecideAtTimeout(NetworkPrinterNode* chain, int module) {
  int decided = 0;
  for (NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (node->nStatus != STATUS_UPDATING) continue;
    if (module == kModuleNicAppl) {
      node->nStatus = STATUS_SENT;
      node->bNoVersion = 1;
    } else {
      node->nStatus = STATUS_FAILED;
    }
    ++decided;
  }
  return decided;
}

int CountStatus(const NetworkPrinterNode* chain, int status) {
  int n = 0;
  for (const NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext)
    n += node->nStatus == status ? 1 : 0;
  return n;
}

void ForgetVersions(NetworkPrinterNode* chain) {
  for (NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext)
    CopyText(node->szVersion, kNone);
}

bool FollowUpClock::TimedOut(std::uint32_t now, int timeoutSeconds) {
  // The clock is smaller than the start, so the tick counter has wrapped. Counting goes on from 0,
  // and the time before the wrap is not counted.
  if (now < m_start) {
    m_start = 0;
    return false;
  }
  // Strictly greater: with 60 seconds, 60000 ms is not yet a timeout but 60001 is. The product is
  // made in 64 bits, as from 4294968 seconds on it no longer fits in 32. A negative timeout counts
  // as 0.
  return std::uint64_t{now - m_start} >
         std::uint64_t(timeoutSeconds > 0 ? timeoutSeconds : 0) * 1000;
}

// Copies the nodes that are completed or sent, in chain order, and leaves the source untouched.
// With completed, failed, sent the result has 2 nodes. The copies are handed over only at the end,
// so on failure carried is null and count 0.
PortResult CarryOverSucceededPrinters(const NetworkPrinterNode* chain, NetworkPrinterNode** carried,
                                      int* count) {
  *carried = nullptr;
  *count = 0;
  NetworkPrinterNode* made = nullptr;
  NodeAppender out(&made);
  int n = 0;
  for (const NetworkPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (node->nStatus != STATUS_COMPLETED && node->nStatus != STATUS_SENT) continue;
    NetworkPrinterNode* copy = NewNode();
    if (copy == nullptr) {
      FreeNetworkPrinters(&made);
      return PORT_OUT_OF_MEMORY;
    }
    *copy = *node;
    // The copy still points into the source chain; without this the new chain would run on into
    // nodes it does not own.
    copy->pNext = nullptr;
    copy->bCarriedOver = 1;
    out.Append(copy);
    ++n;
  }
  *carried = made;
  *count = n;
  return PORT_OK;
}

// Searches for exactly the carried-over printers and makes the chain from those that answer, in
// carried order. The carried nodes must not be part of the chain passed in, as that chain is freed
// while the address list still points into them.
PortResult RebuildFromCarriedOver(const char* community, NetworkPrinterNode** chain,
                                  PrinterRow** rows, int* rowCount, const RebuildContext& context) {
  if (chain == nullptr || rows == nullptr || rowCount == nullptr) return PORT_BAD_ARGUMENT;
  const char** addresses = nullptr;
  int addressCount = 0;
  // Done before anything is freed, so a failure here leaves the old rows and chain in place. Lack
  // of memory is the only error AddressList gives.
  if (SendAddressList(context.carried, context.carriedCount, &addresses, &addressCount) != PORT_OK)
    return PORT_OUT_OF_MEMORY;
  FreeSearchRows(rows, rowCount);
  FreeNetworkPrinters(chain);
  const PortResult found =
      addressCount == 0
          ? PORT_OK
          : context.queries.find(2, 1, context.models, community, SEARCH_LISTED, addresses,
                                 addressCount, context.module, kQueryTimeoutMs, rows, rowCount);
  // Freed before the result is checked, so that both ways out release the array. The addresses
  // themselves belong to the carried nodes.
  HeapFreeSafe(addresses);
  if (found != PORT_OK) return found;
  NodeAppender out(chain);
  int item = 0;
  int i = 0;
  for (const NetworkPrinterNode* c = context.carried; c != nullptr && i < context.carriedCount;
       c = c->pNext, ++i) {
    const PrinterRow* row = nullptr;
    // Stops at the first row with the node's send address; the empty condition after a match ends
    // the loop.
    for (int r = 0; r < *rowCount && row == nullptr; ++r) {
      if (Wide((*rows)[r].pwszAddress) == TextOf(c->szSendAddress)) row = &(*rows)[r];
    }
    if (row == nullptr) continue;  // it did not answer: not listed
    NetworkPrinterNode* copy = NewNode();
    if (copy == nullptr) {
      FreeNetworkPrinters(chain);
      return PORT_OUT_OF_MEMORY;
    }
    *copy = *c;
    const std::u16string_view version = Wide(row->pwszExtra);
    CopyText(copy->szVersion, version.empty() ? kNone : version);
    // Numbered anew, since printers that did not answer would otherwise leave gaps. The status
    // starts again for the next send.
    copy->nItem = item++;
    copy->nStatus = STATUS_NOT_COMPLETE;
    copy->pNext = nullptr;
    out.Append(copy);
  }
  return PORT_OK;
}

// Leaves a null pointer and count 0, so a second call with the same variables frees nothing.
void FreeSearchRows(PrinterRow** rows, int* count) {
  if (rows != nullptr && *rows != nullptr && count != nullptr) FreePrinterRows(*rows, *count);
  if (rows != nullptr) *rows = nullptr;
  if (count != nullptr) *count = 0;
}
