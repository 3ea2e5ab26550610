// A Qt application for GUI tests, made before the first test and ended
// after the last (the tests select the offscreen platform through CTest's
// environment), and helpers that drive the window layer's real widgets.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/window.h"

namespace testsupport {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The offscreen platform says so for every window it shows.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
          if (text.contains(QLatin1String("propagateSizeHints"))) return;
          previous_(type, context, text);
        });
    static int argc = 1;
    static char name[] = "ganlet-tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    app_->setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
  static inline QtMessageHandler previous_ = qInstallMessageHandler(nullptr);
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `step` from the event loop that is running next (a modal loop the
// test is about to enter), after the messages already posted: a timer, not
// a queued call, so that messages posted before it are handled first.
inline void WhenLoopRuns(std::function<void()> step) {
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
    timer->deleteLater();
    step();
  });
  timer->start(0);
}

// Runs `steps` one after another from the next event loop, letting posted
// messages through after each; stops early once `alive` says no.
inline void StepsInLoop(std::vector<std::function<void()>> steps, std::function<bool()> alive) {
  auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  WhenLoopRuns([shared, alive = std::move(alive)] {
    for (auto& step : *shared) {
      step();
      QCoreApplication::processEvents();
      if (!alive()) return;
    }
  });
}

// The widget of control `id` of `wnd`, as T (null when absent or of another kind).
template <class T>
T* Control(const CWnd& wnd, int id) {
  CWnd* item = wnd.GetDlgItem(id);
  return item != nullptr ? qobject_cast<T*>(item->GetSafeHwnd()) : nullptr;
}

}  // namespace testsupport
