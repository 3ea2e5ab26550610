// CProgressDlg: the small modeless dialog with a progress bar and its
// percentage that the transport pages show while they wait a fixed time on
// the GUI thread. Every position change first lets pending messages through,
// so the windows repaint and timers run during the wait. While it exists its
// owner is disabled; Esc, Enter and the close box do nothing: it ends when
// its owner destroys it.
#pragma once
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

class CProgressDlg : public CDialog {
 public:
  // nCaptionID: the caption's string id, 0 for IDS_PROGRESS_CAPTION (kept
  // for the pages; the dialog does not use it).
  explicit CProgressDlg(UINT nCaptionID = 0);
  ~CProgressDlg() override;

  // Disables the owner when it is enabled and creates the dialog over it.
  // 1 on success; 0 when the dialog could not be made, and then the owner
  // is enabled again.
  BOOL CreateOver(CWnd* pOwner);

  // The bounds are 16-bit values.
  void SetProgressRange(int nLower, int nUpper);
  // Pump, set, show the percentage; returns the previous position.
  int SetProgressPos(int nPos);
  void SetProgressStep(int nStep);
  // Pump, step, show the percentage; returns the previous position.
  int StepProgress();

  // Enables the owner again when this dialog disabled it, then destroys.
  BOOL DestroyWindow() override;

  UINT GetCaptionID() const { return m_nCaptionID; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // The percentage of the bar's position, written only when it changes.
  void ShowPercent();

  CProgressCtrl m_Progress;
  UINT m_nCaptionID;
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nStep = 10;
  int m_bCancel = 0;
  int m_bParentDisabled = 0;
};
