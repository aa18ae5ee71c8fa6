// The editor's document windows: the AppDocument record each keeps, the rich edit controls it
// holds, the engine's menu merged into its menu, the operations the document callback uses on
// its engine editor, and the helpers for names and menu keys. UI thread only.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <string>

#include "standins/winsys/winsys_types.h"

inline constexpr char kDocumentClass[] = "_BrevoranApplicationDocument_";
// Menus of the program's resources: the class's, and the clipboard window's.
inline constexpr char kDocumentMenu[] = "DocumentMenu";
inline constexpr char kClipboardMenu[] = "ClipboardMenu";
inline constexpr uint32_t kDocumentTag = 0x51724463;  // 'QrDc'

enum DocumentKind : int32_t { kKindDocument = 1, kKindClipboard = 2 };
enum FileFormat : int32_t { kFormatNone = 0, kFormatText = 1, kFormatRtf = 2 };
enum SaveStatus : int32_t {
  kSaveDone = 0,
  kSaveOnClipboard = 2,
  kSaveFailed = -1,
  kSaveCancelled = 12,
};

struct AppDocument {
  uint32_t tag = 0;
  int32_t kind = 0;
  winsys::Window hiddenEditor = 0;
  winsys::Window visibleEditor = 0;
  winsys::Window engineEditor = 0;
  // The file: its UTF-8 path and identity (device, inode); empty path for none.
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  int32_t format = kFormatNone;
  int32_t codepage = 0;  // plain text: 65001 (UTF-8) or 1252
  int32_t freezeCount = 0;
  int32_t busyCount = 0;
  int32_t saveStatus = kSaveDone;
  int32_t engineOperation = 0;
  bool closing = false;  // a close question runs
  bool saveRefused = false;  // the last save found another file at the path (box shown)
};

// Registers the class (once); false on failure.
bool ED_RegisterDocumentClass();
winsys::LResult ED_DocumentWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                   winsys::LParam lp);
// Creates a hidden window of the kind; 0 on failure.
winsys::Window ED_CreateDocumentWindow(int32_t kind, const char* title);

bool ED_IsDocumentWindow(winsys::Window w);
// The record of a document window (tag checked), else null.
AppDocument* ED_Document(winsys::Window w);
// The n-th window of the class from the top (n below 1 counts as 1), visible ones only when
// asked; 0 when none.
winsys::Window ED_FindDocumentWindow(int n, bool visibleOnly);
void ED_ShowDocumentWindow(winsys::Window w);

// Engine editor operations; -1 when the window has no record.
int32_t ED_GetTextLength(winsys::Window w);
int32_t ED_GetSelection(winsys::Window w, int32_t* start, int32_t* length);
int32_t ED_SetSelection(winsys::Window w, int32_t start, int32_t length);
// Units read into out (missing units 0x0001), -1 on failure.
int32_t ED_GetTextRange(winsys::Window w, int32_t start, int32_t length, char16_t* out);
int32_t ED_ReplaceRange(winsys::Window w, int32_t start, int32_t length, const char16_t* text,
                        int32_t count);

void ED_FreezeRedraw(winsys::Window w, bool on);
void ED_BeginEngineOperation(winsys::Window w);
void ED_EndEngineOperation(winsys::Window w, const void* record);
winsys::Window ED_FindEngineOperationWindow();
void ED_ClearEditor(winsys::Window editor, bool clearModified, bool resetFormat);

// Menus.
winsys::Menu ED_InsertEngineMenuItem(winsys::Menu menu, const char* text, int32_t submenu,
                                     int32_t command, int32_t key, bool* inserted);
// Answers whether an entry was inserted.
bool ED_MergeEngineMenu(winsys::Menu menu, int32_t level);
std::string ED_MenuKeyText(int32_t key);
// Whether a window's close is waiting for an answer.
bool ED_CloseRunning();
// Index 1 ".rtf", 2 ".txt"; false when the name is left as it is.
bool ED_ApplyExtension(std::string* name, int32_t index);
