// The sending step of a network send page: the update file goes, unchanged,
// to each printer of the chain the page collected, one after another. The
// page reaches it only through SendUpdateFn, so that the sending dialog can
// take its place without any change to the page.
#pragma once
#include <string>

#include "updater/engine/send_target.h"
#include "updater/engine/update_file.h"

class CWnd;

struct SendRequest {
  CWnd* parent = nullptr;
  const UpdateFileRecord* file = nullptr;  // its path bytes are opened
  SendTarget* targets = nullptr;           // the page's chain; done flags are set here
  int portIndex = 0;                       // row of the transport table
  std::u16string prompt;                   // what is being sent to whom, first printer
};

// Clears every target's done flag and sets it for each printer that took
// the whole file; a failure shows its box (go on with the next printer, or
// stop). Returns the go-on flag: 0 when the wizard is to stop (the file
// cannot be read, memory ran out, a parallel-port send was stopped), else 1.
using SendUpdateFn = int (*)(const SendRequest& request);

// The sending dialog (CSending) over the request: one worker per printer,
// the progress bar, Cancel, and the failure boxes of a send.
int SendWithDialog(const SendRequest& request);
