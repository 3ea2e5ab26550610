/*
 * Binds the shared port-choice page to template IDD_CHOICE_MARLIT and answers both language hooks
 * in English.
 */
#include "updater/ui/page_choice_marlit.h"

#include "updater/ui/resource.h"

CPageChoiceMarlit::CPageChoiceMarlit() : CPageChoiceBase(IDD_CHOICE_MARLIT) {}

unsigned CPageChoiceMarlit::SecondPromptLine() const { return EnglishSecondPromptLine(); }

void CPageChoiceMarlit::InitLanguage() { InitEnglish(); }
