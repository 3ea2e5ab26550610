/*
 * Finds printers over the network, sends them an update file and follows them until each has an
 * outcome. The send page builds a printer chain and a target list, and its Next moves both to the
 * result page, which then owns them. There a timer drives the polls, and m_nDecided climbs towards
 * m_nSentCount; Next opens when it gets there. The result page's Next copies the successful
 * printers into the globals below, from which the next send page builds its chain instead of
 * searching. A failure that ends the run goes through AbortWizard, so callers test m_bAborted or a
 * 0 result before going on.
 */
#include "updater/ui/page_network.h"

#include "platform/clock.h"
#include "platform/gui/message_pump.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/ui/printer_list_rows.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/timed_wait.h"
#include "updater/ui/wizard_rules.h"

// Kept outside the pages because the result page that fills them frees its own chain before the
// next send page reads them.
NetworkPrinterNode* g_CarriedOverPrinters = nullptr;
int g_CarriedOverCount = 0;
int g_PollCount = 0;

CPageNetwork::CPageNetwork() : CPropertyPage(IDD_NETWORK) {}

// Frees only what the page owns; the manual and carried-over printers outlive a single page.
CPageNetwork::~CPageNetwork() { FreePageState(); }

CProSheet* CPageNetwork::Sheet() const { return SheetOf(*this); }

std::uint32_t CPageNetwork::Now() const {
  return m_pTickCount != nullptr ? m_pTickCount() : platform::tick_count();
}

bool CPageNetwork::Followed() const { return m_file.bOn != 0 && m_file.bPollable != 0; }

void CPageNetwork::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_TITLE, m_strTitle);
  DDX_Control(pDX, IDC_PRINTER_LIST, m_list);
}

BOOL CPageNetwork::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_bAborted = false;
  m_pApp = static_cast<CGanletApp*>(AfxGetApp());
  m_list.InitColumns();
  // Names left from an earlier creation of the window are dropped before the pointer is filled
  // again.
  FreeModelNames(&m_pModels);
  if (MakeModelNames(m_pApp != nullptr ? m_pApp->m_szModels : nullptr, &m_pModels) != PORT_OK) {
    OutOfMemory();
    return TRUE;
  }
  // The page works on its own copy of the record, so ResultPageNext can advance m_nCurrentFile
  // without changing what this page reads. An index out of range leaves the record zeroed.
  const int current = Sheet()->m_nCurrentFile;
  if (m_pApp != nullptr && current >= 0 && current < m_pApp->m_nFileCount)
    m_file = m_pApp->m_files[current];
  SetDlgItemText(IDC_REFRESH, UiText(g_UILangID, IDS_REFRESH));
  SetDlgItemText(IDC_ADD, UiText(g_UILangID, IDS_ADD));
  SetDlgItemText(IDC_COMMUNITY, UiText(g_UILangID, IDS_COMMUNITY));
  return TRUE;
}

// The result page only shows and follows what it was handed; the send page searches anew on each
// activation. Either may end the wizard on the way, and FALSE is then returned without touching
// the list again.
BOOL CPageNetwork::OnSetActive() {
  if (!m_bSendPage) {
    ResultPageActive();
    return m_bAborted ? FALSE : CPropertyPage::OnSetActive();
  }
  SearchNetworkPrinters();
  if (m_bAborted) return FALSE;
  RefillPrinterList();
  if (CWnd* icon = GetDlgItem(IDC_ICON_NETWORK)) icon->ShowWindow(SW_HIDE);
  // A later file goes only to printers that took the one before, so adding printers or changing
  // the community is switched off.
  if (g_CarriedOverPrinters != nullptr) {
    if (CWnd* add = GetDlgItem(IDC_ADD)) add->EnableWindow(FALSE);
    if (CWnd* community = GetDlgItem(IDC_COMMUNITY)) community->EnableWindow(FALSE);
  } else {
    // Replaces the buttons RefillPrinterList has just set, leaving only Back; the next click in
    // the list or refresh sets Next by the checks again.
    Sheet()->SetWizardButtons(PSWIZB_BACK);
  }
  return CPropertyPage::OnSetActive();
}

// With carried-over printers the chain is rebuilt from them and no search is made; otherwise the
// network is searched and the rows are merged into the chain. After a failed search the operator
// may go on: the result is then 1 and the chain stays as it was. A failed rebuild gives 0 even if
// the operator goes on.
int CPageNetwork::SearchNetworkPrinters() {
  CWaitCursor wait;
  CProSheet* sheet = Sheet();
  if (g_CarriedOverPrinters != nullptr) {
    RebuildContext context;
    context.carried = g_CarriedOverPrinters;
    context.carriedCount = g_CarriedOverCount;
    context.models = m_pModels;
    context.module = m_file.nModule;
    context.queries = m_queries;
    const PortResult r =
        RebuildFromCarriedOver(sheet->m_szCommunity, &m_pPrinters, &m_pRows, &m_nRows, context);
    if (r != PORT_OK) {
      int ok = 0;
      if (ShowResultMessage(r, 0, nullptr, 0, &ok) == 0) AbortWizard();
      return 0;
    }
    return 1;
  }
  const char** addresses = nullptr;
  int addressCount = 0;
  if (ManualAddressList(sheet->m_pManualPrinters, &addresses, &addressCount) != PORT_OK) {
    OutOfMemory();
    return 0;
  }
  // Two printers added by address give both flags; with none added, only the broadcast is sent.
  const int flags = addressCount > 0 ? SEARCH_BROADCAST | SEARCH_LISTED : SEARCH_BROADCAST;
  FreeSearchRows(&m_pRows, &m_nRows);
  const PortResult r =
      m_queries.find(2, 1, m_pModels, sheet->m_szCommunity, flags, addresses, addressCount,
                     m_file.nModule, kQueryTimeoutMs, &m_pRows, &m_nRows);
  // The address array serves this one call and is freed before the result is looked at, so no
  // return below can leak it.
  HeapFreeSafe(addresses);
  if (r == PORT_OK) {
    MergeContext context;
    context.manual = sheet->m_pManualPrinters;
    context.community = sheet->m_szCommunity;
    context.queries = m_queries;
    // Only running out of memory stops here; any other merge result is accepted.
    if (MergeFoundPrinters(&m_pPrinters, m_pRows, m_nRows, context) == PORT_OUT_OF_MEMORY) {
      OutOfMemory();
      return 0;
    }
  } else {
    int ok = 0;
    if (ShowResultMessage(r, 0, nullptr, 0, &ok) == 0) {
      AbortWizard();
      return 0;
    }
  }
  return 1;
}

// The check flag must be set before the list is filled. Next is left alone on a result page, where
// the number of decided printers controls it.
int CPageNetwork::RefillPrinterList() {
  m_list.m_bChecksEnabled = m_bSendPage;
  const int filled = m_list.FillPrinterList(m_pPrinters, TextOf(m_file.szVersion));
  if (m_bSendPage) SetNextByChecks();
  return filled;
}

void CPageNetwork::SetNextByChecks() { Sheet()->SetNextByChecks(m_list.HasCheckedItem() != 0); }

void CPageNetwork::OnClickPrinterList() {
  if (!m_bSendPage) return;
  m_list.HandleListClick();
  SetNextByChecks();
}

BOOL CPageNetwork::OnNotify(UINT nID, UINT nCode, LRESULT* pResult) {
  if (nID == IDC_PRINTER_LIST && (nCode == NM_CLICK || nCode == HDN_ITEMCLICK)) {
    // A heading click does nothing: the list is not sorted.
    if (nCode == NM_CLICK) OnClickPrinterList();
    if (pResult != nullptr) *pResult = 0;
    return TRUE;
  }
  return CPropertyPage::OnNotify(nID, nCode, pResult);
}

BOOL CPageNetwork::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case IDC_ADD:
        AddPrinterByAddress();
        return TRUE;
      case IDC_COMMUNITY:
        EditCommunity();
        return TRUE;
      case IDC_REFRESH:
        OnRefresh();
        return TRUE;
      default:
        break;
    }
  }
  return CPropertyPage::OnCommand(nID, nCode);
}

void CPageNetwork::AddPrinterByAddress() {
  // Both fields are cleared so that the dialog does not open with the address entered last time.
  m_dlgAddress.m_dwIPv4 = 0;
  CopyText(m_dlgAddress.m_szIPv6, u"::");
  if (m_dlgAddress.DoModal() != IDOK) return;
  const bool ipv4 = m_dlgAddress.m_nMode == 1;
  const std::u16string address =
      ipv4 ? IPv4Text(m_dlgAddress.m_dwIPv4) : std::u16string(TextOf(m_dlgAddress.m_szIPv6));
  CProSheet* sheet = Sheet();
  if (AddManualPrinter(&sheet->m_pManualPrinters, &sheet->m_nManualPrinters, address, ipv4,
                       sheet->m_szCommunity, m_queries) == PORT_OUT_OF_MEMORY) {
    OutOfMemory();
    return;
  }
  // The new address is only stored in the sheet; the search that the refresh starts is what brings
  // the printer into the list.
  OnRefresh();
}

void CPageNetwork::EditCommunity() {
  CProSheet* sheet = Sheet();
  m_dlgCommunity.m_strCommunity = sheet->m_strCommunity;
  if (m_dlgCommunity.DoModal() != IDOK) return;
  // The community is kept in the sheet, so the polls of the result page use the changed one too.
  sheet->SetCommunity(m_dlgCommunity.m_strCommunity);
  OnRefresh();
}

// On a result page this is an extra poll outside the timer; on a send page it is a new search that
// keeps the check marks.
void CPageNetwork::OnRefresh() {
  // A box shown during a poll runs its own message loop, so this button can be pressed meanwhile;
  // a second poll would free the rows the first one works on.
  if (m_bPolling) return;
  FreeSearchRows(&m_pRows, &m_nRows);
  if (!m_bSendPage) {
    if (m_file.bPollable) {
      ForgetVersions(m_pPrinters);
      m_bPolling = true;
      const int polled = RefreshPrinterVersions();
      m_bPolling = false;
      // A result of 0 means the wizard has ended and the chain is freed, so the list must not be
      // refilled.
      if (!polled) return;
      if (m_nDecided >= m_nSentCount) {
        Sheet()->SetWizardButtons(PSWIZB_NEXT);
        KillFollowUpTimer();
      }
    }
    RefillPrinterList();
    return;
  }
  SendTarget* checked = nullptr;
  int count = 0;
  // The checked printers are collected before the chain is freed. After the search they are
  // matched by serial number, since the old nodes no longer exist.
  if (!m_list.CollectCheckedTargets(m_pPrinters, &checked, &count)) {
    AbortWizard();
    return;
  }
  FreeNetworkPrinters(&m_pPrinters);
  SearchNetworkPrinters();
  if (!m_bAborted) ReselectBySerial(m_pPrinters, checked);
  // The list is local to this method and AbortWizard does not know it, so it is freed before the
  // abort test.
  CNetworkPrinterList::FreeSendTargets(&checked);
  if (m_bAborted) return;
  RefillPrinterList();
}

LRESULT CPageNetwork::OnWizardNext() { return m_bSendPage ? SendPageNext() : ResultPageNext(); }

// Sends, then either hands the printers to the result page or, when no printer was checked, cuts
// the wizard short. Returning -1 keeps the sheet from moving on.
LRESULT CPageNetwork::SendPageNext() {
  FreeSearchRows(&m_pRows, &m_nRows);
  FreeModelNames(&m_pModels);
  int goOn = 0;
  if (!SendToNetworkPrinters(&goOn)) return -1;
  CProSheet* sheet = Sheet();
  sheet->SetWizardButtons(PSWIZB_NEXT);
  const int current = sheet->m_nCurrentFile;
  // Capped at kMaxUpdateFiles because the highest page index used is 2 * files - 1.
  const int files = m_pApp != nullptr ? std::min(m_pApp->m_nFileCount, kMaxUpdateFiles) : 0;
  if (goOn) {
    // File n has its send page at 2n and its result page at 2n + 1, so file 1 reports on page 3.
    CPageNetwork& result = sheet->m_pagesNetwork[2 * current + 1];
    result.m_strPrompt =
        UiText(g_UILangID, m_file.bOn ? IDS_PROMPT_SENT_WAIT_READY : IDS_PROMPT_SENT_RESTART);
    if (result.GetSafeHwnd() != nullptr) result.SetDlgItemText(IDC_PROMPT, result.m_strPrompt);
    // Whatever the result page still holds is freed before its pointers are overwritten.
    result.FreePageState();
    result.m_pPrinters = m_pPrinters;
    result.m_nSentCount = m_nSentCount;
    result.m_pTargets = m_pTargets;
    result.m_nDecided = 0;
    // The result page owns both lists now; clearing the pointers keeps FreePageState here from
    // freeing them a second time.
    m_pPrinters = nullptr;
    m_pTargets = nullptr;
  } else {
    // Drops this file's result page and all pages of later files: with three files and current 1,
    // pages 3, 4 and 5.
    for (int i = 2 * current + 1; i < 2 * files; ++i) sheet->RemovePage(&sheet->m_pagesNetwork[i]);
    FreeNetworkPrinters(&m_pPrinters);
    sheet->AddPage(&sheet->m_pageFinish);
    FreeNetworkPrinters(&g_CarriedOverPrinters);
    g_CarriedOverCount = 0;
  }
  return CPropertyPage::OnWizardNext();
}

int CPageNetwork::SendToNetworkPrinters(int* goOn) {
  *goOn = 1;
  CNetworkPrinterList::FreeSendTargets(&m_pTargets);
  m_nSentCount = 0;
  if (!m_list.CollectCheckedTargets(m_pPrinters, &m_pTargets, &m_nSentCount)) {
    AbortWizard();
    return 0;
  }
  // An empty selection is no error: the method succeeds, but no result page is to follow.
  if (m_pTargets == nullptr) {
    *goOn = 0;
    return 1;
  }
  SendRequest request;
  request.parent = this;
  request.file = &m_file;
  request.targets = m_pTargets;
  request.portIndex = PORT_INDEX_NETWORK;
  // The prompt starts with the address of the first target.
  request.prompt =
      UiText(g_UILangID, IDS_SENDING_TO_PRINTER) + std::u16string(TextOf(m_pTargets->szAddress));
  if (m_pSend(request) == 0) {
    AbortWizard();
    return 0;
  }
  if (!ApplySendResults(m_pPrinters, m_pTargets, Followed())) {
    // Nobody was updated.
    AbortWizard();
    *goOn = 0;
    return 0;
  }
  // A file whose outcome cannot be polled gets a fixed wait here instead of the follow-up on the
  // result page.
  if (!m_file.bPollable) WaitAfterSending(Sheet(), m_file.nWaitSeconds);
  return 1;
}

// Without a follow-up the page only lists the outcome, and Next stays as SendPageNext set it.
BOOL CPageNetwork::ResultPageActive() {
  if (CWnd* add = GetDlgItem(IDC_ADD)) add->ShowWindow(SW_HIDE);
  if (CWnd* community = GetDlgItem(IDC_COMMUNITY)) community->ShowWindow(SW_HIDE);
  if (!Followed()) {
    RefillPrinterList();
    return TRUE;
  }
  const int failed = CountStatus(m_pPrinters, STATUS_FAILED);
  // Printers whose sending failed count as decided from the start. With 5 sent and 2 failed,
  // m_nDecided begins at 2 and Next is locked until 3 more are decided; if all 5 failed, Next
  // stays open.
  if (failed != m_nSentCount) Sheet()->SetWizardButtons(0);
  m_nDecided += failed;
  RefillPrinterList();
  m_clock.Start(Now());
  g_PollCount = 0;
  m_nTimerId = SetTimer(kFollowUpTimer, m_nFollowUpPeriodMs);
  return TRUE;
}

// One follow-up step: poll, apply the time limit, redraw, and open Next once all printers are
// decided.
void CPageNetwork::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kFollowUpTimer || m_nTimerId == 0) {
    CPropertyPage::OnTimer(nIDEvent);
    return;
  }
  // A box of the poll before is still open: its nested loop runs timers.
  if (m_bPolling) return;
  // A tick that comes too early is dropped and does not count as a poll.
  if (m_clock.TooEarly(Now())) return;
  m_bPolling = true;
  // Rows still held come from an earlier poll; the versions are reset with them, so this poll
  // starts afresh.
  if (m_pRows != nullptr) {
    FreeSearchRows(&m_pRows, &m_nRows);
    ForgetVersions(m_pPrinters);
  }
  if (!RefreshPrinterVersions()) {
    m_bPolling = false;
    return;
  }
  // Tested after the poll, so a printer that answers in this last round is judged by its answer
  // first.
  if (m_clock.TimedOut(Now(), m_pApp != nullptr ? m_pApp->m_nTimeout : 0))
    m_nDecided += DecideAtTimeout(m_pPrinters, m_file.nModule);
  RefillPrinterList();
  if (m_nDecided >= m_nSentCount) {
    Sheet()->SetWizardButtons(PSWIZB_NEXT);
    KillFollowUpTimer();
  }
  m_bPolling = false;
  CPropertyPage::OnTimer(nIDEvent);
  // Raised only at the end, so RefreshPrinterVersions sees 0 during the first poll.
  ++g_PollCount;
}

// Asks only the listed addresses, without a broadcast, and adds the newly decided printers to
// m_nDecided. If the query fails and the operator goes on, nothing is applied but the result is 1,
// so the timer continues towards its time limit.
int CPageNetwork::RefreshPrinterVersions() {
  CWaitCursor wait;
  const char** addresses = nullptr;
  int count = 0;
  if (SendAddressList(m_pPrinters, -1, &addresses, &count) != PORT_OK) {
    OutOfMemory();
    return 0;
  }
  FreeSearchRows(&m_pRows, &m_nRows);
  const PortResult r =
      m_queries.find(2, 1, m_pModels, Sheet()->m_szCommunity, SEARCH_LISTED, addresses, count,
                     m_file.nModule, kQueryTimeoutMs, &m_pRows, &m_nRows);
  HeapFreeSafe(addresses);
  if (r != PORT_OK) {
    int ok = 0;
    if (ShowResultMessage(r, 0, nullptr, 0, &ok) == 0) {
      AbortWizard();
      return 0;
    }
    return 1;
  }
  PollContext context;
  context.targets = m_pTargets;
  context.module = m_file.nModule;
  context.pollCount = g_PollCount;
  context.fileVersion = TextOf(m_file.szVersion);
  m_nDecided += ApplyPolledVersions(m_pPrinters, m_pRows, m_nRows, context);
  return 1;
}

// Prepares the next file or closes the run.
LRESULT CPageNetwork::ResultPageNext() {
  FreeSearchRows(&m_pRows, &m_nRows);
  FreeModelNames(&m_pModels);
  CProSheet* sheet = Sheet();
  const int files = m_pApp != nullptr ? std::min(m_pApp->m_nFileCount, kMaxUpdateFiles) : 0;
  if (sheet->m_nCurrentFile + 1 < files) {
    // Advanced first, because the next send page takes its file record by this index.
    ++sheet->m_nCurrentFile;
    CNetworkPrinterList::FreeSendTargets(&m_pTargets);
    FreeNetworkPrinters(&g_CarriedOverPrinters);
    g_CarriedOverCount = 0;
    // Copies are made because this page's own chain is freed at the end of the method.
    if (CarryOverSucceededPrinters(m_pPrinters, &g_CarriedOverPrinters, &g_CarriedOverCount) !=
        PORT_OK) {
      OutOfMemory();
      return -1;
    }
    // With no printer left to update, the remaining files are skipped. After the first of three
    // files the index is already 1, so pages 2 to 5 are removed.
    if (g_CarriedOverCount == 0) {
      for (int i = 2 * sheet->m_nCurrentFile; i < 2 * files; ++i)
        sheet->RemovePage(&sheet->m_pagesNetwork[i]);
      sheet->AddPage(&sheet->m_pageFinish);
      FreeManualPrinters(&sheet->m_pManualPrinters, &sheet->m_nManualPrinters);
    }
  } else {
    sheet->AddPage(&sheet->m_pageFinish);
    FreeManualPrinters(&sheet->m_pManualPrinters, &sheet->m_nManualPrinters);
    FreeNetworkPrinters(&g_CarriedOverPrinters);
    g_CarriedOverCount = 0;
  }
  KillFollowUpTimer();
  FreeNetworkPrinters(&m_pPrinters);
  return CPropertyPage::OnWizardNext();
}

// The manual printers and the community stay in the sheet, so choosing the port again finds them.
LRESULT CPageNetwork::OnWizardBack() {
  FreePageState();
  KillFollowUpTimer();
  return CPropertyPage::OnWizardBack();
}

void CPageNetwork::OnCancel() {
  FreePageState();
  FreeRunState();
  KillFollowUpTimer();
  CPropertyPage::OnCancel();
}

void CPageNetwork::AbortWizard() {
  FreePageState();
  FreeRunState();
  KillFollowUpTimer();
  // Set before the sheet is ended, so callers returning from here can tell that the page's lists
  // are gone.
  m_bAborted = true;
  Sheet()->EndDialog(kWizardAborted);
}

void CPageNetwork::OutOfMemory() {
  ShowOutOfMemory();
  AbortWizard();
}

void CPageNetwork::KillFollowUpTimer() {
  // An id of 0 means no timer runs, which makes repeated calls harmless; OnTimer also ignores late
  // ticks by it.
  if (m_nTimerId == 0) return;
  KillTimer(m_nTimerId);
  m_nTimerId = 0;
}

void CPageNetwork::FreePageState() {
  FreeSearchRows(&m_pRows, &m_nRows);
  FreeModelNames(&m_pModels);
  CNetworkPrinterList::FreeSendTargets(&m_pTargets);
  FreeNetworkPrinters(&m_pPrinters);
}

void CPageNetwork::FreeRunState() {
  if (CProSheet* sheet = Sheet())
    FreeManualPrinters(&sheet->m_pManualPrinters, &sheet->m_nManualPrinters);
  // Pointer and count are always reset together, since a non-null pointer is what makes a page
  // rebuild instead of search.
  FreeNetworkPrinters(&g_CarriedOverPrinters);
  g_CarriedOverCount = 0;
}
