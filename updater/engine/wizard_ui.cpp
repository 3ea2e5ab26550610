/*
 * Keeps the engine's current window-side pointer without owning it.
 */
#include "updater/engine/wizard_ui.h"

namespace {
IWizardUi* g_ui = nullptr;
}

void SetWizardUi(IWizardUi* ui) { g_ui = ui; }

IWizardUi* CurrentWizardUi() { return g_ui; }
