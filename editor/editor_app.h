// What the editor's server asks of the rest of the program: its version, its strings, the
// error box, the quit, and the document-level actions (new and open, close all, the clipboard
// check and copy back). UI thread only, except ED_RequestQuit.
#pragma once
#include <cstdint>
#include <string>

#include "standins/winsys/winsys_types.h"

// String ids of the program's resources.
enum EditorString : uint32_t {
  kStrTitle = 1,
  kStrAlertCaption = 2,
  kStrUnknownError = 3,
  kStrCannotOpen = 4,
  kStrSaveQuestion = 5,
  kStrCopyBack = 6,
  kStrUntitled = 7,
  kStrFilters = 8,
  kStrOpenTitle = 9,
  kStrClipboardTitle = 10,
  kStrNotTheOpenedFile = 11,
  kStrSavedWithoutAcl = 12,
  kStrOtherEditorNotAnswering = 13,  // with the process of the editor that does not answer
};
// Private close messages: without question, with the save question.
inline constexpr uint32_t kCloseQuietly = 0x2DAE, kCloseAsking = 0x2DAF;

std::string ED_LoadString(uint32_t id);
// The version from the program's own version block: see the implementation; 0 unreadable.
uint32_t ED_GetVersion();
uint32_t ED_VersionFromFixed(uint32_t fileVersionMS, uint32_t fileVersionLS);
void ED_ErrorBox(const char* text);
void ED_SetUiThread(uint32_t threadId);
void ED_RequestQuit();

// Results of ED_OpenDocumentWindow.
enum OpenResult : int32_t {
  kOpenDone = 0,
  kOpenAlready = 1,
  kOpenNoWindow = 7,
  kOpenBadPath = 10,
  kOpenCannotOpen = 11,
  kOpenReadFailed = -1,
};
inline constexpr int32_t kOpenShow = 1, kOpenActivate = 2;
// A new document when path is empty.
int32_t ED_OpenDocumentWindow(const std::string& path, int32_t flags, winsys::Window* out);
// Messages 0 WM_CLOSE, 1 the asking close, 2 the quiet close.
int32_t ED_CloseAllDocuments(int32_t documentMessage, int32_t clipboardMessage);
bool ED_InitClipboardWindow();
winsys::Window ED_ClipboardWindow();
void ED_ReleaseClipboardWindow();
// 0 started, 2 no clipboard window or busy.
int32_t ED_CheckClipboard(int32_t command);
// 0 copied, 10 nothing copied.
int32_t ED_CopyEditorText(winsys::Window w, int32_t selector);
void ED_PasteClipboard(winsys::Window editor, bool selectionOnly);
