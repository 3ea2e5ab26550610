// CProSheet: the wizard. A wizard-mode property sheet that owns every page,
// keeps what the pages share (community, printers added by address, the
// update file being processed, the USB bidirectional-support flag) and
// names its Next, Back and Cancel buttons in the interface language. It
// starts with one page, the edition's port-choice page, which adds and
// removes the transport pages.
#pragma once
#include <string>

#include "platform/gui/property_sheet.h"
#include "updater/engine/update_file.h"
#include "updater/ui/page_centro.h"
#include "updater/ui/page_choice.h"
#include "updater/ui/page_choice_marlit.h"
#include "updater/ui/page_choice_nvt.h"
#include "updater/ui/page_choice_qbt.h"
#include "updater/ui/page_finish.h"
#include "updater/ui/page_network.h"
#include "updater/ui/page_usb.h"

struct ManualPrinterNode;  // the network page's printers added by address

// The four editions' port-choice pages; which one the sheet starts with is
// fixed when the program is built.
enum class Edition { Choice, NVT, Marlit, Qbt };
inline constexpr Edition kBuiltInEdition = Edition::NVT;

// Transport pages per port: send page 2i and result page 2i + 1 of update file i.
inline constexpr int kTransportPages = 2 * kMaxUpdateFiles;

class CProSheet : public CPropertySheet {
 public:
  // Builds every page, then SetupWizardPages. `edition` other than the
  // built-in one serves tests and the screenshots.
  CProSheet(const std::u16string& caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0,
            Edition edition = kBuiltInEdition);
  // Frees the printers added by address and those carried over.
  ~CProSheet() override;

  void SetupWizardPages();
  // Posts the buttons' change to the sheet: it shows after the caller
  // returns to the event loop. Every page uses this one.
  void SetWizardButtons(DWORD dwFlags);
  // The send pages' rule for Next after their list changed: enabled once a
  // row is checked, disabled when none is; Back stays as it is.
  void SetNextByChecks(bool anyChecked);

  BOOL OnInitDialog() override;

  // The transport page `index` of the page array of choice port `port`
  // (CHOICE_PORT_*) and the fields the choice page sets on it; null for
  // none.
  CPropertyPage* TransportPage(int port, int index);
  TransportPageFields* TransportFields(int port, int index);

  // The community: the wide text and its 8-bit copy (the system code page,
  // at most 32 characters) that the searches pass on.
  void SetCommunity(const std::u16string& community);

  int m_bUsbBidiOff = 0;
  ManualPrinterNode* m_pManualPrinters = nullptr;
  int m_nManualPrinters = 0;
  std::u16string m_strCommunity;
  char m_szCommunity[33] = {};
  int m_nCurrentFile = 0;
  CPageChoice m_pageChoice;
  CPageChoiceNVT m_pageChoiceNVT;
  CPageChoiceMarlit m_pageChoiceMarlit;
  CPageChoiceQbt m_pageChoiceQbt;
  CPageFinish m_pageFinish;
  CPageNetwork m_pagesNetwork[kTransportPages];
  CPageUSB m_pagesUSB[kTransportPages];
  CPageCentro m_pagesCentro[kTransportPages];

 protected:
  void OnClose() override;

 private:
  Edition m_edition;
};

// The sheet of a page (its parent window).
CProSheet* SheetOf(const CPropertyPage& page);
