// What the engine asks of the window side: the one narrow interface through
// which the engine's GUI calls go (boxes, and the wizard's property sheet). The wizard library
// (libganlet_wizard.so, built from platform/gui and updater/ui) provides it
// in wizard mode; without one (command-line mode, or the library missing)
// every box is answered on standard error (platform/message_box.h).
#pragma once
#include "platform/message_box.h"

class IWizardUi {
 public:
  // Ends the window side, the application object with it.
  virtual ~IWizardUi() = default;
  // Shows the box; returns IDOK or IDCANCEL.
  virtual int ShowBox(const platform::MessageBoxRequest& request) = 0;
  // Builds the wizard's property sheet over the application object's
  // configuration, runs it modally and destroys it (wizard mode, after the
  // start-up checks). Without a display it says so on standard error.
  virtual void RunWizardSheet() = 0;
};

// The window side in use (null: none), set by whoever owns it (the program's
// entry, or a test); it outlives its use.
void SetWizardUi(IWizardUi* ui);
[[nodiscard]] IWizardUi* CurrentWizardUi();

// The wizard library's one export, looked up by this name:
// IWizardUi* ganlet_wizard_create(int version) makes the window side, or
// returns null when `version` is not the one the library was built for.
inline constexpr char kWizardLibraryName[] = "ganlet_wizard";
inline constexpr char kWizardCreateName[] = "ganlet_wizard_create";
inline constexpr int kWizardUiVersion = 2;
using WizardCreateFn = IWizardUi* (*)(int version);
