// Printer records for the tests, built from short descriptions and freed
// with their owner.
#pragma once
#include <initializer_list>
#include <string>

#include "updater/engine/heap.h"
#include "updater/engine/send_target.h"
#include "updater/ui/printer_nodes.h"

namespace wizardtest {

// Builds heap-allocated printer records from short descriptions, so that a test states only the
// fields it cares about. MakeNode turns one description into a record, NetworkChain links the
// records in the order given and frees them at its end, and TargetTexts turns a chain of send
// targets into strings for comparison. A chain can be lent out, handed over or replaced, and the
// destructor frees whatever the chain's head points to by then.
struct NodeSpec {
  std::u16string send = u"192.0.2.11";
  std::u16string ipv4 = u"192.0.2.11";
  std::u16string ipv6 = u"-";
  std::u16string model = u"Vask 4410qe MFP";
  std::u16string version = u"01.30.00";
  std::string serial = "VK1";
  int selected = 0;
  int status = STATUS_NOT_COMPLETE;
  int found = 1;
  int carried = 0;
  int noVersion = 0;
};

// The record is the caller's to free. It starts zeroed, so pNext is null and the node ends a chain
// until it is linked.
inline NetworkPrinterNode* MakeNode(const NodeSpec& s, int item) {
  CacheProcessHeap();
  auto* n = static_cast<NetworkPrinterNode*>(HeapAllocZero(sizeof(NetworkPrinterNode)));
  n->nItem = item;
  CopyText(n->szSendAddress, s.send);
  // Narrowed one character at a time, which keeps plain ASCII addresses intact and nothing else.
  CopyText(n->szSendAddressA, std::string(s.send.begin(), s.send.end()));
  CopyText(n->szIPv4, s.ipv4);
  CopyText(n->szIPv6, s.ipv6);
  CopyText(n->szModel, s.model);
  CopyText(n->szVersion, s.version);
  CopyText(n->szSerial, s.serial);
  n->bSelected = s.selected;
  n->nStatus = s.status;
  n->bFoundBySearch = s.found;
  n->bCarriedOver = s.carried;
  n->bNoVersion = s.noVersion;
  return n;
}

// A chain the test owns (freed at the end unless taken).
class NetworkChain {
 public:
  // tail points to the place for the next node, first head_ and then the last pNext, so order is
  // kept and an empty list leaves the head null.
  NetworkChain(std::initializer_list<NodeSpec> specs) {
    NetworkPrinterNode** tail = &head_;
    int i = 0;
    for (const NodeSpec& s : specs) {
      *tail = MakeNode(s, i++);
      tail = &(*tail)->pNext;
    }
  }
  ~NetworkChain() { FreeNetworkPrinters(&head_); }
  // A copy would share the nodes and free them a second time.
  NetworkChain(const NetworkChain&) = delete;
  NetworkChain& operator=(const NetworkChain&) = delete;
  NetworkPrinterNode* head() const { return head_; }
  // An index past the end gives null.
  NetworkPrinterNode* at(int i) const {
    NetworkPrinterNode* n = head_;
    while (n != nullptr && i-- > 0) n = n->pNext;
    return n;
  }
  // The caller owns the nodes from here on; the destructor then finds a null head.
  NetworkPrinterNode* take() {
    NetworkPrinterNode* h = head_;
    head_ = nullptr;
    return h;
  }
  // For code that changes the head itself; what it leaves there is freed with the chain.
  NetworkPrinterNode** place() { return &head_; }

 private:
  NetworkPrinterNode* head_ = nullptr;
};

// The targets of a chain, in order, as "address|name|serial|done".
inline std::vector<std::string> TargetTexts(const SendTarget* t) {
  std::vector<std::string> out;
  for (; t != nullptr; t = t->pNext) {
    std::u16string a(TextOf(t->szAddress)), n(TextOf(t->szName));
    out.push_back(std::string(a.begin(), a.end()) + "|" + std::string(n.begin(), n.end()) + "|" +
                  std::string(TextOf(t->szSerial)) + "|" + std::to_string(t->bDone));
  }
  return out;
}

}  // namespace wizardtest
