// The program: its one application object, run by the entry. Wizard mode
// starts the window side here, and with it Qt; command-line mode never loads
// it.
#include <memory>

#include "updater/engine/ganlet_app.h"
#include "updater/engine/wizard_library.h"

CGanletApp theApp;

int main(int argc, char** argv) {
  std::unique_ptr<WizardLibrary> windows;
  if (!IsCommandLineMode(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0)) {
    windows = WizardLibrary::start();
  }
  return AfxWinMain(argc, argv);
}
