// CDialog: a dialog built from a template (platform/gui/dialog_template.h),
// run modally (DoModal, a nested event loop) or modeless (Create), with the
// class library's data exchange between members and controls.
//
// Contracts:
// - DoModal builds the window, runs OnInitDialog and then the modal loop
//   until EndDialog; it returns EndDialog's result, or -1 when the window
//   could not be made (no template). EndDialog called from OnInitDialog ends
//   the dialog before it is shown. While a modal dialog runs, no other
//   window of the program takes input.
// - Esc and the close box reach OnCancel; Enter presses the template's
//   default button (and with none does nothing); the OK button (IDOK)
//   reaches OnOK and Cancel (IDCANCEL) OnCancel. OnOK and OnCancel end the
//   dialog with IDOK / IDCANCEL unless overridden, OnOK after
//   UpdateData(TRUE) succeeded.
// - Create makes a modeless dialog, shown after OnInitDialog; the owner
//   stays usable unless the caller disables it. FALSE when the window could
//   not be made. EndDialog hides the dialog at once; a modeless one lives on
//   until DestroyWindow.
// - A dialog's window is a top-level window of its own, placed over its
//   owner; disabling the owner does not disable the dialog.
// - The base OnInitDialog runs UpdateData(FALSE) and returns TRUE.
#pragma once
#include <string>

#include "platform/gui/window.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  BOOL m_bFailed = FALSE;   // set by a validation that refused the value
  int m_idLastControl = 0;
};

// Binds `control` to the dialog's control nID (both directions).
void DDX_Control(CDataExchange* pDX, int nID, CWnd& control);
// An edit's or static's text and `value`.
void DDX_Text(CDataExchange* pDX, int nID, std::u16string& value);
// Limits the last exchanged edit to nChars characters (members to controls);
// refuses a longer value (controls to members).
void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int nChars);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);

  // TRUE when the exchange went through (always when bSaveAndValidate is FALSE).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  UINT GetTemplateId() const { return m_nIDTemplate; }
  // TRUE while the modal loop of this dialog runs.
  BOOL IsInModalLoop() const { return m_bInModalLoop; }

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL DestroyWindow() override;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // The close box: as Cancel.
  void OnClose() override;

  // Builds this dialog's controls from its template into `window`, which
  // becomes this CWnd's owned window. FALSE when there is no template.
  BOOL BuildFromTemplate(HWND window);

  UINT m_nIDTemplate;

 private:
  BOOL m_bInModalLoop = FALSE;
  BOOL m_bEnded = FALSE;
  int m_nModalResult = 0;
  void* m_pLoop = nullptr;  // the QEventLoop of the modal run
};
