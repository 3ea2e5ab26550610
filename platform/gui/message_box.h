// Message boxes: the stand-in for the platform's language-aware message box,
// on Qt Widgets. A box has no owner window, shows its text as plain text
// (never as markup), and blocks until answered. Qt is started on the first
// box, so a run that shows none creates no GUI object.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Style bits of a box, combined with |.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_TASKMODAL = 0x2000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

namespace platform::gui {

enum class BoxButtons { Ok, OkCancel };
enum class BoxIcon { None, Exclamation, Stop };
// Task-modal boxes block every window of the program; the others only wait
// for their own answer.
enum class BoxModality { None, Task };

struct MessageBoxRequest {
  std::u16string caption;
  std::u16string text;
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  BoxModality modality = BoxModality::None;
  std::uint16_t lang = 0;  // the language the box was asked for
  std::u16string ok_text;
  std::u16string cancel_text;
};

// The request that a style word stands for (the texts left empty).
MessageBoxRequest request_from_style(unsigned style, std::uint16_t lang);

// Shows the box and returns IDOK or IDCANCEL (IDCANCEL also when the box is
// closed without a button, if it has Cancel; IDOK if it has OK alone). With
// no display to show it on, the box goes to standard error and is answered
// IDCANCEL when it offers Cancel, else IDOK.
int show_message_box(const MessageBoxRequest& request);

// Tests: while a hook is set, every box is handed to it instead of being
// shown, and its result is the box's answer. An empty hook removes it.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void set_message_box_hook(MessageBoxHook hook);

}  // namespace platform::gui
