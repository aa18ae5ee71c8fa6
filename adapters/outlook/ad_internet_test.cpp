// The AdInternet object: its smiley resource, its document table, the documents it opens and
// closes for the engine, its own module-information selectors and the document of a check
// command, on windows of the window system and utility services of the test's own.
#include "adapters/outlook/ad_internet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/mail_masking.h"
#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_exports.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

// Runs during static initialization, before any test, so its effect is in place for every test in
// this file; the returned pointer itself is never read.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// The engine's smiley resource: a handle (the address of the block's address).
std::string g_smileyBlock;
// Holds the pointer GetResource last handed out, which points into g_smileyBlock's buffer and so
// stays valid only while that string is not reassigned.
char* g_smileyData = nullptr;
// When false, GetResource finds no resource at all, which makes AdInternet's construction throw
// kNetErrNoSmileys in MissingSmileyResourceRaises16.
bool g_haveSmileys = true;
// Each alert is stored as "kind:text", where text is what IndString formatted; for example, kind 1
// with list 512 and item 6 gives "1:512/6".
std::vector<std::string> g_alerts;
// The answer every alert returns. A test sets it to 0 to refuse a question, as with question 17.
int32_t g_alertAnswer = 1;
// Only this variable's address matters: GlXR returns it for index 8 and 0 for every other index.
intptr_t g_context = 0x77;

// Answers only this one resource type with id 1, and only while g_haveSmileys is set. Any other
// request gets null, just as a missing resource would.
void* GetResource(intptr_t, uint32_t type, int32_t id) {
  if (!g_haveSmileys || type != 0x54455854 || id != 1) return nullptr;
  g_smileyData = g_smileyBlock.data();
  return g_smileyData;
}
// Reports the whole string's size, which is 11 bytes after SetUp, tab separators included.
int32_t ResourceSize(intptr_t, void*) { return static_cast<int32_t>(g_smileyBlock.size()); }
int32_t ReleaseResource(void*) { return 0; }
intptr_t GlXR(int32_t index) { return index == 8 ? reinterpret_cast<intptr_t>(&g_context) : 0; }
int32_t AlXR(intptr_t, int32_t kind, int32_t, int32_t, const char* text) {
  g_alerts.push_back(std::to_string(kind) + ":" + text);
  return g_alertAnswer;
}
// Writes "list/item" in place of a looked-up string, so alerts can be compared as plain text. The
// 64 bounds the write to the caller's buffer.
int32_t IndString(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 64, "%d/%d", list, item);
  return 0;
}

// Utility services that log what the adapter asks of them.
std::vector<std::string> g_log;
// The window that Window() reports for every record. It stays 0 unless a test sets it.
winsys::Window g_utilityWindow = 0;
// Only its address is used, as a non-null utility pointer, so HasWindow answers true between
// MakeUtility and Destroy.
int g_utilityToken = 0;
void MakeUtility(DocumentRecord* r) {
  g_log.push_back("make");
  r->utility = reinterpret_cast<UtilityDocument*>(&g_utilityToken);
}
bool HasWindow(const DocumentRecord* r) { return r->utility != nullptr; }
void Destroy(DocumentRecord* r) {
  g_log.push_back("destroy");
  r->utility = nullptr;
}
// Logs the direction only: "copy out" when the text leaves the host, "paste back" when it returns.
// Tests compare the whole log sequence.
void Transfer(DocumentRecord*, bool copyOut) {
  g_log.push_back(copyOut ? "copy out" : "paste back");
}
winsys::Window Window(const DocumentRecord*) { return g_utilityWindow; }
// Logs the window number, so the engine window registered as 4242 shows up as "place 4242".
void Place(DocumentRecord*, winsys::Window w) { g_log.push_back("place " + std::to_string(w)); }

// A document with no selection, no text and one empty story. Only SetSelection leaves a trace,
// which is why "select 0-0" appears in the log after an open.
class NullDocument : public AdTextDocument {
 public:
  bool GetSelection(DocHandle, int32_t*, int32_t*, int32_t*) override { return false; }
  void SetSelection(DocHandle, int32_t, int32_t start, int32_t end) override {
    g_log.push_back("select " + std::to_string(start) + "-" + std::to_string(end));
  }
  void GetStories(DocHandle, StoryList* list) override { *list = {0}; }
  int32_t GetLength(DocHandle, int32_t) override { return 0; }
  int32_t EditScope(DocHandle, uint8_t, uint8_t, int32_t) override { return 0; }
  intptr_t GetWindow(DocHandle) override { return 0; }
  int32_t GetText(DocHandle, int32_t, int32_t, int32_t, char*) override { return 0; }
  bool ReplaceText(DocHandle, int32_t, int32_t, int32_t, const char*, int32_t, int32_t) override {
    return true;
  }
};

class AdInternetTest : public ::testing::Test {
 protected:
  // Binds the engine's callbacks to the functions above and resets every global a test may change,
  // so each test starts from the same smileys, alerts and log.
  void SetUp() override {
    bound::myGetResource = reinterpret_cast<BoundFunction>(&GetResource);
    bound::myGetResourceSize = reinterpret_cast<BoundFunction>(&ResourceSize);
    bound::myReleaseResource = reinterpret_cast<BoundFunction>(&ReleaseResource);
    bound::glXR = &GlXR;
    bound::alXR = &AlXR;
    bound::myGetIndString = &IndString;
    // Three entries separated by tabs: 3 + 1 + 3 + 1 + 3 = 11 bytes, with the length given
    // explicitly.
    g_smileyBlock = std::string(":-)\t\x8E:)\t;-)", 11);  // Mac OS Roman: 0x8E is an e acute
    g_haveSmileys = true;
    g_alerts.clear();
    g_alertAnswer = 1;
    g_log.clear();
    // Value-initialized, so every field not set below is zero. hostVersion puts 11 in the upper 16
    // bits.
    EngineRecord record{};
    record.hostKind = kHostOutlook;
    record.hostVersion = 11u << 16;
    // The host without its start (COM, foreground), which its own tests cover.
    OL_SetHost(std::make_unique<OutlookHost>(OL_CreateProbe(&record), 0xB00));
    // Brace initialization fills the fields in declaration order, so this order must follow
    // UtilityServices' fields: make, has-window, destroy, transfer, window, place.
    OL_SetUtilityServices(
        UtilityServices{&MakeUtility, &HasWindow, &Destroy, &Transfer, &Window, &Place});
    // The class used by Frame and Child. With DefWindowProc its windows have no behavior of their
    // own.
    winsys::WndClass wc;
    wc.proc = &winsys::DefWindowProc;
    wc.className = "AdInternetTestFrame";
    winsys::RegisterClass(wc);
  }
  // The adapter goes first, so its destructor still finds the host and the utility services
  // installed. The bound callbacks are cleared last so that nothing left over calls into this
  // file.
  void TearDown() override {
    adapter_.reset();
    OL_DeleteRecord(nullptr);
    OL_SetHost(nullptr);
    OL_SetUtilityServices(UtilityServices{});
    // Only windows made by Frame are recorded in windows_; Child windows are not added.
    for (winsys::Window w : windows_) winsys::DestroyWindow(w);
    bound::myGetResource = bound::myGetResourceSize = bound::myReleaseResource = nullptr;
    bound::glXR = nullptr;
    bound::alXR = nullptr;
    bound::myGetIndString = nullptr;
  }
  // Constructing the adapter loads the smiley table, so this call throws when the resource is
  // missing.
  void Make() {
    adapter_ = std::make_unique<AdInternet>();
    adapter_->SetDocumentObject(&document_);
  }
  winsys::Window Frame() {
    const winsys::Window w =
        winsys::CreateWindow(0, "AdInternetTestFrame", "Message", winsys::WS_OVERLAPPEDWINDOW, 0, 0,
                             300, 200, 0, 0, nullptr, nullptr);
    winsys::ShowWindow(w, 1);
    windows_.push_back(w);
    return w;
  }
  winsys::Window Child(winsys::Window parent) {
    const winsys::Window w =
        winsys::CreateWindow(0, "AdInternetTestFrame", "", winsys::WS_CHILD | winsys::WS_VISIBLE, 0,
                             0, 100, 100, parent, 0, nullptr, nullptr);
    return w;
  }
  // Opens the document of a check command typed in the window.
  DocHandle OpenFor(winsys::Window editor) {
    // The command's window is taken from the focus: with no focus a check is refused with alert 6,
    // as RefusedCommandsAndNoDocumentWindow shows.
    winsys::SetFocus(editor);
    DocHandle document = 0;
    EXPECT_TRUE(adapter_->SelectDocumentForCommand(&document, kCheck));
    DocHandle handle = 0;
    // Selector 14 writes the opened document's handle through its second argument; the handle
    // stays 0 when no document is opened.
    EXPECT_EQ(InfosModule(14, reinterpret_cast<intptr_t>(&handle), 0), 0);
    return handle;
  }
  // Low byte 0x01 with byte 2 = 0x01, one of the forms OL_IsCheckCommand accepts.
  static constexpr uint32_t kCheck = 0x10001;
  NullDocument document_;
  std::unique_ptr<AdInternet> adapter_;
  std::vector<winsys::Window> windows_;
};

TEST_F(AdInternetTest, SmileyResourceIsConvertedOnACopy) {
  Make();
  EXPECT_TRUE(adapter_->transferMode());
  // Construction converts its own copy; the engine's block stays byte for byte as SetUp wrote it.
  EXPECT_EQ(g_smileyBlock, std::string(":-)\t\x8E:)\t;-)", 11)) << "the engine's block";
  // The second smiley is written here with byte 0xE9 rather than the block's 0x8E, so masking it
  // shows the table holds the converted form of that entry. The ";-)" entry does not occur in this
  // text.
  std::string text = "ok :-) et \xE9:) fin";
  OL_MaskMailText(text.data());
  EXPECT_EQ(text, "ok \x01\x01\x01 et \x01\x01\x01 fin") << "first entry and converted entry";
  adapter_.reset();
  // Destroying the adapter unloads the smiley table.
  EXPECT_FALSE(OL_SmileyTableLoaded());
}

TEST_F(AdInternetTest, MissingSmileyResourceRaises16) {
  g_haveSmileys = false;
  try {
    Make();
    FAIL() << "no error";
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), kNetErrNoSmileys);
  }
}

TEST_F(AdInternetTest, DocumentTableKeepsOneRecordPerWindowAndChecksHandles) {
  // The first call for a window creates its record; later calls for the same window return the
  // same pointer.
  DocumentRecord* a = OL_GetRecord(11);
  EXPECT_EQ(OL_GetRecord(11), a);
  DocumentRecord* b = OL_GetRecord(12);
  EXPECT_EQ(OL_RecordCount(), 2u);
  EXPECT_EQ(OL_FindRecord(12), b);
  // A table record comes back unchanged; any other address throws kNetErrUnknownRecord.
  EXPECT_EQ(OL_CheckRecord(a), a);
  int stranger = 0;
  try {
    OL_CheckRecord(&stranger);
    FAIL() << "no error";
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), kNetErrUnknownRecord);
  }
  OL_DeleteRecordByWindow(11);
  EXPECT_EQ(OL_FindRecord(11), nullptr);
  // After window 11 goes, only record 12 is left, and window 0 removes that one too, leaving the
  // table empty.
  OL_DeleteRecordByWindow(0);
  EXPECT_EQ(OL_RecordCount(), 0u);
}

TEST(CheckCommandTest, LowByteAndByte2) {
  struct Case {
    uint32_t command;
    bool check;
  };
  // For example, 0x10001 (byte 2 = 0x01, low byte 0x01) is a check, 0x20001 differs only in byte 2
  // and is not, and 0x1000001 has byte 2 = 0 and is not.
  const Case cases[] = {{0x10001, true},  {0x700001, true},   {0x10000, false},
                        {0x20001, false}, {0x1000001, false}, {0x7001FF, true}};
  for (const Case& c : cases) EXPECT_EQ(OL_IsCheckCommand(c.command), c.check) << c.command;
}

TEST_F(AdInternetTest, CheckOpensCopiesOutAndClosesWithoutLeavingARecord) {
  Make();
  const winsys::Window frame = Frame();
  const winsys::Window editor = Child(frame);
  const DocHandle handle = OpenFor(editor);
  ASSERT_NE(handle, 0);
  // The handle is the record's address, and the record holds the focused editor, not its frame.
  EXPECT_EQ(reinterpret_cast<DocumentRecord*>(handle)->hostWindow, editor);
  // Opening makes the utility document, copies the host's text out to it and puts the caret at the
  // start.
  EXPECT_EQ(g_log, (std::vector<std::string>{"make", "copy out", "select 0-0"}));
  // Selector 35 answers -1 while a check runs and 1 once it is closed.
  EXPECT_EQ(InfosModule(35, 0, 0), -1) << "a check is under way";
  // A second open while a document is current answers no document.
  DocHandle second = 0;
  EXPECT_EQ(InfosModule(14, reinterpret_cast<intptr_t>(&second), 0), 0);
  EXPECT_EQ(second, 0);
  // The engine's window: registering marks the document modified and places the window;
  // unregistering closes it with the marker (paste back), the close then frees everything.
  g_log.clear();
  ExternalRegister(4242, 1, 1);
  ExternalRegister(4242, 1, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"place 4242", "paste back", "destroy"}));
  // Selector 15 closes the document; its record is gone afterwards.
  EXPECT_EQ(InfosModule(15, handle, 0), 0);
  EXPECT_EQ(OL_RecordCount(), 0u);
  EXPECT_EQ(InfosModule(35, 0, 0), 1);
  EXPECT_TRUE(g_alerts.empty());
}

TEST_F(AdInternetTest, UnmodifiedDocumentIsNotPastedBack) {
  Make();
  const DocHandle handle = OpenFor(Child(Frame()));
  g_log.clear();
  EXPECT_EQ(InfosModule(15, handle, 0), 0);
  // With no ExternalRegister the document is never marked modified, so closing it only destroys
  // the utility document.
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(OL_RecordCount(), 0u);
}

TEST_F(AdInternetTest, RefusedCommandsAndNoDocumentWindow) {
  Make();
  const winsys::Window editor = Child(Frame());
  winsys::SetFocus(editor);
  DocHandle document = 0;
  EXPECT_FALSE(adapter_->SelectDocumentForCommand(&document, 0x10002)) << "byte 2 = 1, low 2";
  EXPECT_FALSE(adapter_->SelectDocumentForCommand(&document, 0x10003));
  EXPECT_TRUE(adapter_->SelectDocumentForCommand(&document, 0x30005)) << "not a check command";
  // With the focus nowhere, the check has no window; the log holds this single alert, which shows
  // the refused commands above raised none.
  winsys::SetFocus(0);
  EXPECT_FALSE(adapter_->SelectDocumentForCommand(&document, kCheck));
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"1:512/6"}));
}

TEST_F(AdInternetTest, CheckCommandInTheWindowUnderCheckAsksQuestion17) {
  Make();
  const winsys::Window editor = Child(Frame());
  const DocHandle handle = OpenFor(editor);
  ASSERT_NE(handle, 0);
  // The focus is in the host's editor again: the same window is under check.
  winsys::SetFocus(editor);
  // Refuses the question, so the running check is kept.
  g_alertAnswer = 0;
  DocHandle document = 0;
  EXPECT_FALSE(adapter_->SelectDocumentForCommand(&document, kCheck));
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"3:512/17"}));
  EXPECT_EQ(adapter_->current().document, handle) << "no: the running check stays";
  EXPECT_EQ(InfosModule(15, handle, 0), 0);
}

TEST_F(AdInternetTest, HostItemSelector65WithoutOutPointerChangesNothing) {
  Make();
  // With no out pointer the selector answers 1; given one, it answers 0.
  EXPECT_EQ(InfosModule(65, 0, 0), 1);
  int32_t out = 0;
  EXPECT_EQ(InfosModule(65, 0, reinterpret_cast<intptr_t>(&out)), 0);
}

// The framework's adapter requests that need no framework, and the hooks around a running
// check: the utility window follows the enable requests; a host window that goes away
// (the editor or one of its ancestors) stops the check without pasting back.
TEST_F(AdInternetTest, AdapterRequestsAndTheHooksOfARunningCheck) {
  Make();
  const winsys::Window frame = Frame();
  struct Case {
    const char* label;
    int32_t code;
    intptr_t argument;
    intptr_t expected;
  };
  // Each case gives a request code, its argument and the expected answer; the label says what the
  // request asks.
  const Case cases[] = {
      {"focus a document window", 3, 0, 1},
      {"unfocus", 4, 0, 1},
      {"no current document window is offered", 5, 0, 0},
      {"the main window's parent is not answered by the host", 1, frame, 0},
      {"process detach", 22, 0, 0},
      {"process attach", 23, 0, 0},
      {"window to track", 20, 0, 0},
      {"an eligible window is left", 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OL_AdapterRequest(c.code, c.argument), c.expected) << c.label;

  // A real window, so the enable requests have something to act on: request 2 with 0 disables it
  // and with 1 enables it again.
  g_utilityWindow = Frame();
  const winsys::Window editor = Child(frame);
  const DocHandle handle = OpenFor(editor);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(OL_AdapterRequest(2, 0), 0);
  EXPECT_FALSE(winsys::IsWindowEnabled(g_utilityWindow));
  EXPECT_EQ(OL_AdapterRequest(2, 1), 0);
  EXPECT_TRUE(winsys::IsWindowEnabled(g_utilityWindow));

  // Registering the engine window marks the document modified.
  ExternalRegister(4242, 1, 1);
  ASSERT_EQ(adapter_->current().modified, 1);
  OL_OnWindowDestroyed(Frame());  // another window: nothing happens
  EXPECT_EQ(adapter_->current().modified, 1);
  // The frame is the editor's parent, so destroying it clears the modified mark and the later
  // close pastes nothing back.
  OL_OnWindowDestroyed(frame);  // the editor's ancestor
  EXPECT_EQ(adapter_->current().modified, 0);
  g_log.clear();
  ExternalRegister(4242, 1, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy"})) << "nothing is pasted back";
  EXPECT_EQ(InfosModule(15, handle, 0), 0);
  EXPECT_EQ(OL_RecordCount(), 0u);
  // Resets the shared window so later tests see none.
  g_utilityWindow = 0;
}

TEST(StartErrorTest, BeforeTheOpenAMessageAfterItOnlyCode1IsKept) {
  // With false, code 1 comes back as itself and code 4 as -1.
  EXPECT_EQ(OL_ReportStartError(1, false), 1);
  EXPECT_EQ(OL_ReportStartError(4, false), -1);
  // The records are cleared just before the call with true, so the count below covers only that
  // call; the queued OK answers its message box.
  winsys::test::ClearRecords();
  winsys::test::QueueMessageBoxAnswer(winsys::IDOK);
  EXPECT_EQ(OL_ReportStartError(1400, true), -1);
  EXPECT_EQ(winsys::test::ShownMessageBoxes().size(), 1u);
}

}  // namespace
