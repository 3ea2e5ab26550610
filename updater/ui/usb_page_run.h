// What the USB pages do, without a window: the printers the USB transfer
// library lists, the send to the checked ones, the printer queues switched
// off around the run, the fixed wait and the carry-over of the printers
// sent to. CPageUSB (page_usb.h) derives from UsbPageRun and supplies the
// window side: its list, the sending dialog, the queue switch's dialog,
// the progress dialog and the sheet.
//
// The run's printer queues: switched off once, before the first send of
// the run (the sheet's flag says so), and switched back when the last
// result page is left, when the wizard goes to the finish page early, on
// Cancel, and also when a page ends the wizard (AbortWizard): a stopped
// queue would stop the user's printing after the tool has gone.
//
// A call that ended the wizard returns 0 (or -1 from the Next handlers);
// its caller returns at once, touching nothing freed.
#pragma once
#include <cstddef>
#include <string>

#include "platform/gui/property_sheet.h"
#include "updater/engine/ports.h"
#include "updater/engine/update_file.h"
#include "updater/ui/printer_nodes.h"

// The printers sent to successfully with the previous update file (copies,
// marked carried over) and their number; null and 0 for the first file.
extern UsbPrinterNode* g_UsbCarriedOverPrinters;
extern int g_UsbCarriedOverCount;

// The longest printer name a row keeps.
inline constexpr std::size_t kUsbModelChars = kModelRoom - 1;

// A new chain (*chain, null for none) of one node per enumeration row, in
// row order: the device name (the row's wide address) and the printer's
// name cut to kUsbModelChars. A row without a device name, or one too long
// for the record, is left out: a cut name would be another device.
// PORT_OK, PORT_BAD_ARGUMENT without a place, PORT_OUT_OF_MEMORY (nothing
// handed out).
PortResult MakeUsbPrinters(const PrinterRow* rows, int count, UsbPrinterNode** chain);
// Each target selects the first node of its device name.
void SelectUsbTargets(UsbPrinterNode* chain, const SendTarget* targets);
// After the sending dialog: each target's first node by device name is
// selected and becomes Sent (its done flag) or Failed. True when somebody
// was sent to.
bool ApplyUsbSendResults(UsbPrinterNode* chain, const SendTarget* targets);
// Copies of the Sent nodes, marked carried over, into a new chain (*carried,
// null when none) and their number. PORT_OK or PORT_OUT_OF_MEMORY (nothing
// handed out).
PortResult CopySentUsbPrinters(const UsbPrinterNode* chain, UsbPrinterNode** carried, int* count);
// The carried-over printers that the enumeration `rows` still show, in the
// carried-over order: copies (selected and carried over, so checked and
// locked) with their new row number and status Not complete. PORT_OK,
// PORT_BAD_ARGUMENT without a place, PORT_OUT_OF_MEMORY (nothing handed
// out).
PortResult KeepCarriedOverUsbPrinters(const UsbPrinterNode* carried, int carriedCount,
                                      const PrinterRow* rows, int count, UsbPrinterNode** chain);

class UsbPageRun {
 public:
  UsbPageRun() = default;
  virtual ~UsbPageRun();
  UsbPageRun(const UsbPageRun&) = delete;
  UsbPageRun& operator=(const UsbPageRun&) = delete;

  // The page's handlers, called by the window side where the page's own
  // would run; the Next handlers give -1 to stay (the wizard ended), else 0.
  // OnSetActive: true unless the wizard ended.
  bool RunSetActive();
  LRESULT RunWizardNext();
  void RunWizardBack();
  void RunCancel();
  // The Refresh button.
  void OnRefresh();

  // Enumerates and rebuilds the chain: on a later file's page only the
  // carried-over printers. 1, or 0 when the enumeration failed.
  int RefreshUsbPrinters();
  // Sends to the checked printers: *goOn tells whether the result page
  // follows (0: nothing was checked). 1, or 0 when the wizard was ended.
  int SendToUsbPrinters(int* goOn);
  // The chain into the list (checks on a send page); on a send page Next
  // follows whether a row is checked. Returns 1.
  int RefillPrinterList();
  // The Sent printers into the carried-over globals; 0 when memory ran out
  // (the box shown, the wizard ended).
  int CarryOverSucceededPrinters();
  PortResult RebuildFromCarriedOver(UsbPrinterNode** chain);
  static void FreeCarriedOverPrinters();
  void FreePrinterNodes();
  void FreeModelNames();
  // Frees what the page and the run hold, switches the queues back on when
  // this run switched them off, and ends the sheet with kWizardAbortedUsb.
  void AbortWizard();
  bool Aborted() const { return m_bAborted; }

  // Made by the window side from the configured model names; the page
  // frees it.
  ModelNameNode* m_pModels = nullptr;
  UpdateFileRecord m_file{};  // the sheet's current update file
  UsbPrinterNode* m_pPrinters = nullptr;

 protected:
  // The window side.
  virtual bool IsSendPage() const = 0;
  virtual int FileCount() const = 0;
  virtual int& CurrentFile() = 0;
  // The sheet's flag: 1 once this run switched the USB queues off.
  virtual int& QueuesSwitchedOff() = 0;
  // USB page `index` of the sheet (2i the send page, 2i + 1 the result
  // page of file i), null for none.
  virtual UsbPageRun* PageAt(int index) = 0;
  virtual void SetPrompt(const std::u16string& prompt) = 0;
  // Shows Refresh and hides the icon on a send page, the other way round
  // on a result page.
  virtual void ShowPageControls(bool sendPage) = 0;
  // The list: FillList puts m_pPrinters in (checks enabled or not);
  // CollectChecked gives the checked rows' targets (0 after the
  // out-of-memory box); SetNextByChecks sets Next from the checks.
  virtual void FillList(bool checksEnabled) = 0;
  virtual int CollectChecked(SendTarget** targets) = 0;
  virtual void SetNextByChecks() = 0;
  // The sheet.
  virtual void SetWizardButtons(DWORD flags) = 0;
  virtual void RemovePage(int index) = 0;
  virtual void AddFinishPage() = 0;
  virtual void EndWizard(int result) = 0;
  // The sending dialog over the USB row: returns its go-on flag; each
  // target's done flag tells who took the whole file.
  virtual int RunSending(SendTarget* targets, const std::u16string& prompt) = 0;
  // The queue switch's dialog (off: the USB queues; else back): 0 when
  // memory ran out.
  virtual int RunQueueSwitch(bool off) = 0;
  // The fixed wait in the progress dialog.
  virtual void WaitAfterSend(int seconds) = 0;

 private:
  LRESULT SendPageNext();
  LRESULT ResultPageNext();
  // Switches the queues back on when this run switched them off; false when
  // memory ran out (the box shown, the wizard ended).
  bool SwitchQueuesBack();
  // Takes away the USB pages from `firstPage` to the last file's result page.
  void RemovePagesFrom(int firstPage);
  void OutOfMemory();

  bool m_bAborted = false;
};

// The sheet's result when a page ended the wizard.
inline constexpr int kWizardAbortedUsb = 5;
