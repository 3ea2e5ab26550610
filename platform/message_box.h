// Message boxes without windows: the stand-in's style words, the request a
// box is made of, and the answer a box gets where no one can see it. The
// boxes themselves are shown by the window layer (platform/gui).
#pragma once
#include <cstdint>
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

namespace platform {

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
[[nodiscard]] MessageBoxRequest request_from_style(unsigned style, std::uint16_t lang);

// A box where there is no display: "caption: text" goes to standard error
// and the box is answered IDCANCEL when it offers Cancel, else IDOK, as if
// it had been closed.
int answer_without_display(const MessageBoxRequest& request);

}  // namespace platform
