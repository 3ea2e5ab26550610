// The printers the network and USB pages list, as records in singly linked
// chains, and the chains of printers to send to that the pages collect from
// them. Records are zero-filled blocks of the process heap (HeapAllocZero);
// whoever holds a chain frees it with the Free... call of its kind. No window
// here: the lists and pages apply what these give.
#pragma once
#include <cstddef>
#include <string_view>

#include "updater/engine/send_target.h"

// What became of one printer, shown as IDS_STATUS_NOT_COMPLETE plus the value.
enum PrinterStatus : int {
  STATUS_NOT_COMPLETE = 0,  // not yet sent
  STATUS_SENT = 1,          // sent; its version is not followed, or counts as sent
  STATUS_UPDATING = 2,      // sent; waiting for it to report the new version
  STATUS_COMPLETED = 3,     // it reports the update file's version
  STATUS_FAILED = 4,        // the send failed, or the version did not become the file's
};

// The room of an address text, its NUL included: an IPv6 text with a short
// scope. A longer address is never cut (a cut address is another printer's).
inline constexpr std::size_t kAddressRoom = 43;
inline constexpr std::size_t kIPv4Room = 16;
inline constexpr std::size_t kModelRoom = 129;
inline constexpr std::size_t kVersionRoom = 129;
inline constexpr std::size_t kSerialRoom = 256;
inline constexpr int kManualIPv6Slots = 5;

// One printer of the network page's list, in list order.
struct NetworkPrinterNode {
  int bSelected;                         // to be shown checked
  int nItem;                             // its row, from 0
  char16_t szVersion[kVersionRoom];      // the version last read, "-" when unknown
  char16_t szModel[kModelRoom];          // its description's name, "-" when none
  char16_t szSendAddress[kAddressRoom];  // what sending and the follow-up use
  char16_t szIPv4[kIPv4Room];            // "-" when none
  char16_t szIPv6[kAddressRoom];         // "-" when none
  char szSendAddressA[kAddressRoom];     // the send address in the system code page
  int nStatus;                           // PrinterStatus
  int bFoundBySearch;                    // 0: listed only because it was added by address
  int bCarriedOver;                      // on the pages of the second and later files: locked
  NetworkPrinterNode* pNext;
  int bNoVersion;              // the version column shows "-" whatever szVersion holds
  char szSerial[kSerialRoom];  // empty for a printer listed only by its added address
};

// One printer the operator added by address; the sheet holds the chain for
// the whole run.
struct ManualPrinterNode {
  char16_t szAddress[kAddressRoom];  // to send to: the first address, then each later IPv6 one
  char szAddressA[kAddressRoom];     // the same in the system code page
  char16_t szIPv4[kIPv4Room];        // empty when none
  char16_t szIPv6[kManualIPv6Slots][kAddressRoom];  // empty slots empty
  ManualPrinterNode* pNext;
  char szSerial[kSerialRoom];  // empty when it could not be read
};

// One printer of the USB page's list.
struct UsbPrinterNode {
  int bSelected;           // to be shown checked
  int nItem;               // its row, from 0
  char16_t szDevice[256];  // the USB library's device name: shown and sent to
  char16_t szModel[kModelRoom];
  int nStatus;       // PrinterStatus: 0, 1 or 4 on the USB page
  int bCarriedOver;  // shown locked
  UsbPrinterNode* pNext;
};

// Each frees the whole chain and sets the place to null.
void FreeNetworkPrinters(NetworkPrinterNode** chain);
void FreeUsbPrinters(UsbPrinterNode** chain);
void FreeSendTargetChain(SendTarget** chain);
// Also sets *count to 0 (count may be null).
void FreeManualPrinters(ManualPrinterNode** chain, int* count);

// Two serial numbers are the same when they are equal and not empty.
bool SameSerial(const char* a, const char* b);
// In: *head the chain; out: the first node with that serial. 1 found, else
// 0 (and *head unchanged).
int FindNodeBySerial(NetworkPrinterNode** head, const char* serial);
int FindManualPrinterBySerial(ManualPrinterNode** head, const char* serial);

// A chain of printers to send to, built in order.
class SendTargetChain {
 public:
  SendTargetChain() = default;
  ~SendTargetChain() { FreeSendTargetChain(&head_); }
  SendTargetChain(const SendTargetChain&) = delete;
  SendTargetChain& operator=(const SendTargetChain&) = delete;

  // Appends a target; false when memory ran out (nothing appended). The
  // texts are cut to the record's room.
  bool Append(std::u16string_view address, std::u16string_view name, std::string_view serial);
  int Count() const { return count_; }
  // Hands the chain over; this one is empty afterwards.
  SendTarget* Detach();

 private:
  SendTarget* head_ = nullptr;
  SendTarget* tail_ = nullptr;
  int count_ = 0;
};

// Bounded copies into a record's arrays: cut to fit, always NUL-terminated.
void CopyText(char16_t* to, std::size_t room, std::u16string_view text);
void CopyText(char* to, std::size_t room, std::string_view text);
template <std::size_t N>
void CopyText(char16_t (&to)[N], std::u16string_view text) {
  CopyText(to, N, text);
}
template <std::size_t N>
void CopyText(char (&to)[N], std::string_view text) {
  CopyText(to, N, text);
}
// A record's text up to its NUL (or its room).
template <std::size_t N>
std::u16string_view TextOf(const char16_t (&text)[N]) {
  std::size_t n = 0;
  while (n < N && text[n] != u'\0') ++n;
  return {text, n};
}
template <std::size_t N>
std::string_view TextOf(const char (&text)[N]) {
  std::size_t n = 0;
  while (n < N && text[n] != '\0') ++n;
  return {text, n};
}
