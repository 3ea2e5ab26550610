/*
 * Checks message boxes at two levels: the Qt box that show_message_box puts up, and the request
 * that ShowMessageBox builds from style flags and a language. In the Qt tests the call blocks
 * until the box is answered, so a test first queues an action with OnNextBox. Timers then run
 * inside the box's own event loop, find the visible box and hand it to the action, which inspects
 * and answers it. g_action holds that single pending action, so only one can be queued at a time.
 * The entry tests open no window, because a BoxRecorder takes the requests instead.
 */
#include "platform/gui/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/box_recorder.h"
#include "updater/engine/message_box.h"

namespace {

using platform::BoxButtons;
using platform::BoxIcon;
using platform::BoxModality;
using platform::MessageBoxRequest;

// The boxes on Qt need an application object; the program's entry makes it
// in wizard mode, these tests make their own (offscreen, chosen by CTest).
class MessageBoxOnQt : public ::testing::Test {
 protected:
  // One application serves the whole suite, as Qt allows only one per process at a time.
  static void SetUpTestSuite() { app_ = new QApplication(argc_, argv_); }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

 private:
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static.
  static inline int argc_ = 1;
  static inline char name_[] = "gui_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline QApplication* app_ = nullptr;
};

// Runs `act` on the next message box once it is on screen.
std::function<void(QMessageBox&)> g_action;

// Boxes that exist but are not shown yet are skipped, so an action never runs on a half-built one.
QMessageBox* VisibleBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      return box;
  }
  return nullptr;
}

void PollForBox() {
  if (QMessageBox* box = VisibleBox()) {
    // Moved out and cleared before the call, so the action may queue another one without losing
    // it.
    auto action = std::move(g_action);
    g_action = nullptr;
    action(*box);
  } else {
    // Tries again every 10 ms while an event loop is running.
    QTimer::singleShot(10, PollForBox);
  }
}

void OnNextBox(std::function<void(QMessageBox&)> action) {
  g_action = std::move(action);
  // Nothing happens until an event loop runs, so this must be called before show_message_box.
  QTimer::singleShot(0, PollForBox);
}

// Compares the whole label and returns null if no push button carries it.
QPushButton* ButtonLabelled(QMessageBox& box, const QString& label) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->text() == label) return qobject_cast<QPushButton*>(button);
  }
  return nullptr;
}

MessageBoxRequest Request(BoxButtons buttons, BoxIcon icon, BoxModality modality) {
  MessageBoxRequest request;
  request.caption = u"Druckerfehler";
  // A device's name must never be read as markup.
  request.text = u"<b>Printer</b> &amp; <a href='x'>co</a>\r\nline two";
  request.buttons = buttons;
  request.icon = icon;
  request.modality = modality;
  request.lang = 0x0407;
  // These labels differ from plain OK and Cancel, so finding them shows that they came from the
  // request.
  request.ok_text = u"Weiter";
  request.cancel_text = u"Abbrechen";
  return request;
}

TEST_F(MessageBoxOnQt, TaskModalBoxShowsPlainTextWithoutOwner) {
  // Without this flag the test could pass although the action, and with it every check inside,
  // never ran.
  bool seen = false;
  OnNextBox([&](QMessageBox& box) {
    seen = true;
    EXPECT_EQ(box.parentWidget(), nullptr);
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    // The markup and the &amp; stay as typed; only the \r\n becomes \n.
    EXPECT_EQ(box.text(), QStringLiteral("<b>Printer</b> &amp; <a href='x'>co</a>\nline two"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Druckerfehler"));
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box.buttons().size(), 2);
    QPushButton* cancel = ButtonLabelled(box, QStringLiteral("Abbrechen"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(ButtonLabelled(box, QStringLiteral("Weiter")), nullptr);
    cancel->click();
  });
  EXPECT_EQ(platform::gui::show_message_box(
                Request(BoxButtons::OkCancel, BoxIcon::Stop, BoxModality::Task)),
            IDCANCEL);
  EXPECT_TRUE(seen);
}

TEST_F(MessageBoxOnQt, PlainBoxIsNotModalAndAnswersOk) {
  struct Case {
    BoxButtons buttons;
    bool close;  // close the window instead of pressing a button
    int answer;
  };
  // Closing the window counts as Cancel where there is such a button. A box with only OK has no
  // other answer to give, so closing it yields IDOK.
  for (const Case& c :
       {Case{BoxButtons::Ok, false, IDOK}, Case{BoxButtons::Ok, true, IDOK},
        Case{BoxButtons::OkCancel, false, IDOK}, Case{BoxButtons::OkCancel, true, IDCANCEL}}) {
    SCOPED_TRACE(testing::Message() << (c.buttons == BoxButtons::Ok ? "OK" : "OK/Cancel")
                                    << (c.close ? " closed" : " pressed"));
    OnNextBox([&](QMessageBox& box) {
      EXPECT_EQ(box.windowModality(), Qt::NonModal);
      EXPECT_EQ(box.icon(), QMessageBox::Warning);
      EXPECT_EQ(box.buttons().size(), c.buttons == BoxButtons::Ok ? 1 : 2);
      if (c.close) {
        box.close();
      } else {
        ButtonLabelled(box, QStringLiteral("Weiter"))->click();
      }
    });
    EXPECT_EQ(platform::gui::show_message_box(
                  Request(c.buttons, BoxIcon::Exclamation, BoxModality::None)),
              c.answer);
  }
}

TEST(MessageBoxWithoutApplication, TheBoxGoesToStandardErrorAndNoQtIsMade) {
  // The threadsafe style runs the test binary afresh for the child, so no QApplication from
  // another test can be present in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries two results: 100 if a Qt application was created, otherwise the answer.
  // With nobody to ask, that answer must be IDCANCEL.
  EXPECT_EXIT(
      {
        for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(var);
        int answer = platform::gui::show_message_box(
            Request(BoxButtons::OkCancel, BoxIcon::Exclamation, BoxModality::Task));
        std::exit(QCoreApplication::instance() == nullptr ? answer : 100);
      },
      testing::ExitedWithCode(IDCANCEL), "Druckerfehler: <b>Printer</b>");
}

TEST(MessageBoxEntry, LabelsButtonsInTheBoxLanguage) {
  struct Case {
    std::uint16_t lang;
    const char16_t* ok;
    const char16_t* cancel;
  };
  const Case cases[] = {
      {0x0C0A, u"Aceptar", u"Cancelar"},
      {0x0419, u"ОК", u"Отмена"},
      {0x0411, u"OK", u"キャンセル"},
      // No tables for Greek: English labels.
      {0x0408, u"OK", u"Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // A new recorder for each language, so each one holds exactly one box. Its scripted answer
    // must come back through ShowMessageBox.
    testsupport::BoxRecorder boxes({IDCANCEL});
    EXPECT_EQ(ShowMessageBox(u"text", u"caption", MB_OKCANCEL | MB_ICONSTOP | MB_TASKMODAL, c.lang),
              IDCANCEL);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const MessageBoxRequest& box = boxes.boxes()[0];
    EXPECT_EQ(box.ok_text, c.ok);
    EXPECT_EQ(box.cancel_text, c.cancel);
    EXPECT_EQ(testsupport::StyleOf(box), testsupport::BoxStyle(BoxButtons::OkCancel, BoxIcon::Stop,
                                                               BoxModality::Task, c.lang));
  }
}

TEST(MessageBoxEntry, LanguageZeroMeansTheSystemLanguage) {
  const char* old = std::getenv("LC_ALL");
  // Copied because the setenv below may invalidate the pointer from getenv.
  std::string saved = old != nullptr ? old : "";
  // LC_ALL overrides the other locale variables, so the machine's own language does not matter.
  setenv("LC_ALL", "sv_SE.UTF-8", 1);
  testsupport::BoxRecorder boxes;
  ShowMessageBox(u"text", u"caption", MB_OKCANCEL | MB_ICONEXCLAMATION, 0);
  // Restored before the first assertion, so a failure cannot leave Swedish set for later tests.
  if (old != nullptr)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].cancel_text, u"Avbryt");
  // No MB_TASKMODAL was passed, so the box is not modal.
  EXPECT_EQ(boxes.boxes()[0].modality, BoxModality::None);
}

}  // namespace
