/*
 * Implements the window class over Qt widgets: a CWnd refers to a widget, translates calls into Qt
 * calls, and receives messages in WindowProc, which hands them to the virtual handlers. Sent
 * messages run at once; posted ones and timers travel through an EventBridge, a child object of
 * the widget made on first need. Each window also keeps its controls by id and wraps them in CWnd
 * objects on request. Attach must come before most calls have an effect, and Detach or the
 * widget's own destruction clears the link, the bridge and the control wrappers together.
 */
#include "platform/gui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimerEvent>

#include "platform/gui/controls.h"
#include "platform/gui/list_ctrl.h"
#include "platform/gui/qt_bridge.h"

namespace platform::gui {

// The length is passed along, so a zero character inside the text does not end it.
QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

QString ToDisplay(const std::u16string& text) {
  QString q = ToQString(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

// Expects line breaks as bare "\n", the form ToDisplay leaves: "a\r\nb" is shown as "a\nb" and
// read back as "a\r\nb".
std::u16string FromDisplay(const QString& text) {
  QString q = text;
  q.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(q);
}

namespace {

QPoint g_messagePos;

// A message posted to a window.
class MessageEvent : public QEvent {
 public:
  // The event type is registered with Qt on the first call and kept, so posting and receiving
  // agree on the number.
  static QEvent::Type Kind() {
    static const int kind = QEvent::registerEventType();
    return static_cast<QEvent::Type>(kind);
  }
  MessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(Kind()), message_(message), wParam_(wParam), lParam_(lParam) {}
  UINT message_;
  WPARAM wParam_;
  LPARAM lParam_;
};

}  // namespace

void NoteMessagePos(QPoint globalPos) { g_messagePos = globalPos; }

namespace detail {

// Carries posted messages and timers of one CWnd; a child of its widget.
class EventBridge : public QObject {
 public:
  EventBridge(QWidget* widget, CWnd* wnd) : QObject(widget), wnd_(wnd) {}
  // After this, events that still arrive are dropped instead of reaching a CWnd that may be gone.
  void Disown() { wnd_ = nullptr; }

  // Starting an id that already runs replaces its timer, so an id has at most one entry. Returns
  // Qt's timer id, or 0 when none could be started.
  int Start(UINT_PTR id, UINT ms) {
    Stop(id);
    int qtId = startTimer(static_cast<int>(ms));
    if (qtId != 0) timers_.push_back({id, qtId});
    return qtId;
  }
  bool Stop(UINT_PTR id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->first == id) {
        killTimer(it->second);
        timers_.erase(it);
        return true;
      }
    }
    return false;
  }

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() != MessageEvent::Kind() || wnd_ == nullptr) return;
    auto* m = static_cast<MessageEvent*>(event);
    DispatchToWindow(wnd_, m->message_, m->wParam_, m->lParam_);
  }
  void timerEvent(QTimerEvent* event) override {
    for (const auto& [id, qtId] : timers_) {
      if (qtId == event->timerId()) {
        if (wnd_ != nullptr) DispatchToWindow(wnd_, WM_TIMER, id, 0);
        // Leaves the loop right after the dispatch, because the handler may start or stop timers
        // and so change the vector being walked.
        return;
      }
    }
  }

 private:
  CWnd* wnd_;
  std::vector<std::pair<UINT_PTR, int>> timers_;
};

// The link between a CWnd and its widget. The QPointers turn null by themselves when Qt deletes
// the object they name.
struct WindowLink {
  QPointer<QWidget> widget;
  QMetaObject::Connection gone;
  QPointer<EventBridge> bridge;

  EventBridge* Bridge(CWnd* wnd) {
    // Made only when a message is posted or a timer set, so windows that use neither have no
    // bridge. Without a widget the result is null.
    if (bridge == nullptr && widget != nullptr) bridge = new EventBridge(widget, wnd);
    return bridge;
  }
  void Release() {
    QObject::disconnect(gone);
    // Detach may be called from a handler this bridge is dispatching, so the bridge is cut off at
    // once and its deletion left to the event loop, unless its parent widget goes first.
    if (bridge != nullptr) {
      bridge->Disown();
      bridge->deleteLater();
    }
    bridge = nullptr;
    widget = nullptr;
  }
};

}  // namespace detail

void PlaceOver(QWidget* window, const CWnd* owner) {
  if (owner == nullptr || owner->GetSafeHwnd() == nullptr) return;
  QWidget* top = owner->GetSafeHwnd()->window();
  // The size must be settled before it is halved. Over an owner at (100, 100) of 800 by 600, whose
  // centre is (499, 399), a window of 400 by 300 moves to (299, 249).
  window->adjustSize();
  QRect frame = top->geometry();
  window->move(frame.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace platform::gui

using platform::gui::FromDisplay;
using platform::gui::FromQString;
using platform::gui::kControlKindProperty;
using platform::gui::kWindowTextProperty;
using platform::gui::ToDisplay;
using platform::gui::ToQString;

// Only COLOR_WINDOW is told apart; every other index gets the palette's window background.
COLORREF GetSysColor(int index) {
  QPalette palette = QApplication::palette();
  QColor c =
      index == COLOR_WINDOW ? palette.color(QPalette::Base) : palette.color(QPalette::Window);
  return RGB(c.red(), c.green(), c.blue());
}

POINT GetMessagePos() { return {platform::gui::g_messagePos.x(), platform::gui::g_messagePos.y()}; }

LRESULT DispatchToWindow(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return wnd == nullptr ? 0 : wnd->WindowProc(message, wParam, lParam);
}

CWnd::CWnd() : m_link(std::make_unique<platform::gui::detail::WindowLink>()) {}

CWnd::~CWnd() {
  if (m_bOwned) {
    // Named with its class because overrides of derived classes can no longer run here. A window
    // that is only attached is let go, and its widget lives on.
    CWnd::DestroyWindow();
  } else {
    Detach();
  }
}

BOOL CWnd::Attach(HWND widget) {
  Detach();
  if (widget == nullptr) return FALSE;
  m_hWnd = widget;
  m_link->widget = widget;
  // The lambda holds this object's address, so the connection must be cut before the CWnd dies;
  // Release does that by way of Detach.
  m_link->gone = QObject::connect(widget, &QObject::destroyed, [this] { OnWidgetGone(); });
  return TRUE;
}

void CWnd::AdoptWindow(HWND widget) {
  Attach(widget);
  // Set after Attach, whose Detach clears the flag. An owned widget is deleted by DestroyWindow or
  // the destructor.
  m_bOwned = widget != nullptr;
}

HWND CWnd::Detach() {
  HWND widget = m_hWnd;
  // Disconnecting first means that a later deletion of the widget no longer calls OnWidgetGone.
  m_link->Release();
  m_hWnd = nullptr;
  m_bOwned = false;
  ForgetControls();
  return widget;
}

void CWnd::OnWidgetGone() {
  // The widget is being deleted by Qt (its parent went): forget it.
  m_link->bridge = nullptr;
  // With the bridge pointer already dropped, Release only cuts the connection and clears the
  // widget; the bridge is the widget's child, and Qt deletes it too.
  m_link->Release();
  m_hWnd = nullptr;
  m_bOwned = false;
  ForgetControls();
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  // Read before Detach, which resets it.
  const bool owned = m_bOwned;
  HWND widget = Detach();
  if (owned) {
    // The dialog forgets this object before it is deleted, so nothing it does while closing down
    // is sent here.
    if (auto* dialog = dynamic_cast<platform::gui::DialogWindow*>(widget)) dialog->Disown();
    delete widget;
  }
  return TRUE;
}

void CWnd::RegisterControl(int nID, HWND control) {
  // IDC_STATIC is shared by many controls and cannot name one. For other ids, a later registration
  // replaces the earlier one.
  if (nID == IDC_STATIC || control == nullptr) return;
  control->setProperty(platform::gui::kControlIdProperty, nID);
  m_controls[nID] = control;
}

// Also deletes the wrappers, so pointers obtained from GetDlgItem end here.
void CWnd::ForgetControls() {
  m_items.clear();
  m_controls.clear();
}

namespace {

using platform::gui::ControlKind;

std::unique_ptr<CWnd> WrapperFor(QWidget* control) {
  QVariant kind = control->property(kControlKindProperty);
  // A control without a kind is treated as a label; a number outside the known kinds falls through
  // to a plain CWnd.
  switch (kind.isValid() ? static_cast<ControlKind>(kind.toInt()) : ControlKind::Label) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      return std::make_unique<CButton>();
    case ControlKind::Label:
    case ControlKind::Icon:
      return std::make_unique<CStatic>();
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit:
    case ControlKind::MultiLineReadOnlyEdit:
      return std::make_unique<CEdit>();
    case ControlKind::ComboBox:
      return std::make_unique<CComboBox>();
    case ControlKind::ProgressBar:
      return std::make_unique<CProgressCtrl>();
    case ControlKind::IpAddress:
      return std::make_unique<CIPAddressCtrl>();
    case ControlKind::ListView:
      return std::make_unique<CListCtrl>();
  }
  return std::make_unique<CWnd>();
}

}  // namespace

// The wrapper is made on first request, kept, and owned by this window, so repeated calls return
// the same object. Callers must not delete it.
CWnd* CWnd::GetDlgItem(int nID) const {
  auto found = m_controls.find(nID);
  if (found == m_controls.end()) return nullptr;
  auto& item = m_items[nID];
  // A kept wrapper is replaced when its id has since been registered for another widget.
  if (item == nullptr || item->m_hWnd != found->second) {
    item = WrapperFor(found->second);
    item->Attach(found->second);
  }
  return item.get();
}

void CWnd::SetDlgItemText(int nID, const std::u16string& text) {
  if (CWnd* item = GetDlgItem(nID)) item->SetWindowText(text);
}

std::u16string CWnd::GetDlgItemText(int nID) const {
  CWnd* item = GetDlgItem(nID);
  return item != nullptr ? item->GetWindowText() : std::u16string();
}

// Both ends of the range are included: with 10, 12 and 11, button 11 is checked while 10 and 12
// are unchecked. Ids without a button are passed over.
void CWnd::CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) {
  for (int id = nIDFirst; id <= nIDLast; ++id) {
    if (auto* button = static_cast<CButton*>(GetDlgItem(id))) {
      if (qobject_cast<QAbstractButton*>(button->m_hWnd) != nullptr)
        button->SetCheck(id == nIDCheck ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

// Gives the lowest checked id of the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int nIDFirst, int nIDLast) const {
  for (int id = nIDFirst; id <= nIDLast; ++id) {
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  }
  return 0;
}

UINT CWnd::IsDlgButtonChecked(int nID) const {
  CWnd* item = GetDlgItem(nID);
  auto* button = item != nullptr ? qobject_cast<QAbstractButton*>(item->m_hWnd) : nullptr;
  return button != nullptr && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CWnd::CheckDlgButton(int nID, UINT nCheck) {
  CWnd* item = GetDlgItem(nID);
  if (item != nullptr && qobject_cast<QAbstractButton*>(item->m_hWnd) != nullptr)
    static_cast<CButton*>(item)->SetCheck(static_cast<int>(nCheck));
}

void CWnd::SetWindowText(const std::u16string& text) {
  QWidget* w = m_hWnd;
  if (w == nullptr) return;
  // Tested before the widget's type, because such a control keeps its text in a property instead
  // of showing it. The accessible name still offers the text to assistive tools.
  if (w->property(kWindowTextProperty).isValid()) {
    w->setProperty(kWindowTextProperty, ToQString(text));
    w->setAccessibleName(ToDisplay(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(ToQString(text));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(ToDisplay(text));
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->setText(ToQString(text));
  } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
    edit->setPlainText(ToDisplay(text));
    // Alignment belongs to the text's blocks, so it is applied over the whole document after the
    // new text is in.
    if (edit->property(platform::gui::kCenterProperty).toBool()) {
      QTextCursor all(edit->document());
      all.select(QTextCursor::Document);
      QTextBlockFormat format;
      format.setAlignment(Qt::AlignHCenter);
      all.mergeBlockFormat(format);
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(ToQString(text));
  } else {
    w->setWindowTitle(ToQString(text));
  }
}

std::u16string CWnd::GetWindowText() const {
  QWidget* w = m_hWnd;
  if (w == nullptr) return {};
  // Follows the order of SetWindowText, so a stored text wins over the widget's own. A combo box
  // answers with its current entry.
  if (QVariant stored = w->property(kWindowTextProperty); stored.isValid())
    return FromQString(stored.toString());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQString(button->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return FromDisplay(label->text());
  if (auto* line = qobject_cast<QLineEdit*>(w)) return FromQString(line->text());
  if (auto* edit = qobject_cast<QTextEdit*>(w)) return FromDisplay(edit->toPlainText());
  if (auto* group = qobject_cast<QGroupBox*>(w)) return FromQString(group->title());
  if (auto* combo = qobject_cast<QComboBox*>(w)) return FromQString(combo->currentText());
  return FromQString(w->windowTitle());
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (m_hWnd == nullptr) return FALSE;
  // Asks for the window's own state: a control not hidden itself counts as shown even while its
  // parent is hidden.
  const BOOL was = !m_hWnd->isHidden();
  m_hWnd->setVisible(nCmdShow != SW_HIDE);
  return was;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (m_hWnd == nullptr) return FALSE;
  // The result tells whether the window was disabled before, so disabling an enabled one returns
  // FALSE.
  const BOOL wasDisabled = !m_hWnd->isEnabled();
  m_hWnd->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && m_hWnd->isEnabled(); }

BOOL CWnd::IsWindowVisible() const { return m_hWnd != nullptr && m_hWnd->isVisible(); }

// Unlike IsWindowVisible, this ignores hidden ancestors, so it can be asked about controls on a
// page not yet shown.
BOOL CWnd::IsShownInParent() const { return m_hWnd != nullptr && !m_hWnd->isHidden(); }

void CWnd::SetFocus() {
  if (m_hWnd != nullptr) m_hWnd->setFocus(Qt::OtherFocusReason);
}

// Runs on the caller's stack and returns the handler's result; PostMessage returns before its
// message is handled.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  platform::gui::detail::EventBridge* bridge = m_link->Bridge(this);
  if (bridge == nullptr) return FALSE;
  // Qt owns the event from here. If the bridge is deleted before delivery, the message is dropped
  // with it.
  QCoreApplication::postEvent(bridge, new platform::gui::MessageEvent(message, wParam, lParam));
  return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
  platform::gui::detail::EventBridge* bridge = m_link->Bridge(this);
  if (bridge == nullptr) return 0;
  return bridge->Start(nIDEvent, nElapse) != 0 ? nIDEvent : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  // Looks at the bridge directly, so stopping a timer never creates one.
  return m_link->bridge != nullptr && m_link->bridge->Stop(nIDEvent);
}

void CWnd::ScreenToClient(POINT* point) const {
  if (m_hWnd == nullptr || point == nullptr) return;
  QPoint p = m_hWnd->mapFromGlobal(QPoint(point->x, point->y));
  *point = {p.x(), p.y()};
}

void CWnd::ClientToScreen(POINT* point) const {
  if (m_hWnd == nullptr || point == nullptr) return;
  QPoint p = m_hWnd->mapToGlobal(QPoint(point->x, point->y));
  *point = {p.x(), p.y()};
}

void CWnd::GetClientRect(RECT* rect) const {
  if (rect == nullptr) return;
  *rect = {0, 0, 0, 0};
  if (m_hWnd != nullptr) *rect = {0, 0, m_hWnd->width(), m_hWnd->height()};
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (rect == nullptr) return;
  *rect = {0, 0, 0, 0};
  if (m_hWnd == nullptr) return;
  // Starts from the widget's inner corner, so a top-level window's frame is not counted. Right and
  // bottom lie one past the last pixel: a widget at (100, 50) of 300 by 200 gives 100, 50, 400,
  // 250.
  QPoint topLeft = m_hWnd->mapToGlobal(QPoint(0, 0));
  *rect = {topLeft.x(), topLeft.y(), topLeft.x() + m_hWnd->width(), topLeft.y() + m_hWnd->height()};
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The low word carries the control's id and the high word the notification code: 0x03000005
      // is EN_CHANGE from control 5.
      return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: {
      LRESULT result = 0;
      // The answer travels through result, which stays 0 unless the handler sets it; the handler's
      // return value is not used.
      OnNotify(static_cast<UINT>(wParam), static_cast<UINT>(lParam), &result);
      return result;
    }
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    default:
      return 0;
  }
}

BOOL CWnd::OnCommand(UINT, UINT) { return FALSE; }

BOOL CWnd::OnNotify(UINT, UINT, LRESULT*) { return FALSE; }

void CWnd::OnTimer(UINT_PTR) {}

// By default closing destroys the window; a class that must ask first overrides this.
void CWnd::OnClose() { DestroyWindow(); }
