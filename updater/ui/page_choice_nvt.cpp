/*
 * Gives the shared port-choice page template IDD_CHOICE_NVT and forwards both language hooks to
 * the English helpers.
 */
#include "updater/ui/page_choice_nvt.h"

#include "updater/ui/resource.h"

CPageChoiceNVT::CPageChoiceNVT() : CPageChoiceBase(IDD_CHOICE_NVT) {}

unsigned CPageChoiceNVT::SecondPromptLine() const { return EnglishSecondPromptLine(); }

void CPageChoiceNVT::InitLanguage() { InitEnglish(); }
