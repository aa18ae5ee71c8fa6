// The toolbar and the rebar through their messages, on windows of the test's own.
#include "standins/commctl/commctl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/testenv/private_folders.h"

namespace {

// The program's own runtime, data and temporary folders: the window system's state and the
// shared memory never land in the user's real ones.
const auto* const g_privateFolders = brev_testing::InstallPrivateFolders();

using namespace commctl;

// One WM_NOTIFY as the frames' procedure saw it: the notification code, the button's command id
// from the NmToolbar record, and the window that sent it.
struct Notice {
  int32_t code;
  int32_t item;
  winsys::Window from;
};
// Filled by ParentProc and emptied in SetUp, so each test sees only what its own clicks caused.
std::vector<Notice> g_notices;
std::vector<int32_t> g_commands;

// Window procedure of both test frames. Every WM_NOTIFY is read as an NmToolbar because only
// toolbars notify these windows, and it answers TBDDRET_DEFAULT. WM_COMMAND's whole wParam is kept
// as the command id; the plain-button click expects exactly 202 there.
winsys::LResult ParentProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == winsys::WM_NOTIFY) {
    const auto* note = reinterpret_cast<const NmToolbar*>(lp);
    g_notices.push_back({note->header.code, note->item, note->header.from});
    return TBDDRET_DEFAULT;
  }
  if (msg == winsys::WM_COMMAND) g_commands.push_back(static_cast<int32_t>(wp));
  return winsys::DefWindowProc(w, msg, wp, lp);
}

class CommctlTest : public ::testing::Test {
 protected:
  // Registered once for the suite. frame_ and other_ share this class, so after TB_SETPARENT the
  // notices sent to other_ still land in g_notices.
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &ParentProc;
    wc.className = "CommctlTestFrame";
    winsys::RegisterClass(wc);
  }
  // frame_ is the parent of every toolbar and rebar made here; other_ is a popup used only as the
  // window that TB_SETPARENT names.
  void SetUp() override {
    g_notices.clear();
    g_commands.clear();
    frame_ = Make("CommctlTestFrame", winsys::WS_OVERLAPPEDWINDOW, 0);
    other_ = Make("CommctlTestFrame", winsys::WS_POPUP, 0);
  }
  void TearDown() override {
    winsys::DestroyWindow(frame_);
    winsys::DestroyWindow(other_);
  }
  // Every window is 400 by 30 at the origin. The height of 30 is the bar the list-style test
  // measures against.
  static winsys::Window Make(const char* cls, uint32_t style, winsys::Window parent) {
    return winsys::CreateWindow(0, cls, "", style, 0, 0, 400, 30, parent, 0, nullptr, nullptr);
  }
  winsys::Window Toolbar(uint32_t style = TBSTYLE_LIST) {
    return Make(kToolbarClass, winsys::WS_CHILD | winsys::WS_VISIBLE | style, frame_);
  }
  static winsys::LResult Send(winsys::Window w, uint32_t msg, winsys::WParam wp, const void* lp) {
    return winsys::SendMessage(w, msg, wp, reinterpret_cast<winsys::LParam>(lp));
  }
  static std::string TextOf(winsys::Window toolbar, int32_t command) {
    char text[256] = {};
    TbButtonInfo info;
    info.mask = TBIF_TEXT;
    info.text = text;
    info.textMax = sizeof text;
    return Send(toolbar, TB_GETBUTTONINFO, command, &info) >= 0 ? text : "<none>";
  }
  winsys::Window frame_ = 0, other_ = 0;
};

TEST_F(CommctlTest, ButtonsKeepTheirTextsByIndexOrByPointer) {
  const winsys::Window tb = Toolbar();
  // TB_ADDSTRING answers the new string's index in the list: 0, then 1.
  ASSERT_EQ(Send(tb, TB_ADDSTRING, 0, "Fichier"), 0);
  ASSERT_EQ(Send(tb, TB_ADDSTRING, 0, "Edition"), 1);
  std::string given = "Outils";
  TbButton buttons[3];
  // Buttons 101 and 102 name strings 0 and 1 by index. Button 103 carries a pointer to `given`'s
  // text.
  buttons[0] = TbButton{0, 101, TBSTATE_ENABLED, BTNS_DROPDOWN, 7, 0};
  buttons[1] = TbButton{0, 102, TBSTATE_ENABLED, BTNS_DROPDOWN, 8, 1};
  buttons[2] =
      TbButton{0, 103, TBSTATE_ENABLED, BTNS_BUTTON, 9, reinterpret_cast<intptr_t>(given.c_str())};
  ASSERT_EQ(Send(tb, TB_ADDBUTTONS, 3, buttons), 1);
  given = "changed";  // the toolbar copied it
  EXPECT_EQ(winsys::SendMessage(tb, TB_BUTTONCOUNT, 0, 0), 3);

  TbButton read;
  ASSERT_EQ(Send(tb, TB_GETBUTTON, 1, &read), 1);
  EXPECT_EQ(read.command, 102);
  EXPECT_EQ(read.string, 1);
  EXPECT_EQ(read.data, 8u);
  ASSERT_EQ(Send(tb, TB_GETBUTTON, 2, &read), 1);
  // A text given by pointer reads back as a value above 0xFFFF. It points to the toolbar's own
  // copy, which still holds "Outils" after `given` changed.
  EXPECT_GT(read.string, 0xFFFF);
  EXPECT_STREQ(reinterpret_cast<const char*>(read.string), "Outils");
  // Index 3 is past the three buttons, so the answer is 0.
  EXPECT_EQ(Send(tb, TB_GETBUTTON, 3, &read), 0);

  char buffer[4] = {};
  // wParam packs the string index in the high word and the buffer size in the low word. The answer
  // is the full length of "Edition" (7), but only 3 characters and the terminator fit into 4
  // bytes. Index 5 has no string and gives -1.
  EXPECT_EQ(winsys::SendMessage(tb, TB_GETSTRING, (1u << 16) | sizeof buffer,
                                reinterpret_cast<winsys::LParam>(buffer)),
            7);
  EXPECT_STREQ(buffer, "Edi") << "cut to the buffer";
  EXPECT_EQ(winsys::SendMessage(tb, TB_GETSTRING, (5u << 16) | 4,
                                reinterpret_cast<winsys::LParam>(buffer)),
            -1);
  EXPECT_EQ(TextOf(tb, 101), "Fichier");
  EXPECT_EQ(TextOf(tb, 103), "Outils");
  EXPECT_EQ(TextOf(tb, 999), "<none>");

  TbButtonInfo info;
  info.mask = TBIF_STATE | TBIF_LPARAM;
  EXPECT_EQ(Send(tb, TB_GETBUTTONINFO, 102, &info), 1);
  EXPECT_EQ(info.state, TBSTATE_ENABLED);
  EXPECT_EQ(info.lParam, 8u);
  // 20 is not sizeof(TbButtonInfo), so the toolbar refuses the record with -1 even for a known
  // command.
  info.size = 20;  // not this record
  EXPECT_EQ(Send(tb, TB_GETBUTTONINFO, 102, &info), -1);
}

TEST_F(CommctlTest, ADropDownArrowNotifiesTheNamedWindowAPlainButtonSendsItsCommand) {
  const winsys::Window tb = Toolbar();
  TbButton buttons[2] = {TbButton{0, 201, TBSTATE_ENABLED, BTNS_DROPDOWN, 0, 0},
                         TbButton{0, 202, TBSTATE_ENABLED, BTNS_BUTTON, 0, 0}};
  // String 0 gives both buttons a text so that they have a width to click in.
  Send(tb, TB_ADDSTRING, 0, "Brevoran");
  ASSERT_EQ(Send(tb, TB_ADDBUTTONS, 2, buttons), 1);
  winsys::Rect first{}, second{};
  ASSERT_EQ(Send(tb, TB_GETRECT, 201, &first), 1);
  ASSERT_EQ(Send(tb, TB_GETRECT, 202, &second), 1);
  // Buttons are laid out left to right with no gap: the second starts where the first ends.
  EXPECT_EQ(second.left, first.right);
  // lParam packs y in the high word and x in the low word. x is two pixels inside the right edge,
  // where a drop-down button's arrow sits.
  auto click = [&](const winsys::Rect& r) {
    const int32_t x = r.right - 2, y = (r.top + r.bottom) / 2;
    winsys::SendMessage(tb, winsys::WM_LBUTTONDOWN, 1, (y << 16) | x);
  };
  // The drop-down arrow sends TBN_DROPDOWN for 201 from the toolbar itself.
  click(first);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].code, TBN_DROPDOWN);
  EXPECT_EQ(g_notices[0].item, 201);
  EXPECT_EQ(g_notices[0].from, tb);
  // A plain button sends WM_COMMAND with its id to the parent instead.
  click(second);
  EXPECT_EQ(g_commands, std::vector<int32_t>{202});

  // TB_SETPARENT names another window; a disabled button does nothing.
  EXPECT_EQ(static_cast<winsys::Window>(winsys::SendMessage(tb, TB_SETPARENT, other_, 0)), frame_);
  // TB_SETPARENT answered the previous notification window, frame_. Notices now go to other_,
  // which feeds the same list.
  g_notices.clear();
  click(first);
  ASSERT_EQ(g_notices.size(), 1u);
  // lParam 1 presses the button. The state then reads ENABLED plus PRESSED.
  EXPECT_EQ(winsys::SendMessage(tb, TB_PRESSBUTTON, 201, 1), 1);
  TbButtonInfo info;
  info.mask = TBIF_STATE;
  Send(tb, TB_GETBUTTONINFO, 201, &info);
  EXPECT_EQ(info.state, TBSTATE_ENABLED | TBSTATE_PRESSED);
  // Setting the state to 0 through TBIF_STATE clears ENABLED. The next click then notifies nobody,
  // and the count stays at 1.
  info.state = 0;
  EXPECT_EQ(Send(tb, TB_SETBUTTONINFO, 201, &info), 1);
  click(first);
  EXPECT_EQ(g_notices.size(), 1u);
}

TEST_F(CommctlTest, ListStyleSetsImageAndTextSideBySide) {
  // The same toolbar is built twice, with and without TBSTYLE_LIST, and each copy is destroyed at
  // the end of its round.
  for (const uint32_t style : {TBSTYLE_LIST, 0u}) {
    const winsys::Window tb = Toolbar(style);
    // lParam packs the image height (16) high and the width (20) low.
    winsys::SendMessage(tb, TB_SETBITMAPSIZE, 0, (16 << 16) | 20);
    // With instance 0, id 1 is taken as a bitmap handle. The first new image's index is 0, and a
    // null record fails with -1.
    TbAddBitmap bitmap{0, 1};
    EXPECT_EQ(Send(tb, TB_ADDBITMAP, 1, &bitmap), 0);
    EXPECT_EQ(Send(tb, TB_ADDBITMAP, 0, nullptr), -1);
    Send(tb, TB_ADDSTRING, 0, "Abcd");  // 32 wide
    TbButton button{0, 1, TBSTATE_ENABLED, BTNS_BUTTON, 0, 0};
    Send(tb, TB_ADDBUTTONS, 1, &button);
    winsys::Point size{};
    ASSERT_EQ(Send(tb, TB_GETMAXSIZE, 0, &size), 1);
    if (style == TBSTYLE_LIST) {
      // In list style the image (20), the text (32) and 8 more sit side by side within the
      // 30-pixel height. Without it the text goes under the image, so the width is text plus 8 and
      // the height exceeds 30.
      EXPECT_EQ(size.x, 20 + 32 + 8);
      EXPECT_LT(size.y, 30);
    } else {
      EXPECT_EQ(size.x, 32 + 8);
      EXPECT_GT(size.y, 30);
    }
    winsys::DestroyWindow(tb);
  }
}

TEST_F(CommctlTest, RebarBandsAdoptTheirChildrenAndMoveAlongTheRow) {
  const winsys::Window rebar = Make(kRebarClass, winsys::WS_CHILD | winsys::WS_VISIBLE, frame_);
  const winsys::Window menu = Toolbar();
  const winsys::Window plain = Toolbar();
  RebarBandInfo band;
  // One record is reused for both bands, with header 10 and ideal width 100. Only the child and cx
  // change between them.
  band.mask = RBBIM_CHILD | RBBIM_SIZE | RBBIM_IDEALSIZE | RBBIM_HEADERSIZE;
  band.child = menu;
  band.cx = 110;
  band.idealSize = 100;
  band.header = 10;
  // wParam -1 appends at the end.
  ASSERT_EQ(Send(rebar, RB_INSERTBAND, static_cast<winsys::WParam>(-1), &band), 1);
  band.child = plain;
  band.cx = 60;
  ASSERT_EQ(Send(rebar, RB_INSERTBAND, static_cast<winsys::WParam>(-1), &band), 1);
  // Inserting the band made its child a child of the rebar.
  EXPECT_EQ(winsys::GetParent(menu), rebar);
  EXPECT_EQ(winsys::SendMessage(rebar, RB_GETBANDCOUNT, 0, 0), 2);
  // Position 5 is past the end of two bands, and a size of 48 is not this record's sizeof; both
  // answer 0.
  EXPECT_EQ(Send(rebar, RB_INSERTBAND, 5, &band), 0) << "past the end";
  band.size = 48;
  EXPECT_EQ(Send(rebar, RB_INSERTBAND, 0, &band), 0) << "not this record";

  // A third band between the two, then dragged 30 to the right.
  const winsys::Window ours = Toolbar();
  RebarBandInfo mine;
  mine.mask = RBBIM_CHILD | RBBIM_SIZE;
  mine.child = ours;
  mine.cx = 50;
  // The third band goes to index 1. It starts where the first band ends, at 110, because cx
  // includes the header.
  ASSERT_EQ(Send(rebar, RB_INSERTBAND, 1, &mine), 1);
  RebarBandInfo read;
  read.mask = RBBIM_CHILD;
  ASSERT_EQ(Send(rebar, RB_GETBANDINFO, 1, &read), 1);
  EXPECT_EQ(read.child, ours);
  winsys::Rect r{};
  ASSERT_EQ(Send(rebar, RB_GETRECT, 1, &r), 1);
  EXPECT_EQ(r.left, 110);
  // Band 1 is grabbed 4 pixels inside its left edge and moved 30 to the right. It keeps index 1
  // and takes a 30-pixel gap: 110 + 30 = 140. The band after it follows at 140 + 50 = 190.
  winsys::SendMessage(rebar, RB_BEGINDRAG, 1, (5 << 16) | (r.left + 4));
  winsys::SendMessage(rebar, RB_DRAGMOVE, 0, (5 << 16) | (r.left + 34));
  winsys::SendMessage(rebar, RB_ENDDRAG, 0, 0);
  ASSERT_EQ(Send(rebar, RB_GETRECT, 1, &r), 1);
  EXPECT_EQ(r.left, 140);
  ASSERT_EQ(Send(rebar, RB_GETRECT, 2, &r), 1);
  EXPECT_EQ(r.left, 190);

  // Deleting the band hides its child without destroying it, so the test destroys `ours` itself.
  // Index 7 does not exist and gives 0.
  ASSERT_EQ(winsys::SendMessage(rebar, RB_DELETEBAND, 1, 0), 1);
  EXPECT_FALSE(winsys::IsWindowVisible(ours));
  EXPECT_EQ(winsys::SendMessage(rebar, RB_DELETEBAND, 7, 0), 0);
  winsys::DestroyWindow(rebar);
  EXPECT_FALSE(winsys::IsWindow(menu)) << "children go with the rebar";
  winsys::DestroyWindow(ours);
}

TEST_F(CommctlTest, TheLibraryReportsItsVersion) {
  CommctlVersionInfo info{sizeof info, 0, 0, 0, 0};
  ASSERT_EQ(DllGetVersion(&info), 0);
  // 0x551 is 5 * 256 + 81: major 5, minor 81.
  EXPECT_EQ(info.major * 256 + info.minor, 0x551u);
  // A size of 4 is too small for the record, so the call fails.
  info.size = 4;
  EXPECT_NE(DllGetVersion(&info), 0);
}

}  // namespace
