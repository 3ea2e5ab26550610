/*
 * Connects the decisions made in UsbPageRun to real windows. The framework's events (activation,
 * Next, Back, Cancel, Refresh) are passed to its Run methods and OnRefresh, which act on the list,
 * the dialogs and the sheet through the overrides below. The current file and the state of the
 * queues live in the sheet, so the USB pages share them.
 */
#include "updater/ui/page_usb.h"

#include <algorithm>

#include "platform/gui/message_pump.h"
#include "updater/engine/bidi_switch.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/ui/dlg_change_setup_of_printer.h"
#include "updater/ui/network_page_logic.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/timed_wait.h"
#include "updater/ui/wizard_rules.h"

CPageUSB::CPageUSB() : CPropertyPage(IDD_USB) {}

CProSheet* CPageUSB::Sheet() const { return SheetOf(*this); }

void CPageUSB::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_TITLE, m_strTitle);
  DDX_Control(pDX, IDC_PRINTER_LIST, m_list);
}

BOOL CPageUSB::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_pApp = static_cast<CGanletApp*>(AfxGetApp());
  // Frees names from an earlier creation of the window before the pointer is filled again.
  UsbPageRun::FreeModelNames();
  if (MakeModelNames(m_pApp != nullptr ? m_pApp->m_szModels : nullptr, &m_pModels) != PORT_OK) {
    ShowOutOfMemory();
    AbortWizard();
    return TRUE;
  }
  const int current = CurrentFile();
  // Checked against both the number of files and kMaxUpdateFiles; outside them m_file is left as
  // it was.
  if (m_pApp != nullptr && current >= 0 &&
      current < std::min(m_pApp->m_nFileCount, kMaxUpdateFiles))
    m_file = m_pApp->m_files[current];
  SetDlgItemText(IDC_REFRESH, UiText(g_UILangID, IDS_REFRESH));
  m_list.InitColumns();
  return TRUE;
}

BOOL CPageUSB::OnSetActive() {
  bool active = false;
  {
    CWaitCursor wait;  // a send page enumerates on the GUI thread
    active = RunSetActive();
  }
  return active ? CPropertyPage::OnSetActive() : FALSE;
}

LRESULT CPageUSB::OnWizardNext() {
  // On -1 the base class is not called and the sheet stays on this page.
  if (RunWizardNext() == -1) return -1;
  return CPropertyPage::OnWizardNext();
}

LRESULT CPageUSB::OnWizardBack() {
  RunWizardBack();
  return CPropertyPage::OnWizardBack();
}

void CPageUSB::OnCancel() {
  RunCancel();
  // After an abort the base class's Cancel handling is skipped.
  if (!Aborted()) CPropertyPage::OnCancel();
}

BOOL CPageUSB::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_REFRESH && nCode == BN_CLICKED) {
    CWaitCursor wait;
    OnRefresh();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}

BOOL CPageUSB::OnNotify(UINT nID, UINT nCode, LRESULT* pResult) {
  if (nID == IDC_PRINTER_LIST && (nCode == NM_CLICK || nCode == HDN_ITEMCLICK)) {
    // A heading click does nothing: the list is not sorted.
    if (nCode == NM_CLICK && IsSendPage()) {
      // Checks can change only on a send page, and each change may open or close Next.
      m_list.HandleListClick();
      SetNextByChecks();
    }
    if (pResult != nullptr) *pResult = 0;
    return TRUE;
  }
  return CPropertyPage::OnNotify(nID, nCode, pResult);
}

int CPageUSB::FileCount() const { return m_pApp != nullptr ? m_pApp->m_nFileCount : 0; }

// Returned by reference, so the page logic can move the whole sheet on to the next file.
int& CPageUSB::CurrentFile() { return Sheet()->m_nCurrentFile; }

int& CPageUSB::QueuesSwitchedOff() { return Sheet()->m_bUsbBidiOff; }

UsbPageRun* CPageUSB::PageAt(int index) {
  // An index outside 0 to kTransportPages - 1 gives null, so callers may ask for a neighbour that
  // does not exist.
  return index >= 0 && index < kTransportPages ? &Sheet()->m_pagesUSB[index] : nullptr;
}

void CPageUSB::SetPrompt(const std::u16string& prompt) {
  // The text is stored even without a window: a result page gets its prompt before it is first
  // shown, and DoDataExchange puts it in later.
  m_strPrompt = prompt;
  if (GetSafeHwnd() != nullptr) SetDlgItemText(IDC_PROMPT, m_strPrompt);
}

void CPageUSB::ShowPageControls(bool sendPage) {
  if (CWnd* icon = GetDlgItem(IDC_ICON_USB)) icon->ShowWindow(sendPage ? SW_HIDE : SW_SHOW);
  if (CWnd* refresh = GetDlgItem(IDC_REFRESH)) refresh->ShowWindow(sendPage ? SW_SHOW : SW_HIDE);
}

void CPageUSB::FillList(bool checksEnabled) {
  m_list.m_bChecksEnabled = checksEnabled ? 1 : 0;
  m_list.FillPrinterList(m_pPrinters);
}

int CPageUSB::CollectChecked(SendTarget** targets) {
  return m_list.CollectCheckedTargets(m_pPrinters, targets);
}

void CPageUSB::SetNextByChecks() { Sheet()->SetNextByChecks(m_list.HasCheckedItem() != 0); }

void CPageUSB::SetWizardButtons(DWORD flags) { Sheet()->SetWizardButtons(flags); }

void CPageUSB::RemovePage(int index) {
  if (index >= 0 && index < kTransportPages) Sheet()->RemovePage(&Sheet()->m_pagesUSB[index]);
}

void CPageUSB::AddFinishPage() { Sheet()->AddPage(&Sheet()->m_pageFinish); }

void CPageUSB::EndWizard(int result) { Sheet()->EndDialog(result); }

// Runs the modal sending dialog and returns its m_bGoOn, preset to 1 so that it stays 1 unless the
// dialog changes it.
int CPageUSB::RunSending(SendTarget* targets, const std::u16string& prompt) {
  m_sending.m_bGoOn = 1;
  m_sending.m_pTargets = targets;
  m_sending.m_param.nPortIndex = PORT_INDEX_USB;
  m_sending.SetUpdateFile(m_file);
  m_sending.m_strPrompt = prompt;
  m_sending.DoModal();
  // The targets belong to the caller; the dialog object outlives this call and must not keep a
  // pointer to them.
  m_sending.m_pTargets = nullptr;
  return m_sending.m_bGoOn;
}

// Returns 0 only when the dialog ran out of memory; any other outcome counts as 1.
int CPageUSB::RunQueueSwitch(bool off) {
  CDlgChangeSetupOfPrinter dlg(Sheet());
  dlg.m_nPortKind = BIDI_PORT_USB;
  dlg.m_bDisable = off ? 1 : 0;
  dlg.DoModal();
  return dlg.m_bOutOfMemory ? 0 : 1;
}

void CPageUSB::WaitAfterSend(int seconds) { WaitAfterSending(Sheet(), seconds); }
