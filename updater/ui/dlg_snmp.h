// CDlgSNMP: edits the SNMP community. Only "0"-"9", "a"-"z", "A"-"Z", "-"
// and "_" are allowed, at most 32 characters: after every change of the
// edit the first other character brings a box and the last character is
// taken away, until the text is clean. The page sets m_strCommunity, runs
// the dialog modally and reads it back after IDOK.
#pragma once
#include <string>

#include "platform/gui/dialog.h"

class CDlgSNMP : public CDialog {
 public:
  explicit CDlgSNMP(CWnd* pParent = nullptr);

  std::u16string m_strCommunity;  // input and output

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

 private:
  void CheckCommunity();
  std::u16string m_strWork;  // the edit's text being checked
};
