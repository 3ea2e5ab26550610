// Dialog templates as data: per template id its caption and controls (id,
// kind, initial text), placed on a grid that Qt's layouts size, so that
// every language's texts fit. The program registers its table once; dialogs
// and property pages are built from it by id.
//
// Contracts:
// - A control lies in the grid of the dialog itself (group 0) or in the grid
//   of the group box whose id its `group` names; a group box must come before
//   its members. Cells are (row, column) with spans; the first column of a
//   control with kExpand grows with the window, the last row of one with
//   kGrow too. A multi-line edit without kGrow keeps the height of its
//   minLines (at least two).
// - Ids: IDC_STATIC (-1) for controls that code never reaches; any other id
//   names one control of its template.
// - Radio buttons from one with kGroup up to the next kGroup (or the end)
//   form one group of which at most one is checked.
// - A combobox's text holds its initial entries separated by '\n'.
// - FindDialogTemplate picks the variant of the system's primary language
//   when one exists, else the language-neutral one (lang 0); null when the
//   id has none, and then creating the dialog fails.
#pragma once
#include <cstdint>
#include <span>

#include "platform/gui/win_types.h"  // IDC_STATIC, IDOK, IDCANCEL

namespace platform::gui {

enum class ControlKind : std::uint8_t {
  PushButton,
  DefPushButton,  // the button that Enter presses
  RadioButton,
  Label,     // static text
  Icon,      // static icon, the icon resource `icon`
  GroupBox,  // a frame with a title and a grid of its own
  Edit,      // one line, editable
  ReadOnlyEdit,
  MultiLineReadOnlyEdit,
  ComboBox,  // drop-down list, not editable
  ProgressBar,
  IpAddress,  // four fields of 0 to 255
  ListView,   // report view with a header
};

enum ControlFlags : unsigned {
  kHidden = 1u << 0,    // created hidden
  kDisabled = 1u << 1,  // created disabled
  kGroup = 1u << 2,     // starts a radio group
  kIconOnly = 1u << 3,  // a button showing its icon and not its text
  kExpand = 1u << 4,    // its column takes the room left over
  kGrow = 1u << 5,      // its row takes the height left over
  kCenter = 1u << 6,    // centred text
  kWrap = 1u << 7,      // a label that wraps its text
  kBold = 1u << 8,      // a label in bold
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char16_t* text;  // initial text; null for none
  int row;
  int column;
  int rowSpan = 1;
  int columnSpan = 1;
  int group = 0;       // id of the group box it lies in; 0 for the dialog's grid
  unsigned flags = 0;  // ControlFlags
  int icon = 0;        // icon resource of Icon controls and kIconOnly buttons
  int minChars = 0;    // least width in average characters (0: natural)
  int minLines = 0;    // least height in text lines (edits and lists)
};

struct DialogTemplate {
  int id;
  std::uint16_t lang;  // primary language of this variant; 0 for neutral
  const char16_t* caption;
  std::span<const ControlTemplate> controls;
  int minChars = 0;  // least width of the dialog in average characters
};

// Registers the program's templates (the table must outlive every dialog).
// A later call replaces the table; tests restore the earlier one.
void SetDialogTemplates(std::span<const DialogTemplate> table);
std::span<const DialogTemplate> GetDialogTemplates();

// The variant of template `id` for the system's primary language, else the
// neutral one; null when there is none.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace platform::gui
