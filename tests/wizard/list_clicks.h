// A click on a printer list's check box, made on the real list view as the
// operator makes it (tests and the demo's scripted operator).
#pragma once
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include "platform/gui/list_ctrl.h"
#include "platform/gui/qt_bridge.h"

namespace wizardtest {

// Clicks the check column of `row` (6 pixels from the row's left edge);
// false when the row does not exist.
inline bool ClickCheckBox(const CListCtrl& list, int row) {
  auto* widget =
      static_cast<platform::gui::ListViewWidget*>(static_cast<QTreeWidget*>(list.GetSafeHwnd()));
  RECT r{};
  if (widget == nullptr || !list.GetItemRect(row, &r, LVIR_BOUNDS)) return false;
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                    QPoint(r.left + 6, (r.top + r.bottom) / 2 - widget->HeaderHeight()));
  QCoreApplication::processEvents();
  return true;
}

}  // namespace wizardtest
