/*
 * Maps Windows-style control calls onto Qt widgets. A method casts m_hWnd to the widget class it
 * needs, and a null or foreign window fails that cast and takes the neutral return. What a Qt
 * widget cannot give back as it was set, such as an icon handle or a reversed progress range, is
 * kept in dynamic properties on the widget itself; wrappers attached to the same control therefore
 * see the same values. Icons come from a cache shared by the whole process, which owns them until
 * the Qt application ends.
 */
#include "platform/gui/controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QTextEdit>
#include <algorithm>
#include <map>

#include "platform/gui/qt_bridge.h"

// An HICON is a bare pointer to one of these. The cache owns it, so a caller must not delete it.
struct IconResource {
  QIcon icon;
};

namespace {

using platform::gui::kIconProperty;

std::map<UINT, std::unique_ptr<IconResource>>& IconCache() {
  static std::map<UINT, std::unique_ptr<IconResource>> cache;
  return cache;
}

// Pixmaps must go before the application does.
void DropIcons() { IconCache().clear(); }

// A widget that was given no icon has no such property, and the empty QVariant reads as null.
HICON IconOf(const QWidget* w) {
  return static_cast<HICON>(w->property(kIconProperty).value<const void*>());
}

}  // namespace

// The same id gives the same handle while the cache lives, so handles can be compared. A missing
// icon is not remembered and is looked up again on the next call.
HICON LoadIconResource(UINT id) {
  auto& cache = IconCache();
  if (auto found = cache.find(id); found != cache.end()) return found->second.get();
  QSvgRenderer renderer(QStringLiteral(":/ganlet/icons/%1.svg").arg(id));
  if (!renderer.isValid()) return nullptr;
  // An empty cache means that the clean-up is not registered yet. Qt runs it as the application
  // object goes, which empties the cache, so the first icon under a later application registers it
  // again.
  if (cache.empty()) qAddPostRoutine(DropIcons);
  auto resource = std::make_unique<IconResource>();
  for (int size : {16, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    resource->icon.addPixmap(pixmap);
  }
  HICON handle = resource.get();
  cache.emplace(id, std::move(resource));
  return handle;
}

// ---- CButton ----

int CButton::GetCheck() const {
  auto* b = qobject_cast<QAbstractButton*>(m_hWnd);
  return b != nullptr && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
  auto* b = qobject_cast<QAbstractButton*>(m_hWnd);
  if (b == nullptr || !b->isCheckable()) return;
  // An exclusive group keeps one button checked; clearing one takes it
  // out of that rule for the moment.
  QButtonGroup* group = b->group();
  const bool exclusive = group != nullptr && group->exclusive();
  // Qt refuses to uncheck the checked button of an exclusive group. Checking needs no such step,
  // since the group then clears the other button itself.
  if (exclusive && nCheck != BST_CHECKED) group->setExclusive(false);
  b->setChecked(nCheck == BST_CHECKED);
  if (exclusive && nCheck != BST_CHECKED) group->setExclusive(true);
}

HICON CButton::SetIcon(HICON icon) {
  auto* b = qobject_cast<QAbstractButton*>(m_hWnd);
  if (b == nullptr) return nullptr;
  HICON old = IconOf(b);
  // The handle is stored beside the picture because a QIcon cannot be traced back to its
  // IconResource; the next SetIcon returns it as the old one.
  b->setProperty(kIconProperty, QVariant::fromValue<const void*>(icon));
  b->setIcon(icon != nullptr ? icon->icon : QIcon());
  b->setIconSize(QSize(32, 32));
  return old;
}

HICON CButton::GetIcon() const { return m_hWnd != nullptr ? IconOf(m_hWnd) : nullptr; }

// ---- CStatic ----

HICON CStatic::SetIcon(HICON icon) {
  auto* l = qobject_cast<QLabel*>(m_hWnd);
  if (l == nullptr) return nullptr;
  HICON old = IconOf(l);
  l->setProperty(kIconProperty, QVariant::fromValue<const void*>(icon));
  l->setPixmap(icon != nullptr ? icon->icon.pixmap(32, 32) : QPixmap());
  return old;
}

HICON CStatic::GetIcon() const { return m_hWnd != nullptr ? IconOf(m_hWnd) : nullptr; }

// ---- CEdit ----

namespace {
// A line edit's own largest length.
constexpr int kLargestEdit = 32767;
}  // namespace

// Zero and negative limits both become 32767. A multi-line edit is left as it is.
void CEdit::LimitText(int nChars) {
  if (auto* e = qobject_cast<QLineEdit*>(m_hWnd))
    e->setMaxLength(nChars > 0 ? nChars : kLargestEdit);
}

int CEdit::GetLimitText() const {
  auto* e = qobject_cast<QLineEdit*>(m_hWnd);
  return e != nullptr ? e->maxLength() : 0;
}

void CEdit::SetSel(int nStart, int nEnd) {
  if (auto* e = qobject_cast<QLineEdit*>(m_hWnd)) {
    // With "hello", (2, -1) gives end 5 and start 2, so three characters are selected. In (4, 2)
    // the start is pulled down to 2 and the selection is empty.
    const int length = static_cast<int>(e->text().size());
    const int end = nEnd < 0 ? length : std::min(nEnd, length);
    const int start = std::clamp(nStart, 0, end);
    e->setSelection(start, end - start);
  } else if (auto* t = qobject_cast<QTextEdit*>(m_hWnd)) {
    // textCursor() returns a copy, so nothing shows until setTextCursor. The first setPosition
    // places the anchor, and the later moves keep it.
    QTextCursor c = t->textCursor();
    c.setPosition(std::max(nStart, 0));
    c.movePosition(nEnd < 0 ? QTextCursor::End : QTextCursor::Start, QTextCursor::KeepAnchor);
    if (nEnd >= 0) c.setPosition(nEnd, QTextCursor::KeepAnchor);
    t->setTextCursor(c);
  }
}

void CEdit::GetSel(int& nStart, int& nEnd) const {
  nStart = nEnd = 0;
  if (auto* e = qobject_cast<QLineEdit*>(m_hWnd)) {
    if (e->hasSelectedText()) {
      nStart = e->selectionStart();
      nEnd = e->selectionEnd();
    } else {
      // Without a selection both ends report the caret.
      nStart = nEnd = e->cursorPosition();
    }
  }
}

BOOL CEdit::GetReadOnly() const {
  if (auto* e = qobject_cast<QLineEdit*>(m_hWnd)) return e->isReadOnly();
  if (auto* t = qobject_cast<QTextEdit*>(m_hWnd)) return t->isReadOnly();
  return FALSE;
}

// ---- CComboBox ----

int CComboBox::AddString(const std::u16string& text) {
  auto* c = qobject_cast<QComboBox*>(m_hWnd);
  if (c == nullptr) return CB_ERR;
  // Qt makes the first item added to an empty box current. The index from before, -1 in that case,
  // is put back after the insertion.
  const int keep = c->currentIndex();
  c->addItem(platform::gui::ToQString(text));
  // Adding never selects: the platform's list keeps "no selection".
  c->setCurrentIndex(keep);
  return c->count() - 1;
}

void CComboBox::ResetContent() {
  if (auto* c = qobject_cast<QComboBox*>(m_hWnd)) c->clear();
}

int CComboBox::GetCount() const {
  auto* c = qobject_cast<QComboBox*>(m_hWnd);
  return c != nullptr ? c->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* c = qobject_cast<QComboBox*>(m_hWnd);
  return c != nullptr && c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
  auto* c = qobject_cast<QComboBox*>(m_hWnd);
  if (c == nullptr) return CB_ERR;
  // An index out of range clears the selection and reports CB_ERR, so -1 returns CB_ERR although
  // the clearing worked.
  if (nSelect < 0 || nSelect >= c->count()) {
    c->setCurrentIndex(-1);
    return CB_ERR;
  }
  c->setCurrentIndex(nSelect);
  return nSelect;
}

std::u16string CComboBox::GetLBText(int nIndex) const {
  auto* c = qobject_cast<QComboBox*>(m_hWnd);
  if (c == nullptr || nIndex < 0 || nIndex >= c->count()) return {};
  return platform::gui::FromQString(c->itemText(nIndex));
}

// ---- CProgressCtrl ----

void CProgressCtrl::SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
  if (bar == nullptr) return;
  // A bar whose ends are equal or reversed is drawn full or empty; the
  // range itself is kept as given.
  bar->setProperty("ganletLower", nLower);
  bar->setProperty("ganletUpper", nUpper);
  // Applies the new range to the old position and redraws. The two properties must be set before
  // this, because SetPos reads them through GetRange.
  SetPos(GetPos());
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  nLower = nUpper = 0;
  auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
  if (bar == nullptr) return;
  QVariant lower = bar->property("ganletLower");
  nLower = lower.isValid() ? lower.toInt() : bar->minimum();
  QVariant upper = bar->property("ganletUpper");
  nUpper = upper.isValid() ? upper.toInt() : bar->maximum();
}

int CProgressCtrl::GetPos() const {
  auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
  if (bar == nullptr) return 0;
  // The widget's own value is no substitute once SetPos has run: a range of 5 to 5 is drawn as 1
  // of 1 while the position is 5.
  QVariant pos = bar->property("ganletPos");
  return pos.isValid() ? pos.toInt() : bar->value();
}

int CProgressCtrl::SetPos(int nPos) {
  auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
  if (bar == nullptr) return 0;
  const int old = GetPos();
  int lower = 0;
  int upper = 0;
  GetRange(lower, upper);
  // std::clamp needs its bounds in order, and a range may be reversed: with 100 to 0, position 150
  // becomes 100.
  const int pos = std::clamp(nPos, std::min(lower, upper), std::max(lower, upper));
  bar->setProperty("ganletPos", pos);
  if (lower == upper) {
    // Qt draws a bar without room as busy; this one is full.
    bar->setRange(0, 1);
    bar->setValue(1);
  } else {
    bar->setRange(std::min(lower, upper), std::max(lower, upper));
    bar->setValue(pos);
  }
  return old;
}

int CProgressCtrl::SetStep(int nStep) {
  auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
  if (bar == nullptr) return 0;
  const int old = bar->property(platform::gui::kStepProperty).toInt();
  bar->setProperty(platform::gui::kStepProperty, nStep);
  return old;
}

int CProgressCtrl::StepIt() {
  auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
  if (bar == nullptr) return 0;
  const int old = GetPos();
  int lower = 0;
  int upper = 0;
  GetRange(lower, upper);
  // The sum is made in 64 bits, so a large step near the end of the int range cannot overflow. In
  // a range of 0 to 100, 95 plus 10 gives 105, which wraps to 0 + 105 % 100 = 5.
  const long long step = bar->property(platform::gui::kStepProperty).toInt();
  long long pos = static_cast<long long>(old) + step;
  // Past the upper end the bar starts again from the lower end.
  if (upper > lower && pos > upper)
    pos = lower + (pos - lower) % (static_cast<long long>(upper) - lower);
  // A negative step wraps the other way: 5 minus 10 gives -5, which becomes 100 - 5 % 100 = 95.
  // Equal or reversed ends skip both wraps and leave the limit to SetPos.
  if (upper > lower && pos < lower)
    pos = upper - (lower - pos) % (static_cast<long long>(upper) - lower);
  SetPos(static_cast<int>(pos));
  return old;
}

// ---- CIPAddressCtrl ----

namespace platform::gui {

IpAddressWidget::IpAddressWidget(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) row->addWidget(new QLabel(QStringLiteral("."), this));
    fields_[i] = new QLineEdit(this);
    fields_[i]->setMaxLength(3);
    fields_[i]->setValidator(new QIntValidator(0, 255, fields_[i]));
    fields_[i]->setAlignment(Qt::AlignCenter);
    fields_[i]->setFixedWidth(fields_[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000")) +
                              12);
    row->addWidget(fields_[i]);
  }
  row->addStretch(1);
  // Focus given to the whole control lands in the first field.
  setFocusProxy(fields_[0]);
}

}  // namespace platform::gui

// Field i takes the byte at bit 24 - 8 * i: 0xC0A80001 fills in 192, 168, 0 and 1.
void CIPAddressCtrl::SetAddress(DWORD address) {
  auto* w = dynamic_cast<platform::gui::IpAddressWidget*>(m_hWnd);
  if (w == nullptr) return;
  for (int i = 0; i < 4; ++i)
    w->Field(i)->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  address = 0;
  auto* w = dynamic_cast<platform::gui::IpAddressWidget*>(m_hWnd);
  if (w == nullptr) return 0;
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int value = w->Field(i)->text().toInt(&ok);
    if (ok) {
      ++filled;
      // The validator governs typing, not text set by code, so the clamp keeps a value from
      // spilling into the neighbouring byte. Fields "10", "", "0", "5" give 0x0A000005 and a count
      // of 3.
      address |= static_cast<DWORD>(std::clamp(value, 0, 255)) << (24 - 8 * i);
    }
  }
  return filled;
}

void CIPAddressCtrl::ClearAddress() {
  auto* w = dynamic_cast<platform::gui::IpAddressWidget*>(m_hWnd);
  if (w == nullptr) return;
  for (int i = 0; i < 4; ++i) w->Field(i)->clear();
}

BOOL CIPAddressCtrl::IsBlank() const {
  DWORD ignored = 0;
  return GetAddress(ignored) == 0;
}
