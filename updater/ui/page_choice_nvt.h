// CPageChoiceNVT: the port-choice page of the edition built into this program
// (template 180): the page without the language choice, in English.
#pragma once
#include "updater/ui/page_choice_base.h"

class CPageChoiceNVT : public CPageChoiceBase {
 public:
  CPageChoiceNVT();

 protected:
  unsigned SecondPromptLine() const override;
  void InitLanguage() override;
};
