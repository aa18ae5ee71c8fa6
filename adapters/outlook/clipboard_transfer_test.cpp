// A check of a rich edit host editor in this process, the way the engine drives it: the
// document of a check command, the copy out with the keys the host's loop processes, the
// masked text, a correction, and the paste back; then the failures of the transfer.
#include "adapters/outlook/clipboard_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/mail_masking.h"
#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_exports.h"
#include "adapters/outlook/smiley_block_fake.h"
#include "adapters/outlook/utility_document.h"
#include "standins/htmldoc/htmldoc.h"
#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/objects/control_host.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test.h"

namespace {

// The call runs during static initialisation, before any test; its result is never read.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// Every alert AlXR receives, as "kind:text" in arrival order; tests compare the whole vector.
std::vector<std::string> g_alerts;
std::vector<int32_t> g_answers;  // answers of the questions, in turn (default yes)
intptr_t g_context = 0x77;
std::vector<winsys::Window> g_editors;

// Installed as bound::glXR: index 8 yields the address of g_context, and every other index yields
// 0.
intptr_t GlXR(int32_t index) { return index == 8 ? reinterpret_cast<intptr_t>(&g_context) : 0; }
// Installed as bound::alXR. Each alert is recorded. Only a kind 3 alert takes an answer from
// g_answers, front first. Other kinds, and kind 3 once the answers run out, get 1. With g_answers
// = {0}, the first kind 3 alert gets 0 and any later one gets 1.
int32_t AlXR(intptr_t, int32_t kind, int32_t, int32_t, const char* text) {
  g_alerts.push_back(std::to_string(kind) + ":" + text);
  if (kind != 3 || g_answers.empty()) return 1;
  const int32_t answer = g_answers.front();
  g_answers.erase(g_answers.begin());
  return answer;
}
// Writes "list/item" so a test can tell which string an alert used: list 512, item 7 gives
// "512/7". The buffer is taken to hold at least 64 bytes.
int32_t IndString(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 64, "%d/%d", list, item);
  return 0;
}
// The toolbox editor: a rich edit popup.
intptr_t TeNew(const int16_t* rect, const int16_t*, int32_t a, int32_t b, int32_t) {
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 9);
  // The rect is read as top, left, bottom, right: x is rect[1], y is rect[0], the width is rect[3]
  // - rect[1] and the height is rect[2] - rect[0].
  const winsys::Window w =
      winsys::CreateWindow(0, richedit::kClassA, "", winsys::WS_POPUP, rect[1], rect[0],
                           rect[3] - rect[1], rect[2] - rect[0], 0, 0, nullptr, nullptr);
  g_editors.push_back(w);
  return w;
}
void TeDispose(intptr_t window) { winsys::DestroyWindow(static_cast<winsys::Window>(window)); }
// Only these two names resolve; any other name answers null.
void* ProcAddress(intptr_t, const char* name) {
  if (std::strcmp(name, "myTENewEx") == 0) return reinterpret_cast<void*>(&TeNew);
  if (std::strcmp(name, "myTEDispose") == 0) return reinterpret_cast<void*>(&TeDispose);
  return nullptr;
}

// Each test gets a foreground frame with a child rich edit host editor, an adapter whose document
// object is a TransferDocument, and window utility services.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The classes must exist before the editor window is created below.
    ASSERT_TRUE(richedit::RegisterRichEditClasses());
    // ":-)" and ";-)" become smiley blocks, which is why ":-)" reads back masked in the tests.
    smiley_block_fake::Bind(":-)\t;-)\t");
    bound::glXR = &GlXR;
    bound::alXR = &AlXR;
    bound::myGetIndString = &IndString;
    bound::myGetProcAddress = &ProcAddress;
    // Alerts and answers are shared globals, so each test starts with none.
    g_alerts.clear();
    g_answers.clear();
    EngineRecord record{};
    record.hostKind = kHostOutlook;
    record.hostVersion = 11u << 16;
    // The host without its start (COM, foreground), which its own tests cover.
    OL_SetHost(std::make_unique<OutlookHost>(OL_CreateProbe(&record), 0xB00));
    winsys::WndClass wc;
    wc.proc = &winsys::DefWindowProc;
    wc.className = "TransferTestFrame";
    winsys::RegisterClass(wc);
    frame_ =
        winsys::CreateWindow(0, "TransferTestFrame", "Nouveau message", winsys::WS_OVERLAPPEDWINDOW,
                             0, 0, 400, 300, 0, 0, nullptr, nullptr);
    winsys::ShowWindow(frame_, 1);
    // editor_ fills the frame; it is the host window the transfer copies from and pastes back
    // into.
    editor_ = winsys::CreateWindow(0, richedit::kClassA, "", winsys::WS_CHILD | winsys::WS_VISIBLE,
                                   0, 0, 400, 300, frame_, 0, nullptr, nullptr);
    winsys::SetForegroundWindow(frame_);
    adapter_ = std::make_unique<AdInternet>();
    transfer_ = std::make_unique<TransferDocument>();
    // The adapter forwards document operations to transfer_. TearDown resets the adapter before
    // transfer_, so the adapter never holds a deleted document object.
    adapter_->SetDocumentObject(transfer_.get());
    OL_SetUtilityServices(OL_WindowUtilityServices());
  }
  void TearDown() override {
    OL_DeleteRecord(nullptr);
    adapter_.reset();
    transfer_.reset();
    OL_SetUtilityServices(UtilityServices{});
    OL_SetHost(nullptr);
    winsys::DestroyWindow(frame_);
    smiley_block_fake::Unbind();
    bound::glXR = nullptr;
    bound::alXR = nullptr;
    bound::myGetIndString = nullptr;
    bound::myGetProcAddress = nullptr;
  }
  // WM_SETTEXT replaces the editor text directly, without the clipboard, so a test can stand in
  // for a user edit in the host.
  void SetHostText(const char* text) {
    winsys::SendMessage(editor_, winsys::WM_SETTEXT, 0, reinterpret_cast<winsys::LParam>(text));
  }
  // The zeroed 512-byte buffer, whose size is passed to WM_GETTEXT, keeps the result
  // null-terminated.
  std::string HostText() {
    char buffer[512] = {};
    winsys::SendMessage(editor_, winsys::WM_GETTEXT, sizeof buffer,
                        reinterpret_cast<winsys::LParam>(buffer));
    return buffer;
  }
  // Runs the host's loop until the worker is idle again.
  void Pump() {
    // There are at most 2000 rounds, each draining the queue and then sleeping 1 ms, so the
    // transfer's 1 ms timer can fire and resume the worker. After about two seconds the assertion
    // fails, which returns only from Pump.
    for (int i = 0; i < 2000 && adapter_->WorkerBusy(); ++i) {
      winsys::Msg msg;
      while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
        winsys::TranslateMessage(&msg);
        winsys::DispatchMessage(&msg);
      }
      usleep(1000);
    }
    ASSERT_FALSE(adapter_->WorkerBusy());
  }
  // The engine's command runs on the worker: what it learns stays on the worker's side.
  static DocHandle opened_;
  // The worker takes a plain function, so the handle comes back through the static opened_. It is
  // reset first, so a failed open leaves 0.
  static int32_t OpenOnWorker(void*) {
    opened_ = 0;
    return InfosModule(14, reinterpret_cast<intptr_t>(&opened_), 0);
  }
  // The handle arrives as a copy of Close's argument, passed with its size.
  static int32_t CloseOnWorker(void* data) {
    return InfosModule(15, *static_cast<DocHandle*>(data), 0);
  }
  // Focusing the editor first makes it the window the command selects. The worker then runs the
  // open, and Pump waits until it has finished.
  DocHandle Open() {
    winsys::SetFocus(editor_);
    DocHandle document = 0;
    EXPECT_TRUE(adapter_->SelectDocumentForCommand(&document, 0x10001));
    adapter_->RunOnWorker(&OpenOnWorker, nullptr, 0);
    Pump();
    return opened_;
  }
  void Close(DocHandle handle) {
    adapter_->RunOnWorker(&CloseOnWorker, &handle, sizeof handle);
    Pump();
  }
  winsys::Window frame_ = 0, editor_ = 0;
  std::unique_ptr<AdInternet> adapter_;
  std::unique_ptr<TransferDocument> transfer_;
};
// Static data member definition; OpenOnWorker writes it and Open reads it.
DocHandle TransferTest::opened_ = 0;

// An HTML view: a control host window with an editable document in it.
winsys::Window MakeHtmlView(winsys::Instance, uint32_t style, winsys::Window parent,
                            const winsys::Rect& rect) {
  // Answers 0 when the control host cannot be initialised. Otherwise the window text "mshtml:"
  // asks the host for an HTML document.
  if (!objects::AtlAxWinInit()) return 0;
  return winsys::CreateWindow(0, objects::kControlHostClass, "mshtml:", style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, parent, 0, nullptr,
                              nullptr);
}

// The registered message makes the control host answer its control's object.
objects::Unknown* ViewDocument(winsys::Window host) {
  return reinterpret_cast<objects::Unknown*>(
      winsys::SendMessage(host, winsys::RegisterWindowMessage(objects::kGetControlMessage), 0, 0));
}

// The engine's line ends: CR LF to CR (16) and back (17).
int32_t ConvertEndLines(const char* source, int32_t length, char* destination, int32_t room,
                        int32_t mode) {
  // Mode 16 drops the LF of each CR LF pair, and mode 17 adds an LF after each CR; both stop once
  // room bytes are written. "a\r\nb" in mode 16 gives "a\rb", 3 bytes, and mode 17 turns it back
  // into 4 bytes. No terminator is written.
  int32_t out = 0;
  for (int32_t i = 0; i < length && out < room; ++i) {
    const char c = source[i];
    if (mode == 16 && c == '\r' && i + 1 < length && source[i + 1] == '\n') ++i;
    destination[out++] = c;
    if (mode == 17 && c == '\r' && out < room) destination[out++] = '\n';
  }
  return out;
}

TEST_F(TransferTest, HtmlHostIsCheckedInAnHtmlViewAndKeepsItsImages) {
  const winsys::Window hostView =
      MakeHtmlView(nullptr, winsys::WS_CHILD | winsys::WS_VISIBLE, frame_, {0, 0, 400, 300});
  ASSERT_NE(hostView, 0u);
  objects::Unknown* hostDocument = ViewDocument(hostView);
  ASSERT_TRUE(htmldoc::test::SetHtml(hostDocument, "<p>Helo :-)</p><p>a<img src=\"s.png\">b</p>"));
  editor_ = htmldoc::test::View(hostDocument);  // the "Internet Explorer_Server" window

  // Without an HTML view the check cannot start: error 4.
  EXPECT_EQ(Open(), 0);
  ASSERT_FALSE(g_alerts.empty());
  EXPECT_NE(g_alerts[0].find("512/4"), std::string::npos) << g_alerts[0];
  g_alerts.clear();
  OL_DeleteRecord(nullptr);

  // With a maker set, the record's utility window can be an HTML view too.
  OL_SetHtmlViewMaker(&MakeHtmlView);
  bound::ConvertEndLines = reinterpret_cast<BoundFunction>(&ConvertEndLines);
  const DocHandle handle = Open();
  ASSERT_NE(handle, 0) << (g_alerts.empty() ? "" : g_alerts[0]);
  // The length of story 0 bounds the range egTR copies; count receives the bytes copied, and eFrP
  // releases the buffer.
  const int32_t length = eCSC(handle, 0);
  int32_t count = 0;
  char* text = egTR(handle, 0, 0, length, 0, &count);
  ASSERT_NE(text, nullptr);
  // The paragraph break is one byte, the image the filler, the smiley masked.
  EXPECT_EQ(std::string(text, static_cast<size_t>(count)),
            "Helo \x01\x01\x01\ra\x01"
            "b");
  eFrP(text);

  // Ctrl+C typed in the view copies the view's own selection.
  const winsys::Window utility =
      OL_UtilityServices().window(reinterpret_cast<DocumentRecord*>(handle));
  ASSERT_NE(utility, 0u);
  winsys::test::SetForeground(utility);
  winsys::SetFocus(0);
  winsys::SetFocus(utility);
  // Units 5 to 8 are the three masked bytes, yet the clipboard receives ":-)": the view itself
  // holds the real text, and only what the engine reads is masked.
  ASSERT_TRUE(htmldoc::test::SelectUnits(ViewDocument(utility), 5, 8));
  winsys::test::KeyDown(winsys::VK_CONTROL);
  winsys::test::TypeKey('C');
  winsys::test::KeyUp(winsys::VK_CONTROL);
  winsys::Msg msg;
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
    winsys::TranslateMessage(&msg);
    winsys::DispatchMessage(&msg);
  }
  ASSERT_TRUE(winsys::OpenClipboard(0));
  const winsys::GlobalBlock copied = winsys::GetClipboardData(winsys::CF_TEXT);
  ASSERT_NE(copied, 0u);
  EXPECT_STREQ(static_cast<const char*>(winsys::GlobalLock(copied)), ":-)");
  winsys::GlobalUnlock(copied);
  winsys::CloseClipboard();

  // Replacing 0..4 ("Helo") with "Hello" answers 1.
  EXPECT_EQ(eChT(handle, 0, 0, 4, "Hello", 5), 1);
  Close(handle);
  OL_SetHtmlViewMaker(nullptr);
  bound::ConvertEndLines = nullptr;
  EXPECT_EQ(OL_RecordCount(), 0u);
  EXPECT_TRUE(g_alerts.empty()) << g_alerts[0];
  // On the host the paragraph break comes back as CR LF, and the image keeps its tag even though
  // it adds no text.
  EXPECT_EQ(htmldoc::test::Text(hostDocument),
            "Hello :-)\r\na"
            "b");
  EXPECT_NE(htmldoc::test::Html(hostDocument).find("<img src=\"s.png\">"), std::string::npos)
      << htmldoc::test::Html(hostDocument);
}

TEST_F(TransferTest, CheckCopiesOutMasksCorrectsAndPastesBack) {
  // The smiley and the address are both masked when the engine reads the text: 3 filler bytes for
  // ":-)" and 10 for the 10-character address.
  SetHostText("Helo :-) ecrire a jean@ex.fr");
  const DocHandle handle = Open();
  ASSERT_NE(handle, 0) << (g_alerts.empty() ? "" : g_alerts[0]);
  // The copy is in the utility window; the clipboard is empty.
  ASSERT_TRUE(winsys::OpenClipboard(0));
  EXPECT_EQ(winsys::CountClipboardFormats(), 0);
  winsys::CloseClipboard();
  const int32_t length = eCSC(handle, 0);
  int32_t count = 0;
  char* text = egTR(handle, 0, 0, length, 0, &count);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, static_cast<size_t>(count)),
            "Helo \x01\x01\x01 ecrire a \x01\x01\x01\x01\x01\x01\x01\x01\x01\x01");
  eFrP(text);
  EXPECT_EQ(eChT(handle, 0, 0, 4, "Hello", 5), 1);
  // Offsets 6..9 cover the masked smiley; writing filler there answers 0 and changes nothing.
  EXPECT_EQ(eChT(handle, 0, 6, 9, "\x01\x01\x01", 3), 0) << "filler text is never written";
  Close(handle);
  // Only "Helo" was replaced, so the smiley and address return to the host unmasked.
  EXPECT_EQ(HostText(), "Hello :-) ecrire a jean@ex.fr");
  EXPECT_EQ(OL_RecordCount(), 0u);
  EXPECT_TRUE(g_alerts.empty()) << g_alerts[0];
  // The clipboard keeps the corrected text.
  ASSERT_TRUE(winsys::OpenClipboard(0));
  const winsys::GlobalBlock block = winsys::GetClipboardData(winsys::CF_TEXT);
  ASSERT_NE(block, 0u);
  // Paste back puts the full corrected host text on the clipboard and leaves it there.
  EXPECT_STREQ(static_cast<const char*>(winsys::GlobalLock(block)),
               "Hello :-) ecrire a jean@ex.fr");
  winsys::GlobalUnlock(block);
  winsys::CloseClipboard();
}

TEST_F(TransferTest, HostEditedMeanwhileAsksQuestion15AndNoKeepsIt) {
  SetHostText("Helo tout le monde");
  const DocHandle handle = Open();
  ASSERT_NE(handle, 0);
  EXPECT_EQ(eChT(handle, 0, 0, 4, "Hello", 5), 1);
  // The host text changes behind the open document, so its fingerprint no longer matches at paste
  // back.
  SetHostText("Texte change");
  g_answers = {0};
  Close(handle);
  EXPECT_EQ(HostText(), "Texte change");
  // Kind 3 is the question alert, and the answer 0 leaves the host's edited text in place.
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"3:512/15"}));
  EXPECT_EQ(OL_RecordCount(), 0u);
}

TEST_F(TransferTest, TransferThatCannotWaitFailsWith7BeforeAnyKey) {
  SetHostText("abc");
  // This record is made outside any worker request, so the wait cannot suspend a request.
  DocumentRecord* record = OL_GetRecord(editor_);
  try {
    // One key, 'A', with Ctrl held.
    const uint32_t keys[] = {kKeyCtrl | 'A'};
    OL_SendKeysAndWait(true, 1, keys);
    FAIL() << "no error";
  } catch (const AdInternetErr& e) {
    // The error is thrown from the wait call itself; the record is deleted afterwards.
    EXPECT_EQ(e.code(), kNetErrCopyUnchanged);
  }
  OL_DeleteRecord(record);
}

TEST_F(TransferTest, ModifierHeldWithoutItsMessagesDoesNotHoldTheTransfer) {
  SetHostText("Helo");
  // Shift is down, its key message taken by someone else: only the key state shows it.
  winsys::SetFocus(editor_);
  winsys::test::KeyDown(winsys::VK_SHIFT);
  winsys::Msg msg;
  // Messages are removed without being dispatched, so the editor never sees Shift; only the
  // asynchronous key state shows it down.
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
  }
  ASSERT_LT(winsys::GetAsyncKeyState(winsys::VK_SHIFT), 0);
  // The open still succeeds while the key state reports Shift down; the key is released only
  // afterwards.
  const DocHandle handle = Open();
  winsys::test::KeyUp(winsys::VK_SHIFT);
  ASSERT_NE(handle, 0) << (g_alerts.empty() ? "" : g_alerts[0]);
  Close(handle);
  EXPECT_EQ(OL_RecordCount(), 0u);
}

TEST_F(TransferTest, FingerprintsCompareCommonFormats) {
  // The CRC table is initialised before any fingerprint is taken.
  OL_InitCrcTable(kClipboardCrcPolynomial);
  const ClipboardFingerprint a = {{1, 10}, {49000, 20}};
  // Entries are (format, CRC) pairs, and only formats present in both are compared. Format 1
  // matches, and 49000 is absent from the second, so they are the same.
  EXPECT_TRUE(OL_SameFingerprint(a, {{1, 10}}));
  // Format 1 is common, but its CRCs differ.
  EXPECT_FALSE(OL_SameFingerprint(a, {{1, 11}}));
  EXPECT_FALSE(OL_SameFingerprint(a, {{7, 10}})) << "no common format";
  // A block without a terminating zero is read only up to its size.
  ASSERT_TRUE(winsys::OpenClipboard(0));
  winsys::EmptyClipboard();
  // Three bytes with no zero after them.
  const winsys::GlobalBlock block = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, 3);
  std::memcpy(winsys::GlobalLock(block), "abc", 3);
  winsys::GlobalUnlock(block);
  winsys::SetClipboardData(winsys::CF_TEXT, block);
  winsys::CloseClipboard();
  const ClipboardFingerprint print = OL_TakeFingerprint(true);
  ASSERT_EQ(print.size(), 1u);
  // One entry, for CF_TEXT alone, whose CRC covers the 3 bytes.
  EXPECT_EQ(print[0].second, 0x93C7E2BDu);
}

TEST_F(TransferTest, HostThatIgnoresCtrlCFailsTheOpenWith7) {
  SetHostText("Helo");
  // Ctrl+C in the editor now leaves the clipboard as it was.
  richedit::test::SetIgnoresCopyKey(editor_, true);
  EXPECT_EQ(Open(), 0);
  // Kind 1, string 7: the copy left the clipboard unchanged, so the open fails with no question
  // asked.
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"1:512/7"}));
  // The failed open keeps no record.
  EXPECT_EQ(OL_RecordCount(), 0u);
  EXPECT_EQ(InfosModule(35, 0, 0), 1) << "no document is current";
}

// A viewer that joins the chain after the adapter's and forwards nothing.
winsys::LResult SwallowingViewer(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                 winsys::LParam lp) {
  // Both chain messages stop here and are not passed on, so a viewer further down the chain hears
  // nothing.
  if (msg == winsys::WM_DRAWCLIPBOARD || msg == winsys::WM_CHANGECBCHAIN) return 0;
  return winsys::DefWindowProc(w, msg, wp, lp);
}

TEST_F(TransferTest, BrokenViewerChainFallsBackToTheProbeText) {
  winsys::WndClass wc;
  wc.proc = &SwallowingViewer;
  wc.className = "TransferTestSwallower";
  winsys::RegisterClass(wc);
  const winsys::Window swallower =
      winsys::CreateWindow(0, "TransferTestSwallower", "", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  // The newest viewer receives the notices first, so the adapter's viewer never learns of a copy
  // and the probe text must show the change.
  winsys::SetClipboardViewer(swallower);
  SetHostText("Helo");
  const DocHandle handle = Open();
  EXPECT_NE(handle, 0) << "the clipboard no longer holds the probe: the copy changed it";
  EXPECT_TRUE(g_alerts.empty());
  // A host that copies nothing leaves the probe there: code 7.
  Close(handle);
  richedit::test::SetIgnoresCopyKey(editor_, true);
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"1:512/7"}));
  // Leaving the chain is not undone; only the window goes.
  winsys::DestroyWindow(swallower);
}

TEST_F(TransferTest, ShutdownDuringAWaitUnwindsTheRequestUnreported) {
  SetHostText("Helo");
  winsys::SetFocus(editor_);
  DocHandle document = 0;
  ASSERT_TRUE(adapter_->SelectDocumentForCommand(&document, 0x10001));
  // RunOnWorker answers 1 while the request is suspended waiting for the host's keys; the waiting
  // flag then reads 2.
  EXPECT_EQ(adapter_->RunOnWorker(&OpenOnWorker, nullptr, 0), 1) << "waits for the host";
  EXPECT_EQ(OL_WaitingFlag(), 2);
  // Released from the fixture because the shutdown deletes the adapter; TearDown then resets a
  // null pointer.
  AdInternet* adapter = adapter_.release();
  OL_Shutdown(0);
  EXPECT_EQ(AdaptHost::GlobalAdapter(), nullptr);
  // The shutdown clears the waiting state and deletes the records without alerting.
  EXPECT_EQ(OL_WaitingFlag(), 0);
  EXPECT_EQ(OL_RecordCount(), 0u);
  EXPECT_TRUE(g_alerts.empty());
  (void)adapter;  // deleted by the shutdown
  // A timer message left in the queue finds nothing to resume.
  winsys::Msg msg;
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) winsys::DispatchMessage(&msg);
}

}  // namespace
