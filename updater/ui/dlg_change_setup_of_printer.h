// CDlgChangeSetupOfPrinter: the notice "The print driver setup is being
// modified." shown while the printer-queue switch (updater/engine/
// bidi_switch.h) runs. It runs the switch at its first 100 ms tick and then
// closes by itself, with no operator action. The page sets the mode and the
// port kind, runs it modally and then reads the out-of-memory flag (a failed
// switch for any other reason is not reported).
#pragma once
#include "platform/gui/dialog.h"

class CDlgChangeSetupOfPrinter : public CDialog {
 public:
  explicit CDlgChangeSetupOfPrinter(CWnd* pParent = nullptr);

  int m_nPortKind = 0;     // for a switch-off: BIDI_PORT_USB or BIDI_PORT_PARALLEL
  int m_bOutOfMemory = 0;  // output
  int m_bDisable = 0;      // non-zero: switch off; 0: switch back
  int m_nTimerId = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
};
