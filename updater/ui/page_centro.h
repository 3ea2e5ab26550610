// CPageCentro: the wizard's page for the parallel port ("LPT1").
// The choice page adds a send page and a result page of this class per
// update file. Until its sending is built it shows its title
// line and prompt only; Next moves on without sending anything.
#pragma once
#include "platform/gui/property_sheet.h"
#include "updater/ui/transport_page_fields.h"

class CPageCentro : public CPropertyPage, public TransportPageFields {
 public:
  CPageCentro();

 protected:
  // The prompt and the title line.
  void DoDataExchange(CDataExchange* pDX) override;
};
