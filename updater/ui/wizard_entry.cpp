// The wizard library's entry: the window side that wizard mode loads.
#include <cstdio>
#include <memory>

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "updater/engine/wizard_ui.h"
#include "updater/ui/dialog_templates.h"
#include "updater/ui/pro_sheet.h"

namespace {

// Owns the GUI application object for as long as the wizard library is in use, so the boxes and
// the sheet run on one application.
class QtWizardUi final : public IWizardUi {
 public:
  QtWizardUi() : app_(platform::gui::Application::start()) {}
  int ShowBox(const platform::MessageBoxRequest& request) override {
    return platform::gui::show_message_box(request);
  }
  void RunWizardSheet() override {
    if (app_ == nullptr) {
      std::fputs("ganlet: the wizard needs a display\n", stderr);
      return;
    }
    RegisterWizardResources();
    CProSheet sheet(u"TekaTool", nullptr, 0);
    // The USB pages derive their indexes from the current file, so the run has to start at file 0.
    sheet.m_nCurrentFile = 0;
    sheet.SetWizardMode();
    sheet.DoModal();
  }

 private:
  std::unique_ptr<platform::gui::Application> app_;  // null without a display
};

}  // namespace

// C linkage and default visibility let a loader find the function by its plain name. The caller
// gets null on a version mismatch and also when the allocation fails.
extern "C" __attribute__((visibility("default"))) IWizardUi* ganlet_wizard_create(int version) {
  if (version != kWizardUiVersion) return nullptr;
  return new (std::nothrow) QtWizardUi();
}
