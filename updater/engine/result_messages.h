// Boxes that report the outcome of a send or a search, and the start-up boxes.
#pragma once

// `result` is a PortResult. 2 (cancelled) and 4 (communication failure) show
// their box and store in *okPressed whether OK was pressed in a box that
// offered Cancel; 5 (out of memory) shows its box. Returns 0 when everything
// is to stop (out of memory), else 1; no other result shows a box.
int ShowResultMessage(int result, int portOpen, const char16_t* name, int morePrinters,
                      int* okPressed);

// The failure box for printer `name` (may be null or empty). `portOpen` tells
// a failed write from a failed open. With more printers to go it offers OK
// (go on) and Cancel (stop); returns 1 only when OK was pressed there.
int ShowCommError(int portOpen, const char16_t* name, int morePrinters);

// The box for a send the operator interrupted; result as ShowCommError.
int ShowCancelled(const char16_t* name, int morePrinters);

// Built-in English text, whatever the interface language.
void ShowOutOfMemory();

// The string table's text in the interface language, task-modal.
void ShowBadUpdateFile();

// A start-up box: string `textId` with caption `captionId` in g_StartupLangID,
// exclamation icon and OK.
void ShowStartupBox(unsigned textId, unsigned captionId);
