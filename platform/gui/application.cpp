#include "platform/gui/application.h"

#include <QApplication>

#include "platform/display.h"

namespace platform::gui {
namespace {

// QApplication keeps references to both for its whole life; the program's
// own arguments are never handed to Qt, which would take some as its own.
int g_argc = 1;
char g_name[] = "ganlet";
char* g_argv[] = {g_name, nullptr};

}  // namespace

std::unique_ptr<Application> Application::start() {
  if (!real_display_reachable(DisplayEnvironment::current())) return nullptr;
  return std::unique_ptr<Application>(new Application());
}

Application::Application() : app_(std::make_unique<QApplication>(g_argc, g_argv)) {
  // Closing a box must not end the program's other event loops.
  app_->setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

}  // namespace platform::gui
