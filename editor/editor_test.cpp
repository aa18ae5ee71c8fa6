// The editor's document windows, its bundle link and the document callback, against a small
// test bundle.
#include <dlfcn.h>

#include <cstring>

#include "editor/document_window.h"
#include "editor/editor_bundle.h"
#include "editor/editor_start.h"
#include "editor/engine_windows.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace editor_bundle;
using namespace winsys_testing;

namespace {

// Takes the handle of the test bundle, which the suite has already loaded (RTLD_NOLOAD does not
// load it). It then calls its exported TestBundle_Log for the vector the bundle appends its calls
// to. Assertions read its back() or front().
std::vector<std::string>& BundleLog() {
  void* m = dlopen(EDITOR_TEST_BUNDLE, RTLD_NOW | RTLD_NOLOAD);
  auto fn = reinterpret_cast<std::vector<std::string>* (*)()>(dlsym(m, "TestBundle_Log"));
  return *fn();
}
// Looks up any export of the loaded test bundle and casts it to Fn, so the caller must name the
// exact signature the bundle exports.
template <typename Fn>
Fn BundleFn(const char* name) {
  void* m = dlopen(EDITOR_TEST_BUNDLE, RTLD_NOW | RTLD_NOLOAD);
  return reinterpret_cast<Fn>(dlsym(m, name));
}

// Each case runs ED_ApplyExtension on a copy of the name with an index and checks both the return
// and the name left. Index 1 gives ".rtf" and index 2 gives ".txt". A trailing dot is completed,
// trailing spaces go, "report.doc" is replaced and "x.RTF" is kept as it is. An all-blank name
// returns false and is emptied. Index 3 changes nothing and returns false.
TEST(EditorNames, ApplyExtension) {
  struct Case {
    const char* name;
    int32_t index;
    bool changed;
    const char* out;
  };
  const Case cases[] = {
      {"notes.", 1, true, "notes.rtf"},
      {"report.doc", 2, true, "report.txt"},
      {"a.b.html", 1, true, "a.b.html.rtf"},
      {"ab", 2, true, "ab.txt"},
      {"x.RTF", 1, true, "x.RTF"},
      {"lettre  ", 1, true, "lettre.rtf"},
      {"   ", 1, false, ""},
      {"name", 3, false, "name"},
      {"Sans titre 2", 1, true, "Sans titre 2.rtf"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(ED_ApplyExtension(&name, c.index), c.changed) << c.name;
    EXPECT_EQ(name, c.out) << c.name;
  }
}

// The bundle's Alt bit moves to kMenuKeyAlt. A key marked kBundleKeyIsChar loses that mark and is
// upper-cased ('v' becomes 'V', while '1' stays '1'). A text is made only when some modifier is
// set and the key has a name.
TEST(EditorNames, MenuKeysFromTheBundleAndTheirTexts) {
  // Alt moves to the menu bit; a character becomes its virtual key.
  EXPECT_EQ(ED_MenuKeyFromBundle(kBundleKeyAlt | 0x74), kMenuKeyAlt | 0x74);
  EXPECT_EQ(ED_MenuKeyFromBundle(kMenuKeyControl | kBundleKeyIsChar | 'v'), kMenuKeyControl | 'V');
  EXPECT_EQ(ED_MenuKeyFromBundle(kMenuKeyShift | kBundleKeyIsChar | '1'), kMenuKeyShift | '1');
  EXPECT_EQ(ED_MenuKeyText(kMenuKeyControl | kMenuKeyShift | kMenuKeyAlt | 'S'),
            "Ctrl+Shift+Alt+S");
  EXPECT_EQ(ED_MenuKeyText(kMenuKeyAlt | 0x74), "Alt+F5");
  EXPECT_EQ(ED_MenuKeyText('S'), "");                     // no modifier, no text
  EXPECT_EQ(ED_MenuKeyText(kMenuKeyControl | 0xFF), "");  // a key without a name
}

// Before any start succeeds, every request answers zero or null and ED_EndBundle returns 1. A
// record size of 100 makes the test bundle return its own code 5, which ED_StartBundleAt passes
// back unchanged.
TEST(EditorBundle, StartFailuresAndRequestsBeforeItIsReady) {
  EXPECT_EQ(ED_StartBundleAt("/nonexistent/BrevoranTuvoBundle.dll", kRequestFormat, 128, 0, 0,
                             ED_AppHostCallback),
            kBundleNotFound);
  EXPECT_FALSE(ED_BundleReady());
  char text[256];
  int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(ED_GetEngineMenuEntry(0, 1, text, &a, &b, &c), 0);
  EXPECT_EQ(ED_RunEngineCommand(1, 0), 0);
  EXPECT_EQ(ED_GetEngineFunction("glXR"), nullptr);
  EXPECT_EQ(ED_EndBundle(), 1);
  // The bundle's own refusal comes back as it is (a record size it does not know).
  EXPECT_EQ(ED_StartBundleAt(EDITOR_TEST_BUNDLE, kRequestFormat, 100, 0, 0, ED_AppHostCallback), 5);
  EXPECT_FALSE(ED_BundleReady());
}

// The bundle is started once for the whole suite with the full record size and flags, and the
// alert is bound then. SetUp empties the bundle's log, so each test reads only its own calls.
class EditorTest : public WinsysTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ED_StartBundleAt(EDITOR_TEST_BUNDLE, kRequestFormat, sizeof(BundleRequest),
                               kBundleStartFlags + kBundleAddedFlags, 0, ED_AppHostCallback),
              kBundleReady);
    ED_BindAlertFunction();
  }
  void SetUp() override {
    WinsysTest::SetUp();
    BundleLog().clear();
  }
  void TearDown() override {
    // Windows made through Make are destroyed first. The loop then removes document windows that
    // engine commands opened on their own.
    for (Window w : made_) DestroyWindow(w);
    // Documents that commands opened as well.
    while (Window w = ED_FindDocumentWindow(1, false)) DestroyWindow(w);
  }
  // Only windows that were really created are recorded for TearDown.
  Window Make(int32_t kind, const char* title = "doc") {
    Window w = ED_CreateDocumentWindow(kind, title);
    if (w) made_.push_back(w);
    return w;
  }
  // Calls the host callback directly, in the same way the bundle would call it.
  int32_t Ask(AppHostRequest* q) { return ED_AppHostCallback(q); }
  std::vector<Window> made_;
};

// The bound alert function reaches the bundle, which logs "alXR" with the text and answers 1.
TEST_F(EditorTest, TheStartIdentifiedTheEditorAndBoundTheAlert) {
  ASSERT_TRUE(ED_BundleReady());
  ASSERT_NE(ED_AlertFunction(), nullptr);
  EXPECT_EQ(ED_AlertFunction()(0, 5, 0, 0, "question"), 1);
  EXPECT_EQ(BundleLog().back(), "alXR question");
}

// The bar holds the four menus of the document class plus four engine entries. An empty engine
// entry is skipped rather than inserted.
TEST_F(EditorTest, DocumentMenuHoldsTheEngineEntries) {
  Window w = Make(kKindDocument);
  ASSERT_NE(w, 0u);
  Menu bar = GetMenu(w);
  // The class menu of the resources, then the engine's entries (the empty one is not inserted).
  ASSERT_EQ(GetMenuItemCount(bar), 4 + 4);
  char text[128];
  const char* own[] = {"Fichier", "\xC9\x64ition", "Format", "?"};
  for (int i = 0; i < 4; ++i) {
    GetMenuString(bar, static_cast<uint32_t>(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, own[i]);
  }
  Menu file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 7);
  GetMenuString(file, 4, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Enregistrer sous...");
  EXPECT_EQ(GetMenuItemID(file, 4), 4u);
  EXPECT_NE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  GetMenuString(bar, 4, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "V\xE9rifier\tCtrl+Shift+V");
  // Level 0's menu data is 0: the id counts the items already in the bar.
  EXPECT_EQ(GetMenuItemID(bar, 4), 5u);
  MenuItemInfo ii;
  ii.mask = MIIM_DATA;
  GetMenuItemInfo(bar, 4, true, &ii);
  EXPECT_EQ(ii.itemData, 0x101u);
  GetMenuString(bar, 5, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Gris\xE9");
  EXPECT_NE(GetMenuState(bar, 5, MF_BYPOSITION) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(bar, 6, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  Menu sub = GetSubMenu(bar, 7);
  ASSERT_NE(sub, 0u);
  ASSERT_EQ(GetMenuItemCount(sub), 1);
  GetMenuString(sub, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Sous\tAlt+F5");
  // Submenu items get their level times 256 plus their position: 2*256+1 = 513. The accelerator
  // test sends this same id to run an engine command.
  EXPECT_EQ(GetMenuItemID(sub, 0), 2u * 256 + 1);

  // The clipboard window has its own menu: "Fichier" holds only "Fermer".
  Window clip = Make(kKindClipboard);
  ASSERT_NE(clip, 0u);
  ASSERT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(clip), 0)), 1);
  GetMenuString(GetSubMenu(GetMenu(clip), 0), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Fermer\tCtrl+W");

  // A submenu naming the level being merged is refused instead of recursing.
  BundleFn<void (*)(bool)>("TestBundle_LoopMenu")(true);
  Window looping = Make(kKindDocument);
  BundleFn<void (*)(bool)>("TestBundle_LoopMenu")(false);
  ASSERT_NE(looping, 0u);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(looping), 7)), 2);
}

// kHostTopDocument answers 0 while no document is visible, and the window once it is shown.
// kHostDocumentWindow overwrites q.window: with the document for subCode 0, with 0 for subCode 1.
TEST_F(EditorTest, CallbackFindsPlacesAndDescribesDocuments) {
  Window w = Make(kKindDocument);
  AppHostRequest q{};
  q.type = kHostTopDocument;
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(q.document, 0u);  // none visible
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(q.document, w);

  q = {};
  q.type = kHostDocumentWindow;
  q.document = w;
  q.window = 77;
  Ask(&q);
  EXPECT_EQ(q.window, w);
  q.subCode = 1;
  Ask(&q);
  EXPECT_EQ(q.window, 0u);

  q = {};
  q.type = kHostPlaceWindow;
  q.document = w;
  q.x = 10, q.y = 20, q.width = 300, q.height = 200;
  Ask(&q);
  Rect r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom - r.top, 200);
  // A length of 3 on kHostPlaceWindow maximizes the window instead of using the rectangle.
  q.length = 3;
  Ask(&q);
  EXPECT_TRUE(IsZoomed(w));

  q = {};
  q.type = kHostHasText;
  q.document = w;
  Ask(&q);
  EXPECT_EQ(q.flag, 0);
  int32_t answer = 0;
  // With subCode 2 the answer is written through q.answer instead of q.flag.
  q.subCode = 2;
  q.answer = &answer;
  Ask(&q);
  EXPECT_EQ(answer, 1);
  q = {};
  q.type = kHostCanWork;
  Ask(&q);
  EXPECT_EQ(q.status, 1);

  q = {};
  // Type 31 has no handler, so the callback returns kHostUnknownRequest.
  q.type = 31;
  EXPECT_EQ(Ask(&q), kHostUnknownRequest);

  // Identification and program name.
  int32_t c32 = 0;
  int16_t c16 = 0;
  q = {};
  q.type = kHostIdentify;
  q.subCode = kIdentifyCodes;
  // For kIdentifyCodes, the document and window fields carry pointers to where the 32-bit and
  // 16-bit codes are written.
  q.document = reinterpret_cast<uintptr_t>(&c32);
  q.window = reinterpret_cast<uintptr_t>(&c16);
  q.value = 1;
  Ask(&q);
  EXPECT_EQ(c32, kEditorIdAlt32);
  EXPECT_EQ(c16, kEditorIdAlt16);
  EXPECT_EQ(q.status, kEditorIdAltStatus);
  char name[16];
  q = {};
  q.type = kHostIdentify;
  q.subCode = kIdentifyProgramName;
  q.buffer = name;
  Ask(&q);
  EXPECT_STREQ(name, "BrevoranApp");
  EXPECT_EQ(q.status, 1);
}

TEST_F(EditorTest, CallbackReadsSelectsAndReplacesText) {
  Window w = Make(kKindDocument);
  AppDocument* d = ED_Document(w);
  ASSERT_NE(d, nullptr);
  SendMessage(d->engineEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"Un teste\r\u0436."));

  AppHostRequest q{};
  q.type = kHostTextLength;
  q.document = w;
  Ask(&q);
  EXPECT_EQ(q.length, 11);

  char16_t buf[32] = {};
  q = {};
  q.type = kHostReadRange;
  q.document = w;
  q.buffer = buf;
  q.start = 3;
  // Reading from 3 with a length of 100 is cut to the 8 units left (11 - 3).
  q.length = 100;  // past the end: cut
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(q.length, 8);
  EXPECT_EQ(std::u16string(buf, 8), u"teste\r\u0436.");
  // A start equal to the length fails, because at least one unit must lie inside the text.
  q.start = 11;  // exactly at the end
  q.length = 1;
  EXPECT_EQ(Ask(&q), kHostFailed);
  q.start = -1;
  EXPECT_EQ(Ask(&q), kHostFailed);

  q = {};
  q.type = kHostReplaceRange;
  q.document = w;
  q.start = 3;
  q.length = 5;
  q.buffer = const_cast<char16_t*>(u"test\u2019xx");
  // Only the first 5 units of the buffer replace "teste", so the trailing "xx" is ignored.
  q.value = 5;
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(richedit::test::Text(d->engineEditor), u"Un test\u2019\r\u0436.");
  q.start = 0;
  q.length = 3;
  // A value of 0 deletes the range, here "Un ", which leaves 8 units.
  q.value = 0;  // nothing: deleted
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(richedit::test::Text(d->engineEditor), u"test\u2019\r\u0436.");
  q.start = -2;
  EXPECT_EQ(Ask(&q), kHostFailed);
  q.start = 0;
  q.value = -1;
  EXPECT_EQ(Ask(&q), kHostFailed);

  q = {};
  q.type = kHostSelect;
  q.document = w;
  q.start = 2;
  // Start 2 with length 1000 is cut to 6 (8 - 2), and kHostSelection then reports 2 and 6.
  q.length = 1000;  // cut to the text
  EXPECT_EQ(Ask(&q), kHostDone);
  q.type = kHostSelection;
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(q.flag, 1);
  EXPECT_EQ(q.start, 2);
  EXPECT_EQ(q.length, 6);
  q.type = kHostSelect;
  q.start = 1;
  q.length = -3;
  EXPECT_EQ(Ask(&q), kHostFailed);

  // A window without the editor's record.
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "NotADocument";
  RegisterClass(wc);
  Window other =
      CreateWindow(0, "NotADocument", "", WS_OVERLAPPED, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  made_.push_back(other);
  q = {};
  q.type = kHostTextLength;
  q.document = other;
  // A window without the editor's record answers a length of 0 as done. Every request that needs
  // the record fails.
  EXPECT_EQ(Ask(&q), kHostDone);
  EXPECT_EQ(q.length, 0);
  q.type = kHostSelection;
  EXPECT_EQ(Ask(&q), kHostFailed);
  q.type = kHostReadRange;
  q.buffer = buf;
  EXPECT_EQ(Ask(&q), kHostFailed);
  q.type = kHostReplaceRange;
  EXPECT_EQ(Ask(&q), kHostFailed);
  // A window field that is no window at all.
  q.type = kHostSelection;
  // The address of a local is passed as a window handle to show that a value which is not a window
  // is refused.
  q.document = reinterpret_cast<uintptr_t>(&q);
  EXPECT_EQ(Ask(&q), kHostFailed);
}

// Starting an operation marks the clipboard window, with engineOperation set to 1, and turns off
// redraw on the shown editor. ED_FindEngineOperationWindow then finds that window.
TEST_F(EditorTest, EngineOperationFreezesAndSwapsTheClipboardEditors) {
  Window clip = Make(kKindClipboard, "clip");
  AppDocument* d = ED_Document(clip);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->hiddenEditor, 0u);
  Window shown = d->visibleEditor, hidden = d->hiddenEditor;
  SendMessage(shown, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"old"));
  SendMessage(hidden, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"new"));
  d->engineEditor = hidden;

  AppHostRequest q{};
  q.type = kHostEngineWindow;
  q.subCode = kEngineOperationStart;
  q.document = clip;
  Ask(&q);
  EXPECT_EQ(d->engineOperation, 1);
  EXPECT_FALSE(richedit::test::RedrawOn(shown));
  EXPECT_EQ(ED_FindEngineOperationWindow(), clip);

  // The end without a window finds the marked one; changes above the base swap the editors.
  int32_t record[4] = {0, 0, 3, 1};
  q.subCode = kEngineOperationEnd;
  q.document = 0;
  q.engineRecord = record;
  Ask(&q);
  EXPECT_EQ(d->engineOperation, 0);
  EXPECT_EQ(d->visibleEditor, hidden);
  EXPECT_EQ(d->hiddenEditor, shown);
  EXPECT_TRUE(IsWindowVisible(hidden));
  EXPECT_FALSE(IsWindowVisible(shown));
  EXPECT_EQ(richedit::test::Text(shown), u"");
  EXPECT_TRUE(richedit::test::RedrawOn(hidden));
  EXPECT_TRUE(richedit::test::RedrawOn(shown));
  EXPECT_EQ(d->freezeCount, 0);
  EXPECT_TRUE(IsWindowVisible(clip));

  // No change: nothing swaps, the window is not shown.
  ShowWindow(clip, SW_HIDE);
  int32_t none[4] = {0, 0, 1, 1};
  q.subCode = kEngineOperationStart;
  q.document = clip;
  Ask(&q);
  q.subCode = kEngineOperationEnd;
  q.engineRecord = none;
  Ask(&q);
  EXPECT_EQ(d->visibleEditor, hidden);
  EXPECT_FALSE(IsWindowVisible(clip));
}

// Answers WM_USER+1 with 42. This shows that messages sent to a subclassed window still reach its
// own procedure.
LResult CountingProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER + 1) return 42;
  return DefWindowProc(w, msg, wp, lp);
}

// Giving the floating role to a window subclasses it, storing its procedure under
// kOriginalProcProperty, and shows it. WM_ACTIVATEAPP hides it, and activating a document shows it
// again.
TEST_F(EditorTest, EngineWindowsAreSubclassedAndTheFloatingOneFollowsTheEditor) {
  WndClass wc;
  wc.proc = CountingProc;
  wc.className = "EngineWindow";
  RegisterClass(wc);
  Window a =
      CreateWindow(0, "EngineWindow", "a", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  Window b =
      CreateWindow(0, "EngineWindow", "b", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  made_.push_back(a);
  made_.push_back(b);
  Window doc = Make(kKindDocument);
  ShowWindow(doc, SW_SHOW);
  winsys::test::SetForeground(doc);

  AppHostRequest q{};
  q.type = kHostEngineWindow;
  q.subCode = kEngineWindowRole;
  q.window = a;
  q.value = kRoleFloating;
  Ask(&q);
  EXPECT_EQ(ED_FloatingWindow(), a);
  EXPECT_NE(GetProp(a, kOriginalProcProperty), 0u);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(SendMessage(a, WM_USER + 1, 0, 0), 42);  // other messages reach the original
  // Losing activation hides it; activating a document shows it again.
  SendMessage(a, WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(IsWindowVisible(a));
  SendMessage(doc, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(IsWindowVisible(a));

  // Role 19 for another window gives the first its procedure back.
  q.window = b;
  Ask(&q);
  EXPECT_EQ(ED_FloatingWindow(), b);
  EXPECT_EQ(GetProp(a, kOriginalProcProperty), 0u);
  EXPECT_EQ(GetWindowLongPtr(a, GWLP_WNDPROC), reinterpret_cast<intptr_t>(CountingProc));

  // Any other role: brought to the front and subclassed once; document windows never.
  q.window = a;
  q.value = 7;
  Ask(&q);
  // The first subclassing saves the original procedure. A second request leaves the saved value as
  // it is, so the original procedure is never lost by wrapping twice.
  uintptr_t saved = GetProp(a, kOriginalProcProperty);
  EXPECT_EQ(saved, reinterpret_cast<uintptr_t>(CountingProc));
  Ask(&q);
  EXPECT_EQ(GetProp(a, kOriginalProcProperty), saved);
  q.window = doc;
  Ask(&q);
  EXPECT_EQ(GetProp(doc, kOriginalProcProperty), 0u);
  // Destroying the floating window clears what ED_FloatingWindow returns.
  DestroyWindow(b);
  EXPECT_EQ(ED_FloatingWindow(), 0u);

  // Role 1 shows the engine's current window.
  Window hiddenDoc = Make(kKindDocument);
  // The role kRoleCurrentWindow shows whichever window the bundle reports as current, here a
  // hidden document.
  BundleFn<void (*)(int32_t)>("TestBundle_SetCurrent")(static_cast<int32_t>(hiddenDoc));
  q.value = kRoleCurrentWindow;
  Ask(&q);
  EXPECT_TRUE(IsWindowVisible(hiddenDoc));
  BundleFn<void (*)(int32_t)>("TestBundle_SetCurrent")(0);
  // The log's first entry shows the function the floating role asked the bundle for.
  EXPECT_EQ(BundleLog().front(), "glXR 19");
}

// ED_EngineClose(2) reaches the bundle, which logs "clXR 2". A command's id is logged in decimal:
// 0x130000 becomes 1245184.
TEST_F(EditorTest, EngineCloseAndCommandsReachTheBundle) {
  ED_EngineClose(2);
  EXPECT_EQ(BundleLog().back(), "clXR 2");
  ED_RunEngineCommand(0x130000, 55);
  EXPECT_EQ(BundleLog().back(), "run 1245184 55");
}

}  // namespace

namespace {

// ED_AcceleratorWndProc is called directly with wp = 0x10000 | id. Only the low 16 bits are read,
// as the id.
TEST_F(EditorTest, AcceleratorsServeDocumentsAndOnlyEditingKeysElsewhere) {
  // An engine window with an edit control: Ctrl+C copies its selection, Ctrl+S does nothing.
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "EngineHost";
  RegisterClass(wc);
  Window host = CreateWindow(0, "EngineHost", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, 0,
                             0, nullptr, nullptr);
  made_.push_back(host);
  Window edit = CreateWindow(0, richedit::kClassW, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, 1,
                             nullptr, nullptr);
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"mot"));
  SendMessage(edit, richedit::EM_SETSEL, 0, -1);
  winsys::test::SetForeground(host);
  SetFocus(edit);
  uint32_t seq = GetClipboardSequenceNumber();
  // Id 3 is outside the editing ids 10 to 12, so nothing reaches the edit control and the
  // clipboard sequence stays the same.
  ED_AcceleratorWndProc(0, WM_COMMAND, 0x10000 | 3, 0);
  EXPECT_EQ(GetClipboardSequenceNumber(), seq);
  // Id 11 sends WM_COPY to the focused edit control, which copies its selection and raises the
  // sequence by one.
  ED_AcceleratorWndProc(0, WM_COMMAND, 0x10000 | 11, 0);
  EXPECT_EQ(GetClipboardSequenceNumber(), seq + 1);
  // For 0x10B the high byte of the id is 0x01, not 0. The id fails the editing-key test although
  // its low byte is 11.
  ED_AcceleratorWndProc(0, WM_COMMAND, 0x10000 | 0x10B, 0);  // an engine id: dropped
  EXPECT_EQ(GetClipboardSequenceNumber(), seq + 1);

  // Inside a document window the command goes to the window: Ctrl+A selects all its text.
  Window doc = Make(kKindDocument);
  ShowWindow(doc, SW_SHOW);
  AppDocument* d = ED_Document(doc);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"texte"));
  winsys::test::SetForeground(doc);
  SetFocus(d->visibleEditor);
  // The focus lies inside a document window, so the command is sent to that window's root, which
  // handles id 13 itself.
  ED_AcceleratorWndProc(0, WM_COMMAND, 0x10000 | 13, 0);
  richedit::CharRange r;
  SendMessage(d->visibleEditor, richedit::EM_EXGETSEL, 0, reinterpret_cast<LParam>(&r));
  EXPECT_EQ(r.cpMax, 5);
  // An engine entry's id runs its command with the window.
  BundleLog().clear();
  // Id 1 is forwarded to the document like any other id, since the focus is inside it. Sending 513
  // directly makes the bundle log the command together with the document's window.
  ED_AcceleratorWndProc(0, WM_COMMAND, 1, 0);  // the first engine entry, id 1: not an engine id
  SendMessage(doc, WM_COMMAND, 2 * 256 + 1, 0);
  EXPECT_EQ(BundleLog().back(), "run 513 " + std::to_string(doc));
}

}  // namespace
