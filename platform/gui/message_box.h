// Message boxes on Qt Widgets: the stand-in for the platform's
// language-aware message box. A box has no owner window, shows its text as
// plain text (never as markup), and blocks until answered.
#pragma once
#include "platform/message_box.h"

namespace platform::gui {

// Shows the box on the program's application object and returns IDOK or
// IDCANCEL (IDCANCEL also when the box is closed without a button, if it has
// Cancel; IDOK if it has OK alone). Without an application object (no
// display was found, see application.h) the box is answered by
// answer_without_display.
int show_message_box(const MessageBoxRequest& request);

}  // namespace platform::gui
