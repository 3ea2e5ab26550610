// CPageChoiceQbt: the port-choice page of the edition of another edition
// (template 182): the page without the language choice, in English.
#pragma once
#include "updater/ui/page_choice_base.h"

class CPageChoiceQbt : public CPageChoiceBase {
 public:
  CPageChoiceQbt();

 protected:
  unsigned SecondPromptLine() const override;
  void InitLanguage() override;
};
