// CPageUSB: the wizard's page for USB (the printers the USB transfer
// library lists). The choice page adds a send page and a result page of
// this class per update file. What the page decides is UsbPageRun's
// (usb_page_run.h); here are its window side: the list, the sending
// dialog, the queue switch's dialog, the progress dialog and the sheet.
#pragma once
#include "platform/gui/property_sheet.h"
#include "updater/ui/sending_dialog.h"
#include "updater/ui/transport_page_fields.h"
#include "updater/ui/usb_page_run.h"
#include "updater/ui/usb_printer_list.h"

class CGanletApp;
class CProSheet;

class CPageUSB : public CPropertyPage, public TransportPageFields, public UsbPageRun {
 public:
  CPageUSB();

  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void OnCancel() override;

  CSending m_sending;
  CUSBPrinterList m_list;
  CGanletApp* m_pApp = nullptr;

 protected:
  BOOL OnInitDialog() override;
  // The prompt, the title line and the list.
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnNotify(UINT nID, UINT nCode, LRESULT* pResult) override;

  bool IsSendPage() const override { return m_bSendPage != 0; }
  int FileCount() const override;
  int& CurrentFile() override;
  int& QueuesSwitchedOff() override;
  UsbPageRun* PageAt(int index) override;
  void SetPrompt(const std::u16string& prompt) override;
  void ShowPageControls(bool sendPage) override;
  void FillList(bool checksEnabled) override;
  int CollectChecked(SendTarget** targets) override;
  void SetNextByChecks() override;
  void SetWizardButtons(DWORD flags) override;
  void RemovePage(int index) override;
  void AddFinishPage() override;
  void EndWizard(int result) override;
  int RunSending(SendTarget* targets, const std::u16string& prompt) override;
  int RunQueueSwitch(bool off) override;
  void WaitAfterSend(int seconds) override;

 private:
  CProSheet* Sheet() const;
};
