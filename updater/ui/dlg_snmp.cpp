/*
 * Checks the community text while it is being typed instead of at OK. The edit's EN_UPDATE leads
 * to CheckCommunity, which shortens a bad text, and putting the shorter text back raises the next
 * check.
 */
#include "updater/ui/dlg_snmp.h"

#include "platform/gui/controls.h"
#include "updater/engine/message_box.h"
#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {
constexpr int kMaxCommunity = 32;
}

CDlgSNMP::CDlgSNMP(CWnd* pParent) : CDialog(IDD_SNMP, pParent) {}

void CDlgSNMP::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_COMMUNITY_EDIT, m_strCommunity);
  DDV_MaxChars(pDX, m_strCommunity, kMaxCommunity);
}

BOOL CDlgSNMP::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(UiText(g_UILangID, IDS_COMMUNITY));
  SetDlgItemText(IDC_COMMUNITY_LABEL, UiText(g_UILangID, IDS_COMMUNITY_NAME));
  SetDlgItemText(IDOK, UiText(g_UILangID, IDS_BUTTON_OK));
  SetDlgItemText(IDCANCEL, UiText(g_UILangID, IDS_BUTTON_CANCEL));
  return 1;
}

BOOL CDlgSNMP::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_COMMUNITY_EDIT && nCode == EN_UPDATE) {
    CheckCommunity();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// Takes away one character per call. With "ab c!" the space is forbidden, so the box comes for "ab
// c!", "ab c" and "ab ", and the text ends as "ab".
void CDlgSNMP::CheckCommunity() {
  auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_COMMUNITY_EDIT));
  if (edit == nullptr) return;
  m_strWork = edit->GetWindowText();
  if (FirstForbiddenCommunityChar(m_strWork) < 0) return;
  ShowMessageBox(UiText(g_UILangID, IDS_COMMUNITY_INVALID),
                 UiText(g_UILangID, IDS_CONFIRM_COMMUNITY_CAPTION),
                 MB_OK | MB_ICONSTOP | MB_TASKMODAL, g_UILangID);
  // The last character is the one just typed when typing at the end; the
  // shorter text is checked again when it is put back.
  m_strWork.pop_back();
  // A copy is needed because SetWindowText can enter this method again, which assigns m_strWork
  // while the outer call is still using the text.
  const std::u16string shorter = m_strWork;
  edit->SetWindowText(shorter);
  edit->SetSel(0, -1);
}
