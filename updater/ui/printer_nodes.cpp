/*
 * Frees, searches and builds the singly linked printer chains and fills the fixed text arrays of
 * their records. Two templates walk the nodes by pNext, and the public functions apply them to the
 * separate record types. SendTargetChain owns the nodes it appends until Detach passes them to the
 * caller, who must then free them.
 */
#include "updater/ui/printer_nodes.h"

#include <algorithm>
#include <cstring>

#include "updater/engine/heap.h"

namespace {

template <class Node>
void FreeChain(Node** chain) {
  if (chain == nullptr) return;
  for (Node* node = *chain; node != nullptr;) {
    // The link has to be read before the node that holds it is freed.
    Node* next = node->pNext;
    HeapFreeSafe(node);
    node = next;
  }
  *chain = nullptr;
}

template <class Node>
int FindBySerial(Node** head, const char* serial) {
  // The caller's pointer is also the result. Pass a copy of the chain's head: a hit overwrites it,
  // and the nodes before the hit could no longer be reached or freed through it.
  if (head == nullptr) return 0;
  for (Node* node = *head; node != nullptr; node = node->pNext) {
    if (SameSerial(node->szSerial, serial)) {
      *head = node;
      return 1;
    }
  }
  return 0;
}

}  // namespace

void FreeNetworkPrinters(NetworkPrinterNode** chain) { FreeChain(chain); }
void FreeUsbPrinters(UsbPrinterNode** chain) { FreeChain(chain); }
void FreeSendTargetChain(SendTarget** chain) { FreeChain(chain); }

void FreeManualPrinters(ManualPrinterNode** chain, int* count) {
  FreeChain(chain);
  if (count != nullptr) *count = 0;
}

bool SameSerial(const char* a, const char* b) {
  // The test for an empty text keeps printers whose serial is unknown from matching each other.
  return a != nullptr && b != nullptr && a[0] != '\0' && std::strcmp(a, b) == 0;
}

int FindNodeBySerial(NetworkPrinterNode** head, const char* serial) {
  return FindBySerial(head, serial);
}

int FindManualPrinterBySerial(ManualPrinterNode** head, const char* serial) {
  return FindBySerial(head, serial);
}

bool SendTargetChain::Append(std::u16string_view address, std::u16string_view name,
                             std::string_view serial) {
  // The zeroed block already has a null pNext, so the new record can end the chain as it is.
  auto* target = static_cast<SendTarget*>(HeapAllocZero(sizeof(SendTarget)));
  if (target == nullptr) return false;
  CopyText(target->szAddress, address);
  CopyText(target->szName, name);
  CopyText(target->szSerial, serial);
  (tail_ != nullptr ? tail_->pNext : head_) = target;
  tail_ = target;
  ++count_;
  return true;
}

SendTarget* SendTargetChain::Detach() {
  SendTarget* head = head_;
  // With head_ null the destructor frees nothing, so the nodes handed over are not freed twice.
  head_ = tail_ = nullptr;
  count_ = 0;
  return head;
}

void CopyText(char16_t* to, std::size_t room, std::u16string_view text) {
  if (to == nullptr || room == 0) return;
  // One element is kept back for the NUL: a room of 16 takes at most 15 characters.
  const std::size_t n = std::min(text.size(), room - 1);
  std::copy_n(text.data(), n, to);
  to[n] = u'\0';
}

void CopyText(char* to, std::size_t room, std::string_view text) {
  if (to == nullptr || room == 0) return;
  const std::size_t n = std::min(text.size(), room - 1);
  std::copy_n(text.data(), n, to);
  to[n] = '\0';
}
