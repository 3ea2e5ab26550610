// Waiting on the GUI thread without freezing the windows, and the wait
// cursor.
#pragma once

// Handles every message (event) already waiting, without waiting for more:
// windows repaint, timers and posted messages of every window run, input
// reaches the windows that take it. Returns at once when none waits.
void PumpPendingMessages();

// The wait cursor over every window of the program while the object lives;
// nested ones stack.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// True while some CWaitCursor lives.
bool IsWaitCursorShown();
