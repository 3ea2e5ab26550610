// CPageChoiceMarlit: the port-choice page of the edition of another edition
// (template 181): the page without the language choice, in English.
#pragma once
#include "updater/ui/page_choice_base.h"

class CPageChoiceMarlit : public CPageChoiceBase {
 public:
  CPageChoiceMarlit();

 protected:
  unsigned SecondPromptLine() const override;
  void InitLanguage() override;
};
