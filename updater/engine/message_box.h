// The tool's one entry for message boxes: no owner window, the text shown as
// it stands, OK and Cancel labelled in the box's language. The box goes to
// the window side (wizard_ui.h); without one it is answered on standard
// error.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/message_box.h"

// `style` combines MB_OK or MB_OKCANCEL, MB_ICONEXCLAMATION or MB_ICONSTOP
// and MB_TASKMODAL. Returns IDOK or IDCANCEL.
int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style,
                   std::uint16_t lang);
