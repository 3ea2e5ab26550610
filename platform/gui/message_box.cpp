#include "platform/gui/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/codepage.h"

namespace platform::gui {
namespace {

MessageBoxHook& hook() {
  static MessageBoxHook h;
  return h;
}

bool display_available() {
  for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::unique_ptr<QApplication> make_application() {
  if (!display_available()) return nullptr;
  // QApplication keeps references to both for its whole life.
  static int argc = 1;
  static char name[] = "ganlet";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  // Closing a box must not end the program's other event loops.
  app->setQuitOnLastWindowClosed(false);
  return app;
}

// The program's QApplication, made on first use. Built in this initialiser
// so that it is destroyed before the Qt globals it creates.
QApplication* application() {
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    return qobject_cast<QApplication*>(existing);
  }
  static std::unique_ptr<QApplication> owned = make_application();
  return owned.get();
}

QString to_qstring(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The tool writes line ends as CR LF; Qt breaks lines at LF alone.
QString display_text(const std::u16string& text) {
  QString q = to_qstring(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

int answer_without_display(const MessageBoxRequest& request) {
  std::string caption = utf16_to_system_cp(request.caption);
  std::string text = utf16_to_system_cp(request.text);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return request.buttons == BoxButtons::OkCancel ? IDCANCEL : IDOK;
}

}  // namespace

MessageBoxRequest request_from_style(unsigned style, std::uint16_t lang) {
  MessageBoxRequest request;
  request.buttons = (style & 0xF) == MB_OKCANCEL ? BoxButtons::OkCancel : BoxButtons::Ok;
  switch (style & 0xF0) {
    case MB_ICONSTOP:
      request.icon = BoxIcon::Stop;
      break;
    case MB_ICONEXCLAMATION:
      request.icon = BoxIcon::Exclamation;
      break;
    default:
      request.icon = BoxIcon::None;
      break;
  }
  request.modality = (style & MB_TASKMODAL) != 0 ? BoxModality::Task : BoxModality::None;
  request.lang = lang;
  return request;
}

void set_message_box_hook(MessageBoxHook h) { hook() = std::move(h); }

int show_message_box(const MessageBoxRequest& request) {
  if (hook()) return hook()(request);
  if (application() == nullptr) return answer_without_display(request);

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
