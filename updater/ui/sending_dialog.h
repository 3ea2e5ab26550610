// CSending: the modal dialog that sends one update file to a chain of
// printers, one at a time, through the sending run of the engine
// (updater/engine/sending.h): its 100 ms timer watches the worker and moves
// the progress bar; failures and cancellations bring the result boxes,
// after which the operator goes on with the next printer or stops.
//
// Use: the page sets m_bGoOn = 1, m_pTargets (it owns the chain),
// m_param.nPortIndex (the PortOps row), the file (SetUpdateFile) and
// m_strPrompt, runs DoModal, then reads each target's bDone and m_bGoOn.
// Cancel, Esc and the close box cancel the current send; the dialog ends
// only by itself.
#pragma once
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "updater/engine/sending.h"

class CSending : public CDialog, public SendRun {
 public:
  explicit CSending(CWnd* pParent = nullptr);
  ~CSending() override;

  int m_nTimerId = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnCancel() override;
  // Called by the dialog itself only.
  void OnOK() override;

  void StopTimer() override;
  void StartTimer() override;
  void PromptChanged() override;
  void OnRunEnd() override;

 private:
  CProgressCtrl m_Progress;
};
