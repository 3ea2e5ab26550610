/*
 * Turns a registered table of dialog descriptions into live Qt widgets. A lookup picks the entry
 * for an id and the system's language; building then walks that entry's controls in order, makes
 * each widget and places it in the dialog's grid or in a group box's grid. User actions travel
 * back to the dialog object as WM_COMMAND or WM_NOTIFY messages carrying the control's id. The
 * order of controls matters, because a group box's grid has to exist before its members and a
 * radio button joins the group opened last.
 */
#include "platform/gui/dialog_template.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>
#include <map>

#include "platform/gui/controls.h"
#include "platform/gui/qt_bridge.h"
#include "platform/language.h"

namespace platform::gui {
namespace {

// A view and not a copy, so the registered array has to stay alive. Until a table is set it is
// empty and lookups give null.
std::span<const DialogTemplate> g_templates;

void Command(CWnd* target, int id, UINT code) {
  DispatchToWindow(target, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code), 0);
}

// lParam holds the code itself, not the pointer to an NMHDR that Windows sends, so a receiver must
// read it as a number.
void Notify(CWnd* target, int id, UINT code) {
  DispatchToWindow(target, WM_NOTIFY, static_cast<WPARAM>(id), static_cast<LPARAM>(code));
}

// Creates the widget as a child of parent, wires its signals, then applies the settings the kinds
// share. radioGroup is carried from call to call and replaced when a new group starts. The
// connections end with parent, but target is captured as a bare pointer and must live as long as
// signals can fire.
QWidget* MakeControl(const ControlTemplate& c, QWidget* parent, CWnd* target,
                     QButtonGroup*& radioGroup) {
  const QString text = c.text != nullptr ? ToDisplay(c.text) : QString();
  const int id = c.id;
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* b = new QPushButton(text, parent);
      // Qt would otherwise let Enter press whichever button of a dialog has the focus.
      b->setAutoDefault(false);
      b->setDefault(c.kind == ControlKind::DefPushButton);
      QObject::connect(b, &QPushButton::clicked, parent,
                       [target, id] { Command(target, id, BN_CLICKED); });
      w = b;
      break;
    }
    case ControlKind::RadioButton: {
      auto* b = new QRadioButton(c.flags & kIconOnly ? QString() : text, parent);
      // Auto-exclusion works among all siblings of one parent and would merge separate groups in
      // the same grid; the QButtonGroup does the job instead.
      b->setAutoExclusive(false);
      // The first radio button opens a group even without kGroup. Four buttons flagged kGroup, 0,
      // kGroup, 0 make two groups of two.
      if ((c.flags & kGroup) || radioGroup == nullptr) radioGroup = new QButtonGroup(parent);
      radioGroup->addButton(b);
      QObject::connect(b, &QRadioButton::clicked, parent,
                       [target, id] { Command(target, id, BN_CLICKED); });
      w = b;
      break;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(text, parent);
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap((c.flags & kWrap) != 0);
      if (c.flags & kCenter) l->setAlignment(Qt::AlignCenter);
      // A text given the room left over starts at its top.
      if ((c.flags & kGrow) && !(c.flags & kCenter)) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
      }
      if (c.flags & kBold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
      }
      w = l;
      break;
    }
    case ControlKind::Icon: {
      auto* l = new QLabel(parent);
      l->setAlignment(Qt::AlignCenter);
      l->setFixedSize(36, 36);
      w = l;
      break;
    }
    case ControlKind::GroupBox:
      w = new QGroupBox(text, parent);
      break;
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
      auto* e = new QLineEdit(text, parent);
      e->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
      // The initial text was set by the constructor, before this connection, so it sends no
      // message. Later changes do, whether typed or made with setText.
      QObject::connect(e, &QLineEdit::textChanged, parent, [target, id] {
        Command(target, id, EN_UPDATE);
        Command(target, id, EN_CHANGE);
      });
      w = e;
      break;
    }
    case ControlKind::MultiLineReadOnlyEdit: {
      auto* e = new QTextEdit(parent);
      e->setReadOnly(true);
      e->setAcceptRichText(false);
      e->setFrameShape(QFrame::NoFrame);
      e->setProperty(kCenterProperty, (c.flags & kCenter) != 0);
      QPalette p = e->palette();
      p.setColor(QPalette::Base, p.color(QPalette::Window));
      e->setPalette(p);
      e->setPlainText(text);
      w = e;
      break;
    }
    case ControlKind::ComboBox: {
      auto* cb = new QComboBox(parent);
      cb->setEditable(false);
      if (!text.isEmpty()) cb->addItems(text.split(QLatin1Char('\n')));
      // Qt selects the first entry when filling an empty combobox; -1 leaves nothing selected.
      cb->setCurrentIndex(-1);
      // activated fires for the user's choice only, so setting the index from code sends no
      // CBN_SELCHANGE.
      QObject::connect(cb, &QComboBox::activated, parent,
                       [target, id] { Command(target, id, CBN_SELCHANGE); });
      w = cb;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setProperty(kStepProperty, 10);
      w = bar;
      break;
    }
    case ControlKind::IpAddress:
      w = new IpAddressWidget(parent);
      break;
    case ControlKind::ListView: {
      auto* list = new ListViewWidget(parent);
      list->onClick = [target, id](QPoint global) {
        // The position is noted first, so that the handler of NM_CLICK can already ask for it.
        NoteMessagePos(global);
        Notify(target, id, NM_CLICK);
      };
      QObject::connect(list->header(), &QHeaderView::sectionClicked, parent,
                       [target, id] { Notify(target, id, HDN_ITEMCLICK); });
      w = list;
      break;
    }
  }
  w->setProperty(kControlKindProperty, static_cast<int>(c.kind));
  if ((c.flags & kIconOnly) && c.kind == ControlKind::RadioButton) {
    // The button shows no text, so its text is kept as a property, and its display form names it
    // for screen readers.
    w->setProperty(kWindowTextProperty, ToQString(c.text != nullptr ? c.text : u""));
    w->setAccessibleName(text);
  }
  if (c.icon != 0) {
    if (HICON icon = LoadIconResource(static_cast<UINT>(c.icon))) {
      if (c.kind == ControlKind::Icon) {
        CStatic s;
        s.Attach(w);
        s.SetIcon(icon);
      } else if (c.kind == ControlKind::RadioButton || c.kind == ControlKind::PushButton) {
        CButton b;
        b.Attach(w);
        b.SetIcon(icon);
      }
    }
  }
  const QFontMetrics metrics(w->font());
  if (c.minChars > 0) w->setMinimumWidth(metrics.averageCharWidth() * c.minChars);
  // With 3 lines and a line spacing of 15 pixels the least height is 3 * 15 + 8 = 53.
  if (c.minLines > 0) w->setMinimumHeight(metrics.lineSpacing() * c.minLines + 8);
  if (c.kind == ControlKind::MultiLineReadOnlyEdit && !(c.flags & kGrow)) {
    // A prompt keeps its lines' height; the room left goes to growing controls.
    w->setMaximumHeight(metrics.lineSpacing() * std::max(c.minLines, 2) + 8);
    w->setSizePolicy(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  }
  if (c.flags & kExpand) {
    QSizePolicy policy = w->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    w->setSizePolicy(policy);
  }
  if (c.flags & kDisabled) w->setEnabled(false);
  // An explicit hide() outlasts the showing of the dialog; children not hidden this way appear
  // with it.
  if (c.flags & kHidden) w->hide();
  return w;
}

}  // namespace

void SetDialogTemplates(std::span<const DialogTemplate> table) { g_templates = table; }

std::span<const DialogTemplate> GetDialogTemplates() { return g_templates; }

// A match in the system's language wins wherever it stands in the table, so a neutral entry is
// only remembered until the loop ends. Among equals the first counts.
const DialogTemplate* FindDialogTemplate(int id) {
  const std::uint16_t primary = platform::primary_lang(platform::system_default_lang_id());
  const DialogTemplate* neutral = nullptr;
  for (const DialogTemplate& t : g_templates) {
    if (t.id != id) continue;
    if (t.lang == primary) return &t;
    if (t.lang == 0 && neutral == nullptr) neutral = &t;
  }
  return neutral;
}

// Calls add once per control in template order, after placing it, also for hidden ones and those
// with IDC_STATIC. The window must not have a layout yet, since Qt refuses a second one.
void BuildTemplate(QWidget* window, const DialogTemplate& tmpl, CWnd* target,
                   const std::function<void(int id, QWidget* control)>& add) {
  auto* top = new QGridLayout(window);
  std::map<int, QGridLayout*> grids;  // group box id -> its grid
  QButtonGroup* radioGroup = nullptr;
  for (const ControlTemplate& c : tmpl.controls) {
    QGridLayout* grid = top;
    QWidget* parent = window;
    if (c.group != 0) {
      // A group id without a grid so far leaves the control in the dialog's own grid.
      auto found = grids.find(c.group);
      if (found != grids.end()) {
        grid = found->second;
        parent = grid->parentWidget();
      }
    }
    QWidget* w = MakeControl(c, parent, target, radioGroup);
    // Icons sit at the top of their cell, beside the first line of the text.
    grid->addWidget(w, c.row, c.column, c.rowSpan, c.columnSpan,
                    c.kind == ControlKind::Icon ? Qt::AlignTop : Qt::Alignment());
    if (c.flags & kExpand) grid->setColumnStretch(c.column, 1);
    // A control at row 2 that spans 3 rows stretches row 4, its last.
    if (c.flags & kGrow) grid->setRowStretch(c.row + c.rowSpan - 1, 1);
    // Boxes with IDC_STATIC share one id, so no member could name them and they get no grid.
    if (c.kind == ControlKind::GroupBox && c.id != IDC_STATIC) grids[c.id] = new QGridLayout(w);
    add(c.id, w);
  }
  if (tmpl.minChars > 0)
    window->setMinimumWidth(QFontMetrics(window->font()).averageCharWidth() * tmpl.minChars);
  if (tmpl.caption != nullptr) window->setWindowTitle(ToQString(tmpl.caption));
}

}  // namespace platform::gui
