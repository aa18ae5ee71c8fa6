// The product's toolbar band in a frame built like Outlook Express's: a rebar whose first
// band holds the menu bar (a list-style toolbar of drop-down buttons), with the common
// controls of the stand-in.
#include "adapters/outlook/oe_toolbar.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/framework/product_menu.h"
#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/host_app.h"
#include "adapters/outlook/smiley_block_fake.h"
#include "adapters/outlook/wdjsub.h"
#include "standins/commctl/commctl.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_placement.h"
#include "standins/winsys/winsys_test.h"

namespace {

using namespace commctl;

[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// The frame asks its rebar for the band count while it closes, as the mail client does.
winsys::Window g_closingRebar = 0;
// Sends RB_GETBANDCOUNT to the rebar only when a test has set g_closingRebar, and does it before
// DefWindowProc, which destroys the frame on WM_CLOSE. The rebar is therefore asked for its band
// count while the frame still exists and is closing.
winsys::LResult FrameProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == winsys::WM_CLOSE && g_closingRebar != 0)
    winsys::SendMessage(g_closingRebar, RB_GETBANDCOUNT, 0, 0);
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// A null text makes AddToolbarBand give the button string index 99, which the toolbar has no
// string for.
struct MenuButton {
  const char* text;
  uint8_t style;
};

class OeToolbarTest : public ::testing::Test {
 protected:
  // Runs once for the suite. It registers the frame class whose procedure is FrameProc and the
  // notification window's class, and checks that DllGetVersion answers 0.
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &FrameProc;
    wc.className = "OeToolbarTestFrame";
    winsys::RegisterClass(wc);
    OE_RegisterNotifyClass();
    CommctlVersionInfo version{sizeof version, 0, 0, 0, 0};
    ASSERT_EQ(DllGetVersion(&version), 0);  // the controls are loaded
  }
  static void TearDownTestSuite() { OE_UnregisterNotifyClass(); }
  // Clearing g_closingRebar keeps an earlier test's rebar from being asked for its band count.
  // Each test starts with a 600x400 frame, a rebar with no bands, and a one-item popup menu
  // (command 0x1001) that the specs hand to the product button.
  void SetUp() override {
    g_closingRebar = 0;
    frame_ = winsys::CreateWindow(0, "OeToolbarTestFrame", "Boite de reception",
                                  winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 0, 0, 600, 400,
                                  0, 0, nullptr, nullptr);
    rebar_ = Child(kRebarClass, winsys::WS_VISIBLE, frame_, 600, 30);
    menu_ = winsys::CreatePopupMenu();
    winsys::AppendMenu(menu_, winsys::MF_STRING, 0x1001, "Verifier");
  }
  // The adapter goes before the host, and the frame is destroyed only if the test has not already
  // done so. When StartHost ran, the menu resource module is cleared and the cached bitmaps are
  // freed before dlclose. The atom check fails the test if a subclass outlived it.
  void TearDown() override {
    adapter_.reset();
    OL_SetHost(nullptr);
    if (winsys::IsWindow(frame_)) winsys::DestroyWindow(frame_);
    winsys::DestroyMenu(menu_);
    smiley_block_fake::Unbind();
    if (bitmaps_ != nullptr) {
      ADAPT_SetMenuResourceModule(nullptr);
      ADAPT_FreeMenuBitmaps();
      dlclose(bitmaps_);
      bitmaps_ = nullptr;
    }
    EXPECT_EQ(winsys::GlobalFindAtom(kWdjRootAtomName), 0) << "a subclass was left behind";
  }
  static winsys::Window Child(const char* cls, uint32_t style, winsys::Window parent, int cx,
                              int cy) {
    return winsys::CreateWindow(0, cls, "", winsys::WS_CHILD | style, 0, 0, cx, cy, parent, 0,
                                nullptr, nullptr);
  }
  // A band of the rebar with a toolbar of the given buttons (texts by string index; a null
  // text is an index the toolbar does not have).
  winsys::Window AddToolbarBand(uint32_t style, std::vector<MenuButton> buttons, int cx = 200) {
    // The toolbar is made as a child of the frame and then handed to a new rebar band as its
    // child.
    const winsys::Window tb = Child(kToolbarClass, winsys::WS_VISIBLE | style, frame_, cx, 24);
    // Each button gets the next command, so the first one is 40001.
    int32_t command = 40000;
    for (const MenuButton& b : buttons) {
      intptr_t index = 99;
      if (b.text != nullptr)
        index = winsys::SendMessage(tb, TB_ADDSTRING, 0, reinterpret_cast<winsys::LParam>(b.text));
      TbButton record{0, ++command, TBSTATE_ENABLED, b.style, 0, index};
      winsys::SendMessage(tb, TB_ADDBUTTONS, 1, reinterpret_cast<winsys::LParam>(&record));
    }
    // The band has a size of 160, an ideal size of 150 and a header of 10. A wParam of -1 inserts
    // it after the existing bands.
    RebarBandInfo band;
    band.mask = RBBIM_CHILD | RBBIM_SIZE | RBBIM_IDEALSIZE | RBBIM_HEADERSIZE;
    band.child = tb;
    band.cx = 160;
    band.idealSize = 150;
    band.header = 10;
    winsys::SendMessage(rebar_, RB_INSERTBAND, static_cast<winsys::WParam>(-1),
                        reinterpret_cast<winsys::LParam>(&band));
    return tb;
  }
  // OE_FindMenuBand fills the finding only on a match, so with no menu band it keeps rebar 0 and
  // band -1.
  MenuBandFinding Find() {
    MenuBandFinding finding;
    winsys::EnumChildWindows(frame_, &OE_FindMenuBand, reinterpret_cast<winsys::LParam>(&finding));
    return finding;
  }
  // The spec carries a caption but no image, so no bitmap resource is needed to make the band.
  ProductMenuSpec CaptionSpec(int32_t position) {
    ProductMenuSpec spec;
    spec.insertPosition = position;
    spec.flags = kSpecCaption;
    spec.caption = "Brevoran";
    spec.menu = menu_;
    return spec;
  }
  // Gives 0 when RB_GETBANDINFO fails, for example for an index past the last band.
  winsys::Window BandChild(int32_t index) {
    RebarBandInfo info;
    info.mask = RBBIM_CHILD;
    if (winsys::SendMessage(rebar_, RB_GETBANDINFO, static_cast<winsys::WParam>(index),
                            reinterpret_cast<winsys::LParam>(&info)) == 0)
      return 0;
    return info.child;
  }
  int32_t Bands() {
    return static_cast<int32_t>(winsys::SendMessage(rebar_, RB_GETBANDCOUNT, 0, 0));
  }
  // An Outlook Express host and an adapter object that has made its first pass, with the
  // product menu's bitmaps from a module of the framework's tests.
  void StartHost() {
    // Unless dlopen fails, the module stays loaded until TearDown, which clears it as the menu
    // resource module and then closes it. If the ASSERT fails, it returns from StartHost only.
    smiley_block_fake::Bind(":-)");
    bitmaps_ = dlopen(MENU_BITMAPS_PATH, RTLD_NOW);
    ASSERT_NE(bitmaps_, nullptr);
    ADAPT_SetMenuResourceModule(bitmaps_);
    OL_SetHost(std::make_unique<OutlookExpressHost>(std::make_unique<HostProbe>(), 0x600));
    adapter_ = std::make_unique<AdInternet>();
    adapter_->AttachHostItems();
  }
  bool Install() {
    // Success means that UpdateHostItem answered exactly 1 for an add of the frame.
    return adapter_->UpdateHostItem(HostItemDescriptor{0, 0, frame_, nullptr}, kItemAdd) == 1;
  }

  winsys::Window frame_ = 0, rebar_ = 0;
  winsys::Menu menu_ = 0;
  void* bitmaps_ = nullptr;
  std::unique_ptr<AdInternet> adapter_;
};

TEST_F(OeToolbarTest, TheMenuBarIsAListOfDropDownsWhoseTextsCanBeRead) {
  const uint32_t list = TBSTYLE_LIST;
  const struct {
    const char* label;
    uint32_t style;
    std::vector<MenuButton> buttons;
    int cx;
    bool menuBar;
  } cases[] = {
      {"drop-downs", list, {{"Fichier", BTNS_DROPDOWN}, {"Edition", BTNS_DROPDOWN}}, 200, true},
      {"a plain button with text", list, {{"Fichier", BTNS_DROPDOWN}, {"Envoyer", 0}}, 200, false},
      {"a plain button without text", list, {{"Fichier", BTNS_DROPDOWN}, {nullptr, 0}}, 200, true},
      {"not a list", 0, {{"Fichier", BTNS_DROPDOWN}}, 200, false},
      {"adjustable", list | CCS_ADJUSTABLE, {{"Fichier", BTNS_DROPDOWN}}, 200, false},
      {"empty client area", list, {{"Fichier", BTNS_DROPDOWN}}, 0, false},
  };
  // In every case the plain band sits at index 0 and the case's band at index 1. A menu bar is
  // therefore expected at band Bands() - 1, that is 1. The expectations are these: a list style,
  // no CCS_ADJUSTABLE, a nonzero width, and only drop-downs apart from buttons without text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const winsys::Window other = AddToolbarBand(list, {{"Envoyer", 0}});  // a plain band first
    const winsys::Window tb = AddToolbarBand(c.style, c.buttons, c.cx);
    const MenuBandFinding finding = Find();
    if (c.menuBar) {
      EXPECT_EQ(finding.rebar, rebar_);
      EXPECT_EQ(finding.toolbar, tb);
      EXPECT_EQ(finding.band, Bands() - 1);
    } else {
      EXPECT_EQ(finding.rebar, 0u);
    }
    while (Bands() > 0) winsys::SendMessage(rebar_, RB_DELETEBAND, 0, 0);
    winsys::DestroyWindow(tb);
    winsys::DestroyWindow(other);
  }
}

TEST_F(OeToolbarTest, TheBandGoesRightOfTheMenuBandAndLeavesWithItsSubclass) {
  AddToolbarBand(TBSTYLE_LIST, {{"Fichier", BTNS_DROPDOWN}});
  AddToolbarBand(TBSTYLE_LIST, {{"Envoyer", 0}});
  // With the menu band at 0 and a plain band at 1, position 1 puts the product band between them,
  // so the count goes from 2 to 3.
  const winsys::Window toolbar = OE_CreateToolbarBand(rebar_, CaptionSpec(1));
  ASSERT_NE(toolbar, 0u);
  EXPECT_EQ(Bands(), 3);
  EXPECT_EQ(BandChild(1), toolbar);
  const auto style = static_cast<uint32_t>(winsys::GetWindowLongPtr(toolbar, winsys::GWL_STYLE));
  EXPECT_NE(style & TBSTYLE_LIST, 0u);
  TbButton button;
  ASSERT_EQ(
      winsys::SendMessage(toolbar, TB_GETBUTTON, 0, reinterpret_cast<winsys::LParam>(&button)), 1);
  EXPECT_EQ(button.style, BTNS_DROPDOWN);
  EXPECT_EQ(button.data, static_cast<uintptr_t>(menu_));
  EXPECT_STREQ(reinterpret_cast<const char*>(button.string), "Brevoran");
  winsys::Rect menuRect{}, ours{};
  winsys::SendMessage(rebar_, RB_GETRECT, 0, reinterpret_cast<winsys::LParam>(&menuRect));
  winsys::SendMessage(rebar_, RB_GETRECT, 1, reinterpret_cast<winsys::LParam>(&ours));
  EXPECT_GE(ours.left, menuRect.right) << "right of the menu band";
  // A second call with the rebar that already has the product band returns the same toolbar and
  // adds no band.
  EXPECT_EQ(OE_CreateToolbarBand(rebar_, CaptionSpec(1)), toolbar) << "one band per rebar";

  // Removing the band also destroys its toolbar and takes OE_RebarDestroyProc off the rebar. A
  // second removal then answers 0.
  EXPECT_EQ(OE_RemoveToolbarBand(rebar_), 1);
  EXPECT_EQ(Bands(), 2);
  EXPECT_FALSE(winsys::IsWindow(toolbar));
  EXPECT_FALSE(WDJ_IsSubclassed(&OE_RebarDestroyProc, rebar_));
  EXPECT_EQ(OE_RemoveToolbarBand(rebar_), 0);
  // A later band is a new toolbar, not the dead one's number.
  const winsys::Window again = OE_CreateToolbarBand(rebar_, CaptionSpec(1));
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(winsys::IsWindow(again));
  EXPECT_EQ(BandChild(1), again);
  // Destroying the rebar destroys the new band's toolbar along with it.
  winsys::DestroyWindow(rebar_);  // its end removes the band and the subclass
  EXPECT_FALSE(winsys::IsWindow(again));

  // A spec whose flags are 0 yields no toolbar.
  ProductMenuSpec none = CaptionSpec(1);
  none.flags = 0;
  EXPECT_EQ(OE_CreateToolbarBand(frame_, none), 0u);
}

TEST_F(OeToolbarTest, TheDropDownShowsTheMenuUnderTheButtonAndReleasesIt) {
  AddToolbarBand(TBSTYLE_LIST, {{"Fichier", BTNS_DROPDOWN}});
  const winsys::Window toolbar = OE_CreateToolbarBand(rebar_, CaptionSpec(1));
  ASSERT_NE(toolbar, 0u);
  bool pressedWhileShown = false;
  // The answerer runs while the menu is shown. It records whether the product button (command 1)
  // is pressed at that moment and answers 0.
  winsys::test::SetPopupMenuAnswerer([&](const winsys::test::PopupMenuShown& shown) {
    TbButtonInfo info;
    info.mask = TBIF_STATE;
    winsys::SendMessage(toolbar, TB_GETBUTTONINFO, 1, reinterpret_cast<winsys::LParam>(&info));
    pressedWhileShown = (info.state & TBSTATE_PRESSED) != 0;
    (void)shown;
    return 0u;
  });
  winsys::Rect r{};
  winsys::SendMessage(toolbar, TB_GETRECT, 1, reinterpret_cast<winsys::LParam>(&r));
  // The lParam packs y in the high word and x in the low word. For a button rect of right 60 and
  // bottom 24, the click lands at x 57, y 12, giving (12 << 16) | 57. That point lies on the
  // button's right edge, inside the button.
  winsys::SendMessage(toolbar, winsys::WM_LBUTTONDOWN, 1, ((r.bottom / 2) << 16) | (r.right - 3));
  winsys::test::SetPopupMenuAnswerer(nullptr);
  const auto shown = winsys::test::ShownPopupMenus();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().menu, menu_);
  EXPECT_EQ(shown.back().flags, 0x1C0u);
  EXPECT_EQ(shown.back().owner, toolbar);
  // The menu's origin is expected at the button's bottom-left corner, converted to screen
  // coordinates.
  winsys::Point corner{r.left, r.bottom};
  winsys::ClientToScreen(toolbar, &corner);
  EXPECT_EQ(shown.back().x, corner.x);
  EXPECT_EQ(shown.back().y, corner.y);
  // The button is kept uncovered.
  winsys::Point far{r.right, r.top};
  winsys::ClientToScreen(toolbar, &far);
  EXPECT_TRUE(shown.back().excludes);
  EXPECT_EQ(shown.back().exclude.left, corner.x);
  EXPECT_EQ(shown.back().exclude.bottom, corner.y);
  EXPECT_EQ(shown.back().exclude.right, far.x);
  EXPECT_EQ(shown.back().exclude.top, far.y);
  EXPECT_TRUE(pressedWhileShown);
  TbButtonInfo info;
  info.mask = TBIF_STATE;
  winsys::SendMessage(toolbar, TB_GETBUTTONINFO, 1, reinterpret_cast<winsys::LParam>(&info));
  EXPECT_EQ(info.state & TBSTATE_PRESSED, 0) << "released after the menu";
  OE_RemoveToolbarBand(rebar_);
}

TEST_F(OeToolbarTest, ClosingTheFrameRemovesTheBandAtTheBandCountWhileTheWindowExists) {
  AddToolbarBand(TBSTYLE_LIST, {{"Fichier", BTNS_DROPDOWN}, {"Edition", BTNS_DROPDOWN}});
  StartHost();
  ASSERT_TRUE(Install());
  ASSERT_EQ(Bands(), 2);
  // After Install, the product band sits at index 1, right of the menu band.
  const winsys::Window toolbar = BandChild(1);
  ASSERT_NE(OE_FindState(frame_), nullptr);
  EXPECT_EQ(OE_FindState(rebar_), OE_FindState(frame_));
  // A refresh changes nothing.
  EXPECT_TRUE(
      OL_Host()->InstallMenu(HostItemDescriptor{0, 0, frame_, nullptr}, adapter_.get(), true));
  EXPECT_EQ(Bands(), 2);

  g_closingRebar = rebar_;
  // With g_closingRebar set, FrameProc asks for the band count before the frame is destroyed. At
  // that point the toolbar, the adapter's host item and the shared state are expected to be gone.
  winsys::SendMessage(frame_, winsys::WM_CLOSE, 0, 0);  // the frame is destroyed by it
  EXPECT_FALSE(winsys::IsWindow(toolbar));
  EXPECT_FALSE(adapter_->HasHostItem(HostItemDescriptor{0, 0, frame_, nullptr}));
  EXPECT_EQ(OE_FindState(rebar_), nullptr);
}

TEST_F(OeToolbarTest, EveryOrderOfEndsFreesTheStateAndLeavesNoSubclass) {
  const struct {
    const char* label;
    int end;  // 0 rebar first, 1 frame, 2 the host's shutdown
  } cases[] = {{"rebar destroyed first", 0}, {"frame destroyed", 1}, {"host ends", 2}};
  // Every case ends with the frame destroyed, so later iterations recreate the frame and rebar.
  // The host is started only once because only the last case ends it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!winsys::IsWindow(frame_)) {
      frame_ = winsys::CreateWindow(0, "OeToolbarTestFrame", "Boite",
                                    winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 0, 0, 600,
                                    400, 0, 0, nullptr, nullptr);
      rebar_ = Child(kRebarClass, winsys::WS_VISIBLE, frame_, 600, 30);
    }
    AddToolbarBand(TBSTYLE_LIST, {{"Fichier", BTNS_DROPDOWN}});
    if (OL_Host() == nullptr) StartHost();
    ASSERT_TRUE(Install());
    ASSERT_EQ(Bands(), 2);
    // The handle is copied so the checks after the ends still name this iteration's rebar.
    const winsys::Window rebar = rebar_;
    // Destroying the rebar first must free the state as seen from the frame and remove the frame's
    // subclass, while the frame still lives.
    if (c.end == 0) {
      winsys::DestroyWindow(rebar_);
      EXPECT_EQ(OE_FindState(frame_), nullptr);
      EXPECT_FALSE(WDJ_IsSubclassed(&OE_FrameSubclassProc, frame_));
      winsys::DestroyWindow(frame_);
    } else if (c.end == 1) {
      winsys::DestroyWindow(frame_);
    } else {
      // Ending the host must take off all three subclasses and remove the product band, leaving
      // only the menu band.
      adapter_.reset();
      OL_SetHost(nullptr);
      EXPECT_FALSE(WDJ_IsSubclassed(&OE_FrameSubclassProc, frame_));
      EXPECT_FALSE(WDJ_IsSubclassed(&OE_RebarSubclassProc, rebar));
      EXPECT_FALSE(WDJ_IsSubclassed(&OE_RebarDestroyProc, rebar));
      EXPECT_EQ(Bands(), 1);
      winsys::DestroyWindow(frame_);
    }
    EXPECT_EQ(OE_FindState(rebar), nullptr);
    EXPECT_EQ(winsys::GlobalFindAtom(kWdjRootAtomName), 0);
  }
}

// The frame's rebar has no bands, so no menu band is found. The add still answers 1 but leaves no
// band and no state. A descriptor with window 0 makes InstallMenu answer false.
TEST_F(OeToolbarTest, AWindowWithoutMenuBandInstallsNothingAndSucceeds) {
  StartHost();
  EXPECT_TRUE(Install());
  EXPECT_EQ(Bands(), 0);
  EXPECT_EQ(OE_FindState(frame_), nullptr);
  EXPECT_FALSE(OL_Host()->InstallMenu(HostItemDescriptor{0, 0, 0, nullptr}, adapter_.get(), false));
}

}  // namespace
