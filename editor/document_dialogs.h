// What document windows ask of the user through the system's dialogs: the file to open, the
// name and type to save under, a font and a colour for the selection; and the default font
// and the wait cursor. UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_types.h"

// Custom data of the file dialogs: the hook changes the name's extension only when saving.
inline constexpr int32_t kOpenDialogData = 1, kSaveDialogData = 2;

// The open dialog: the chosen file's UTF-8 path, empty when the user cancelled.
std::string ED_AskOpenFile();
// The hook of both file dialogs: centres the dialog; when saving, a change of file type
// applies the type's extension to the name field.
intptr_t ED_FileDialogHook(winsys::Window dialog, uint32_t msg, winsys::WParam wp,
                           winsys::LParam lp);
// Command 4: the save status afterwards (0 saved, -1 failed, 12 cancelled).
int32_t ED_SaveDocumentAs(winsys::Window w);
// Commands 20 and 21 on the visible editor's selection.
void ED_ChooseSelectionFont(winsys::Window w);
void ED_ChooseSelectionColour(winsys::Window w);

// "Times New Roman" of 12 points at the screen's resolution; made at start, released at end.
winsys::GdiObject ED_CreateDefaultFont();
winsys::GdiObject ED_DefaultFont();
void ED_ReleaseDefaultFont();

// The wait cursor while the window is visible; the previous cursor comes back at the end.
class WaitCursor {
 public:
  explicit WaitCursor(winsys::Window w);
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_ = false;
  uintptr_t previous_ = 0;
};
