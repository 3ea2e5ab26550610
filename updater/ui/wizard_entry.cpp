// The wizard library's entry: the window side that wizard mode loads.
#include <memory>

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "updater/engine/wizard_ui.h"

namespace {

class QtWizardUi final : public IWizardUi {
 public:
  QtWizardUi() : app_(platform::gui::Application::start()) {}
  int ShowBox(const platform::MessageBoxRequest& request) override {
    return platform::gui::show_message_box(request);
  }

 private:
  std::unique_ptr<platform::gui::Application> app_;  // null without a display
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IWizardUi* ganlet_wizard_create(int version) {
  if (version != kWizardUiVersion) return nullptr;
  return new (std::nothrow) QtWizardUi();
}
