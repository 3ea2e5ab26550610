/*
 * Runs a wizard: a modal window with one active page above a row of buttons. A button click
 * becomes WM_COMMAND, goes through WindowProc to OnCommand, and ends in Move, Finish or Cancel,
 * which ask the active page before acting. Page changes go through Activate, which makes a page's
 * window on first use and steps over pages that decline. Page handlers may add or remove pages or
 * end the sheet, so the code looks up indexes again and tests m_bEnded and m_hWnd after calling
 * them. DoModal must have created the window before pages can be activated or buttons changed.
 */
#include "platform/gui/property_sheet.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/qt_bridge.h"

namespace {

// Gives null while the sheet has no window, because the buttons are registered in DoModal and
// forgotten with the window; callers test for it.
QPushButton* Button(const CWnd& sheet, int id) {
  CWnd* item = sheet.GetDlgItem(id);
  return item != nullptr ? qobject_cast<QPushButton*>(item->GetSafeHwnd()) : nullptr;
}

// Guards the page walk against pages that refuse every activation.
constexpr int kMaxActivationSteps = 1000;

}  // namespace

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT nIDTemplate) : CDialog(nIDTemplate), m_psp{PSP_HASHELP} {}

// Leaving the sheet here keeps its page list free of a pointer to a dead object.
CPropertyPage::~CPropertyPage() {
  if (m_pSheet != nullptr) m_pSheet->RemovePage(this);
}

CWnd* CPropertyPage::GetParent() const { return m_pSheet; }

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// The page can be left only when UpdateData succeeds, so a failed data exchange keeps the user on
// it.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
void CPropertyPage::OnCancel() {}
void CPropertyPage::OnOK() {}

// ---- CPropertySheet ----

CPropertySheet::CPropertySheet(const std::u16string& caption, CWnd* pParentWnd, UINT iSelectPage)
    : m_psh{PSH_HASHELP}, m_strCaption(caption), m_nStartPage(iSelectPage) {
  m_pParentWnd = pParentWnd;
}

// The windows go first, while the page list is still whole. The pages outlive the sheet, so their
// back pointers are cleared to keep their destructors from calling into it.
CPropertySheet::~CPropertySheet() {
  DestroyWindow();
  for (CPropertyPage* page : m_pages) page->m_pSheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page == nullptr || GetPageIndex(page) >= 0) return;
  // A page belongs to one sheet at a time, since it has a single m_pSheet; joining this one takes
  // it out of the other.
  if (page->m_pSheet != nullptr) page->m_pSheet->RemovePage(page);
  page->m_pSheet = this;
  m_pages.push_back(page);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  const int index = GetPageIndex(page);
  if (index < 0) return;
  m_pages.erase(m_pages.begin() + index);
  page->m_pSheet = nullptr;
  page->DestroyWindow();
  // The page is already out of the list, so its old index now names its successor. Removing index
  // 1 of 4 shows the page that was at 2; removing index 3 of 4 gives min(3, 2) = 2, the new last
  // page. Clearing m_pActive first keeps Activate from calling OnKillActive on the removed page.
  if (page == m_pActive) {
    m_pActive = nullptr;
    // The platform's sheet shows a neighbour in place of a removed current page.
    if (m_hWnd != nullptr && !m_pages.empty()) Activate(std::min(index, GetPageCount() - 1), 1);
  }
}

// An index out of range becomes a null page, which is never in the list, so nothing happens.
void CPropertySheet::RemovePage(int index) { RemovePage(GetPage(index)); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return m_pages[static_cast<std::size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

BOOL CPropertySheet::SetActivePage(int index) { return Activate(index, 1); }

// Returns TRUE once a page has accepted. The direction matters only when a page declines: it tells
// which neighbour is tried next.
BOOL CPropertySheet::Activate(int index, int direction) {
  if (m_hWnd == nullptr || index < 0 || index >= GetPageCount()) return FALSE;
  CPropertyPage* old = m_pActive;
  // Activating the current page again skips OnKillActive but still runs its OnSetActive. A refusal
  // here leaves the sheet as it was.
  if (old != nullptr && old != GetPage(index) && old->m_hWnd != nullptr && !old->OnKillActive())
    return FALSE;
  auto* stack = static_cast<QStackedWidget*>(m_stack);
  for (int step = 0; step < kMaxActivationSteps && index >= 0 && index < GetPageCount(); ++step) {
    CPropertyPage* page = GetPage(index);
    m_pActive = page;
    // A page without a window is built now, and OnInitDialog runs once for that window. If the
    // template fails, the empty widget is deleted and the former page stays active.
    if (page->m_hWnd == nullptr) {
      auto* window = new QWidget(stack);
      if (!page->BuildFromTemplate(window)) {
        delete window;
        m_pActive = old;
        return FALSE;
      }
      stack->addWidget(window);
      page->OnInitDialog();
      // The handler may have ended the sheet or destroyed its window, and then the stack must not
      // be touched.
      if (m_bEnded || m_hWnd == nullptr) return FALSE;
    }
    const BOOL accepted = page->OnSetActive();
    if (m_bEnded || m_hWnd == nullptr) return FALSE;
    if (!accepted) {
      // OnSetActive may have shifted the list, so the step starts from the page's present
      // position. If page 2 declines after removing page 0, it now sits at 1 and the next one
      // tried is 2.
      const int at = GetPageIndex(page);
      index = (at >= 0 ? at : index) + (direction >= 0 ? 1 : -1);
      continue;
    }
    if (page->m_hWnd != nullptr) {
      stack->setCurrentWidget(page->m_hWnd);
      // The window grows to fit a larger page but does not shrink for a smaller one.
      m_hWnd->resize(m_hWnd->size().expandedTo(m_hWnd->sizeHint()));
    }
    UpdateHelpButton();
    return TRUE;
  }
  // No page took the activation: the one before stays.
  m_pActive = GetPageIndex(old) >= 0 ? old : nullptr;
  if (m_pActive != nullptr && m_pActive->m_hWnd != nullptr)
    stack->setCurrentWidget(m_pActive->m_hWnd);
  return FALSE;
}

void CPropertySheet::UpdateHelpButton() {
  if (QPushButton* help = Button(*this, IDHELP)) {
    help->setVisible((m_psh.dwFlags & PSH_HASHELP) != 0);
    help->setEnabled(m_pActive != nullptr && (m_pActive->m_psp.dwFlags & PSP_HASHELP) != 0);
  }
  if (QPushButton* apply = Button(*this, ID_APPLY_NOW))
    apply->setVisible((m_psh.dwFlags & PSH_NOAPPLYNOW) == 0);
}

// Sent as a message so that direct calls and posted PSM_SETWIZBUTTONS take the same way through
// WindowProc.
void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
  SendMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
}

void CPropertySheet::ApplyWizardButtons(DWORD dwFlags) {
  QPushButton* back = Button(*this, ID_WIZBACK);
  QPushButton* next = Button(*this, ID_WIZNEXT);
  QPushButton* finish = Button(*this, ID_WIZFINISH);
  if (back == nullptr || next == nullptr || finish == nullptr) return;
  back->setEnabled((dwFlags & PSWIZB_BACK) != 0);
  // Flags 3 (Back and Next) show Next; flags 5 (Back and Finish) show Finish in its place. After
  // SetFinishText, Finish stays whatever the flags say.
  const bool showFinish = m_bFinishText || (dwFlags & PSWIZB_FINISH) != 0;
  back->setVisible(!m_bFinishText);
  next->setVisible(!m_bFinishText && !showFinish);
  next->setEnabled((dwFlags & PSWIZB_NEXT) != 0);
  finish->setVisible(showFinish);
  finish->setEnabled(true);
  finish->setDefault(showFinish);
  next->setDefault(!showFinish);
}

void CPropertySheet::SetFinishText(const std::u16string& text) {
  QPushButton* finish = Button(*this, ID_WIZFINISH);
  if (finish == nullptr) return;
  m_bFinishText = TRUE;
  finish->setText(platform::gui::ToQString(text));
  for (int id : {ID_WIZBACK, ID_WIZNEXT}) {
    if (QPushButton* b = Button(*this, id)) b->hide();
  }
  finish->show();
  finish->setEnabled(true);
  finish->setDefault(true);
}

// TRUE means the button is known, not that the page agreed to the move.
BOOL CPropertySheet::PressButton(int nButton) {
  switch (nButton) {
    case PSBTN_BACK:
      Move(-1);
      return TRUE;
    case PSBTN_NEXT:
      Move(1);
      return TRUE;
    case PSBTN_FINISH:
      Finish();
      return TRUE;
    case PSBTN_CANCEL:
      Cancel();
      return TRUE;
    default:
      return FALSE;
  }
}

void CPropertySheet::Move(int direction) {
  CPropertyPage* page = m_pActive;
  if (page == nullptr) return;
  const LRESULT go = direction > 0 ? page->OnWizardNext() : page->OnWizardBack();
  // The handler may have ended the sheet itself; otherwise -1 keeps the page.
  if (m_bEnded || m_hWnd == nullptr || go == -1) return;
  int target = -1;
  if (go == 0) {
    // The position is read after the handler, which may have removed pages before this one.
    const int at = GetPageIndex(page);
    if (at >= 0) target = at + direction;
  } else {
    // A template id that no page has leaves the target at -1, and the sheet stays where it is.
    for (int i = 0; i < GetPageCount(); ++i) {
      if (static_cast<LRESULT>(GetPage(i)->GetTemplateId()) == go) {
        target = i;
        break;
      }
    }
  }
  if (target >= 0 && target < GetPageCount()) Activate(target, direction);
}

void CPropertySheet::Finish() {
  if (m_pActive != nullptr && !m_pActive->OnWizardFinish()) return;
  // OnWizardFinish may have called EndDialog with its own result, which must not be overwritten.
  if (!m_bEnded) EndDialog(ID_WIZFINISH);
}

void CPropertySheet::Cancel() {
  CPropertyPage* page = m_pActive;
  if (page != nullptr && !page->OnQueryCancel()) return;
  if (page != nullptr) page->OnCancel();
  if (!m_bEnded) EndDialog(IDCANCEL);
}

// Works before the modal loop exists too: m_bEnded then keeps DoModal from starting it.
void CPropertySheet::EndDialog(int nEndID) {
  m_nResult = nEndID;
  m_bEnded = TRUE;
  if (m_pLoop != nullptr) static_cast<QEventLoop*>(m_pLoop)->exit(0);
}

BOOL CPropertySheet::OnInitDialog() {
  UpdateHelpButton();
  // The default buttons are set before the first activation so that the page's OnSetActive can
  // change them.
  ApplyWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // A start index past the end is cut to the page count, which Activate rejects: 9 with 3 pages
  // becomes 3, and page 0 is tried instead.
  if (!Activate(static_cast<int>(std::min<UINT>(m_nStartPage, GetPageCount())), 1) &&
      GetPageCount() > 0 && m_pActive == nullptr && !m_bEnded) {
    Activate(0, 1);
  }
  return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || m_hWnd != nullptr)
    return -1;
  SetWizardMode();
  auto* window = new platform::gui::DialogWindow(this);
  AdoptWindow(window);
  window->setWindowTitle(platform::gui::ToQString(m_strCaption));
  auto* column = new QVBoxLayout(window);
  auto* stack = new QStackedWidget(window);
  m_stack = stack;
  column->addWidget(stack, 1);
  auto* line = new QFrame(window);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  struct Spec {
    int id;
    const char* text;
  };
  for (const Spec& spec :
       {Spec{ID_WIZBACK, "< Back"}, Spec{ID_WIZNEXT, "Next >"}, Spec{ID_WIZFINISH, "Finish"},
        Spec{IDCANCEL, "Cancel"}, Spec{IDHELP, "Help"}, Spec{ID_APPLY_NOW, "Apply"}}) {
    if (spec.id == IDCANCEL) row->addSpacing(12);
    auto* button = new QPushButton(QString::fromLatin1(spec.text), window);
    // Without this, a focused button would become the one Enter presses; ApplyWizardButtons makes
    // that choice.
    button->setAutoDefault(false);
    button->setProperty(platform::gui::kControlKindProperty,
                        static_cast<int>(platform::gui::ControlKind::PushButton));
    const int id = spec.id;
    QObject::connect(button, &QPushButton::clicked, window, [this, id] {
      DispatchToWindow(this, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), 0);
    });
    row->addWidget(button);
    RegisterControl(spec.id, button);
  }
  column->addLayout(row);
  Button(*this, ID_WIZFINISH)->hide();

  // Reset before OnInitDialog, since a page may already end the sheet there. IDCANCEL is the
  // result if the window goes away without EndDialog.
  m_bEnded = FALSE;
  m_bFinishText = FALSE;
  m_nResult = IDCANCEL;
  OnInitDialog();
  if (!m_bEnded && m_hWnd != nullptr) {
    window->setWindowModality(Qt::ApplicationModal);
    window->adjustSize();
    platform::gui::PlaceOver(window, m_pParentWnd);
    window->show();
    QEventLoop loop;
    m_pLoop = &loop;
    // An exit requested before exec would have no effect on the loop, so the flag is tested once
    // more.
    if (!m_bEnded) loop.exec();
    m_pLoop = nullptr;
  }
  const int result = m_nResult;
  DestroyWindow();
  return result;
}

// Stops a running modal loop so that DoModal can return, and lets the pages drop their windows
// before the stack that holds them goes.
BOOL CPropertySheet::DestroyWindow() {
  if (m_pLoop != nullptr) static_cast<QEventLoop*>(m_pLoop)->exit(0);
  for (CPropertyPage* page : m_pages) page->DestroyWindow();
  m_pActive = nullptr;
  m_stack = nullptr;
  return CWnd::DestroyWindow();
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_SETWIZBUTTONS:
      ApplyWizardButtons(static_cast<DWORD>(lParam));
      return 0;
    case PSM_PRESSBUTTON:
      return PressButton(static_cast<int>(wParam));
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

BOOL CPropertySheet::OnCommand(UINT nID, UINT nCode) {
  if (nCode != BN_CLICKED) return FALSE;
  switch (static_cast<int>(nID)) {
    case ID_WIZBACK:
      Move(-1);
      return TRUE;
    case ID_WIZNEXT:
      Move(1);
      return TRUE;
    case ID_WIZFINISH:
      Finish();
      return TRUE;
    case IDCANCEL:
      Cancel();
      return TRUE;
    default:
      return FALSE;
  }
}

// Replaces the base handling, which would destroy the window without asking the page.
void CPropertySheet::OnClose() {
  m_nResult = IDCANCEL;
  Cancel();
}
