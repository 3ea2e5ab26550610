// CPageUSB: the wizard's page for the USB (printers the USB transfer library lists).
// The choice page adds a send page and a result page of this class per
// update file. Until its search and sending are built it shows its title
// line and prompt only; Next moves on without sending anything.
#pragma once
#include "platform/gui/property_sheet.h"
#include "updater/ui/transport_page_fields.h"

class CPageUSB : public CPropertyPage, public TransportPageFields {
 public:
  CPageUSB();

 protected:
  // The page's buttons in the interface language.
  BOOL OnInitDialog() override;
  // The prompt and the title line.
  void DoDataExchange(CDataExchange* pDX) override;
};
