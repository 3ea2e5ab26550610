// CPageNetwork: the wizard's page for the network (raw TCP port 9100, printers found with SNMP).
// The choice page adds a send page and a result page of this class per
// update file. Until its search and sending are built it shows its title
// line and prompt only; Next moves on without sending anything.
#pragma once
#include "platform/gui/property_sheet.h"
#include "updater/ui/transport_page_fields.h"

class CPageNetwork : public CPropertyPage, public TransportPageFields {
 public:
  CPageNetwork();

 protected:
  // The page's buttons in the interface language.
  BOOL OnInitDialog() override;
  // The prompt and the title line.
  void DoDataExchange(CDataExchange* pDX) override;
};
