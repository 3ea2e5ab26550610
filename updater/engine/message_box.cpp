#include "updater/engine/message_box.h"

#include "platform/language.h"
#include "updater/engine/res_string.h"
#include "updater/engine/wizard_ui.h"

namespace {

// A button's label in the box's language; language 0 stands for the system's
// own, and a language without texts gets English.
std::u16string ButtonText(std::uint16_t lang, unsigned id) {
  if (lang == 0) lang = platform::system_default_lang_id();
  std::u16string text = LoadResText(lang, id);
  return text.empty() ? LoadResText(kLangEnglishUS, id) : text;
}

}  // namespace

int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style,
                   std::uint16_t lang) {
  platform::MessageBoxRequest request = platform::request_from_style(style, lang);
  request.caption = caption;
  request.text = text;
  request.ok_text = ButtonText(lang, IDS_BUTTON_OK);
  if (request.buttons == platform::BoxButtons::OkCancel) {
    request.cancel_text = ButtonText(lang, IDS_BUTTON_CANCEL);
  }
  IWizardUi* ui = CurrentWizardUi();
  return ui != nullptr ? ui->ShowBox(request) : platform::answer_without_display(request);
}
