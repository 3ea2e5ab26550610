// The wizard's dialog templates, and the one call that registers them with
// the window layer.
#pragma once
#include <span>

#include "platform/gui/dialog_template.h"

std::span<const platform::gui::DialogTemplate> WizardDialogTemplates();

// Registers the templates; wizard mode calls it before the sheet is built.
void RegisterWizardResources();
