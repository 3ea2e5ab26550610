// CPageFinish: the last page of every run: "Update is finished." and one
// button, Finish captioned "OK"; no Cancel.
#pragma once
#include "platform/gui/property_sheet.h"

class CPageFinish : public CPropertyPage {
 public:
  CPageFinish();
  BOOL OnSetActive() override;
};
