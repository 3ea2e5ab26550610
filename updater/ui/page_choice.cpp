/*
 * Adds the language choice to the port-choice page. InitLanguage preselects the system's language,
 * and from then on each selection change goes through ApplyLanguage, which sets g_UILangID first
 * because every text lookup after it depends on that value.
 */
#include "updater/ui/page_choice.h"

#include "platform/language.h"
#include "updater/engine/res_string.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

std::uint16_t g_SystemPrimaryLang = 0;

CPageChoice::CPageChoice() : CPageChoiceBase(IDD_CHOICE) {}

void CPageChoice::DoDataExchange(CDataExchange* pDX) {
  CPageChoiceBase::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LANGUAGE_COMBO, m_comboLanguage);
}

unsigned CPageChoice::SecondPromptLine() const { return IDS_PROMPT_WILL_SEND_FIRST; }

void CPageChoice::InitLanguage() {
  g_SystemPrimaryLang = platform::primary_lang(platform::system_default_lang_id());
  // The template's own entries let the choice be made before the first reload.
  const int index = LanguageIndexForPrimary(g_SystemPrimaryLang);
  m_comboLanguage.SetCurSel(index);
  g_UILangID = LanguageOfIndex(index);
  ApplyLanguage();
}

BOOL CPageChoice::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_LANGUAGE_COMBO && nCode == CBN_SELCHANGE) {
    ApplyLanguage();
    return TRUE;
  }
  return CPageChoiceBase::OnCommand(nID, nCode);
}

void CPageChoice::ApplyLanguage() {
  // No selection (a template without the system's language) means English.
  g_UILangID = LanguageOfIndex(m_comboLanguage.GetCurSel());
  UpdateData(FALSE);
  // Comes after UpdateData, which writes m_strPrompt into the prompt control and would otherwise
  // overwrite the no-port message.
  if (UsablePorts() == 0) ShowNoUsablePort();

  CProSheet* sheet = Sheet();
  sheet->SetDlgItemText(ID_WIZNEXT, UiText(g_UILangID, IDS_BUTTON_NEXT));
  sheet->SetDlgItemText(ID_WIZBACK, UiText(g_UILangID, IDS_BUTTON_BACK));
  sheet->SetDlgItemText(IDCANCEL, UiText(g_UILangID, IDS_BUTTON_EXIT));

  SetPortTexts();
  SetDlgItemText(IDC_GROUP_LANGUAGE, UiText(g_UILangID, IDS_GROUP_LANGUAGE));
  SetDlgItemText(IDC_SELECT_LANGUAGE, UiText(g_UILangID, IDS_SELECT_LANGUAGE));

  // ResetContent drops the selection along with the entries, so it is saved here and restored once
  // the names are reloaded in the new language. Setting it from code sends no CBN_SELCHANGE, so
  // this does not call itself again.
  const int selected = m_comboLanguage.GetCurSel();
  m_comboLanguage.ResetContent();
  for (int i = 0; i < LanguageEntryCount(g_SystemPrimaryLang); ++i)
    m_comboLanguage.AddString(UiText(g_UILangID, kLanguageTable[i].text));
  m_comboLanguage.SetCurSel(selected);
}
