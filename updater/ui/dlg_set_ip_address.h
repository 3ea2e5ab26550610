// CDlgSetIPAddress: asks for the IPv4 or IPv6 address of a printer that the
// operator adds on the network page. The page sets the members, runs it
// modally and reads them back only after IDOK. The IP stacks usable on this
// machine (g_IPStackMask) choose which of the two fields can be used.
// An IPv6 text is checked by our strict parser: a scope may follow "%" as a
// number or an interface name; a link-local address needs one.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

class CDlgSetIPAddress : public CDialog {
 public:
  explicit CDlgSetIPAddress(CWnd* pParent = nullptr);

  int m_nMode = 1;             // output: 1 IPv4, 0 IPv6
  char16_t m_szIPv6[43] = {};  // input (shown in 1061) and output
  std::uint32_t m_dwIPv4 = 0;  // input and output, first field most significant

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  CIPAddressCtrl m_ipAddress;
  std::u16string m_strIPv6;  // the edit's text, at most 42 characters
  CButton* m_pRadioIPv4 = nullptr;
  CButton* m_pRadioIPv6 = nullptr;

 private:
  // Enables the IPv4 control or the IPv6 edit, the other one disabled.
  void UseIPv4(bool ipv4);
};
