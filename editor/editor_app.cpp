// Program-level services and document actions (see editor_app.h).
#include "editor/editor_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/document_dialogs.h"
#include "editor/document_files.h"
#include "editor/document_window.h"
#include "editor/editor_bundle.h"
#include "editor/engine_windows.h"
#include "standins/resources/resource_format.h"
#include "standins/resources/resource_reader.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_shell.h"

using namespace winsys;

namespace {

// The thread that ED_RequestQuit compares against. It is atomic because that function may run on
// another thread. While it is 0, the quit is posted on the calling thread.
std::atomic<uint32_t> g_uiThread{0};
Window g_clipboardWindow = 0;
// The count of untitled documents opened so far. The first gets the plain title and later ones get
// " 1", " 2" and so on. Nothing shown ever lowers it, so numbers are not reused.
int g_untitled = 0;

}  // namespace

std::string ED_LoadString(uint32_t id) {
  char buf[1024];
  // A missing id or an empty string gives n of 0 or less, and the result is then an empty string.
  int n = LoadString(nullptr, id, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A high word that fits in 16 bits is shifted up, and the top half of the low word fills the
// bottom. For example, ms 0x0003 and ls 0x00020000 give 0x00030002. A larger ms is returned
// unchanged.
uint32_t ED_VersionFromFixed(uint32_t ms, uint32_t ls) {
  if (ms > 0xFFFF) return ms;
  return (ms << 16) | (ls >> 16);
}

uint32_t ED_GetVersion() {
  char self[PATH_MAX];
  // readlink does not add a terminator, so one byte is kept free for it. Any failure along the
  // chain, including a fixed block shorter than 52 bytes, gives 0.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 0;
  self[n] = '\0';
  uint32_t size = resources::GetFileVersionInfoSize(self);
  if (size == 0) return 0;
  std::vector<uint8_t> block(size);
  if (!resources::GetFileVersionInfo(self, size, block.data())) return 0;
  const void* fixed = nullptr;
  uint32_t len = 0;
  if (!resources::QueryVersionValue(block.data(), "\\", &fixed, &len) || len < 52) return 0;
  resources::FixedFileInfo f = resources::DecodeFixedInfo(fixed);
  return ED_VersionFromFixed(f.fileVersionMS, f.fileVersionLS);
}

void ED_ErrorBox(const char* text) {
  std::string t = text ? text : ED_LoadString(kStrUnknownError);
  MessageBox(0, t.c_str(), ED_LoadString(kStrAlertCaption).c_str(), MB_OK | MB_ICONERROR);
}

void ED_SetUiThread(uint32_t threadId) { g_uiThread = threadId; }

void ED_RequestQuit() {
  if (GetCurrentThreadId() == g_uiThread.load() || g_uiThread.load() == 0)
    PostQuitMessage(0);
  else
    PostThreadMessage(g_uiThread.load(), WM_QUIT, 0, 0);
}

int32_t ED_OpenDocumentWindow(const std::string& path, int32_t flags, Window* out) {
  if (out) *out = 0;
  std::string title;
  if (path.empty()) {
    title = ED_LoadString(kStrUntitled);
    if (g_untitled > 0) title += " " + std::to_string(g_untitled);
    ++g_untitled;
  } else {
    // A path that is already open is not loaded twice. The existing window is handed back with
    // kOpenAlready.
    if (Window open = ED_FindDocumentForFile(path)) {
      if (out) *out = open;
      return kOpenAlready;
    }
    title = ED_TitleForPath(path);
  }
  Window w = ED_CreateDocumentWindow(kKindDocument, title.c_str());
  if (w == 0) return kOpenNoWindow;
  if (flags & kOpenShow) {
    ShowWindow(w, (flags & kOpenActivate) ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    if (flags & kOpenActivate) {
      ED_BringToFront(w);
      if (AppDocument* d = ED_Document(w)) SetFocus(d->visibleEditor);
    }
  }
  // The file is loaded after the window is shown. A failed load destroys the new window and passes
  // the loader's result through, and *out stays 0.
  if (!path.empty()) {
    WaitCursor wait(w);
    int32_t r = ED_LoadFile(w, path);
    if (r != 0) {
      DestroyWindow(w);
      return r;
    }
    // The modified flag is cleared so that a freshly loaded file counts as unchanged.
    if (AppDocument* d = ED_Document(w))
      SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 0, 0);
  }
  if (out) *out = w;
  return kOpenDone;
}

int32_t ED_CloseAllDocuments(int32_t documentMessage, int32_t clipboardMessage) {
  // 1 maps to the asking close, 2 to the quiet close, and any other value to WM_CLOSE.
  auto message = [](int32_t m) -> uint32_t {
    return m == 1 ? kCloseAsking : m == 2 ? kCloseQuietly : WM_CLOSE;
  };
  const uint32_t docMsg = message(documentMessage), clipMsg = message(clipboardMessage);
  // Asked again while a close waits for an answer (a relayed exit): refused, nothing closes.
  if (ED_CloseRunning()) return 0;
  // Each pass takes the topmost visible document, so every message must remove or hide that window
  // or the loop repeats on it.
  for (;;) {
    Window w = ED_FindDocumentWindow(1, true);
    if (w == 0) break;
    // A refused WM_CLOSE ends the loop; the asking close asks again until it is done.
    if (SendMessage(w, docMsg, 0, 0) != 0 && docMsg == WM_CLOSE) return 0;
  }
  // The clipboard window is closed last, and only if it still exists. Returning 1 means everything
  // closed.
  if (g_clipboardWindow && IsWindow(g_clipboardWindow)) {
    LResult r = SendMessage(g_clipboardWindow, clipMsg, 0, 0);
    if (clipMsg == WM_CLOSE && r != 0) return 0;
  }
  return 1;
}

bool ED_InitClipboardWindow() {
  // Repeated calls keep the first window and create no other.
  if (g_clipboardWindow) return true;
  g_clipboardWindow =
      ED_CreateDocumentWindow(kKindClipboard, ED_LoadString(kStrClipboardTitle).c_str());
  return g_clipboardWindow != 0;
}

Window ED_ClipboardWindow() { return g_clipboardWindow; }

void ED_ReleaseClipboardWindow() {
  if (g_clipboardWindow) DestroyWindow(g_clipboardWindow);
  g_clipboardWindow = 0;
}

void ED_PasteClipboard(Window editor, bool selectionOnly) {
  WaitCursor wait(GetAncestor(editor, GA_ROOT));
  std::string rtf;
  bool gotRtf = false;
  if (OpenClipboard(editor)) {
    // gotRtf is set whenever the block exists, even if it cannot be locked. In that case an empty
    // string is streamed in and the plain paste is skipped.
    if (GlobalBlock b = GetClipboardData(RegisterClipboardFormat("Rich Text Format"))) {
      const char* p = static_cast<const char*>(GlobalLock(b));
      size_t n = GlobalSize(b), len = 0;
      // Bounded by the block: a block without a zero ends at its size.
      while (p && len < n && p[len] != 0) ++len;
      if (p) rtf.assign(p, len);
      GlobalUnlock(b);
      gotRtf = true;
    }
    CloseClipboard();
  }
  if (gotRtf) {
    ED_StreamInRtfMemory(editor, rtf, selectionOnly);
    return;
  }
  // The control pastes Unicode text before CF_TEXT, so nothing outside Windows-1252 is lost.
  if (!selectionOnly) ED_ClearEditor(editor, false, true);
  SendMessage(editor, WM_PASTE, 0, 0);
}

int32_t ED_CheckClipboard(int32_t command) {
  AppDocument* d = ED_Document(g_clipboardWindow);
  // busyCount blocks re-entry, for example a check asked for while an earlier check's command
  // still runs.
  if (!d || d->busyCount != 0) return 2;
  ++d->busyCount;
  Window target = d->visibleEditor;
  // The paste goes to the visible editor only when the engine is already working on the clipboard
  // window. Otherwise it goes to the hidden editor, which also becomes the engine's editor.
  if (ED_EngineCurrentWindow() != g_clipboardWindow) {
    target = d->hiddenEditor;
    d->engineEditor = d->hiddenEditor;
  }
  ED_FreezeRedraw(g_clipboardWindow, true);
  ED_PasteClipboard(target, false);
  ED_FreezeRedraw(g_clipboardWindow, false);
  SendMessage(target, richedit::EM_SETMODIFY, 0, 0);
  ED_RunEngineCommand(command, g_clipboardWindow);
  // The engine command may close the window. The count is lowered only if the window still has the
  // same record.
  if (ED_Document(g_clipboardWindow) == d) --d->busyCount;
  return 0;
}

int32_t ED_CopyEditorText(Window w, int32_t selector) {
  // Only the editor's own windows: another window's user data is not a record.
  AppDocument* d = ED_Document(w);
  if (!d) return 10;
  // The low seven bits choose the editor: 0 the engine's, 1 the hidden one, 2 the visible one. Bit
  // 0x80 demands that the choice is the engine's editor. For example, 0x81 copies the hidden
  // editor only when it is also the engine editor.
  int32_t which = selector & 0x7F;
  Window e = which == 0   ? d->engineEditor
             : which == 1 ? d->hiddenEditor
             : which == 2 ? d->visibleEditor
                          : 0;
  if (e == 0) return 10;
  if ((selector & 0x80) && e != d->engineEditor) return 10;
  ED_FreezeRedraw(w, true);
  // The user's selection is saved and restored around the select-all copy, with redraw frozen, so
  // the copy leaves no visible trace.
  richedit::CharRange saved;
  SendMessage(e, richedit::EM_EXGETSEL, 0, reinterpret_cast<LParam>(&saved));
  richedit::CharRange all{0, -1};
  SendMessage(e, richedit::EM_EXSETSEL, 0, reinterpret_cast<LParam>(&all));
  uint32_t before = GetClipboardSequenceNumber();
  SendMessage(e, WM_COPY, 0, 0);
  SendMessage(e, richedit::EM_EXSETSEL, 0, reinterpret_cast<LParam>(&saved));
  ED_FreezeRedraw(w, false);
  // Success is judged by the clipboard sequence number changing, since WM_COPY reports nothing
  // itself.
  return GetClipboardSequenceNumber() != before ? 0 : 10;
}
