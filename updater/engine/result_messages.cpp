/*
 * Shows the message boxes for the outcome of an update and for start-up problems.
 * ShowResultMessage picks the box for a transport result; the failure and cancel boxes join a
 * heading, the printer's name and a closing text, shorten the name to fit, and ask through
 * AskToGoOn whether to continue with further printers.
 */
#include "updater/engine/result_messages.h"

#include <string>
#include <string_view>

#include "updater/engine/message_box.h"
#include "updater/engine/ports.h"
#include "updater/engine/res_string.h"

namespace {

// The boxes build their text in fixed room: the line with the name in 259
// characters and the whole failure text in 519; the whole cancel text in
// 259. A name too long for it is shortened with an ellipsis, so the rest of
// the message always shows.
constexpr std::size_t kLineRoom = 259;
constexpr std::size_t kTextRoom = 519;

std::u16string_view NameOf(const char16_t* name) {
  return name == nullptr ? std::u16string_view{} : std::u16string_view{name};
}

// Room is counted in UTF-16 units, and the ellipsis takes one of them: a name of 15 in a room of
// 10 keeps 9 and gets the ellipsis.
std::u16string FitName(std::u16string_view name, std::size_t room) {
  if (name.size() <= room) return std::u16string(name);
  if (room == 0) return {};
  std::u16string cut(name.substr(0, room - 1));
  cut += u'\u2026';
  return cut;
}

// The sizes are unsigned, so a plain subtraction would wrap to a huge room when the fixed texts
// alone exceed the limit.
std::size_t RoomLeft(std::size_t limit, std::size_t used) {
  return used < limit ? limit - used : 0;
}

std::u16string UiText(unsigned id) { return LoadResText(g_UILangID, id); }

// Returns 1 only when more printers wait and the user pressed OK. With no more printers the box
// has just an OK button, and pressing it counts as 0.
int AskToGoOn(const std::u16string& text, unsigned captionId, int morePrinters) {
  unsigned style = MB_TASKMODAL | MB_ICONEXCLAMATION | (morePrinters ? MB_OKCANCEL : MB_OK);
  int answer = ShowMessageBox(text, UiText(captionId), style, g_UILangID);
  return morePrinters && answer == IDOK ? 1 : 0;
}

}  // namespace

int ShowResultMessage(int result, int portOpen, const char16_t* name, int morePrinters,
                      int* okPressed) {
  // Returns 0 only for lack of memory. `okPressed` is written only for a cancel or a communication
  // failure, so the caller must set it beforehand if it reads it after other results.
  switch (result) {
    case PORT_CANCELLED: {
      int ok = ShowCancelled(name, morePrinters);
      if (okPressed != nullptr) *okPressed = ok;
      return 1;
    }
    case PORT_COMM_FAILURE: {
      int ok = ShowCommError(portOpen, name, morePrinters);
      if (okPressed != nullptr) *okPressed = ok;
      return 1;
    }
    case PORT_OUT_OF_MEMORY:
      ShowOutOfMemory();
      return 0;
    default:
      return 1;
  }
}

int ShowCommError(int portOpen, const char16_t* name, int morePrinters) {
  std::u16string_view printer = NameOf(name);
  std::u16string reason = UiText(portOpen ? IDS_COMMUNICATION_ERROR : IDS_CHECK_CONNECTION);
  std::u16string text;
  if (!printer.empty()) {
    std::u16string head = UiText(IDS_UPDATE_FAILED_PRINTER);
    // The smaller of two rooms counts. With a head of 60 and a tail of 200 the line limit decides:
    // 259 - 60 = 199. With a tail of 300 the whole text does: 519 - 360 = 159.
    std::u16string tail = reason + (morePrinters ? UiText(IDS_NEXT_OR_CANCEL) : std::u16string{});
    std::size_t room =
        std::min(RoomLeft(kLineRoom, head.size()), RoomLeft(kTextRoom, head.size() + tail.size()));
    text = head + FitName(printer, room) + tail;
  } else {
    text = UiText(IDS_UPDATE_FAILED) + reason;
  }
  return AskToGoOn(text, IDS_UPDATE_ERROR_CAPTION, morePrinters);
}

int ShowCancelled(const char16_t* name, int morePrinters) {
  std::u16string_view printer = NameOf(name);
  std::u16string text;
  if (!printer.empty()) {
    std::u16string head = UiText(IDS_UPDATE_INTERRUPTED_PRINTER);
    std::u16string tail = morePrinters ? UiText(IDS_NEXT_OR_CANCEL) : std::u16string{};
    // Here head, name and tail share the one limit of 259, so the tail is taken off the room too.
    text = head + FitName(printer, RoomLeft(kLineRoom, head.size() + tail.size())) + tail;
  } else {
    text = UiText(IDS_UPDATE_CANCELED);
  }
  return AskToGoOn(text, IDS_CANCEL_UPDATING_CAPTION, morePrinters);
}

// The text is built in and not looked up, so this box does not depend on the string tables or on a
// language being set.
void ShowOutOfMemory() {
  ShowMessageBox(u"Out of Memory.\r\nProgram will be terminated.", u"Out of Memory",
                 MB_OK | MB_ICONEXCLAMATION, g_UILangID);
}

void ShowBadUpdateFile() {
  ShowMessageBox(UiText(IDS_BAD_UPDATE_FILE), UiText(IDS_UPDATE_ERROR_CAPTION),
                 MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL, g_UILangID);
}

// Uses the start-up language because g_UILangID is still 0 before the port-choice page.
void ShowStartupBox(unsigned textId, unsigned captionId) {
  ShowMessageBox(LoadResText(g_StartupLangID, textId), LoadResText(g_StartupLangID, captionId),
                 MB_OK | MB_ICONEXCLAMATION, g_StartupLangID);
}
