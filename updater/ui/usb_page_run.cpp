/*
 * Takes a run of update files through pairs of USB wizard pages, one that sends and one that shows
 * the results. A send page enumerates the printers into a node chain, turns the checked rows into
 * targets, sends, and writes the outcome back into the nodes by device name. The chain then moves
 * to the result page, which copies the nodes that succeeded into two globals; the next file's send
 * page offers just those that the enumeration still lists. AbortWizard frees the page's chain, so
 * callers stop on a return value or on m_bAborted once the wizard has ended.
 */
#include "updater/ui/usb_page_run.h"

#include <algorithm>

#include "updater/engine/bidi_switch.h"
#include "updater/engine/heap.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/ui/network_page_logic.h"
#include "updater/ui/wizard_rules.h"

// Global because they pass from one file's result page to the next file's send page, which are
// separate UsbPageRun objects. RefreshUsbPrinters takes a positive count with a non-null chain to
// mean a later file.
UsbPrinterNode* g_UsbCarriedOverPrinters = nullptr;
int g_UsbCarriedOverCount = 0;

namespace {

constexpr int kEnumKind = 1;
constexpr int kEnumFlags = 1;

std::u16string_view WideOf(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Appends to a chain kept in order; false when memory ran out.
class UsbChainBuilder {
 public:
  // Frees whatever was not detached, so a function that returns early for lack of memory leaves no
  // half-built chain behind.
  ~UsbChainBuilder() { FreeUsbPrinters(&head_); }
  UsbPrinterNode* Append(const UsbPrinterNode* copyOf) {
    auto* node = static_cast<UsbPrinterNode*>(HeapAllocZero(sizeof(UsbPrinterNode)));
    if (node == nullptr) return nullptr;
    if (copyOf != nullptr) *node = *copyOf;
    // A copied node brings its old row number and link along, so both are overwritten: nItem
    // becomes the row in this chain and pNext ends it.
    node->nItem = count_++;
    node->pNext = nullptr;
    (tail_ != nullptr ? tail_->pNext : head_) = node;
    tail_ = node;
    return node;
  }
  int Count() const { return count_; }
  // Hands the chain to the caller and leaves the destructor nothing to free. Count() has to be
  // read first, since it drops to 0 here.
  UsbPrinterNode* Detach() {
    UsbPrinterNode* head = head_;
    head_ = tail_ = nullptr;
    count_ = 0;
    return head;
  }

 private:
  UsbPrinterNode* head_ = nullptr;
  UsbPrinterNode* tail_ = nullptr;
  int count_ = 0;
};

UsbPrinterNode* FindDevice(UsbPrinterNode* chain, std::u16string_view device) {
  for (UsbPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (TextOf(node->szDevice) == device) return node;
  }
  return nullptr;
}

// A device name the record holds whole; an empty one names no device.
bool FitsDevice(std::u16string_view device) {
  // Strictly less, because one element of szDevice is needed for the terminating zero.
  return !device.empty() && device.size() < std::size(UsbPrinterNode{}.szDevice);
}

}  // namespace

PortResult MakeUsbPrinters(const PrinterRow* rows, int count, UsbPrinterNode** chain) {
  if (chain == nullptr) return PORT_BAD_ARGUMENT;
  *chain = nullptr;
  UsbChainBuilder made;
  // A null rows pointer gives an empty chain and PORT_OK, as a count of 0 does.
  for (int i = 0; rows != nullptr && i < count; ++i) {
    const std::u16string_view device = WideOf(rows[i].pwszAddress);
    if (!FitsDevice(device)) continue;
    UsbPrinterNode* node = made.Append(nullptr);
    if (node == nullptr) return PORT_OUT_OF_MEMORY;
    CopyText(node->szDevice, device);
    CopyText(node->szModel, WideOf(rows[i].pwszName));
  }
  *chain = made.Detach();
  return PORT_OK;
}

void SelectUsbTargets(UsbPrinterNode* chain, const SendTarget* targets) {
  for (const SendTarget* t = targets; t != nullptr; t = t->pNext) {
    if (UsbPrinterNode* node = FindDevice(chain, TextOf(t->szAddress))) node->bSelected = 1;
  }
}

bool ApplyUsbSendResults(UsbPrinterNode* chain, const SendTarget* targets) {
  for (const SendTarget* t = targets; t != nullptr; t = t->pNext) {
    if (UsbPrinterNode* node = FindDevice(chain, TextOf(t->szAddress))) {
      node->bSelected = 1;
      node->nStatus = t->bDone ? STATUS_SENT : STATUS_FAILED;
    }
  }
  // The whole chain decides, not the last target: with one printer failed and another sent, the
  // run goes on.
  for (const UsbPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (node->nStatus != STATUS_NOT_COMPLETE && node->nStatus != STATUS_FAILED) return true;
  }
  return false;
}

PortResult CopySentUsbPrinters(const UsbPrinterNode* chain, UsbPrinterNode** carried, int* count) {
  if (carried == nullptr || count == nullptr) return PORT_BAD_ARGUMENT;
  *carried = nullptr;
  *count = 0;
  UsbChainBuilder made;
  for (const UsbPrinterNode* node = chain; node != nullptr; node = node->pNext) {
    if (node->nStatus != STATUS_SENT) continue;
    // The copy keeps the bSelected that ApplyUsbSendResults set, so the printer comes up checked
    // for the next file.
    UsbPrinterNode* copy = made.Append(node);
    if (copy == nullptr) return PORT_OUT_OF_MEMORY;
    copy->bCarriedOver = 1;
  }
  *count = made.Count();
  *carried = made.Detach();
  return PORT_OK;
}

PortResult KeepCarriedOverUsbPrinters(const UsbPrinterNode* carried, int carriedCount,
                                      const PrinterRow* rows, int count, UsbPrinterNode** chain) {
  if (chain == nullptr) return PORT_BAD_ARGUMENT;
  *chain = nullptr;
  UsbChainBuilder made;
  int taken = 0;
  for (const UsbPrinterNode* c = carried; c != nullptr && taken < carriedCount;
       c = c->pNext, ++taken) {
    const bool listed = std::any_of(
        rows, rows + (rows != nullptr ? count : 0),
        [&](const PrinterRow& row) { return WideOf(row.pwszAddress) == TextOf(c->szDevice); });
    if (!listed) continue;
    // Rows are numbered afresh: if A, B and C were carried over and B is gone, A gets row 0 and C
    // row 1.
    UsbPrinterNode* copy = made.Append(c);
    if (copy == nullptr) return PORT_OUT_OF_MEMORY;
    // Left at Sent, the node would make ApplyUsbSendResults report success for the next file even
    // if that send failed everywhere.
    copy->nStatus = STATUS_NOT_COMPLETE;
  }
  *chain = made.Detach();
  return PORT_OK;
}

// The carried-over globals are left alone, because the next file's page still needs them.
UsbPageRun::~UsbPageRun() {
  FreePrinterNodes();
  FreeModelNames();
}

void UsbPageRun::FreePrinterNodes() { FreeUsbPrinters(&m_pPrinters); }

// The leading :: picks the free function; without it the name would resolve to this member.
void UsbPageRun::FreeModelNames() { ::FreeModelNames(&m_pModels); }

void UsbPageRun::FreeCarriedOverPrinters() {
  FreeUsbPrinters(&g_UsbCarriedOverPrinters);
  g_UsbCarriedOverCount = 0;
}

bool UsbPageRun::RunSetActive() {
  const bool send = IsSendPage();
  ShowPageControls(send);
  if (send) {
    RefreshUsbPrinters();
    // The return value of RefreshUsbPrinters would not do here: it is also 0 when the enumeration
    // failed but the message box let the wizard go on, and then the page is still filled.
    if (m_bAborted) return false;
    RefillPrinterList();
    // Comes after RefillPrinterList, whose SetNextByChecks also sets the buttons, so on the first
    // file's page this call has the last word. On a later file's page the choice made from the
    // checks stands.
    if (g_UsbCarriedOverCount == 0 || g_UsbCarriedOverPrinters == nullptr)
      SetWizardButtons(PSWIZB_BACK);
  } else {
    RefillPrinterList();
  }
  return true;
}

int UsbPageRun::RefreshUsbPrinters() {
  if (g_UsbCarriedOverCount > 0 && g_UsbCarriedOverPrinters != nullptr) {
    FreePrinterNodes();
    const PortResult r = RebuildFromCarriedOver(&m_pPrinters);
    if (r != PORT_OK) {
      int ok = 0;
      if (ShowResultMessage(r, 0, nullptr, 0, &ok) == 0) AbortWizard();
    }
    return r == PORT_OK ? 1 : 0;
  }
  // The checks are collected before the old chain goes, then applied to the new nodes by device
  // name, so a refresh keeps the user's selection even if the row order changed.
  SendTarget* checked = nullptr;
  if (!CollectChecked(&checked)) {
    AbortWizard();
    return 0;
  }
  FreePrinterNodes();
  PrinterRow* rows = nullptr;
  int count = 0;
  const PortResult r = EnumUsbPrinters(kEnumKind, kEnumFlags, m_pModels, &rows, &count);
  int refreshed = 1;
  if (r == PORT_OK) {
    if (MakeUsbPrinters(rows, count, &m_pPrinters) == PORT_OK) {
      SelectUsbTargets(m_pPrinters, checked);
    } else {
      ShowOutOfMemory();
      refreshed = 0;
      AbortWizard();
    }
  } else {
    int ok = 0;
    if (ShowResultMessage(r, 0, nullptr, 0, &ok) == 0) AbortWizard();
    refreshed = 0;
  }
  // Also reached after AbortWizard, which frees the members but not these locals.
  if (rows != nullptr) FreePrinterRows(rows, count);
  FreeSendTargetChain(&checked);
  return refreshed;
}

// When the enumeration fails, *chain is not written, so the caller has to release its old chain
// beforehand, as RefreshUsbPrinters does. The rows can be freed at the end because the new nodes
// are copied from the carried-over ones.
PortResult UsbPageRun::RebuildFromCarriedOver(UsbPrinterNode** chain) {
  if (chain == nullptr) return PORT_BAD_ARGUMENT;
  PrinterRow* rows = nullptr;
  int count = 0;
  PortResult r = EnumUsbPrinters(kEnumKind, kEnumFlags, m_pModels, &rows, &count);
  if (r == PORT_OK) {
    r = KeepCarriedOverUsbPrinters(g_UsbCarriedOverPrinters, g_UsbCarriedOverCount, rows, count,
                                   chain);
  }
  if (rows != nullptr) FreePrinterRows(rows, count);
  return r;
}

int UsbPageRun::RefillPrinterList() {
  FillList(IsSendPage());
  if (IsSendPage()) SetNextByChecks();
  return 1;
}

void UsbPageRun::OnRefresh() {
  if (IsSendPage()) {
    RefreshUsbPrinters();
    if (m_bAborted) return;
  }
  RefillPrinterList();
}

LRESULT UsbPageRun::RunWizardNext() { return IsSendPage() ? SendPageNext() : ResultPageNext(); }

LRESULT UsbPageRun::SendPageNext() {
  FreeModelNames();
  int goOn = 0;
  if (!SendToUsbPrinters(&goOn)) return -1;
  SetWizardButtons(PSWIZB_NEXT);
  const int current = CurrentFile();
  if (goOn) {
    // For file 1 the send page has index 2 and the result page index 3.
    if (UsbPageRun* result = PageAt(2 * current + 1)) {
      result->SetPrompt(
          UiText(g_UILangID, m_file.bOn ? IDS_PROMPT_SENT_WAIT_READY : IDS_PROMPT_SENT_RESTART));
      result->FreePrinterNodes();
      // Ownership moves to the result page; clearing the pointer here keeps the two pages from
      // freeing the same chain.
      result->m_pPrinters = m_pPrinters;
      m_pPrinters = nullptr;
    }
    return 0;
  }
  // Nothing was checked, so the run ends early: this file's result page goes, then the pages of
  // the later files, and the finish page follows.
  RemovePage(2 * current + 1);
  FreePrinterNodes();
  if (!SwitchQueuesBack()) return -1;
  RemovePagesFrom(2 * (current + 1));
  AddFinishPage();
  FreeCarriedOverPrinters();
  return 0;
}

int UsbPageRun::SendToUsbPrinters(int* goOn) {
  *goOn = 1;
  SendTarget* targets = nullptr;
  if (!CollectChecked(&targets)) {
    *goOn = 0;
    AbortWizard();
    return 0;
  }
  SelectUsbTargets(m_pPrinters, targets);
  // An empty selection is no error: 1 with *goOn at 0 sends SendPageNext to the finish page
  // without ending the wizard.
  if (targets == nullptr) {
    *goOn = 0;
    return 1;
  }
  int sent = 1;
  if (!QueuesSwitchedOff()) {
    // Set before the switch is tried, so that if it fails part way AbortWizard still turns the
    // queues back on. Later files find the flag set and skip the switch.
    QueuesSwitchedOff() = 1;
    if (!RunQueueSwitch(true)) {
      ShowOutOfMemory();
      sent = 0;
    }
  }
  if (sent) {
    const std::u16string prompt =
        UiText(g_UILangID, IDS_SENDING_TO_PRINTER) + std::u16string(TextOf(targets->szAddress));
    // The operator stopped, or nobody took the file.
    sent = RunSending(targets, prompt) != 0 && ApplyUsbSendResults(m_pPrinters, targets);
  }
  if (!sent) {
    FreeSendTargetChain(&targets);
    *goOn = 0;
    AbortWizard();
    return 0;
  }
  // Printers on USB are never asked their version: every file is waited for.
  WaitAfterSend(m_file.nWaitSeconds);
  FreeSendTargetChain(&targets);
  return 1;
}

LRESULT UsbPageRun::ResultPageNext() {
  FreeModelNames();
  const int files = std::min(FileCount(), kMaxUpdateFiles);
  int& current = CurrentFile();
  if (current + 1 < files) {
    // Moves the sheet's own counter, as current is a reference. With three files and no success on
    // file 0, it becomes 1 and pages 2 to 5 are removed below.
    ++current;
    if (!CarryOverSucceededPrinters()) return -1;
    if (g_UsbCarriedOverCount == 0) {
      if (!SwitchQueuesBack()) return -1;
      RemovePagesFrom(2 * current);
      AddFinishPage();
    }
  } else {
    if (!SwitchQueuesBack()) return -1;
    AddFinishPage();
    // The run is over: nothing may be offered to a later one.
    FreeCarriedOverPrinters();
  }
  // Has to follow CarryOverSucceededPrinters, which reads this chain.
  FreePrinterNodes();
  return 0;
}

int UsbPageRun::CarryOverSucceededPrinters() {
  // The previous file's copies must go first, since CopySentUsbPrinters overwrites both globals
  // without freeing them.
  FreeCarriedOverPrinters();
  if (CopySentUsbPrinters(m_pPrinters, &g_UsbCarriedOverPrinters, &g_UsbCarriedOverCount) !=
      PORT_OK) {
    OutOfMemory();
    return 0;
  }
  return 1;
}

// With the globals emptied, the next activation of a send page enumerates all printers again
// instead of the carried-over ones.
void UsbPageRun::RunWizardBack() {
  FreeModelNames();
  FreePrinterNodes();
  FreeCarriedOverPrinters();
}

void UsbPageRun::RunCancel() {
  FreeModelNames();
  // On failure AbortWizard has already freed everything released below.
  if (!SwitchQueuesBack()) return;
  FreePrinterNodes();
  FreeCarriedOverPrinters();
}

bool UsbPageRun::SwitchQueuesBack() {
  if (!QueuesSwitchedOff()) return true;
  if (RunQueueSwitch(false)) return true;
  OutOfMemory();
  return false;
}

void UsbPageRun::RemovePagesFrom(int firstPage) {
  // Two pages per file: with three files, starting at 4 removes pages 4 and 5.
  const int pages = 2 * std::min(FileCount(), kMaxUpdateFiles);
  for (int i = firstPage; i < pages; ++i) RemovePage(i);
}

void UsbPageRun::OutOfMemory() {
  ShowOutOfMemory();
  AbortWizard();
}

// Switches the queues back through RunQueueSwitch and ignores its result; SwitchQueuesBack would
// call OutOfMemory on failure and so come back here.
void UsbPageRun::AbortWizard() {
  FreeModelNames();
  FreePrinterNodes();
  FreeCarriedOverPrinters();
  m_bAborted = true;
  // Queues still stopped would stop the user's printing after the tool.
  if (QueuesSwitchedOff() && !g_BidiPrinterNames.empty()) RunQueueSwitch(false);
  EndWizard(kWizardAbortedUsb);
}
