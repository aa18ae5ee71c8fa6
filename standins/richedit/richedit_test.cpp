// Rich edit controls through their messages, the clipboard and typed keys.
#include <cstring>

#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace richedit;
namespace retest = richedit::test;
using namespace winsys_testing;

namespace {

// Exercises the rich edit classes end to end. The fixture registers them and makes one W and one A
// control for each test, then tears both down. Each test drives a control with SendMessage, the
// clipboard or simulated keys, and checks the result through the richedit::test hooks: Text gives
// CR paragraph ends, Runs gives one description per format run. Select and Selection go through
// EM_EXSETSEL and EM_EXGETSEL. SetW sends UTF-16 text, so it suits only the W control. The stream
// tests pass a Sink's address as the callback cookie.
class RichEditTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    ASSERT_TRUE(RegisterRichEditClasses());
    w_ = CreateWindow(0, kClassW, "", ES_MULTILINE, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    a_ = CreateWindow(0, kClassA, "", ES_MULTILINE, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    ASSERT_NE(w_, 0u);
    ASSERT_NE(a_, 0u);
    // The block size holds for every control in the process, so each test starts again from 4096
    // even when the test before set it to 3 or 2.
    retest::SetStreamBlockSize(4096);
  }
  void TearDown() override {
    DestroyWindow(w_);
    DestroyWindow(a_);
  }
  void SetW(const std::u16string& text) {
    // The W class reads lParam as UTF-16. The A control is given Windows-1252 bytes through its
    // own SendMessage calls instead.
    SendMessage(w_, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
  }
  void Select(Window w, int32_t a, int32_t b) {
    CharRange r{a, b};
    SendMessage(w, EM_EXSETSEL, 0, reinterpret_cast<LParam>(&r));
  }
  CharRange Selection(Window w) {
    CharRange r;
    SendMessage(w, EM_EXGETSEL, 0, reinterpret_cast<LParam>(&r));
    return r;
  }
  Window w_ = 0, a_ = 0;
};

TEST_F(RichEditTest, TextSelectionAndRangesInBothClasses) {
  // CR LF and a lone LF both become one CR, so seven units are stored: a, b, CR, c, d, CR and
  // U+0436.
  SetW(u"ab\r\ncd\n\u0436");
  EXPECT_EQ(retest::Text(w_), u"ab\rcd\r\u0436");
  EXPECT_EQ(SendMessage(w_, EM_GETMODIFY, 0, 0), 0);
  // WM_GETTEXT gives CR LF; positions count one unit per paragraph end.
  EXPECT_EQ(SendMessage(w_, WM_GETTEXTLENGTH, 0, 0), 9);
  GetTextLengthEx plain{GTL_DEFAULT, kCodePageUtf16};
  EXPECT_EQ(SendMessage(w_, EM_GETTEXTLENGTHEX, reinterpret_cast<WParam>(&plain), 0), 7);
  // Counted with CR LF, the 7 units plus one per paragraph end make 9 UTF-16 units, which is 18
  // bytes and matches WM_GETTEXTLENGTH's 9.
  GetTextLengthEx bytes{GTL_NUMBYTES | GTL_USECRLF, kCodePageUtf16};
  EXPECT_EQ(SendMessage(w_, EM_GETTEXTLENGTHEX, reinterpret_cast<WParam>(&bytes), 0), 18);

  char16_t buf[16];
  // With the buffer filled with 0x55, reading it as a string depends on the control writing a
  // terminating zero.
  std::memset(buf, 0x55, sizeof buf);
  // The end 100 clamps to 7, so units 3 to 7 give four units and the answer 4.
  TextRange tr{{3, 100}, buf};
  EXPECT_EQ(SendMessage(w_, EM_GETTEXTRANGE, 0, reinterpret_cast<LParam>(&tr)), 4);
  EXPECT_EQ(std::u16string(buf), u"cd\r\u0436");
  tr.chrg = {7, -1};
  EXPECT_EQ(SendMessage(w_, EM_GETTEXTRANGE, 0, reinterpret_cast<LParam>(&tr)), 0);
  EXPECT_EQ(buf[0], 0);

  // Selections clamp, -1 reaches the end, a reversed pair is put in order.
  Select(w_, 5, 2);
  EXPECT_EQ(Selection(w_).cpMin, 2);
  EXPECT_EQ(Selection(w_).cpMax, 5);
  Select(w_, 0, -1);
  EXPECT_EQ(Selection(w_).cpMax, 7);
  // EM_GETSEL writes start and end through its pointers and also answers them packed as start |
  // end << 16, here 1 | 3 << 16.
  SendMessage(w_, EM_SETSEL, 1, 3);
  uint32_t s = 0, e = 0;
  EXPECT_EQ(SendMessage(w_, EM_GETSEL, reinterpret_cast<WParam>(&s), reinterpret_cast<LParam>(&e)),
            1 | (3 << 16));
  // Replacing units 1 to 3 (b and the CR) with XYZ puts the caret after the insertion, at 1 + 3 =
  // 4. It also sets the modify flag, which was 0 after WM_SETTEXT.
  SendMessage(w_, EM_REPLACESEL, 0, reinterpret_cast<LParam>(u"XYZ"));
  EXPECT_EQ(retest::Text(w_), u"aXYZcd\r\u0436");
  EXPECT_EQ(Selection(w_).cpMin, 4);
  EXPECT_EQ(SendMessage(w_, EM_GETMODIFY, 0, 0), 1);

  // The A class speaks Windows-1252.
  SendMessage(a_, WM_SETTEXT, 0, reinterpret_cast<LParam>("caf\xE9 \x80"));
  EXPECT_EQ(retest::Text(a_), u"caf\u00E9 \u20AC");
  Select(a_, 4, 4);
  // Byte 0x92 is inserted at 4, and the whole range read back as bytes gives 7, so the byte
  // survives its trip through UTF-16.
  SendMessage(a_, EM_REPLACESEL, 0, reinterpret_cast<LParam>("\x92"));
  char narrow[16];
  TextRange tra{{0, -1}, narrow};
  EXPECT_EQ(SendMessage(a_, EM_GETTEXTRANGE, 0, reinterpret_cast<LParam>(&tra)), 7);
  EXPECT_STREQ(narrow, "caf\xE9\x92 \x80");
}

TEST_F(RichEditTest, SetTextExOnTheSelectionAndTheLimit) {
  SetW(u"hello world");
  Select(w_, 6, 11);
  // ST_SELECTION replaces only the selected units 6 to 11 and answers 1.
  SetTextEx st{ST_SELECTION, kCodePageUtf16};
  EXPECT_EQ(SendMessage(w_, EM_SETTEXTEX, reinterpret_cast<WParam>(&st),
                        reinterpret_cast<LParam>(u"\u2019monde")),
            1);
  EXPECT_EQ(retest::Text(w_), u"hello \u2019monde");
  // Whole text, UTF-8, and RTF given as text.
  SetTextEx all{ST_DEFAULT, kCodePageUtf8};
  SendMessage(w_, EM_SETTEXTEX, reinterpret_cast<WParam>(&all),
              reinterpret_cast<LParam>("caf\xC3\xA9\r\nx"));
  EXPECT_EQ(retest::Text(w_), u"caf\u00E9\rx");
  // Text that starts with {\rtf is read as RTF. The group turns bold on for B only, and both runs
  // get the reader's 240 twips.
  SendMessage(w_, EM_SETTEXTEX, reinterpret_cast<WParam>(&all),
              reinterpret_cast<LParam>("{\\rtf1 {\\b B}n}"));
  EXPECT_EQ(retest::Runs(w_), (std::vector<std::string>{"B|Times New Roman,240,100000,auto",
                                                        "n|Times New Roman,240,000000,auto"}));
  // The default limit cuts insertions; lifting it lets them in.
  std::u16string big(40000, u'x');
  // From empty text, a 40000-unit insertion is cut to 32767. After the limit is lifted with -1,
  // all 40000 go in, giving 72767.
  SetW(u"");
  SendMessage(w_, EM_REPLACESEL, 0, reinterpret_cast<LParam>(big.c_str()));
  EXPECT_EQ(retest::Text(w_).size(), 32767u);
  SendMessage(w_, EM_EXLIMITTEXT, 0, -1);
  SendMessage(w_, EM_REPLACESEL, 0, reinterpret_cast<LParam>(big.c_str()));
  EXPECT_EQ(retest::Text(w_).size(), 72767u);
}

TEST_F(RichEditTest, CharFormatsOfTheSelectionAndOfAll) {
  SetW(u"one two");
  Select(w_, 0, 3);
  // The constructor sets cbSize to CharFormat2W's size. Colour 0x0000FF is red in 0x00BBGGRR,
  // which Runs prints as FF0000.
  CharFormat2W cf;
  cf.dwMask = CFM_BOLD | CFM_COLOR | CFM_FACE | CFM_SIZE;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = 0x0000FF;
  cf.yHeight = 280;
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), cf.szFaceName);
  EXPECT_EQ(SendMessage(w_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LParam>(&cf)), 1);
  // The unselected units keep the control's default of Times New Roman at 200 twips with automatic
  // colour.
  EXPECT_EQ(retest::Runs(w_), (std::vector<std::string>{"one|Arial,280,100000,FF0000",
                                                        " two|Times New Roman,200,000000,auto"}));
  // A selection over both runs leaves the differing properties out of the mask.
  Select(w_, 2, 5);
  CharFormat2W got;
  uint32_t mask = static_cast<uint32_t>(
      SendMessage(w_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LParam>(&got)));
  EXPECT_EQ(mask & (CFM_BOLD | CFM_FACE | CFM_SIZE | CFM_COLOR), 0u);
  EXPECT_NE(mask & CFM_ITALIC, 0u);
  // Typed text takes the format before it.
  Select(w_, 3, 3);
  // The typed X takes the format of unit 2, so it joins the Arial run.
  SendMessage(w_, WM_CHAR, 'X', 0);
  EXPECT_EQ(retest::Runs(w_)[0], "oneX|Arial,280,100000,FF0000");
  // Every property a clear sets, on all the text.
  CharFormat2W reset;
  reset.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK |
                 CFM_SIZE | CFM_COLOR;
  reset.yHeight = 240;
  SendMessage(w_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LParam>(&reset));
  EXPECT_EQ(retest::Runs(w_), (std::vector<std::string>{"oneX|Arial,240,000000,000000",
                                                        " two|Times New Roman,240,000000,000000"}));
  // Records of a wrong size are refused.
  CharFormatW bad;
  bad.cbSize = 12;
  EXPECT_EQ(SendMessage(w_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LParam>(&bad)), 0);
}

// bytes holds ReadSink's input or WriteSink's collected output, pos is the read cursor, and calls
// records the cb of each call in order.
struct Sink {
  std::string bytes;
  size_t pos = 0;
  std::vector<int32_t> calls;
  uint32_t failAt = 0;  // call number that answers an error (0: none)
};

// Hands over at most cb bytes from pos and reports 0 once the bytes are used up. On call number
// failAt it answers 77 before touching buf or pcb.
uint32_t ReadSink(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  auto* s = reinterpret_cast<Sink*>(cookie);
  s->calls.push_back(cb);
  if (s->failAt && s->calls.size() == s->failAt) return 77;
  size_t n = std::min(static_cast<size_t>(cb), s->bytes.size() - s->pos);
  std::memcpy(buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  *pcb = static_cast<int32_t>(n);
  return 0;
}

// Takes all cb bytes. Its failure code, 78, differs from ReadSink's, so a test can tell which
// direction stopped.
uint32_t WriteSink(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  auto* s = reinterpret_cast<Sink*>(cookie);
  s->calls.push_back(cb);
  if (s->failAt && s->calls.size() == s->failAt) return 78;
  s->bytes.append(reinterpret_cast<char*>(buf), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

TEST_F(RichEditTest, StreamsInBlocksOfEveryKind) {
  // With 3-byte blocks, the 27 RTF bytes reach the control split inside control words and inside
  // the \'e9 escape.
  retest::SetStreamBlockSize(3);
  Sink in;
  in.bytes = "{\\rtf1 caf\\'e9 \\u8217?\\~ok}";
  EditStream es{reinterpret_cast<uintptr_t>(&in), 0, ReadSink};
  EXPECT_EQ(SendMessage(w_, EM_STREAMIN, SF_RTF, reinterpret_cast<LParam>(&es)), 9);
  EXPECT_EQ(retest::Text(w_), u"caf\u00E9 \u2019\u00A0ok");
  EXPECT_EQ(in.calls.front(), 3);
  EXPECT_EQ(es.dwError, 0u);

  // Into the selection, plain UTF-8 with LF line ends.
  Select(w_, 0, 3);
  Sink utf8;
  utf8.bytes = "th\xC3\xA9\n!";
  EditStream es2{reinterpret_cast<uintptr_t>(&utf8), 0, ReadSink};
  SendMessage(w_, EM_STREAMIN, SF_TEXT | SFF_SELECTION | SF_USECODEPAGE | (65001u << 16),
              reinterpret_cast<LParam>(&es2));
  EXPECT_EQ(retest::Text(w_), u"th\u00E9\r!\u00E9 \u2019\u00A0ok");

  // Out: plain text in 1252 with CR LF, in blocks; UTF-16; the selection only.
  Sink out;
  EditStream eo{reinterpret_cast<uintptr_t>(&out), 0, WriteSink};
  // With no code page the output is 1252. The 11 units become 12 bytes because the CR grows to CR
  // LF, and 12 bytes in blocks of 3 take 4 calls.
  EXPECT_EQ(SendMessage(w_, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LParam>(&eo)), 12);
  EXPECT_EQ(out.bytes, "th\xE9\r\n!\xE9 \x92\xA0ok");
  EXPECT_EQ(out.calls.size(), 4u);
  Select(w_, 0, 2);
  Sink wide;
  EditStream ew{reinterpret_cast<uintptr_t>(&wide), 0, WriteSink};
  // SF_UNICODE writes UTF-16 with the low byte first, and SFF_SELECTION limits the output to the
  // selected "th".
  SendMessage(w_, EM_STREAMOUT, SF_TEXT | SF_UNICODE | SFF_SELECTION,
              reinterpret_cast<LParam>(&ew));
  EXPECT_EQ(wide.bytes, std::string("t\0h\0", 4));

  // RTF out reads back the same.
  retest::SetStreamBlockSize(4096);
  Sink rtf;
  EditStream er{reinterpret_cast<uintptr_t>(&rtf), 0, WriteSink};
  SendMessage(w_, EM_STREAMOUT, SF_RTF, reinterpret_cast<LParam>(&er));
  std::u16string before = retest::Text(w_);
  SetW(u"");
  Sink back;
  back.bytes = rtf.bytes;
  EditStream eb{reinterpret_cast<uintptr_t>(&back), 0, ReadSink};
  SendMessage(w_, EM_STREAMIN, SF_RTF, reinterpret_cast<LParam>(&eb));
  EXPECT_EQ(retest::Text(w_), before);

  // A callback error stops the stream and lands in dwError.
  Sink failing;
  failing.bytes = "abcdef";
  failing.failAt = 2;
  // In 2-byte blocks the first call gives ab and the second answers 77. The stream stops, and the
  // text is what arrived before the error.
  retest::SetStreamBlockSize(2);
  EditStream ef{reinterpret_cast<uintptr_t>(&failing), 0, ReadSink};
  SendMessage(w_, EM_STREAMIN, SF_TEXT, reinterpret_cast<LParam>(&ef));
  EXPECT_EQ(ef.dwError, 77u);
  EXPECT_EQ(retest::Text(w_), u"ab");
  Sink outFail;
  outFail.failAt = 1;
  EditStream eof{reinterpret_cast<uintptr_t>(&outFail), 0, WriteSink};
  SendMessage(w_, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LParam>(&eof));
  EXPECT_EQ(eof.dwError, 78u);
}

std::string ClipBytes(uint32_t format) {
  GlobalBlock b = GetClipboardData(format);
  if (!b) return "<none>";
  std::string out(static_cast<const char*>(GlobalLock(b)), GlobalSize(b));
  GlobalUnlock(b);
  return out;
}

TEST_F(RichEditTest, CopyCutPasteAndKeys) {
  SetW(u"un\r\u0436 deux");
  Select(w_, 0, 4);
  SendMessage(w_, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(0));
  uint32_t rtf = RegisterClipboardFormat("Rich Text Format");
  EXPECT_EQ(EnumClipboardFormats(0), rtf);
  // U+0436 has no 1252 byte and becomes ?. The CR becomes CR LF, and the terminator brings the
  // total to six bytes.
  EXPECT_EQ(ClipBytes(CF_TEXT), std::string("un\r\n?\0", 6));
  EXPECT_EQ(ClipBytes(CF_UNICODETEXT), std::string("u\0n\0\r\0\n\0\x36\x04\0\0", 12));
  // 1078 is 0x436 written in decimal.
  EXPECT_NE(ClipBytes(rtf).find("\\u1078?"), std::string::npos);
  CloseClipboard();

  // Pasting prefers RTF: nothing is lost to the code page.
  SendMessage(a_, WM_PASTE, 0, 0);
  EXPECT_EQ(retest::Text(a_), u"un\r\u0436");
  // Without RTF, Unicode text.
  ASSERT_TRUE(OpenClipboard(0));
  // Now only CF_UNICODETEXT is offered, so paste uses it. Its CR LF becomes one CR, and the paste
  // replaces all of w_'s text.
  EmptyClipboard();
  const char16_t text[] = u"x\r\ny\u2019";
  GlobalBlock b = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(b), text, sizeof text);
  GlobalUnlock(b);
  SetClipboardData(CF_UNICODETEXT, b);
  CloseClipboard();
  Select(w_, 0, -1);
  SendMessage(w_, WM_PASTE, 0, 0);
  EXPECT_EQ(retest::Text(w_), u"x\ry\u2019");

  // Typed keys reach the focus of the foreground window: Ctrl+A, Ctrl+X, characters,
  // Backspace, Delete, Ctrl+V.
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "RichEditHost";
  RegisterClass(wc);
  Window host = CreateWindow(0, "RichEditHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                             200, 0, 0, nullptr, nullptr);
  Window child = CreateWindow(0, kClassW, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 100,
                              host, 1, nullptr, nullptr);
  SendMessage(child, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"x\ry\u2019"));
  winsys::test::SetForeground(host);
  SetFocus(child);
  // Holds Control around one key, then pumps so the queued key messages reach the control before
  // the next check.
  auto ctrl = [](uint32_t vk) {
    winsys::test::KeyDown(VK_CONTROL);
    winsys::test::TypeKey(vk);
    winsys::test::KeyUp(VK_CONTROL);
    Pump();
  };
  ctrl('A');
  ctrl('X');
  EXPECT_EQ(retest::Text(child), u"");
  // Unshifted letter keys type lower case, and Backspace removes the c.
  winsys::test::TypeKey('A');
  winsys::test::TypeKey('B');
  winsys::test::TypeKey('C');
  winsys::test::TypeKey(VK_BACK);
  Pump();
  EXPECT_EQ(retest::Text(child), u"ab");
  Select(child, 0, 0);
  winsys::test::TypeKey(VK_DELETE);
  Pump();
  EXPECT_EQ(retest::Text(child), u"b");
  // Ctrl+V inserts the text cut by Ctrl+X at caret 0, before the b.
  ctrl('V');
  EXPECT_EQ(retest::Text(child), u"x\ry\u2019b");
  // The knob: Ctrl+C does nothing.
  retest::SetIgnoresCopyKey(child, true);
  ctrl('A');
  uint32_t seq = GetClipboardSequenceNumber();
  ctrl('C');
  EXPECT_EQ(GetClipboardSequenceNumber(), seq);
  retest::SetIgnoresCopyKey(child, false);
  ctrl('C');
  EXPECT_EQ(GetClipboardSequenceNumber(), seq + 1);
  DestroyWindow(host);
}

TEST_F(RichEditTest, RedrawModifyAndTheLengthKnob) {
  EXPECT_TRUE(retest::RedrawOn(w_));
  SendMessage(w_, WM_SETREDRAW, 0, 0);
  EXPECT_FALSE(retest::RedrawOn(w_));
  SendMessage(w_, WM_SETREDRAW, 1, 0);
  EXPECT_TRUE(retest::RedrawOn(w_));
  SendMessage(w_, EM_SETMODIFY, 1, 0);
  EXPECT_EQ(SendMessage(w_, EM_GETMODIFY, 0, 0), 1);
  // kEInvalidArg holds E_INVALIDARG as a sign-extended negative value.
  retest::SetLengthFails(w_, true);
  GetTextLengthEx g{GTL_DEFAULT, kCodePageUtf16};
  EXPECT_EQ(SendMessage(w_, EM_GETTEXTLENGTHEX, reinterpret_cast<WParam>(&g), 0), kEInvalidArg);
}

// A stream callback that destroys its control: the message under way ends on a control that is
// still whole, messages between controls keep going, and the window is gone afterwards.
struct Destroyer {
  Window control = 0;
  Window other = 0;
  int calls = 0;
};
// On the first call with room for two bytes, destroys its own control, sends a nested WM_SETTEXT
// to another control, and still hands over ab. All other calls report 0 bytes.
uint32_t DestroyingSink(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  auto* d = reinterpret_cast<Destroyer*>(cookie);
  *pcb = 0;
  if (++d->calls == 1 && cb >= 2) {
    EXPECT_TRUE(DestroyWindow(d->control));
    SendMessage(d->other, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"other"));
    std::memcpy(buf, "ab", 2);
    *pcb = 2;
  }
  return 0;
}

TEST_F(RichEditTest, AControlDestroyedDuringItsOwnMessage) {
  Window doomed =
      CreateWindow(0, kClassW, "start", ES_MULTILINE, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  ASSERT_NE(doomed, 0u);
  EXPECT_EQ(retest::Text(doomed), u"start");
  Destroyer d{doomed, w_};
  EditStream es{reinterpret_cast<uintptr_t>(&d), 0, DestroyingSink};
  // The answer 2 counts the first call's bytes even though the window died during that call.
  // Afterwards the dead handle gives empty text and length 0, and w_ still works.
  EXPECT_EQ(SendMessage(doomed, EM_STREAMIN, SF_TEXT, reinterpret_cast<LParam>(&es)), 2);
  EXPECT_FALSE(IsWindow(doomed));
  EXPECT_EQ(retest::Text(doomed), u"");
  EXPECT_EQ(SendMessage(doomed, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(retest::Text(w_), u"other");
  SetW(u"again");
  EXPECT_EQ(SendMessage(w_, WM_GETTEXTLENGTH, 0, 0), 5);
}

}  // namespace
