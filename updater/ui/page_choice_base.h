// What the four editions' port-choice pages share: the first page of the
// wizard. It shows the three ports as icon radio buttons, hides those the
// configuration does not offer, greys out those whose transport did not
// start, preselects one, and on Next adds two transport pages per update
// file for the chosen port (a send page and a result page); coming back
// with Back removes them again. The editions differ in their template and
// in the language choice (CPageChoice has one, the others use English).
#pragma once
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/property_sheet.h"

class CGanletApp;
class CProSheet;

class CPageChoiceBase : public CPropertyPage {
 public:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;

  // Builds the title line of transport page `index` (of update file index / 2).
  void SetPageTitle(int index, std::u16string& title) const;

  // The chosen port (CHOICE_PORT_*): the preselected one, then the one
  // chosen with the last Next.
  int GetPortIndex() const { return m_nPortIndex; }

 protected:
  explicit CPageChoiceBase(UINT nIDTemplate);
  void DoDataExchange(CDataExchange* pDX) override;

  // The second line of the first network or USB send page's prompt.
  virtual unsigned SecondPromptLine() const = 0;
  // Sets the interface language and the page's texts (end of OnInitDialog).
  virtual void InitLanguage() = 0;

  // The editions without a language choice: English, and the page's own
  // texts only (the sheet names its buttons itself).
  static unsigned EnglishSecondPromptLine();
  void InitEnglish();

  // Only Finish ("OK") and text 160 when no port is usable; no Cancel.
  void ShowNoUsablePort();
  // The labels, group box and warnings of the ports.
  void SetPortTexts();
  CProSheet* Sheet() const;
  int UsablePorts() const;

  std::u16string m_strPrompt;
  CGanletApp* m_pApp = nullptr;
  int m_nPortIndex = 0;
  CButton* m_pRadio[3] = {};  // by port index
};
