// CPageCentro: the wizard's page for the parallel port ("LPT1"). The choice
// page adds a send page and a result page of this class per update file;
// there is no printer list: the file goes to the one printer on the port.
// Before the first send the printer queues on the port are switched off
// (CDlgChangeSetupOfPrinter), after each send the page waits the file's
// ",UTM=" seconds, and leaving the last result page, Cancel, or an end of
// the wizard after the switch-off switches them back on.
#pragma once
#include "platform/gui/property_sheet.h"
#include "updater/engine/update_file.h"
#include "updater/ui/sending_dialog.h"
#include "updater/ui/transport_page_fields.h"

class CGanletApp;

class CPageCentro : public CPropertyPage, public TransportPageFields {
 public:
  CPageCentro();

  CSending m_sending;
  UpdateFileRecord m_file = {};  // the sheet's current update file, from OnInitDialog
  CGanletApp* m_pApp = nullptr;

 protected:
  // The prompt and the title line.
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  LRESULT OnWizardNext() override;
  void OnCancel() override;

 private:
  LRESULT SendFile();
  LRESULT LeaveResultPage();
  // Runs the driver-setup dialog; false when memory ran out (its box shown).
  bool SwitchQueues(bool off);
  // Ends the wizard with the sheet result 5, switching the queues back on
  // when this run switched them off.
  void AbortWizard();
};
