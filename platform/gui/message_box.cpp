#include "platform/gui/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace platform::gui {
namespace {

QString to_qstring(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The tool writes line ends as CR LF; Qt breaks lines at LF alone.
QString display_text(const std::u16string& text) {
  QString q = to_qstring(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

}  // namespace

int show_message_box(const MessageBoxRequest& request) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return answer_without_display(request);
  }

  QMessageBox box;  // no parent: the box has no owner window
  box.setWindowTitle(to_qstring(request.caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(display_text(request.text));
  switch (request.icon) {
    case BoxIcon::Stop:
      box.setIcon(QMessageBox::Critical);
      break;
    case BoxIcon::Exclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case BoxIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  QPushButton* ok =
      box.addButton(request.ok_text.empty() ? QStringLiteral("OK") : to_qstring(request.ok_text),
                    QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (request.buttons == BoxButtons::OkCancel) {
    cancel = box.addButton(
        request.cancel_text.empty() ? QStringLiteral("Cancel") : to_qstring(request.cancel_text),
        QMessageBox::RejectRole);
  }
  box.setDefaultButton(ok);
  box.setEscapeButton(cancel != nullptr ? cancel : ok);

  if (request.modality == BoxModality::Task) {
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  } else {
    // exec() would make the box modal; wait for its answer in a loop of our own.
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
  }
  if (cancel == nullptr) return IDOK;
  return box.clickedButton() == ok ? IDOK : IDCANCEL;
}

}  // namespace platform::gui
