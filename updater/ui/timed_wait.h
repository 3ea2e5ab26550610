// The fixed wait after a send, on the GUI thread: the progress dialog
// "Updating" with "Do not turn off the power until the printer becomes
// Ready." runs 1000 steps over `seconds` seconds (a sleep of `seconds` x 10
// ms before every tenth step), letting pending messages through at each
// step. Its owner is disabled meanwhile.
#pragma once
#include "platform/gui/window.h"

void WaitAfterSending(CWnd* pOwner, int seconds);
