// The program's one Qt application object, made only where someone can see
// its windows. Wizard mode makes it at its start and ends it at its end;
// command-line mode never does.
#pragma once
#include <memory>

class QApplication;

namespace platform::gui {

class Application {
 public:
  // The application object when a real display is reachable (display.h),
  // else null: then no GUI object exists and boxes go to standard error.
  // At most one may exist at a time.
  [[nodiscard]] static std::unique_ptr<Application> start();

  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  Application();
  std::unique_ptr<QApplication> app_;
};

}  // namespace platform::gui
