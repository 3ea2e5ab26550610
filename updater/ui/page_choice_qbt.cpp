/*
 * Gives the shared port-choice page template IDD_CHOICE_QBT and forwards both language hooks to
 * the English helpers.
 */
#include "updater/ui/page_choice_qbt.h"

#include "updater/ui/resource.h"

CPageChoiceQbt::CPageChoiceQbt() : CPageChoiceBase(IDD_CHOICE_QBT) {}

unsigned CPageChoiceQbt::SecondPromptLine() const { return EnglishSecondPromptLine(); }

void CPageChoiceQbt::InitLanguage() { InitEnglish(); }
