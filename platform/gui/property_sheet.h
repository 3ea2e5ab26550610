// CPropertySheet in wizard mode and CPropertyPage: the wizard's frame. The
// sheet is a top-level window with the active page above a row of buttons:
// Back (ID_WIZBACK), Next (ID_WIZNEXT), Finish (ID_WIZFINISH), Cancel
// (IDCANCEL), Help (IDHELP, only while PSH_HASHELP is set; enabled on pages
// with PSP_HASHELP) and Apply (ID_APPLY_NOW, unless PSH_NOAPPLYNOW is set).
// The buttons are controls of the sheet: GetDlgItem reaches them by id.
//
// Contracts:
// - Pages are the caller's objects; the sheet keeps pointers in order.
//   AddPage appends (a page already held is not added twice); RemovePage
//   removes and destroys the page's window, so a page added again runs
//   OnInitDialog again when next shown. A page's window is made when the page
//   first becomes active: OnInitDialog, then OnSetActive.
// - Moving: Next asks the active page's OnWizardNext (Back: OnWizardBack):
//   -1 stays, 0 goes to the neighbouring page, a template id goes to the
//   first page with that template. The page left gets OnKillActive (FALSE
//   stays), the new page OnSetActive (FALSE moves on in the same direction).
//   Pages may add and remove pages in these handlers; the new active page is
//   known to the sheet before its OnSetActive runs.
// - Finish asks OnWizardFinish; TRUE ends the sheet with ID_WIZFINISH.
//   Cancel, Esc and the close box (WM_CLOSE, OnClose) ask the active page's
//   OnQueryCancel; TRUE runs its OnCancel and ends the sheet with IDCANCEL.
//   EndDialog ends it with any result.
// - SetWizardButtons applies PSWIZB_* at once (PSM_SETWIZBUTTONS sent):
//   Back enabled with PSWIZB_BACK; with PSWIZB_FINISH the Finish button takes
//   Next's place, else Next shows, enabled with PSWIZB_NEXT. A page that
//   wants the change after it returns posts PSM_SETWIZBUTTONS itself.
// - SetFinishText shows Finish with that text and hides Back and Next for
//   the rest of the run.
// - DoModal runs OnInitDialog (the base shows the start page) and then the
//   modal loop; it returns the end result, or -1 when the window could not be
//   made. The sheet's window is destroyed when DoModal returns.
#pragma once
#include <string>
#include <vector>

#include "platform/gui/dialog.h"

// Sheet and page flags.
constexpr DWORD PSH_WIZARD = 0x0020;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSP_HASHELP = 0x0020;

// Wizard buttons.
constexpr DWORD PSWIZB_BACK = 1;
constexpr DWORD PSWIZB_NEXT = 2;
constexpr DWORD PSWIZB_FINISH = 4;

// Messages of the sheet.
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;

// PSM_PRESSBUTTON's buttons.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// Button ids of the sheet.
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

struct PROPSHEETHEADER {
  DWORD dwFlags;
};
struct PROPSHEETPAGE {
  DWORD dwFlags;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT nIDTemplate);
  ~CPropertyPage() override;

  PROPSHEETPAGE m_psp;  // PSP_HASHELP set at construction

  // The sheet holding the page.
  CWnd* GetParent() const override;
  CPropertySheet* GetSheet() const { return m_pSheet; }

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  // -1 stay, 0 the next (previous) page, else the template id of the page to go to.
  virtual LRESULT OnWizardNext();
  virtual LRESULT OnWizardBack();
  virtual BOOL OnWizardFinish();
  virtual BOOL OnQueryCancel();
  void OnCancel() override;  // the base does nothing: the sheet ends itself
  void OnOK() override;      // the base does nothing

 private:
  friend class CPropertySheet;
  CPropertySheet* m_pSheet = nullptr;
};

class CPropertySheet : public CWnd {
 public:
  CPropertySheet(const std::u16string& caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;

  PROPSHEETHEADER m_psh;  // PSH_HASHELP set at construction

  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;  // -1 when not held
  CPropertyPage* GetActivePage() const { return m_pActive; }
  int GetActiveIndex() const { return GetPageIndex(m_pActive); }
  BOOL SetActivePage(int index);

  void SetWizardButtons(DWORD dwFlags);
  void SetFinishText(const std::u16string& text);
  // As if the button were pressed.
  BOOL PressButton(int nButton);

  virtual INT_PTR DoModal();
  void EndDialog(int nEndID);
  BOOL DestroyWindow() override;

  virtual BOOL OnInitDialog();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // The close box: the class library's handling of a modal sheet: the
  // result becomes IDCANCEL and Cancel is pressed.
  void OnClose() override;

  std::u16string m_strCaption;
  UINT m_nStartPage;

 private:
  BOOL Activate(int index, int direction);
  void ApplyWizardButtons(DWORD dwFlags);
  void UpdateHelpButton();
  void Move(int direction);
  void Finish();
  void Cancel();

  std::vector<CPropertyPage*> m_pages;
  CPropertyPage* m_pActive = nullptr;
  HWND m_stack = nullptr;  // the pages' area
  BOOL m_bFinishText = FALSE;
  BOOL m_bEnded = FALSE;
  int m_nResult = 0;
  void* m_pLoop = nullptr;
};
