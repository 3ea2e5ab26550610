// CWnd: a window of the window layer. Shaped like the class library's window
// class; behind it stands one Qt widget (a top-level window, a property page
// or a control). No Qt type appears here, so code written against the layer
// compiles without Qt.
//
// Contracts:
// - A CWnd that created its window (dialogs, pages, sheets) owns it:
//   DestroyWindow and the destructor delete the widget. A CWnd attached to a
//   control (GetDlgItem, DDX_Control) only refers to it; when the widget goes,
//   the CWnd is detached (m_hWnd null) and its operations do nothing.
// - Every operation on a CWnd without a window does nothing and returns
//   0 / FALSE / an empty text.
// - Texts are UTF-16. Line ends are written "\r\n" as the platform does; the
//   layer shows them as line breaks and reads them back as "\r\n".
// - GUI thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/gui/win_types.h"

class QWidget;
class CWnd;

namespace platform::gui::detail {
struct WindowLink;  // ties a CWnd to its widget (window.cpp)
}

using HWND = QWidget*;

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The widget, or null.
  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND m_hWnd = nullptr;

  // Refers to `widget` without owning it (a control of a dialog). Replaces
  // an earlier attachment. FALSE for a null widget.
  BOOL Attach(HWND widget);
  // Forgets the widget without destroying it; returns it.
  HWND Detach();

  // Deletes an owned window (an attached one is only detached). TRUE when
  // there was a window.
  virtual BOOL DestroyWindow();

  void SetWindowText(const std::u16string& text);
  std::u16string GetWindowText() const;
  BOOL ShowWindow(int nCmdShow);    // SW_HIDE or SW_SHOW; TRUE when it was visible
  BOOL EnableWindow(BOOL bEnable);  // TRUE when it was disabled
  BOOL IsWindowEnabled() const;
  // Shown itself and all its parents (false while the top-level window is
  // not on screen).
  BOOL IsWindowVisible() const;
  // Not hidden by ShowWindow(SW_HIDE), whatever its parents.
  BOOL IsShownInParent() const;
  void SetFocus();

  // The window's owner or parent in the layer's sense: the owner of a
  // dialog, the sheet of a property page. Null for none.
  virtual CWnd* GetParent() const { return m_pParentWnd; }
  void SetOwner(CWnd* owner) { m_pParentWnd = owner; }

  // Children by control id: a CWnd of the control's class (CButton for
  // buttons, CEdit for edits, ...), owned by this window and valid while
  // its control exists; null when there is no such control.
  CWnd* GetDlgItem(int nID) const;
  void SetDlgItemText(int nID, const std::u16string& text);
  std::u16string GetDlgItemText(int nID) const;
  // Checks nIDCheck and clears the others of nIDFirst..nIDLast.
  void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck);
  // The checked one of nIDFirst..nIDLast, or 0.
  int GetCheckedRadioButton(int nIDFirst, int nIDLast) const;
  UINT IsDlgButtonChecked(int nID) const;
  void CheckDlgButton(int nID, UINT nCheck);

  // Messages: SendMessage runs WindowProc now; PostMessage queues the
  // message for this window's widget and returns at once, so it is handled
  // by the event loop after the caller returns (TRUE when queued).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // A repeating window timer: WM_TIMER with nIDEvent every nElapse ms, from
  // the event loop (also nested ones), until KillTimer. Setting an id again
  // restarts it. Returns nIDEvent, or 0 without a window.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
  BOOL KillTimer(UINT_PTR nIDEvent);

  void ScreenToClient(POINT* point) const;
  void ClientToScreen(POINT* point) const;
  void GetClientRect(RECT* rect) const;
  void GetWindowRect(RECT* rect) const;

 protected:
  // Dispatches a message: WM_COMMAND to OnCommand (control id in the low
  // word of wParam, code in the high word), WM_NOTIFY to OnNotify (control
  // id in wParam, code in lParam), WM_TIMER to OnTimer, WM_CLOSE to
  // OnClose. Other messages give 0.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A control's notification: BN_CLICKED, CBN_SELCHANGE, EN_UPDATE and
  // EN_CHANGE. TRUE when handled.
  virtual BOOL OnCommand(UINT nID, UINT nCode);
  // NM_CLICK and HDN_ITEMCLICK of list views. TRUE when handled.
  virtual BOOL OnNotify(UINT nID, UINT nCode, LRESULT* pResult);
  virtual void OnTimer(UINT_PTR nIDEvent);
  // The close box. The default destroys the window.
  virtual void OnClose();

  // Takes ownership of a widget this CWnd made.
  void AdoptWindow(HWND widget);
  // Registers the controls of this window by id (dialogs do it when they
  // build their template).
  void RegisterControl(int nID, HWND control);
  void ForgetControls();

  CWnd* m_pParentWnd = nullptr;

 private:
  friend struct platform::gui::detail::WindowLink;
  friend LRESULT DispatchToWindow(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnWidgetGone();

  std::unique_ptr<platform::gui::detail::WindowLink> m_link;
  bool m_bOwned = false;
  std::map<int, HWND> m_controls;
  mutable std::map<int, std::unique_ptr<CWnd>> m_items;
};

// Runs WindowProc of `wnd` (the layer's event bridge and tests use it).
LRESULT DispatchToWindow(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
