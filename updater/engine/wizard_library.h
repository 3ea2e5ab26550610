// Wizard mode's window side, loaded at run time: libganlet_wizard.so beside
// the program, by absolute path, as the device library is. Command-line mode
// never loads it, so the program itself links no GUI library.
#pragma once
#include <memory>

#include "platform/library.h"
#include "updater/engine/wizard_ui.h"

class WizardLibrary {
 public:
  // Loads the library, makes its window side (and with it the application
  // object, when there is a display) and sets it as the engine's. Null when
  // the library cannot be loaded or made; the reason went to standard error
  // and boxes are answered there.
  [[nodiscard]] static std::unique_ptr<WizardLibrary> start();

  // Unsets and ends the window side. The library stays mapped: the GUI
  // libraries it brought in are not made to unload under running threads.
  ~WizardLibrary();
  WizardLibrary(const WizardLibrary&) = delete;
  WizardLibrary& operator=(const WizardLibrary&) = delete;

 private:
  WizardLibrary(std::unique_ptr<platform::Library> library, std::unique_ptr<IWizardUi> ui);
  std::unique_ptr<platform::Library> library_;
  std::unique_ptr<IWizardUi> ui_;
};
