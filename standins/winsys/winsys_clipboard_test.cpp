// The clipboard and its memory blocks, in one process and between two.
#include <sys/wait.h>

#include <cstring>
#include <fstream>

#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

GlobalBlock BlockOf(const void* data, size_t size) {
  GlobalBlock b = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(b), data, size);
  GlobalUnlock(b);
  return b;
}

std::string Bytes(GlobalBlock b) {
  auto* p = static_cast<const char*>(GlobalLock(b));
  std::string out(p, GlobalSize(b));
  GlobalUnlock(b);
  return out;
}

std::u16string Wide(GlobalBlock b) {
  std::string bytes = Bytes(b);
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// A class per procedure: a class registered by an earlier test keeps its procedure.
Window MakeWindow(WindowProc proc, const char* className) {
  WndClass wc;
  wc.proc = proc;
  wc.className = className;
  RegisterClass(wc);
  return CreateWindow(0, className, "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
}

class ClipboardTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    // Every test starts from an empty clipboard.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    CloseClipboard();
  }
};

TEST_F(ClipboardTest, BlocksAreZeroedSizedAndFreedOnce) {
  GlobalBlock b = GlobalAlloc(GHND, 5);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(GlobalSize(b), 5u);
  EXPECT_EQ(Bytes(b), std::string(5, '\0'));
  void* p = GlobalLock(b);
  EXPECT_TRUE(GlobalLock(b) == p);
  EXPECT_TRUE(GlobalUnlock(b));  // still locked once
  EXPECT_FALSE(GlobalUnlock(b));
  EXPECT_EQ(GlobalFree(b), 0u);
  EXPECT_EQ(GlobalFree(b), b);
  EXPECT_EQ(GlobalSize(b), 0u);
  EXPECT_EQ(GlobalLock(b), nullptr);
}

TEST_F(ClipboardTest, FormatsKeepTheirOrderAndTextIsMadeFromEitherKind) {
  uint32_t rtf = RegisterClipboardFormat("Rich Text Format");
  ASSERT_GE(rtf, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("rich text format"), rtf);
  char name[64];
  EXPECT_EQ(GetClipboardFormatName(rtf, name, sizeof name), 16);
  EXPECT_STREQ(name, "Rich Text Format");
  EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);

  ASSERT_TRUE(OpenClipboard(0));
  ASSERT_TRUE(EmptyClipboard());
  GlobalBlock r = BlockOf("{\\rtf1 x}", 10);
  EXPECT_EQ(SetClipboardData(rtf, r), r);
  const char16_t text[] = u"caf\u00E9 \u2019 \u0436";
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, BlockOf(text, sizeof text)), 0u);
  // The clipboard owns what it was given.
  EXPECT_EQ(GlobalFree(r), r);
  EXPECT_EQ(EnumClipboardFormats(0), rtf);
  EXPECT_EQ(EnumClipboardFormats(rtf), CF_UNICODETEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
  EXPECT_EQ(CountClipboardFormats(), 3);
  // The same process gets back the very block it set.
  EXPECT_EQ(GetClipboardData(rtf), r);
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(0));
  // Windows-1252 holds é and the quote; the Cyrillic letter becomes '?'.
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("caf\xE9 \x92 ?\0", 9));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), 0u);
  CloseClipboard();

  // CF_TEXT set alone gives Unicode text; an unterminated block ends at its size.
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, BlockOf("\x80uro", 4));
  EXPECT_EQ(Wide(GetClipboardData(CF_UNICODETEXT)), std::u16string(u"\u20ACuro\0", 5));
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), CF_UNICODETEXT);
  CloseClipboard();
}

TEST_F(ClipboardTest, OnlyTheOpeningThreadMayUseIt) {
  EXPECT_EQ(SetClipboardData(CF_TEXT, BlockOf("a", 2)), 0u);
  EXPECT_EQ(GetLastError(), kErrClipboardNotOpen);
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0u);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());

  Window w = MakeWindow(DefWindowProc, "ClipPlain");
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_TRUE(OpenClipboard(w));  // the same thread again
  EXPECT_EQ(GetOpenClipboardWindow(), w);
  bool otherOpened = true;
  uint32_t otherError = 0;
  std::thread([&] {
    otherOpened = OpenClipboard(0);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(otherOpened);
  EXPECT_EQ(otherError, kErrAccessDenied);
  EmptyClipboard();
  EXPECT_EQ(GetClipboardOwner(), w);
  uint32_t seq = GetClipboardSequenceNumber();
  SetClipboardData(CF_TEXT, BlockOf("a", 2));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardSequenceNumber(), seq + 1);
  std::thread([&] {
    otherOpened = OpenClipboard(0);
    if (otherOpened) CloseClipboard();
  }).join();
  EXPECT_TRUE(otherOpened);
  DestroyWindow(w);
}

Log g_viewerLog;
Window g_nextViewer = 0;
LResult ViewerProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_DRAWCLIPBOARD) {
    g_viewerLog.Add("draw " + std::to_string(w));
    if (g_nextViewer && g_nextViewer != w) SendMessage(g_nextViewer, msg, wp, lp);
    return 0;
  }
  if (msg == WM_CHANGECBCHAIN) {
    g_viewerLog.Add("chain " + std::to_string(wp) + " " + std::to_string(lp));
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(ClipboardTest, ViewersHearOfChangesAndOfTheChainChanging) {
  Window first = MakeWindow(ViewerProc, "ClipViewer");
  Window second = MakeWindow(ViewerProc, "ClipViewer");
  g_viewerLog.Take();
  EXPECT_EQ(SetClipboardViewer(first), 0u);
  EXPECT_EQ(g_viewerLog.Take(), std::vector<std::string>{"draw " + std::to_string(first)});
  // The second viewer keeps the first as its next one and passes the message on.
  g_nextViewer = SetClipboardViewer(second);
  EXPECT_EQ(g_nextViewer, first);
  EXPECT_EQ(GetClipboardViewer(), second);
  g_viewerLog.Take();

  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, BlockOf("x", 2));
  EXPECT_TRUE(g_viewerLog.Peek().empty());  // nothing before the close
  CloseClipboard();
  EXPECT_EQ(g_viewerLog.Take(), (std::vector<std::string>{"draw " + std::to_string(second),
                                                          "draw " + std::to_string(first)}));
  // Opening and closing without a change tells nobody.
  ASSERT_TRUE(OpenClipboard(0));
  CloseClipboard();
  EXPECT_TRUE(g_viewerLog.Take().empty());

  // Removing the first viewer: the head hears of it; removing the head moves the head.
  EXPECT_TRUE(ChangeClipboardChain(first, 0));
  EXPECT_EQ(g_viewerLog.Take(), std::vector<std::string>{"chain " + std::to_string(first) + " 0"});
  EXPECT_TRUE(ChangeClipboardChain(second, 0));
  EXPECT_EQ(GetClipboardViewer(), 0u);
  EXPECT_TRUE(g_viewerLog.Take().empty());
  g_nextViewer = 0;
  DestroyWindow(first);
  DestroyWindow(second);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TEST(ClipboardProcessTest, TwoProcessesShareHoldAndWatchTheClipboard) {
  UsePrivateRuntimeFolder();
  std::string out = std::string(getenv("XDG_RUNTIME_DIR")) + "/clip-peer.txt";
  pid_t child = StartPeer(WINSYS_PEER_PATH, out, "ClipPeer");
  ASSERT_NE(child, 0);
  Window peer = WaitForReadyWindow("ClipPeer");
  ASSERT_NE(peer, 0u);

  // Held by the other process: opening fails until it lets go.
  EXPECT_EQ(SendMessage(peer, WM_USER + 10, 0, 0), 1);
  EXPECT_FALSE(OpenClipboard(0));
  EXPECT_EQ(GetLastError(), kErrAccessDenied);
  EXPECT_EQ(SendMessage(peer, WM_USER + 11, 0, 0), 1);

  // What the other process sets, this one reads, also as CF_TEXT.
  EXPECT_EQ(SendMessage(peer, WM_USER + 12, 0, 0), 1);
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(Wide(GetClipboardData(CF_UNICODETEXT)),
            std::u16string(u"peer \u00E9\u2019\u0153 \u0436\0", 11));
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("peer \xE9\x92\x9C ?\0", 11));
  CloseClipboard();

  // The other process's viewer sees this one's change.
  EXPECT_EQ(SendMessage(peer, WM_USER + 13, 0, 0), 0);
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, BlockOf("mine", 5));
  CloseClipboard();

  PostMessage(peer, WM_CLOSE, 0, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto lines = ReadLines(out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "drawclipboard"), 2);  // joining, the change
  // A holder that ended leaves the clipboard free; its viewer is gone with its window.
  EXPECT_TRUE(OpenClipboard(0));
  CloseClipboard();
}

}  // namespace
