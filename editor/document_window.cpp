// Document windows (see document_window.h).
#include "editor/document_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/document_dialogs.h"
#include "editor/document_files.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "editor/engine_windows.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_keys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

using namespace winsys;

namespace {

// Number of OnClose calls under way. Each one's Running guard counts it from the moment it passes
// the re-entry check until it returns, by any path; ED_CloseRunning reports whether the count is
// above zero.
int g_closesRunning = 0;  // closes waiting for an answer

// Class names and extensions are ASCII: folded without the locale (this runs on every
// callback from the engine).
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths must match exactly; each character is folded with AsciiLower, so ".RTF" matches ".rtf"
// while a non-ASCII byte matches only itself.
bool SameNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Makes a multiline rich edit child that fills the parent's client area, or returns 0 when it
// cannot be made. It gets the default font when one exists, the largest text limit, and a null
// target device, which makes it wrap lines at the window's width.
Window CreateEditor(Window parent) {
  Rect r;
  GetClientRect(parent, &r);
  Window e =
      CreateWindow(0, richedit::kClassW, "",
                   richedit::ES_MULTILINE | WS_CHILD | WS_VISIBLE | WS_VSCROLL |
                       richedit::ES_AUTOVSCROLL | richedit::ES_AUTOHSCROLL | richedit::ES_NOHIDESEL,
                   0, 0, r.right - r.left, r.bottom - r.top, parent, 0, nullptr, nullptr);
  if (e == 0) return 0;
  if (GdiObject font = ED_DefaultFont()) SendMessage(e, WM_SETFONT, font, 0);
  SendMessage(e, richedit::EM_EXLIMITTEXT, 0, static_cast<LParam>(0xFFFFFFFFu));
  SendMessage(e, richedit::EM_SETTARGETDEVICE, 0, 0);
  return e;
}

// The length in UTF-16 units; a negative answer from the control counts as an empty text.
int32_t TextLength(Window editor) {
  richedit::GetTextLengthEx g{richedit::GTL_DEFAULT, richedit::kCodePageUtf16};
  LResult n = SendMessage(editor, richedit::EM_GETTEXTLENGTHEX, reinterpret_cast<WParam>(&g), 0);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

void SelectRange(Window editor, int32_t start, int32_t end) {
  richedit::CharRange r{start, end};
  SendMessage(editor, richedit::EM_EXSETSEL, 0, reinterpret_cast<LParam>(&r));
}

}  // namespace

// A class that is already registered answers true without registering again. The rich edit classes
// are registered first because OnCreate makes rich edit children while the window itself is being
// created.
bool ED_RegisterDocumentClass() {
  WndClass probe;
  if (GetClassInfo(nullptr, kDocumentClass, &probe)) return true;
  richedit::RegisterRichEditClasses();
  WndClass wc;
  wc.proc = ED_DocumentWndProc;
  wc.className = kDocumentClass;
  wc.menuName = kDocumentMenu;
  wc.background = 0xFFFFFF;
  return RegisterClass(wc) != 0;
}

bool ED_CloseRunning() { return g_closesRunning > 0; }

bool ED_IsDocumentWindow(Window w) {
  if (w == 0 || !IsWindow(w)) return false;
  // One unit more than the name holds, so that a longer name never compares equal.
  char name[sizeof kDocumentClass + 1];
  // The buffer holds one unit more than the class name, so only a name of exactly the same length
  // passes the next check.
  const int n = GetClassName(w, name, sizeof name);
  if (n != static_cast<int>(sizeof kDocumentClass - 1)) return false;
  // An exact byte match comes first; failing that, an ASCII case-folded match, since window class
  // names compare without regard to case.
  if (std::memcmp(name, kDocumentClass, sizeof kDocumentClass - 1) == 0) return true;
  for (int i = 0; i < n; ++i)
    if (AsciiLower(name[i]) != AsciiLower(kDocumentClass[i])) return false;
  return true;
}

// The tag check turns away any window whose user data does not carry kDocumentTag. On destroy the
// user data is reset to 0 before the document is freed, so a destroyed window's document is never
// returned.
AppDocument* ED_Document(Window w) {
  if (!ED_IsDocumentWindow(w)) return nullptr;
  auto* d = reinterpret_cast<AppDocument*>(GetWindowLongPtr(w, GWLP_USERDATA));
  return d && d->tag == kDocumentTag ? d : nullptr;
}

// The kind travels in createParams to OnCreate. The answer is 0 when the class cannot be
// registered or the window is not made.
Window ED_CreateDocumentWindow(int32_t kind, const char* title) {
  if (!ED_RegisterDocumentClass()) return 0;
  intptr_t k = kind;
  return CreateWindow(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, kDocumentClass, title,
                      WS_OVERLAPPEDWINDOW, kUseDefault, kUseDefault, kUseDefault, kUseDefault, 0, 0,
                      nullptr, reinterpret_cast<void*>(k));
}

namespace {

// Every path stores the new document in the user data, a failed one included, so that WM_DESTROY
// or WM_NCDESTROY frees it; answering -1 makes the window's creation fail.
LResult OnCreate(Window w, LParam lp) {
  auto* d = new AppDocument;
  d->tag = kDocumentTag;
  const auto* cs = reinterpret_cast<const CreateStruct*>(lp);
  d->kind = static_cast<int32_t>(reinterpret_cast<intptr_t>(cs ? cs->createParams : nullptr));
  bool ok = true;
  d->visibleEditor = CreateEditor(w);
  if (d->visibleEditor == 0) ok = false;
  if (d->kind == kKindClipboard) {
    Menu classMenu = GetMenu(w);
    Menu clipboardMenu = LoadMenu(nullptr, kClipboardMenu);
    // The class menu is destroyed only once the clipboard menu has taken its place, so the window
    // is never left without a menu.
    if (clipboardMenu != 0 && SetMenu(w, clipboardMenu) && classMenu != 0) DestroyMenu(classMenu);
  }
  Menu menu = GetMenu(w);
  if (menu == 0) {
    menu = CreateMenu();
    SetMenu(w, menu);
  }
  // Creation fails only when the engine's menu gave no entry at all.
  if (ok && !ED_MergeEngineMenu(menu, 0)) ok = false;
  if (ok) {
    // The engine starts on the visible editor. A clipboard window also gets a hidden second
    // editor, which ED_EndEngineOperation can swap into view.
    d->engineEditor = d->visibleEditor;
    ShowWindow(d->visibleEditor, SW_SHOW);
    if (d->kind == kKindClipboard) {
      d->hiddenEditor = CreateEditor(w);
      if (d->hiddenEditor == 0)
        ok = false;
      else
        ShowWindow(d->hiddenEditor, SW_HIDE);
    }
  }
  SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(d));
  return ok ? 0 : -1;
}

// A missing editor counts as unmodified.
bool EditorModified(Window e) {
  return e != 0 && SendMessage(e, richedit::EM_GETMODIFY, 0, 0) != 0;
}

// A save the user asked for that failed says so, once: a refused path has had its own box
// already, a cancelled dialog and a success need none. The window may have gone meanwhile
// (requests relayed inside the save dialog).
void ReportFailedSave(Window w, const AppDocument* d) {
  // The window test comes first: when the window has gone, d may already be freed and is not read.
  if (ED_Document(w) != d || d->saveStatus != kSaveFailed || d->saveRefused) return;
  ED_ErrorBox(ED_LoadString(kStrUnknownError).c_str());
}

// Save and Save as from the menu; the save status is left as they set it.
void SaveCommand(Window w, AppDocument* d, bool chooseName) {
  if (chooseName) {
    d->saveRefused = false;  // a refusal of an earlier Save is not this one's
    ED_SaveDocumentAs(w);
  } else {
    ED_SaveDocument(w);
  }
  ReportFailedSave(w, d);
}

// WM_CLOSE and the two private closes. Answers 1 when the window stays, 0 when it went.
LResult OnClose(Window w, AppDocument* d, uint32_t msg) {
  // A close asked again while this one waits for an answer is refused.
  if (d->closing) return 1;
  // Set before any question is asked and cleared on every path that returns with the window still
  // there, so only a close that comes in again during this one is refused.
  d->closing = true;
  struct Running {
    Running() { ++g_closesRunning; }
    ~Running() { --g_closesRunning; }
  } running;
  // kCloseQuietly skips both questions; WM_CLOSE and kCloseAsking ask them.
  const bool ask = msg != kCloseQuietly;
  if (ask && d->kind == kKindClipboard && EditorModified(d->engineEditor)) {
    if (AlertFn alert = ED_AlertFunction()) {
      std::string q = ED_LoadString(kStrCopyBack);
      // Only an answer whose low 16 bits are 1 copies the engine editor's text back; any other
      // answer closes without copying.
      if ((alert(0, 5, 0, 0, q.c_str()) & 0xFFFF) == 1) ED_CopyEditorText(w, 0);
    }
  }
  if (ask && d->kind == kKindDocument && EditorModified(d->engineEditor)) {
    std::string question = ED_LoadString(kStrSaveQuestion);
    std::string title = WindowTextOf(w);
    char text[1200];
    std::snprintf(text, sizeof text, question.c_str(), title.c_str());
    // A No answer leaves this done status, so a caller that reads saveStatus sees no failure.
    d->saveStatus = kSaveDone;
    int answer = MessageBox(w, text, ED_LoadString(kStrTitle).c_str(), MB_YESNO | MB_TOPMOST);
    // The message box runs its own message loop. If the window was destroyed meanwhile, d is
    // freed, and 0 says the window went.
    if (!IsWindow(w) || ED_Document(w) != d) return 0;
    if (answer == IDYES) {
      ED_SaveDocument(w);
      if (d->saveStatus == kSaveCancelled) {
        d->closing = false;
        return 1;
      }
      // A failed save keeps the window and its text.
      if (d->saveStatus == kSaveFailed) {
        ReportFailedSave(w, d);
        d->closing = false;
        return 1;
      }
    }
  }
  // The engine is closed first when this window is its current one.
  if (w == ED_EngineCurrentWindow()) ED_EngineClose(0);
  ShowWindow(w, SW_HIDE);
  // When no visible document window is left, the floating window is hidden.
  if (ED_FindDocumentWindow(1, true) == 0) ED_ShowFloatingWindow(0);
  d->closing = false;
  // Clipboard windows are only hidden, never destroyed: both editors are emptied, marked
  // unmodified and reset to the default format for their next use.
  if (d->kind == kKindClipboard) {
    ED_ClearEditor(d->visibleEditor, true, true);
    if (d->hiddenEditor) ED_ClearEditor(d->hiddenEditor, true, true);
    return 0;
  }
  // Only WM_CLOSE destroys a document window; the two private closes leave it hidden.
  if (msg == WM_CLOSE) DestroyWindow(w);
  return 0;
}

}  // namespace

LResult ED_DocumentWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // WM_CREATE is handled before the lookup because the document does not exist yet.
  if (msg == WM_CREATE) return OnCreate(w, lp);
  AppDocument* d = ED_Document(w);
  // Both destroy messages are handled here: the first frees the document and clears the user data,
  // and the second finds no document.
  if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
    if (d) {
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      d->tag = 0;
      delete d;
    }
    return DefWindowProc(w, msg, wp, lp);
  }
  if (!d) return DefWindowProc(w, msg, wp, lp);
  // busyCount marks the window as busy with a message. The decrement below happens only when the
  // window still holds the same document, since a close may have freed it.
  ++d->busyCount;
  LResult r = 0;
  switch (msg) {
    case WM_SIZE:
      // Minimising leaves the editors' size alone. The low word is the width and the high word the
      // height: lp 0x01E00280 gives 640 by 480.
      if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) {
        int32_t cx = static_cast<int32_t>(lp & 0xFFFF),
                cy = static_cast<int32_t>((lp >> 16) & 0xFFFF);
        if (d->visibleEditor) MoveWindow(d->visibleEditor, 0, 0, cx, cy, true);
        if (d->hiddenEditor) MoveWindow(d->hiddenEditor, 0, 0, cx, cy, true);
      }
      break;
    case WM_CLOSE:
    case kCloseQuietly:
    case kCloseAsking: r = OnClose(w, d, msg); break;
    case WM_COMMAND:
      // lp 0 means a command from a menu or an accelerator, not a notification from a child
      // control.
      if (lp == 0) {
        uint32_t id = static_cast<uint32_t>(wp & 0xFFFF);
        // Ids with a nonzero high byte are items that ED_InsertEngineMenuItem put in a menu whose
        // data is a nonzero level; each item's data holds the engine command to run.
        if ((id & 0xFF00) != 0) {
          MenuItemInfo ii;
          ii.mask = MIIM_DATA;
          if (GetMenuItemInfo(GetMenu(w), id, false, &ii))
            ED_RunEngineCommand(static_cast<int32_t>(ii.itemData), w);
        } else if (id == 1) {
          ED_OpenDocumentWindow("", kOpenShow | kOpenActivate, nullptr);
        } else if (id == 2) {
          std::string path = ED_AskOpenFile();
          Window open = 0;
          // A file that is already open in another window brings that window forward instead.
          if (!path.empty() &&
              ED_OpenDocumentWindow(path, kOpenShow | kOpenActivate, &open) == kOpenAlready)
            ED_ShowDocumentWindow(open);
        } else if (id == 3 || id == 4) {
          SaveCommand(w, d, id == 4);
        } else if (id == 20) {
          ED_ChooseSelectionFont(w);
        } else if (id == 21) {
          ED_ChooseSelectionColour(w);
        } else if (id == 9) {
          // Posted rather than sent, so the close runs after this command has returned and its
          // busy count is settled.
          PostMessage(w, WM_CLOSE, 0, 0);
        } else if (id == 10 || id == 11 || id == 13 || id == 14) {
          SetFocus(d->visibleEditor);
          // The edit commands act only when the editor really took the focus: 13 selects
          // everything, 10 cuts, 11 copies and 14 deletes the selection.
          if (GetFocus() == d->visibleEditor) {
            if (id == 13)
              SendMessage(d->visibleEditor, richedit::EM_SETSEL, 0, -1);
            else
              SendMessage(d->visibleEditor,
                          id == 10   ? WM_CUT
                          : id == 11 ? WM_COPY
                                     : WM_CLEAR,
                          0, 0);
          }
        } else if (id == 12) {
          SetFocus(d->visibleEditor);
          ED_PasteClipboard(d->visibleEditor, true);
        } else if (id == 50) {
          ED_RunEngineCommand(0x130000, w);
        }
      }
      break;
    case WM_QUERYENDSESSION:
      // The session may end once the window is gone, or the clipboard window is hidden.
      SendMessage(w, WM_CLOSE, 0, 0);
      r = !IsWindow(w) || (ED_Document(w) == d && d->kind == kKindClipboard && !IsWindowVisible(w));
      break;
    case WM_ACTIVATE:
      // Activation, whether by the mouse or otherwise, shows the floating window; the message
      // still goes on to DefWindowProc.
      if ((wp & 0xFFFF) == WA_ACTIVE || (wp & 0xFFFF) == WA_CLICKACTIVE) ED_ShowFloatingWindow(1);
      r = DefWindowProc(w, msg, wp, lp);
      break;
    default: r = DefWindowProc(w, msg, wp, lp);
  }
  if (ED_Document(w) == d) --d->busyCount;
  return r;
}

// Counts the document windows of this thread in enumeration order, 1 for the first; an n below 1
// counts as 1, and 0 comes back when there are fewer windows.
Window ED_FindDocumentWindow(int n, bool visibleOnly) {
  if (n < 1) n = 1;
  struct Search {
    int left;
    bool visibleOnly;
    Window found;
  } s{n, visibleOnly, 0};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](Window w, LParam p) -> int {
        auto* s = reinterpret_cast<Search*>(p);
        if (!ED_IsDocumentWindow(w)) return 1;
        if (s->visibleOnly && !IsWindowVisible(w)) return 1;
        // With n 2 the count falls to 1 at the first match and to 0 at the second, which stops the
        // enumeration.
        if (--s->left > 0) return 1;
        s->found = w;
        return 0;
      },
      reinterpret_cast<LParam>(&s));
  return s.found;
}

void ED_ShowDocumentWindow(Window w) {
  if (!IsWindow(w)) return;
  // A minimised window is restored; a visible one is shown normal and a hidden one simply shown.
  // Then it is brought to the front.
  if (IsIconic(w))
    ShowWindow(w, SW_RESTORE);
  else
    ShowWindow(w, IsWindowVisible(w) ? SW_SHOWNORMAL : SW_SHOW);
  ED_BringToFront(w);
}

// ---- engine editor operations ----
int32_t ED_GetTextLength(Window w) {
  AppDocument* d = ED_Document(w);
  if (!d || !d->engineEditor) return -1;
  return TextLength(d->engineEditor);
}

// start and length must point to storage; length is cpMax - cpMin of the engine editor's
// selection.
int32_t ED_GetSelection(Window w, int32_t* start, int32_t* length) {
  AppDocument* d = ED_Document(w);
  if (!d || !d->engineEditor) return -1;
  richedit::CharRange r;
  SendMessage(d->engineEditor, richedit::EM_EXGETSEL, 0, reinterpret_cast<LParam>(&r));
  *start = r.cpMin;
  *length = r.cpMax - r.cpMin;
  return 0;
}

namespace {

// Negative values are refused; a range past the end is cut to the text.
int32_t SetEngineSelection(const AppDocument& d, int32_t start, int32_t length) {
  // With a text of 10 units, start 8 and length 5 selects from 8 to 10, and start 20 puts the
  // caret at 10. The sum is taken in 64 bits, so a length near the int32 maximum cannot overflow.
  if (start < 0 || length < 0) return -1;
  int32_t n = TextLength(d.engineEditor);
  int32_t s = std::min(start, n);
  int32_t e = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(s) + length, n));
  SelectRange(d.engineEditor, s, e);
  return 0;
}

}  // namespace

int32_t ED_SetSelection(Window w, int32_t start, int32_t length) {
  AppDocument* d = ED_Document(w);
  if (!d || !d->engineEditor) return -1;
  return SetEngineSelection(*d, start, length);
}

// out must hold the range's length after clipping. With a text of 10 units, start 7 and length 5
// clips to 3: the first request fills out[0] and out[1] from units 7 and 8, and the second fetches
// unit 9 into last. A start at or past the end gives -1; an empty range gives 0.
int32_t ED_GetTextRange(Window w, int32_t start, int32_t length, char16_t* out) {
  AppDocument* d = ED_Document(w);
  if (!d || !d->engineEditor || start < 0 || length < 0 || out == nullptr) return -1;
  int32_t n = TextLength(d->engineEditor);
  if (start >= n) return -1;
  length = std::min(length, n - start);
  if (length == 0) return 0;
  // The control writes a terminator after the range, which the caller's buffer has no room
  // for: all but the last unit go straight into it, the last one through a small buffer.
  richedit::TextRange tr{{start, start + length - 1}, out};
  LResult got =
      SendMessage(d->engineEditor, richedit::EM_GETTEXTRANGE, 0, reinterpret_cast<LParam>(&tr));
  if (got < 0) got = 0;
  char16_t last[2] = {0, 0};
  richedit::TextRange tail{{start + length - 1, start + length}, last};
  if (got == length - 1 && SendMessage(d->engineEditor, richedit::EM_GETTEXTRANGE, 0,
                                       reinterpret_cast<LParam>(&tail)) == 1) {
    out[length - 1] = last[0];
    ++got;
  }
  // Any unit the control did not deliver is filled with 0x0001, so the answer is always the
  // clipped length.
  for (int32_t i = static_cast<int32_t>(got); i < length; ++i) out[i] = u'\x0001';
  return length;
}

int32_t ED_ReplaceRange(Window w, int32_t start, int32_t length, const char16_t* text,
                        int32_t count) {
  AppDocument* d = ED_Document(w);
  if (!d || !d->engineEditor) return -1;
  // A count of 0 may come with a null text; a positive count needs a text.
  if (start < 0 || length < 0 || count < 0 || (count > 0 && text == nullptr)) return -1;
  SetEngineSelection(*d, start, length);
  // Exactly count units are taken, so text needs no terminator.
  std::u16string t(text ? text : u"", static_cast<size_t>(count));
  richedit::SetTextEx st{richedit::ST_SELECTION, richedit::kCodePageUtf16};
  // An empty replacement deletes the selected range.
  if (count == 0) {
    SendMessage(d->engineEditor, WM_CLEAR, 0, 0);
    return 0;
  }
  return SendMessage(d->engineEditor, richedit::EM_SETTEXTEX, reinterpret_cast<WParam>(&st),
                     reinterpret_cast<LParam>(t.c_str())) != 0
             ? 0
             : -1;
}

// Freezes nest: with on, on, off, off, only the first and the last call send WM_SETREDRAW. An off
// with no freeze under way is ignored.
void ED_FreezeRedraw(Window w, bool on) {
  AppDocument* d = ED_Document(w);
  if (!d) return;
  if (on) {
    if (d->freezeCount++ == 0) SendMessage(d->visibleEditor, WM_SETREDRAW, 0, 0);
  } else if (d->freezeCount > 0 && --d->freezeCount == 0) {
    SendMessage(d->visibleEditor, WM_SETREDRAW, 1, 0);
  }
}

void ED_BeginEngineOperation(Window w) {
  // Marks the window for ED_FindEngineOperationWindow until ED_EndEngineOperation clears the mark.
  if (AppDocument* d = ED_Document(w)) d->engineOperation = 1;
}

void ED_ClearEditor(Window editor, bool clearModified, bool resetFormat) {
  // A range from 0 to -1 selects the whole text, which the clear then deletes.
  SelectRange(editor, 0, -1);
  SendMessage(editor, WM_CLEAR, 0, 0);
  if (resetFormat) {
    richedit::CharFormat2W cf;
    cf.dwMask = richedit::CFM_BOLD | richedit::CFM_ITALIC | richedit::CFM_UNDERLINE |
                richedit::CFM_STRIKEOUT | richedit::CFM_PROTECTED | richedit::CFM_LINK |
                richedit::CFM_SIZE | richedit::CFM_COLOR | richedit::CFM_FACE;
    // 240 twips is 12 points. The format goes both to all the text and to the default format, so
    // text typed later gets it too.
    cf.yHeight = 240;
    std::u16string face = u"Times New Roman";
    std::copy(face.begin(), face.end(), cf.szFaceName);
    SendMessage(editor, richedit::EM_SETCHARFORMAT, richedit::SCF_ALL,
                reinterpret_cast<LParam>(&cf));
    SendMessage(editor, richedit::EM_SETCHARFORMAT, richedit::SCF_DEFAULT,
                reinterpret_cast<LParam>(&cf));
  }
  if (clearModified) SendMessage(editor, richedit::EM_SETMODIFY, 0, 0);
}

// Two 32-bit counts are read from the record at fixed offsets. A clipboard window with more
// changes than its base is shown; if the engine wrote into the hidden editor, the two editors swap
// places under frozen redraw and the one leaving view is emptied. engineOperation is cleared in
// every case except a missing document.
void ED_EndEngineOperation(Window w, const void* record) {
  AppDocument* d = ED_Document(w);
  if (!d) return;
  if (d->kind == kKindClipboard && record != nullptr) {
    int32_t changes = 0, base = 0;
    std::memcpy(&changes, static_cast<const uint8_t*>(record) + editor_bundle::kEngineRecordChanges,
                4);
    std::memcpy(&base, static_cast<const uint8_t*>(record) + editor_bundle::kEngineRecordBase, 4);
    if (changes > base) {
      if (d->engineEditor == d->hiddenEditor && d->hiddenEditor != 0) {
        ED_FreezeRedraw(w, true);
        Window wasVisible = d->visibleEditor;
        // The frozen editor gets its redrawing back; the one coming into view loses it.
        if (d->freezeCount > 0) {
          SendMessage(wasVisible, WM_SETREDRAW, 1, 0);
          SendMessage(d->hiddenEditor, WM_SETREDRAW, 0, 0);
        }
        d->visibleEditor = d->hiddenEditor;
        d->hiddenEditor = wasVisible;
        ShowWindow(d->visibleEditor, SW_SHOW);
        ShowWindow(d->hiddenEditor, SW_HIDE);
        ED_ClearEditor(d->hiddenEditor, true, true);
        ED_FreezeRedraw(w, false);
      }
      ED_ShowDocumentWindow(w);
    }
  }
  d->engineOperation = 0;
}

// The first document window, in enumeration order, with an engine operation under way, else 0.
Window ED_FindEngineOperationWindow() {
  for (int i = 1;; ++i) {
    Window w = ED_FindDocumentWindow(i, false);
    if (w == 0) return 0;
    AppDocument* d = ED_Document(w);
    if (d && d->engineOperation) return w;
  }
}

// ---- menus ----
std::string ED_MenuKeyText(int32_t key) {
  // Modifiers come in the order Ctrl, Shift, Alt, then the name of the virtual key in the low
  // byte. A key with no modifier, or whose name cannot be found, gives an empty text and so no
  // shortcut is shown.
  std::string text;
  auto add = [&text](const char* part) {
    if (!text.empty()) text += "+";
    text += part;
  };
  if (key & editor_bundle::kMenuKeyControl) add("Ctrl");
  if (key & editor_bundle::kMenuKeyShift) add("Shift");
  if (key & editor_bundle::kMenuKeyAlt) add("Alt");
  if (text.empty()) return text;
  char name[51];
  if (GetVirtualKeyName(static_cast<uint32_t>(key & 0xFF), name, sizeof name) <= 0) return "";
  return text + "+" + name;
}

// A nonzero low byte of submenu makes a popup whose menu data is that level. Given a parent, the
// popup is appended there under text, which must not be empty; without a parent it comes back
// unattached. Otherwise "-" appends a separator, a leading "(" greys the item, and each item gets
// its command as item data. inserted tells whether anything was appended.
Menu ED_InsertEngineMenuItem(Menu menu, const char* text, int32_t submenu, int32_t command,
                             int32_t key, bool* inserted) {
  *inserted = false;
  std::string t = text ? text : "";
  uint32_t count = menu ? static_cast<uint32_t>(std::max(GetMenuItemCount(menu), 0)) : 0;
  if ((submenu & 0xFF) != 0) {
    if (menu != 0 && t.empty()) return 0;
    Menu popup = CreatePopupMenu();
    MenuInfo mi;
    mi.mask = MIM_MENUDATA;
    mi.menuData = static_cast<uintptr_t>(submenu & 0xFF);
    SetMenuInfo(popup, &mi);
    if (menu != 0) {
      if (!AppendMenu(menu, MF_POPUP | MF_STRING, popup, t.c_str())) {
        DestroyMenu(popup);
        return 0;
      }
      *inserted = true;
    }
    return popup;
  }
  if (menu == 0) return 0;
  if (t == "-") {
    *inserted = AppendMenu(menu, MF_SEPARATOR | MF_GRAYED | MF_DISABLED, 0, nullptr);
    return *inserted ? menu : 0;
  }
  if (t.empty()) return 0;
  uint32_t flags = MF_STRING;
  if (t[0] == '(') {
    t.erase(0, 1);
    flags |= MF_GRAYED | MF_DISABLED;
  }
  if (key != 0) {
    std::string k = ED_MenuKeyText(key);
    if (!k.empty()) t += "\t" + k;
  }
  MenuInfo mi;
  mi.mask = MIM_MENUDATA;
  GetMenuInfo(menu, &mi);
  // The id is the menu's level times 256 plus the item's position counted from 1, cut to 16 bits:
  // level 2 with 4 items already there gives 0x0205. Positions wrap after 256 items.
  uint32_t id = ((static_cast<uint32_t>(mi.menuData) * 256) + ((count & 0xFF) + 1)) & 0xFFFF;
  if (!AppendMenu(menu, flags, id, t.c_str())) return 0;
  MenuItemInfo ii;
  ii.mask = MIIM_DATA;
  ii.itemData = static_cast<uintptr_t>(static_cast<uint32_t>(command));
  SetMenuItemInfo(menu, id, false, &ii);
  *inserted = true;
  return menu;
}

namespace {

bool Merge(Menu menu, int32_t level, std::vector<int32_t>* levels) {
  // A submenu naming a level already being merged would never end.
  if (std::find(levels->begin(), levels->end(), level) != levels->end()) return false;
  levels->push_back(level);
  bool any = false;
  // Entries are requested from index 1 upward until the engine answers 0; the int16 index turning
  // negative after 32767 also ends the loop.
  for (int16_t index = 1; index > 0; ++index) {
    char text[256] = {};
    int32_t submenu = 0, command = 0, key = 0;
    if (ED_GetEngineMenuEntry(static_cast<int16_t>(level), index, text, &submenu, &command, &key) ==
        0)
      break;
    text[255] = '\0';
    bool inserted = false;
    Menu made = ED_InsertEngineMenuItem(menu, text, submenu, command, key, &inserted);
    // Only items inserted at this level count toward the answer; whatever a nested Merge inserted
    // does not.
    if (inserted) any = true;
    if (made != 0 && made != menu && (submenu & 0xFF) != 0) Merge(made, submenu & 0xFF, levels);
  }
  // Popped so that a level may appear again in a sibling branch; only a level already on the
  // current path is refused.
  levels->pop_back();
  return any;
}

}  // namespace

bool ED_MergeEngineMenu(Menu menu, int32_t level) {
  std::vector<int32_t> levels;
  return Merge(menu, level, &levels);
}

// Index 1 gives ".rtf" and 2 gives ".txt"; any other index gives false with the name unchanged.
// Trailing white space is trimmed, and a name left empty gives false.
bool ED_ApplyExtension(std::string* name, int32_t index) {
  const char* ext = index == 1 ? ".rtf" : index == 2 ? ".txt" : nullptr;
  if (ext == nullptr) return false;
  while (!name->empty() && std::isspace(static_cast<unsigned char>(name->back()))) name->pop_back();
  if (name->empty()) return false;
  // "a." becomes "a.rtf".
  if (name->back() == '.') {
    *name += ext + 1;
    return true;
  }
  // The last four characters decide: "A.RTF" stays as it is, "a.doc" becomes "a.rtf", and
  // "notes.md" becomes "notes.md.rtf" because its tail "s.md" does not start with a dot.
  if (name->size() >= 4) {
    std::string tail = name->substr(name->size() - 4);
    if (SameNoCase(tail, ext)) return true;
    if (tail[0] == '.') {
      name->replace(name->size() - 4, 4, ext);
      return true;
    }
  }
  *name += ext;
  return true;
}
