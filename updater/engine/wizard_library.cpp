/*
 * Loads the wizard's shared library, has its factory make the window side, and keeps that
 * registered with the engine while the WizardLibrary lives.
 */
#include "updater/engine/wizard_library.h"

#include <cstdio>
#include <string>

std::unique_ptr<WizardLibrary> WizardLibrary::start() {
  std::string error;
  std::unique_ptr<platform::Library> library =
      platform::Library::load(kWizardLibraryName, platform::Library::Lifetime::Process, &error);
  if (!library) {
    std::fprintf(stderr, "ganlet: the wizard's library cannot be loaded: %s\n", error.c_str());
    return nullptr;
  }
  auto create = library->function<WizardCreateFn>(kWizardCreateName);
  // A missing export and a refused version both end as a null ui, so one test covers them.
  std::unique_ptr<IWizardUi> ui(create != nullptr ? create(kWizardUiVersion) : nullptr);
  if (!ui) {
    std::fprintf(stderr, "ganlet: %s is not the wizard's library of this program\n",
                 library->path().c_str());
    return nullptr;
  }
  return std::unique_ptr<WizardLibrary>(new WizardLibrary(std::move(library), std::move(ui)));
}

WizardLibrary::WizardLibrary(std::unique_ptr<platform::Library> library,
                             std::unique_ptr<IWizardUi> ui)
    : library_(std::move(library)), ui_(std::move(ui)) {
  SetWizardUi(ui_.get());
}

WizardLibrary::~WizardLibrary() {
  // Unregistered before it is destroyed, so the engine keeps no dangling pointer; a different
  // window side set since then is left alone.
  if (CurrentWizardUi() == ui_.get()) SetWizardUi(nullptr);
  ui_.reset();
}
