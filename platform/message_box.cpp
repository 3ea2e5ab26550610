/*
 * Unpacks a style word into a request by masking its fields, and answers a request on standard
 * error where no box can be shown.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "platform/codepage.h"

namespace platform {

MessageBoxRequest request_from_style(unsigned style, std::uint16_t lang) {
  MessageBoxRequest request;
  request.buttons = (style & 0xF) == MB_OKCANCEL ? BoxButtons::OkCancel : BoxButtons::Ok;
  // The icon bits are compared as a whole field because the values overlap: 0x30 also contains the
  // 0x10 of the stop icon, so testing single bits would confuse them.
  switch (style & 0xF0) {
    case MB_ICONSTOP:
      request.icon = BoxIcon::Stop;
      break;
    case MB_ICONEXCLAMATION:
      request.icon = BoxIcon::Exclamation;
      break;
    default:
      request.icon = BoxIcon::None;
      break;
  }
  request.modality = (style & MB_TASKMODAL) != 0 ? BoxModality::Task : BoxModality::None;
  request.lang = lang;
  return request;
}

int answer_without_display(const MessageBoxRequest& request) {
  std::string caption = utf16_to_system_cp(request.caption);
  std::string text = utf16_to_system_cp(request.text);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return request.buttons == BoxButtons::OkCancel ? IDCANCEL : IDOK;
}

}  // namespace platform
