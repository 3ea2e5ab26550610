/*
 * Runs the address dialog from the page's input members to its output members. OnInitDialog fills
 * the controls and picks the usable address kind, the radio buttons then move the enabled state
 * between the two fields, and OnOK stores the address and the mode. An IPv6 text that is refused
 * brings a box and leaves the dialog open.
 */
#include "updater/ui/dlg_set_ip_address.h"

#include <algorithm>

#include "platform/ipv6_text.h"
#include "updater/engine/message_box.h"
#include "updater/engine/ports.h"
#include "updater/engine/res_string.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {

// One less than the size of m_szIPv6, which leaves room for the terminating null.
constexpr int kMaxIPv6Text = 42;

void ShowAddressBox(unsigned textId) {
  ShowMessageBox(UiText(g_UILangID, textId), UiText(g_UILangID, IDS_IP_CONFIRM_CAPTION),
                 MB_OK | MB_ICONSTOP | MB_TASKMODAL, g_UILangID);
}

}  // namespace

CDlgSetIPAddress::CDlgSetIPAddress(CWnd* pParent) : CDialog(IDD_SET_IP_ADDRESS, pParent) {}

void CDlgSetIPAddress::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_IPADDRESS, m_ipAddress);
  DDX_Text(pDX, IDC_IPV6_EDIT, m_strIPv6);
  DDV_MaxChars(pDX, m_strIPv6, kMaxIPv6Text);
}

BOOL CDlgSetIPAddress::OnInitDialog() {
  // Must come before the base call, which carries m_strIPv6 into the edit through DoDataExchange.
  // The same exchange attaches m_ipAddress, so SetAddress can only follow after it.
  m_strIPv6 = m_szIPv6;
  CDialog::OnInitDialog();
  SetWindowText(UiText(g_UILangID, IDS_ADD));
  SetDlgItemText(IDOK, UiText(g_UILangID, IDS_BUTTON_OK));
  SetDlgItemText(IDCANCEL, UiText(g_UILangID, IDS_BUTTON_CANCEL));
  m_ipAddress.SetAddress(m_dwIPv4);
  m_pRadioIPv4 = static_cast<CButton*>(GetDlgItem(IDC_RADIO_IPV4));
  m_pRadioIPv6 = static_cast<CButton*>(GetDlgItem(IDC_RADIO_IPV6));
  SetDlgItemText(IDC_RADIO_IPV4, UiText(g_UILangID, IDS_IPV4_ADDRESS));
  SetDlgItemText(IDC_RADIO_IPV6, UiText(g_UILangID, IDS_IPV6_ADDRESS));
  switch (g_IPStackMask) {
    case 1:  // IPv6 only
      CheckRadioButton(IDC_RADIO_IPV6, IDC_RADIO_IPV4, IDC_RADIO_IPV6);
      UseIPv4(false);
      m_pRadioIPv4->EnableWindow(FALSE);
      break;
    case 2:  // IPv4 only
      CheckRadioButton(IDC_RADIO_IPV6, IDC_RADIO_IPV4, IDC_RADIO_IPV4);
      UseIPv4(true);
      m_pRadioIPv6->EnableWindow(FALSE);
      break;
    default:  // both: IPv6 preselected
      CheckRadioButton(IDC_RADIO_IPV6, IDC_RADIO_IPV4, IDC_RADIO_IPV6);
      UseIPv4(false);
      break;
  }
  return 1;
}

void CDlgSetIPAddress::UseIPv4(bool ipv4) {
  m_ipAddress.EnableWindow(ipv4 ? TRUE : FALSE);
  if (CWnd* edit = GetDlgItem(IDC_IPV6_EDIT)) edit->EnableWindow(ipv4 ? FALSE : TRUE);
}

BOOL CDlgSetIPAddress::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && (nID == IDC_RADIO_IPV4 || nID == IDC_RADIO_IPV6)) {
    UseIPv4(nID == IDC_RADIO_IPV4);
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// The IPv4 branch ends before UpdateData, so an unfinished text in the disabled IPv6 edit cannot
// hold up an IPv4 address.
void CDlgSetIPAddress::OnOK() {
  if (m_pRadioIPv4 != nullptr && m_pRadioIPv4->GetCheck() == BST_CHECKED) {
    DWORD address = 0;
    m_ipAddress.GetAddress(address);
    m_dwIPv4 = address;
    m_nMode = 1;
    EndDialog(IDOK);
    return;
  }
  if (!UpdateData(TRUE)) return;
  // Bounds the copy whatever the exchange let through: at most 42 characters, then the null at
  // index 42 at the latest. m_szIPv6 is written before the checks, so after a refusal it holds the
  // refused text.
  const std::size_t length = std::min<std::size_t>(m_strIPv6.size(), kMaxIPv6Text);
  std::copy_n(m_strIPv6.data(), length, m_szIPv6);
  m_szIPv6[length] = u'\0';
  platform::Ipv6Text address{};
  if (!platform::parse_ipv6_text(std::u16string_view(m_szIPv6, length), &address)) {
    ShowAddressBox(IDS_IP_INVALID);
    return;
  }
  // A link-local address is valid on every interface, so without a scope it does not say which one
  // leads to the printer.
  if (platform::is_link_local(address) && address.scope_id == 0) {
    ShowAddressBox(IDS_SCOPE_ID_REQUIRED);
    return;
  }
  m_nMode = 0;
  EndDialog(IDOK);
}
