/*
 * Drives the parallel-port part of the wizard, where pages alternate between sending a file and
 * showing its result. Next on a send page runs the sending dialog over a one-node chain, waits,
 * then writes the prompt of the result page that follows. Next on a result page moves the sheet's
 * m_nCurrentFile on, or adds the finish page after the last file. That shared index picks the
 * file, the result page and the moment the queues are switched off.
 */
#include "updater/ui/page_centro.h"

#include "updater/engine/bidi_switch.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/heap.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/ui/dlg_change_setup_of_printer.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/timed_wait.h"
#include "updater/ui/wizard_rules.h"

namespace {
constexpr int kAbortResult = 5;
}

CPageCentro::CPageCentro() : CPropertyPage(IDD_CENTRO) {}

void CPageCentro::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CENTRO_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_CENTRO_TITLE, m_strTitle);
}

BOOL CPageCentro::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_pApp = static_cast<CGanletApp*>(AfxGetApp());
  const int current = SheetOf(*this)->m_nCurrentFile;
  // An index outside the table leaves m_file zeroed instead of reading past m_files.
  if (m_pApp != nullptr && current >= 0 && current < kMaxUpdateFiles) {
    m_file = m_pApp->m_files[current];
  }
  if (m_bSendPage) {
    if (CWnd* icon = GetDlgItem(IDC_ICON_CENTRO)) icon->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

LRESULT CPageCentro::OnWizardNext() { return m_bSendPage ? SendFile() : LeaveResultPage(); }

LRESULT CPageCentro::SendFile() {
  CProSheet* sheet = SheetOf(*this);
  // The one printer on the port: the row opens "LPT1" whatever the address.
  auto* target = static_cast<SendTarget*>(HeapAllocZero(sizeof(SendTarget)));
  if (target == nullptr) {
    ShowOutOfMemory();
    AbortWizard();
    // Returning -1 keeps the wizard from turning the page; EndDialog has already been called by
    // AbortWizard.
    return -1;
  }
  m_sending.m_pTargets = target;
  m_sending.m_param.nPortIndex = PORT_INDEX_PARALLEL;
  m_sending.m_bGoOn = 1;
  m_sending.SetUpdateFile(m_file);
  m_sending.m_strPrompt = UiText(g_UILangID, IDS_SENDING_UPDATE_DATA);
  sheet->SetWizardButtons(PSWIZB_NEXT);

  // The queues are switched off before the first file only. For later files the left side is
  // already true, so SwitchQueues is not called again.
  bool goOn = sheet->m_nCurrentFile != 0 || SwitchQueues(true);
  if (goOn) {
    m_sending.DoModal();
    goOn = m_sending.m_bGoOn != 0;
  }
  // m_sending is a member and outlives this call, so its pointer is cleared before the node is
  // freed.
  m_sending.m_pTargets = nullptr;
  HeapFreeSafe(target);
  if (!goOn) {
    AbortWizard();
    return -1;
  }
  WaitAfterSending(sheet, m_file.nWaitSeconds);

  // File n owns pages 2n and 2n + 1: with m_nCurrentFile 1, the send page is 2 and the result page
  // 3.
  const int resultPage = 2 * sheet->m_nCurrentFile + 1;
  if (TransportPageFields* result = sheet->TransportFields(CHOICE_PORT_PARALLEL, resultPage)) {
    result->m_strPrompt =
        UiText(g_UILangID, m_file.bOn ? IDS_PROMPT_SENT_WAIT_READY : IDS_PROMPT_SENT_RESTART);
    CPropertyPage* page = sheet->TransportPage(CHOICE_PORT_PARALLEL, resultPage);
    // A result page that already has a window needs the new prompt pushed into its control;
    // without a window there is nothing to update yet.
    if (page != nullptr && page->GetSafeHwnd() != nullptr) page->UpdateData(FALSE);
  }
  return CPropertyPage::OnWizardNext();
}

LRESULT CPageCentro::LeaveResultPage() {
  CProSheet* sheet = SheetOf(*this);
  const int files = m_pApp != nullptr ? m_pApp->m_nFileCount : 0;
  // With two files, leaving the first result page raises the index from 0 to 1; leaving the second
  // gives 2 < 2, so the run finishes. The index must move before the base call turns the page,
  // because the next page's OnInitDialog reads it.
  if (sheet->m_nCurrentFile + 1 < files) {
    ++sheet->m_nCurrentFile;
  } else {
    sheet->AddPage(&sheet->m_pageFinish);
    if (!SwitchQueues(false)) {
      AbortWizard();
      return -1;
    }
  }
  return CPropertyPage::OnWizardNext();
}

void CPageCentro::OnCancel() {
  SwitchQueues(false);  // with nothing switched off it changes nothing
  CPropertyPage::OnCancel();
}

bool CPageCentro::SwitchQueues(bool off) {
  CDlgChangeSetupOfPrinter dlg(SheetOf(*this));
  dlg.m_nPortKind = BIDI_PORT_PARALLEL;
  dlg.m_bDisable = off ? 1 : 0;
  dlg.DoModal();
  if (dlg.m_bOutOfMemory) {
    ShowOutOfMemory();
    return false;
  }
  return true;
}

void CPageCentro::AbortWizard() {
  // The run is over: the queues it stopped must not stay stopped.
  if (!g_BidiPrinterNames.empty()) {
    CDlgChangeSetupOfPrinter dlg(SheetOf(*this));
    dlg.m_bDisable = 0;
    dlg.DoModal();
  }
  SheetOf(*this)->EndDialog(kAbortResult);
}
