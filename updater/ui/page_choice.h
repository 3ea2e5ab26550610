// CPageChoice: the port-choice page with the choice of the interface
// language (template 132): a combobox of eleven languages, twelve on a
// Japanese system. Picking one sets g_UILangID and reloads every text of
// the page and the sheet's Next, Back and Cancel captions.
#pragma once
#include <cstdint>

#include "platform/gui/controls.h"
#include "updater/ui/page_choice_base.h"

// The primary language of the system's default language, taken by
// CPageChoice's initialisation.
extern std::uint16_t g_SystemPrimaryLang;

class CPageChoice : public CPageChoiceBase {
 public:
  CPageChoice();
  // g_UILangID from the combobox, then every text again; also the handler
  // of the combobox's selection change.
  void ApplyLanguage();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  unsigned SecondPromptLine() const override;
  void InitLanguage() override;

  CComboBox m_comboLanguage;
};
