// EM and the adapter side in process: the test plays the outside caller (a request server),
// the integrator (the integration calls) and the engine (its bound functions).
#include "adapters/standard/em_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/framework/framework_state.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/doc_requests.h"
#include "adapters/standard/testdata/request_server.h"
#include "interfaces/engine_records.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

using std_testing::CurrentServer;
using std_testing::RequestServer;
using std_testing::ServerCallback;

namespace {

// Log of every call the fake engine functions receive, each as "name arguments", compared whole
// against the expected calls.
std::vector<std::string> g_engine;
int32_t g_fetchCode = 0;
int32_t g_checkAnswer = 1;
int32_t g_freed = 0;
EngineRecord g_record{};
intptr_t g_moduleNumber = 5;
int32_t g_bpxr = 0;
// Each record holds the key in bytes 0 to 3 and the int16 command in bytes 8 and 9, as written by
// AddShortcut.
std::vector<uint8_t> g_shortcuts;  // 16-byte records
// A 4-byte item count followed by 12-byte items; glXR index 20 hands out its address.
std::vector<uint8_t> g_moduleItems;

std::string N(intptr_t v) { return std::to_string(v); }

// Always hands back g_record, whatever the code, so the tests can see when freeRecord is called
// for it.
int32_t Fetch(int32_t, void*, uint32_t, EngineRecord** record) {
  *record = &g_record;
  return g_fetchCode;
}
int32_t Check(int32_t, void*) { return g_checkAnswer; }
void FreeRecord(EngineRecord*) { ++g_freed; }

int32_t MeXR(int32_t value, int32_t high, int32_t low) {
  g_engine.push_back("meXR " + N(value) + " " + N(high) + " " + N(low));
  return 0;
}
int32_t BpXR(int32_t value, int32_t key) {
  g_engine.push_back("bpXR " + N(value) + " " + N(key));
  return g_bpxr;
}
int32_t ClXR(int32_t which) {
  g_engine.push_back("clXR " + N(which));
  return 0;
}
// Selector -7 logs its integer argument and its second argument read as a C string, then answers
// g_moduleNumber. Selector -1024 answers the number of 16-byte shortcut records; with a nonzero
// count it also copies that many records to b.
intptr_t IfXR(int32_t selector, intptr_t a, intptr_t b) {
  if (selector == -7) {
    g_engine.push_back("ifXR -7 " + N(a) + " " + reinterpret_cast<const char*>(b));
    return g_moduleNumber;
  }
  if (selector == -1024) {
    const intptr_t n = intptr_t(g_shortcuts.size() / 16);
    if (a == 0) return n;
    memcpy(reinterpret_cast<void*>(b), g_shortcuts.data(), size_t(a) * 16);
    return n;
  }
  return 0;
}
intptr_t GlXR(int32_t index) {
  return index == 20 && !g_moduleItems.empty() ? reinterpret_cast<intptr_t>(g_moduleItems.data())
                                               : 0;
}
// Always writes the label, submenu 0 and command 33, but answers 1 only for item 1.
int32_t EmXR(int32_t menu, int32_t item, char* label, int32_t* submenu, int32_t* command) {
  g_engine.push_back("emXR " + N(menu) + " " + N(item));
  if (label) strcpy(label, "Vérifier");
  *submenu = 0;
  *command = 33;
  return item == 1;
}
// Every key gets the same text, so a query test can only check that the text was copied into its
// buffer.
int32_t ShortcutStr(int32_t key, char* buffer) {
  g_engine.push_back("ShortcutStr " + N(key));
  strcpy(buffer, "Ctrl+A");
  return 1;
}

void AddShortcut(int32_t key, int16_t command) {
  uint8_t record[16] = {};
  memcpy(record, &key, 4);
  memcpy(record + 8, &command, 2);
  g_shortcuts.insert(g_shortcuts.end(), record, record + 16);
}
// The first item reserves the 4-byte count header, and the count is rewritten after every insert.
// For example, two items make 4 + 24 = 28 bytes and a count of (28 - 4) / 12 = 2.
void AddModuleItem(int32_t kind, const char* language, uint8_t command, uint32_t key) {
  if (g_moduleItems.empty()) g_moduleItems.resize(4);
  uint8_t item[12] = {};
  memcpy(item, &kind, 4);
  item[4] = uint8_t(language[0]);
  item[5] = uint8_t(language[1]);
  item[6] = command;
  memcpy(item + 8, &key, 4);
  g_moduleItems.insert(g_moduleItems.end(), item, item + 12);
  int32_t count = int32_t((g_moduleItems.size() - 4) / 12);
  memcpy(g_moduleItems.data(), &count, 4);
}

class EmEntry : public ::testing::Test {
 protected:
  // Resets all fake state and reinstalls the fakes, because every adapter entry reads these
  // globals through the bound pointers and the request server.
  void SetUp() override {
    g_engine.clear();
    g_fetchCode = 0;
    g_checkAnswer = 1;
    g_freed = 0;
    g_moduleNumber = 5;
    g_bpxr = 0;
    g_shortcuts.clear();
    g_moduleItems.clear();
    g_record = EngineRecord{};
    STD_SetIntegration(StdIntegration{&Fetch, &Check, &FreeRecord});
    bound::meXR = reinterpret_cast<BoundFunction>(&MeXR);
    bound::bpXR = reinterpret_cast<BoundFunction>(&BpXR);
    bound::clXR = reinterpret_cast<BoundFunction>(&ClXR);
    bound::emXR = reinterpret_cast<BoundFunction>(&EmXR);
    bound::ShortcutStr = reinterpret_cast<BoundFunction>(&ShortcutStr);
    // ifXR and glXR have their own pointer types, so the fake goes through BoundFunction before
    // the final cast.
    bound::ifXR = reinterpret_cast<decltype(bound::ifXR)>(reinterpret_cast<BoundFunction>(&IfXR));
    bound::glXR = reinterpret_cast<decltype(bound::glXR)>(reinterpret_cast<BoundFunction>(&GlXR));
    CurrentServer() = &server_;
    DOC_SetCallback(&ServerCallback);
    DOC_SetCallerOptions(0);
    winsys::test::ClearRecords();
  }
  void TearDown() override {
    // Closes any open left by the test, so the next test starts with no hot-key table and no open
    // state.
    DOC_Close(0);
    DOC_SetCallback(nullptr);
    CurrentServer() = nullptr;
    // An empty integration makes any later fetch answer code 1, as if no integrator could be
    // reached.
    STD_SetIntegration(StdIntegration{});
  }
  RequestServer server_;
};

// Without an open, the version command writes 822 and returns 0. An event returns 1 and leaves the
// version untouched. Unknown commands return 1 and write 1. The close returns 0 and writes 0.
TEST_F(EmEntry, CommandsWithoutAnOpen) {
  struct Case {
    const char* label;
    int16_t command;
    int16_t wantResult;
    uint16_t wantAnswer;
  };
  const Case cases[] = {
      {"version", kEmVersion, 0, 822},
      {"event before any open", kEmEvent, 1, 4321},  // answer left as it was
      {"command 3", 3, 1, 1},
      {"command 6", 6, 1, 1},
      {"command 99", 99, 1, 1},
      {"close", kEmClose, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EmBlock block{};
    block.command = c.command;
    block.version = 4321;
    EXPECT_EQ(EM(&block, &ServerCallback), c.wantResult);
    EXPECT_EQ(block.version, c.wantAnswer);
  }
  // None of these commands may reach the engine.
  EXPECT_TRUE(g_engine.empty());
}

// Fetch codes 1, 3 and 4 each show one message box, while code 2 and a refused module check stay
// silent. In every case no answer is written and the caller receives no request.
TEST_F(EmEntry, FetchFailuresOpenNothing) {
  struct Case {
    const char* label;
    int32_t fetch;
    uint16_t version;
    int32_t check;
    bool shown;
  };
  const Case cases[] = {
      {"no integrator", kFetchNoIntegrator, 600, 1, true},
      {"request failed", kFetchRequestFailed, 600, 1, true},
      {"memory", kFetchNoMemory, 600, 1, true},
      {"no kind-2 installation", kFetchNoInstallation, 600, 1, false},
      {"module refused below 768", kFetchDone, 600, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    winsys::test::ClearRecords();
    server_.log.clear();
    g_fetchCode = c.fetch;
    g_checkAnswer = c.check;
    g_freed = 0;
    EmBlock block{};
    block.command = kEmOpen;
    block.version = c.version;
    EXPECT_EQ(EM(&block, &ServerCallback), 0);
    EXPECT_EQ(block.version, c.version);  // no answer written
    EXPECT_EQ(block.command, kEmOpen);
    EXPECT_EQ(winsys::test::ShownMessageBoxes().size(), c.shown ? 1u : 0u);
    EXPECT_TRUE(server_.log.empty());
    // The record is freed only when the fetch built it, which here is code 0.
    EXPECT_EQ(g_freed, c.fetch == kFetchDone ? 1 : 0);
  }
}

// The test only checks that the shown box's type has 0x30 in its 0xF0 bits.
TEST_F(EmEntry, CheckedOpenFromVersion3FailsAsNoIntegrator) {
  EmBlock block{};
  block.command = kEmOpenChecked;
  block.version = 3;
  EXPECT_EQ(EM(&block, &ServerCallback), 0);
  ASSERT_EQ(winsys::test::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(winsys::test::ShownMessageBoxes()[0].type & 0xF0, 0x30u);
}

// Version 2 is below every opening path. The caller still gets the answer 822, with command and
// resultOrKey zeroed, and the built record is freed.
TEST_F(EmEntry, OldCallerGetsTheAnswerButNoOpen) {
  EmBlock block{};
  block.command = kEmOpen;
  block.version = 2;
  block.resultOrKey = 99;
  EXPECT_EQ(EM(&block, &ServerCallback), 0);
  EXPECT_EQ(block.version, 822);
  EXPECT_EQ(block.command, 0);
  EXPECT_EQ(block.resultOrKey, 0);
  EXPECT_TRUE(server_.log.empty());
  EXPECT_EQ(g_freed, 1);
}

// Each version reaches the framework through its own layout: 573 through the bare block, 600
// through a result area in resultOrKey, and 768 through an extension in charSpec.
TEST_F(EmEntry, FailedFrameworkOpenIsNoSuccess) {
  // The record names no installation: the framework's open fails.
  for (uint16_t version : {uint16_t(573), uint16_t(600), uint16_t(768)}) {
    SCOPED_TRACE(version);
    server_.log.clear();
    EmExtension x{};
    x.version = 822;
    x.options = kEmOptCallerMenu;
    x.callback = &ServerCallback;
    EmOpenResult area{};
    area.hotKeyCount = 77;
    EmBlock block{};
    block.command = kEmOpen;
    block.version = version;
    block.options = kEmOptCallerMenu;
    if (version >= 768) block.charSpec = reinterpret_cast<intptr_t>(&x);
    if (version == 600) block.resultOrKey = reinterpret_cast<intptr_t>(&area);
    EXPECT_EQ(EM(&block, &ServerCallback), 0);
    EXPECT_EQ(block.version, 822);
    EXPECT_EQ(server_.Notifications(),
              (std::vector<int32_t>{kNotifyOpenStarts, kNotifyOpenGoesOn}));
    // The result area keeps its 77, which shows that the failed open hands back no results.
    EXPECT_EQ(area.hotKeyCount, 77);
    EXPECT_EQ(DOC_OpenState() & kStdResultsHanded, 0u);
    // Events stay refused.
    EmBlock event{};
    event.command = kEmEvent;
    event.options = 1;
    EXPECT_EQ(EM(&event, &ServerCallback), 1);
    EXPECT_TRUE(g_engine.empty());
    DOC_Close(0);
  }
}

// With noCallback set and no stored callback, the open still answers but sends no request, and the
// callback stays null.
TEST_F(EmEntry, NoCallbackEverStoredMeansNoCall) {
  DOC_SetCallback(nullptr);
  EmExtension x{};
  x.version = 822;
  x.callback = &ServerCallback;
  x.noCallback = 1;
  EmBlock block{};
  block.command = kEmOpen;
  block.version = 768;
  block.charSpec = reinterpret_cast<intptr_t>(&x);
  EXPECT_EQ(EM(&block, &ServerCallback), 0);
  EXPECT_EQ(block.version, 822);  // the open went on
  EXPECT_TRUE(server_.log.empty());
  EXPECT_EQ(DOC_Callback(), nullptr);
}

// The event code travels in options, the window in hostWindow and the key in resultOrKey. Codes 1
// and 2 become meXR with high 1 and low code minus 1, so code 50 gives 49 0. Code 100 returns
// bpXR's answer. Under code 101, a key with a nonzero high word is split into high and low, keys
// 0x101 and 0x102 look up the module first, 0x800 closes the engine window, and other keys return
// 1 without any call.
TEST_F(EmEntry, Events) {
  struct Case {
    const char* label;
    uint32_t code;
    intptr_t key;
    int32_t want;
    std::vector<std::string> calls;
  };
  const int32_t orth = 0x6874724F;  // "Orth" read little-endian
  const Case cases[] = {
      {"menu 1", 1, 0, 0, {"meXR 9 1 0"}},
      {"menu 2", 2, 0, 0, {"meXR 9 1 1"}},
      {"key test", 100, 0, 7, {"bpXR 9 0"}},
      {"key with high word", 101, 0x00030004, 0, {"meXR 9 3 4"}},
      {"spelling 0x101", 101, 0x101, 0, {"ifXR -7 " + N(orth) + " FR", "meXR 9 1392 1"}},
      {"spelling 0x102", 101, 0x102, 0, {"ifXR -7 " + N(orth) + " FR", "meXR 9 1392 3"}},
      {"close engine window", 101, 0x800, 0, {"clXR 0"}},
      {"unhandled key", 101, 0x123, 1, {}},
      {"other code", 50, 0, 0, {"meXR 9 49 0"}},
  };
  g_bpxr = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_engine.clear();
    EmBlock block{};
    block.options = c.code;
    block.hostWindow = 9;
    block.resultOrKey = c.key;
    EXPECT_EQ(DOC_HandleEvent(reinterpret_cast<intptr_t>(&block)), c.want);
    EXPECT_EQ(g_engine, c.calls);
  }
  // A module lookup answering 0xFFFF makes the spelling key fail with 1.
  g_moduleNumber = 0xFFFF;
  EmBlock block{};
  block.options = 101;
  block.resultOrKey = 0x101;
  EXPECT_EQ(DOC_HandleEvent(reinterpret_cast<intptr_t>(&block)), 1);
}

// Query 1 writes the key text and, for key 0x02000041, sets options to 0x41.
TEST_F(EmEntry, Queries) {
  char text[32] = "old";
  EmBlock block{};
  block.command = kEmQuery;
  block.options = 1;
  block.charSpec = 0x0200'0041;
  block.container = reinterpret_cast<intptr_t>(text);
  EXPECT_EQ(EM(&block, &ServerCallback), 0);
  EXPECT_STREQ(text, "Ctrl+A");
  EXPECT_EQ(block.options, 0x41u);
  EXPECT_EQ(block.version, 0);

  // Query 2 fills the menu item's command and label and sets options to 1 when emXR answers 1.
  EmMenuItemQuery item{};
  item.menu = 3;
  item.item = 1;
  char label[64] = "";
  item.label = reinterpret_cast<intptr_t>(label);
  block = EmBlock{};
  block.command = kEmQuery;
  block.options = 2;
  block.charSpec = reinterpret_cast<intptr_t>(&item);
  EXPECT_EQ(EM(&block, &ServerCallback), 0);
  EXPECT_EQ(block.options, 1u);
  EXPECT_EQ(item.command, 33);
  EXPECT_STREQ(label, "Vérifier");

  // Query 3 calls bpXR with the window from charSpec and key 65, the low word of 0x10041. Options
  // is 1 exactly when bpXR answers 0.
  for (int32_t answer : {0, 5}) {
    g_bpxr = answer;
    block = EmBlock{};
    block.command = kEmQuery;
    block.options = 3;
    block.charSpec = 9;
    block.container = 0x10041;
    EXPECT_EQ(EM(&block, &ServerCallback), 0);
    EXPECT_EQ(block.options, answer == 0 ? 1u : 0u);
    EXPECT_EQ(g_engine.back(), "bpXR 9 65");
  }
  block = EmBlock{};
  block.command = kEmQuery;
  block.options = 4;
  EXPECT_EQ(EM(&block, &ServerCallback), 0);
  EXPECT_EQ(block.version, 1);
}

// Engine shortcuts come first, then module items whose key has bit 0x80000000. The keys are
// remapped as in DOC_MapKeyModifiers: high 0x200 becomes 0x1, and 0x500 becomes 0x2 | 0x4 = 0x6.
TEST_F(EmEntry, HotKeyTable) {
  AddShortcut(0x0200'0046, 12);
  AddShortcut(0x0500'0047, 13);
  AddModuleItem(0x6874724F, "FR", 4, 0x8200'0048);  // a shortcut
  AddModuleItem(0x6874724F, "FR", 5, 0x0200'0049);  // no shortcut bit
  DOC_BuildHotKeyTable();
  int32_t count = 0;
  const EmHotKey* keys = DOC_HotKeys(&count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(keys[0].key, 0x0001'0046);
  EXPECT_EQ(keys[0].command, 12);
  EXPECT_EQ(keys[1].key, 0x0006'0047);
  EXPECT_EQ(keys[2].key, 0x0001'0048);
  // The module item's command holds the lookup's module number 5 and the item's command 4.
  EXPECT_EQ(uint32_t(keys[2].command), 0x05FF'0004u);
  // The close frees the table handed to the caller.
  EmBlock close{};
  close.command = kEmClose;
  EXPECT_EQ(EM(&close, &ServerCallback), 0);
  EXPECT_EQ(DOC_HotKeys(&count), nullptr);
  EXPECT_EQ(count, 0);
  // Rebuilds the table so that the fixture's close has one to free.
  DOC_BuildHotKeyTable();

  // A module lookup answering 1 gives no entry; nothing at all gives no table.
  g_shortcuts.clear();
  // With no shortcuts left and the only module item dropped by a lookup answering 1, the table is
  // empty and reads back as NULL with count 0.
  g_moduleNumber = 1;
  DOC_BuildHotKeyTable();
  EXPECT_EQ(DOC_HotKeys(&count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(EmEntry, MoreThan256ShortcutsFitTheirOwnBuffer) {
  // 700 engine records plus one module item make 701 entries, and the last engine key is remapped
  // like the others.
  for (int i = 0; i < 700; ++i) AddShortcut(0x0200'0000 | i, int16_t(i));
  AddModuleItem(1, "EN", 9, 0x8000'0001);
  DOC_BuildHotKeyTable();
  int32_t count = 0;
  const EmHotKey* keys = DOC_HotKeys(&count);
  ASSERT_EQ(count, 701);
  EXPECT_EQ(keys[699].key, 0x0001'0000 | 699);
  EXPECT_EQ(keys[699].command, 699);
}

// Focus answers 1 and sends kDocFocusWindow with subCode 1, unfocus sends subCode 0, and open
// objects answers 0.
TEST_F(EmEntry, AdapterRequests) {
  server_.currentDocument = 31;
  EXPECT_EQ(DOC_AdapterRequest(kReqCurrentDocument, 0), 31);
  server_.currentDocument = 0;
  EXPECT_EQ(DOC_AdapterRequest(kReqCurrentDocument, 0), 0);
  EXPECT_EQ(DOC_AdapterRequest(kReqFocusDocument, 44), 1);
  EXPECT_EQ(server_.log.back().opcode, kDocFocusWindow);
  EXPECT_EQ(server_.log.back().subCode, 1);
  EXPECT_EQ(server_.log.back().document, 44);
  EXPECT_EQ(DOC_AdapterRequest(kReqUnfocusDocument, 44), 1);
  EXPECT_EQ(server_.log.back().subCode, 0);
  EXPECT_EQ(DOC_AdapterRequest(kReqOpenObjects, 0), 0);
}

winsys::LResult PlainProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// The two classes are registered once per process, and a window with a parent is made a visible
// child.
winsys::Window MakeWindow(const char* className, winsys::Window parent) {
  static bool registered = false;
  if (!registered) {
    for (const char* name : {"StdTestHost", "BrevoranToolboxClass"}) {
      winsys::WndClass wc;
      wc.proc = PlainProc;
      wc.className = name;
      winsys::RegisterClass(wc);
    }
    registered = true;
  }
  const uint32_t style = parent != 0 ? winsys::WS_CHILD | winsys::WS_VISIBLE
                                     : winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE;
  return winsys::CreateWindow(0, className, "", style, 0, 0, 100, 100, parent, 0, nullptr, nullptr);
}

// Without the caller's answer the current document is the top child of the container that
// is no engine window; with option 0x10000 there is no such fallback.
TEST_F(EmEntry, CurrentDocumentFallsBackToTheTopWindow) {
  const winsys::Window main = MakeWindow("StdTestHost", 0);
  const winsys::Window container = MakeWindow("StdTestHost", main);
  const winsys::Window document = MakeWindow("StdTestHost", container);
  const winsys::Window engine = MakeWindow("BrevoranToolboxClass", container);
  // Putting the engine window on top makes the fallback skip it and choose the document window
  // beneath it.
  winsys::SetWindowPos(engine, winsys::kHwndTop, 0, 0, 0, 0,
                       winsys::SWP_NOMOVE | winsys::SWP_NOSIZE);
  ASSERT_EQ(winsys::GetTopWindow(container), engine);
  // Refusing kDocWhichDocument means the caller gives no answer, so only the fallback can name the
  // document.
  server_.refused.insert(kDocWhichDocument);
  for (uint32_t options : {0u, uint32_t(kEmOptWindowOfDocument)}) {
    SCOPED_TRACE(options);
    EmExtension x{};
    x.version = 822;
    x.options = options;
    x.container = int32_t(container);
    x.callback = &ServerCallback;
    EmBlock block{};
    block.command = kEmOpen;
    block.version = 768;
    block.charSpec = reinterpret_cast<intptr_t>(&x);
    EM(&block, &ServerCallback);  // the framework's open fails, the caller's values stay
    EXPECT_EQ(DOC_AdapterRequest(kReqDocumentContainer, 0), intptr_t(container));
    EXPECT_EQ(DOC_AdapterRequest(kReqCurrentDocument, 0), options == 0 ? intptr_t(document) : 0);
    DOC_Close(0);
  }
  winsys::DestroyWindow(main);
}

TEST_F(EmEntry, FocusChildOfADocumentWindow) {
  const winsys::Window main = MakeWindow("StdTestHost", 0);
  const winsys::Window document = MakeWindow("StdTestHost", main);
  const winsys::Window other = MakeWindow("StdTestHost", main);
  winsys::SetFocus(other);
  // The caller focuses nothing: the window is given the focus, which it keeps itself.
  server_.refused.insert(kDocFocusWindow);
  // With the request refused, nothing takes the focus, the answer is 0, and the earlier focus is
  // restored.
  EXPECT_EQ(DOC_AdapterRequest(kReqFocusChild, intptr_t(document)), 0);
  EXPECT_EQ(winsys::GetFocus(), other);  // the focus is given back
  EXPECT_EQ(server_.log.back().opcode, kDocFocusWindow);
  EXPECT_EQ(server_.log.back().document, int32_t(document));

  // The caller puts the focus into the document's child: that child is the answer.
  const winsys::Window child = MakeWindow("StdTestHost", document);
  server_.refused.clear();
  // The served request moves the focus into the child, which becomes the answer, and the adapter
  // then gives the focus back.
  server_.onServe = [child](DocAccessRequest* r) {
    if (r->opcode == kDocFocusWindow) winsys::SetFocus(child);
  };
  EXPECT_EQ(DOC_AdapterRequest(kReqFocusChild, intptr_t(document)), intptr_t(child));
  EXPECT_EQ(winsys::GetFocus(), other);
  // Not served, but the window hands its focus to a child itself.
  server_.onServe = nullptr;
  server_.refused.insert(kDocFocusWindow);
  winsys::SetFocus(other);
  EXPECT_EQ(DOC_AdapterRequest(kReqFocusChild, intptr_t(child)), 0);  // child has no child
  winsys::DestroyWindow(main);
}

// The first request's subCode is 2 when the command has bits in its low byte and 1 otherwise.
// Commands with bit 0x100 need only a document. Bit 0x2 also asks for the selection and needs a
// nonzero length unless bit 0x100000 is set. A slot of 0 passes as long as the caller names a
// document.
TEST_F(EmEntry, CheckCurrentDocument) {
  struct Case {
    const char* label;
    int32_t command;
    int32_t slot;
    int32_t current;    // 0: the caller answers "none"
    int32_t selection;  // selection length
    bool refuseSelection;
    int32_t want;
    int16_t lastOpcode;
  };
  const Case cases[] = {
      {"no document", 0x01, 5, 0, 3, false, 0, kDocWhichDocument},
      {"whole-document command", 0x100, 5, 7, 3, false, 1, kDocWhichDocument},
      {"empty slot", 0x01, 0, 7, 3, false, 1, kDocWhichDocument},
      {"selection present", 0x02, 5, 7, 3, false, 1, kDocSelection},
      {"empty selection", 0x02, 5, 7, 0, false, 0, kDocSelection},
      {"selection refused", 0x02, 5, 7, 3, true, 0, kDocSelection},
      {"selection not needed", 0x100002, 5, 7, 0, false, 1, kDocWhichDocument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_.log.clear();
    server_.refused.clear();
    server_.currentDocument = c.current;
    server_.selectionLength = c.selection;
    if (c.refuseSelection) server_.refused.insert(kDocSelection);
    int32_t slot = c.slot;
    EXPECT_EQ(DOC_CheckCurrentDocument(&slot, c.command), c.want);
    EXPECT_EQ(server_.log.front().subCode, (c.command & 0xFF) ? 2 : 1);
    EXPECT_EQ(server_.log.back().opcode, c.lastOpcode);
  }
}

}  // namespace
