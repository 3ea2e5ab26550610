// CPageNetwork: the wizard's page for the network (raw TCP port 9100,
// printers found with SNMP). The choice page adds a send page and a result
// page of this class per update file.
//
// Send page: searches (broadcast, plus the printers added by address),
// lists one row per printer (merged by serial number), lets the operator
// add printers by address and change the community; Next sends the file to
// the checked printers. Result page: shows what became of them and, for a
// file with ",ON" whose module kind reports its version, asks their version
// again every 30 s until each is decided or "TIMEOUT" has passed. Its Next
// carries the printers that succeeded over to the next file's send page.
//
// AbortWizard frees everything the page holds and ends the sheet (result
// 5); every caller returns at once after it, touching nothing freed.
#pragma once
#include <cstdint>

#include "platform/gui/property_sheet.h"
#include "updater/engine/update_file.h"
#include "updater/ui/dlg_set_ip_address.h"
#include "updater/ui/dlg_snmp.h"
#include "updater/ui/network_page_logic.h"
#include "updater/ui/network_printer_list.h"
#include "updater/ui/network_send.h"
#include "updater/ui/transport_page_fields.h"

class CGanletApp;
class CProSheet;

// The printers that succeeded with the previous update file (copies) and
// their number; null and 0 while the first file is handled.
extern NetworkPrinterNode* g_CarriedOverPrinters;
extern int g_CarriedOverCount;
// Follow-up polls finished on the current result page.
extern int g_PollCount;

// The sheet's result when a page ended the wizard.
inline constexpr int kWizardAborted = 5;
inline constexpr UINT_PTR kFollowUpTimer = 1;

class CPageNetwork : public CPropertyPage, public TransportPageFields {
 public:
  CPageNetwork();
  ~CPageNetwork() override;

  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void OnCancel() override;

  // Searches and rebuilds the chain; 0 when the wizard ended or the search
  // of a later file failed.
  int SearchNetworkPrinters();
  // The chain into the list (checks enabled on a send page); on a send page
  // Next follows whether a row is checked.
  int RefillPrinterList();
  // Sends to the checked printers; *goOn tells whether a result page
  // follows. 0 when the wizard was ended.
  int SendToNetworkPrinters(int* goOn);
  // One follow-up poll of the printers sent to; 0 when the wizard was ended.
  int RefreshPrinterVersions();
  // Frees everything and ends the sheet with kWizardAborted.
  void AbortWizard();
  bool Aborted() const { return m_bAborted; }

  // The buttons.
  void AddPrinterByAddress();
  void EditCommunity();
  void OnRefresh();

  SendTarget* m_pTargets = nullptr;
  NetworkPrinterNode* m_pPrinters = nullptr;
  int m_nSentCount = 0;  // result page: the printers to decide
  CDlgSNMP m_dlgCommunity;
  CDlgSetIPAddress m_dlgAddress;
  CNetworkPrinterList m_list;
  ModelNameNode* m_pModels = nullptr;
  FollowUpClock m_clock;
  int m_nRows = 0;
  PrinterRow* m_pRows = nullptr;
  int m_nDecided = 0;
  UINT_PTR m_nTimerId = 0;
  CGanletApp* m_pApp = nullptr;
  UpdateFileRecord m_file{};

  // Seams: the search and serial query, the sending, the tick counter and
  // the follow-up's period.
  NetworkQueries m_queries{};
  SendUpdateFn m_pSend = SendWithDialog;
  std::uint32_t (*m_pTickCount)() = nullptr;  // null: the platform's
  UINT m_nFollowUpPeriodMs = 30000;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnNotify(UINT nID, UINT nCode, LRESULT* pResult) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  CProSheet* Sheet() const;
  std::uint32_t Now() const;
  bool Followed() const;  // ",ON" and a module kind that reports its version
  void OnClickPrinterList();
  void SetNextByChecks();
  void KillFollowUpTimer();
  // What Back, Next and Cancel free.
  void FreePageState();
  void FreeRunState();
  // The out-of-memory box and the end of the wizard.
  void OutOfMemory();
  LRESULT SendPageNext();
  LRESULT ResultPageNext();
  BOOL ResultPageActive();

  bool m_bAborted = false;
  bool m_bPolling = false;  // a poll (and any box it shows) is under way
};
