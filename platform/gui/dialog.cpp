/*
 * Runs template-built dialogs on Qt and leaves the decision to close to the CDialog. DialogWindow
 * turns Qt's accept, reject and close into WM_COMMAND or WM_CLOSE for its owner, whose handlers
 * may end up in EndDialog. That records the result, hides the window and stops the loop; DoModal
 * then destroys the window. UpdateData carries values either way by handing one CDataExchange to
 * the DDX and DDV calls in DoDataExchange.
 */
#include "platform/gui/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>

#include "platform/gui/controls.h"
#include "platform/gui/qt_bridge.h"

namespace platform::gui {

DialogWindow::DialogWindow(CWnd* owner) : QDialog(nullptr), owner_(owner) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// QDialog's own reject is not called: it would hide the window before an OnCancel override could
// keep the dialog open.
void DialogWindow::reject() {
  if (owner_ != nullptr) DispatchToWindow(owner_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void DialogWindow::accept() {
  if (owner_ != nullptr) DispatchToWindow(owner_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window stays until its CWnd destroys it.
  event->ignore();
  if (owner_ != nullptr) DispatchToWindow(owner_, WM_CLOSE, 0, 0);
}

}  // namespace platform::gui

void DDX_Control(CDataExchange* pDX, int nID, CWnd& control) {
  if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) return;
  pDX->m_idLastControl = nID;
  CWnd* item = pDX->m_pDlgWnd->GetDlgItem(nID);
  // UpdateData may run this many times, so a wrapper already bound to the control is left alone.
  if (item != nullptr && control.GetSafeHwnd() != item->GetSafeHwnd())
    control.Attach(item->GetSafeHwnd());
}

void DDX_Text(CDataExchange* pDX, int nID, std::u16string& value) {
  if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) return;
  pDX->m_idLastControl = nID;
  if (pDX->m_bSaveAndValidate) {
    value = pDX->m_pDlgWnd->GetDlgItemText(nID);
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(nID, value);
  }
}

// Checks the control of the latest DDX call, so it must directly follow its DDX_Text. With a limit
// of 8, a value of 9 UTF-16 units sets m_bFailed; the member already holds that value, and later
// exchanges still run.
void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int nChars) {
  if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    if (static_cast<int>(value.size()) > nChars) pDX->m_bFailed = TRUE;
  } else if (auto* edit = static_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl))) {
    edit->LimitText(nChars);
  }
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate) {
  m_pParentWnd = pParentWnd;
}

CDialog::~CDialog() { CDialog::DestroyWindow(); }

// On FALSE nothing was adopted and the caller still has to delete `window`. On TRUE it belongs to
// this CWnd.
BOOL CDialog::BuildFromTemplate(HWND window) {
  const platform::gui::DialogTemplate* tmpl =
      platform::gui::FindDialogTemplate(static_cast<int>(m_nIDTemplate));
  if (tmpl == nullptr || window == nullptr) return FALSE;
  AdoptWindow(window);
  platform::gui::BuildTemplate(window, *tmpl, this,
                               [this](int id, QWidget* control) { RegisterControl(id, control); });
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || m_hWnd != nullptr)
    return -1;
  auto* window = new platform::gui::DialogWindow(this);
  if (!BuildFromTemplate(window)) {
    delete window;
    return -1;
  }
  m_bEnded = FALSE;
  // Stays the result when the window is destroyed without EndDialog. Both resets come before
  // OnInitDialog, which may itself end the dialog.
  m_nModalResult = IDCANCEL;
  OnInitDialog();
  if (!m_bEnded && m_hWnd != nullptr) {
    window->setWindowModality(Qt::ApplicationModal);
    platform::gui::PlaceOver(window, m_pParentWnd);
    window->show();
    QEventLoop loop;
    m_pLoop = &loop;
    m_bInModalLoop = TRUE;
    // QEventLoop forgets an exit() that came before exec(), so a dialog ended while being shown
    // would otherwise wait in a loop that nobody stops.
    if (!m_bEnded) loop.exec();
    m_bInModalLoop = FALSE;
    m_pLoop = nullptr;
  }
  const int result = m_nModalResult;
  DestroyWindow();
  return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || m_hWnd != nullptr)
    return FALSE;
  m_nIDTemplate = nIDTemplate;
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  auto* window = new platform::gui::DialogWindow(this);
  if (!BuildFromTemplate(window)) {
    delete window;
    return FALSE;
  }
  m_bEnded = FALSE;
  OnInitDialog();
  if (!m_bEnded && m_hWnd != nullptr) {
    platform::gui::PlaceOver(window, m_pParentWnd);
    window->show();
  }
  // A dialog ended in OnInitDialog still has its window, hidden, and gives TRUE; one destroyed
  // there gives FALSE.
  return m_hWnd != nullptr;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bEnded = TRUE;
  // Hidden at once, as the platform does; a modal one is destroyed when its
  // loop has ended.
  if (m_hWnd != nullptr && m_hWnd->isWindow()) m_hWnd->hide();
  if (m_pLoop != nullptr) static_cast<QEventLoop*>(m_pLoop)->exit(0);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return dx.m_bFailed ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused value leaves the dialog open for correction.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(UINT nID, UINT nCode) {
  if (nCode != BN_CLICKED) return FALSE;
  if (nID == IDOK) {
    OnOK();
    return TRUE;
  }
  if (nID == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

BOOL CDialog::DestroyWindow() {
  // Lets DoModal return when the window is destroyed from inside its own loop.
  if (m_pLoop != nullptr) static_cast<QEventLoop*>(m_pLoop)->exit(0);
  return CWnd::DestroyWindow();
}
