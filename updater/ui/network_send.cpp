/*
 * Copies a request into a sending dialog, runs it modally and returns its go-on flag, preset to 1.
 */
#include "updater/ui/network_send.h"

#include "updater/ui/sending_dialog.h"

int SendWithDialog(const SendRequest& request) {
  CSending dlg(request.parent);
  dlg.m_bGoOn = 1;
  dlg.m_pTargets = request.targets;
  dlg.m_param.nPortIndex = request.portIndex;
  if (request.file != nullptr) dlg.SetUpdateFile(*request.file);
  dlg.m_strPrompt = request.prompt;
  dlg.DoModal();
  return dlg.m_bGoOn;
}
