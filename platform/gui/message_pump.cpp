#include "platform/gui/message_pump.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>

namespace {
int g_waitCursors = 0;
}

void PumpPendingMessages() {
  if (QCoreApplication::instance() == nullptr) return;
  // Deferred deletes belong to the loop that queued them; everything else
  // that waits now is handled.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

CWaitCursor::CWaitCursor() {
  ++g_waitCursors;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
  --g_waitCursors;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    QApplication::restoreOverrideCursor();
}

bool IsWaitCursorShown() { return g_waitCursors > 0; }
