// The product popup in command bars of the tests' own Office model: building, refreshing,
// removing, the click sinks, and clearing with Parameters that someone else changed.
#include "adapters/outlook/outlook_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "standins/hosts/office/command_bars.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace {

using office_standin::Bar;
using office_standin::Control;

std::vector<std::pair<uint32_t, bool>> g_dispatched;
void Record(uint32_t command, bool shiftAlone) { g_dispatched.emplace_back(command, shiftAlone); }

class OutlookMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_dispatched.clear();
    OL_SetMenuCommandDispatcher(&Record);
    bar_ = new Bar;
    menu_ = winsys::CreatePopupMenu();
    more_ = winsys::CreatePopupMenu();
    winsys::AppendMenu(more_, winsys::MF_STRING, 1030, "Aide");
    winsys::AppendMenu(menu_, winsys::MF_STRING, 1027, "V\xE9rifier\tCtrl+F7");
    winsys::AppendMenu(menu_, winsys::MF_SEPARATOR, 0, nullptr);
    winsys::AppendMenu(menu_, winsys::MF_SEPARATOR, 0, nullptr);
    winsys::AppendMenu(menu_, winsys::MF_STRING | winsys::MF_GRAYED, 1028, "Options\t");
    winsys::AppendMenu(menu_, winsys::MF_POPUP, static_cast<uintptr_t>(more_), "Plus");
    winsys::AppendMenu(menu_, winsys::MF_SEPARATOR, 0, nullptr);
    spec_.flags = kSpecImage;
    spec_.caption = "Correcteur";
    spec_.menu = menu_;
  }
  void TearDown() override {
    OL_RemoveProductMenu(bar_);
    EXPECT_EQ(OL_LiveMenuSinks(), 0u);
    bar_->Release();
    winsys::DestroyMenu(menu_);
    OL_SetMenuCommandDispatcher(nullptr);
  }
  Control* Other(const char* caption) {
    auto* c = bar_->controls->Adopt(new Control(bar_->controls, office::kControlButton));
    c->put_Caption(winsys::Cp1252ToUtf16(caption).c_str());
    return c;
  }
  // The bar's product popup, or NULL.
  Control* Popup() {
    for (Control* c : bar_->controls->items)
      if (c->tag == kProductMenuTag) return c;
    return nullptr;
  }
  std::vector<Control*>& Items() { return Popup()->inner->controls->items; }
  // The popup's build with its error code (0 on success).
  objects::HResult Build(objects::Unknown* object, bool refresh = false) {
    try {
      EXPECT_TRUE(OL_BuildProductMenu(object, spec_, refresh));
      return objects::kOk;
    } catch (const OL_ComError& error) {
      return error.result;
    }
  }
  // Holds keys down as the thread's last input shows them.
  void Keys(std::vector<uint32_t> down) {
    for (uint32_t vk : held_) winsys::test::KeyUp(vk);
    held_ = std::move(down);
    for (uint32_t vk : held_) winsys::test::KeyDown(vk);
    winsys::Msg msg;
    while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
    }
  }
  std::vector<uint32_t> held_;
  Bar* bar_ = nullptr;
  winsys::Menu menu_ = 0, more_ = 0;
  ProductMenuSpec spec_;
};

TEST_F(OutlookMenuTest, BuildMirrorsTheMenuAndRefreshRenewsTheItems) {
  Other("&Fichier");
  ASSERT_EQ(Build(bar_), objects::kOk);
  ASSERT_NE(Popup(), nullptr);
  EXPECT_EQ(Popup()->type, office::kControlPopup);
  EXPECT_EQ(Popup()->caption, "&Correcteur");
  EXPECT_EQ(Popup()->tooltip, "Correcteur") << "image only: the title is the tooltip too";
  EXPECT_EQ(bar_->controls->lastTemporary.vt, objects::VT_I2);
  EXPECT_EQ(bar_->controls->lastTemporary.iVal, 1);
  const uint32_t build = OL_MenuBuildCounter();
  const std::string prefix = "BrevXRMenuLine" + std::to_string(build) + "_";

  // Separators: two in a row begin one group, a trailing one adds nothing.
  std::vector<Control*>& items = Items();
  ASSERT_EQ(items.size(), 3u);
  Control* check = items[0];
  EXPECT_EQ(check->caption, "V\xE9rifier");
  EXPECT_EQ(check->shortcut, "Ctrl+F7");
  EXPECT_EQ(check->tag, prefix + "1027");
  EXPECT_FALSE(check->beginGroup);
  ASSERT_EQ(check->parameter.rfind("403/", 0), 0u) << check->parameter;
  EXPECT_EQ(check->parameter.find("0x"), std::string::npos);
  Control* options = items[1];
  EXPECT_TRUE(options->beginGroup);
  EXPECT_FALSE(options->enabled) << "grayed";
  EXPECT_TRUE(options->hasShortcut) << "a text ending with the TAB";
  EXPECT_EQ(options->shortcut, "");
  EXPECT_EQ(options->clicks.connections(), 1u) << "a disabled item still has its sink";
  Control* more = items[2];
  EXPECT_EQ(more->tag, kProductMenuTag);
  EXPECT_FALSE(more->beginGroup);
  ASSERT_EQ(more->inner->controls->items.size(), 1u);
  EXPECT_EQ(more->inner->controls->items[0]->tag, prefix + "1030");
  EXPECT_FALSE(more->inner->controls->items[0]->hasShortcut) << "no TAB, no shortcut text";
  EXPECT_EQ(OL_LiveMenuSinks(), 3u);

  // A filled popup: without refresh nothing changes.
  ASSERT_EQ(Build(bar_), objects::kOk);
  EXPECT_EQ(OL_MenuBuildCounter(), build);
  EXPECT_EQ(Items()[0], check);

  // Refresh: same popup and caption, new items under the next prefix, old sinks gone.
  Control* popup = Popup();
  ASSERT_EQ(Build(bar_, true), objects::kOk);
  EXPECT_EQ(Popup(), popup);
  EXPECT_EQ(Popup()->caption, "&Correcteur");
  EXPECT_EQ(Items()[0]->tag, "BrevXRMenuLine" + std::to_string(build + 1) + "_1027");
  EXPECT_EQ(OL_LiveMenuSinks(), 3u);
  EXPECT_EQ(bar_->controls->items.size(), 2u);

  OL_RemoveProductMenu(bar_);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(bar_->controls->items.size(), 1u) << "others stay";
  EXPECT_EQ(OL_LiveMenuSinks(), 0u);
}

TEST_F(OutlookMenuTest, TheAccessKeyGoesBeforeTheFirstUnusedCharacter) {
  struct Case {
    const char* label;
    std::vector<const char*> others;
    const char* title;
    uint32_t flags;
    const char* caption;
    const char* tooltip;
  };
  const Case cases[] = {
      {"free first letter",
       {"&Fichier", "&Edition", "&Affichage"},
       "Correcteur",
       kSpecImage,
       "&Correcteur",
       "Correcteur"},
      {"C taken",
       {"&Fichier", "&Edition", "&Correcteur"},
       "Correcteur",
       kSpecImage,
       "C&orrecteur",
       "Correcteur"},
      {"lower-case c does not count", {"&couper"}, "Correcteur", kSpecCaption, "&Correcteur", ""},
      {"every character used", {"&a", "&b"}, "ab", kSpecCaption, "ab", ""},
      {"no caption, image only", {"&Fichier"}, nullptr, kSpecImage, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OL_RemoveProductMenu(bar_);
    bar_->Release();
    bar_ = new Bar;
    for (const char* other : c.others) Other(other);
    Other("Sans touche");
    bar_->controls->Adopt(new Control(bar_->controls, office::kControlButton));  // no caption
    spec_.caption = c.title;
    spec_.flags = c.flags;
    ASSERT_EQ(Build(bar_), objects::kOk);
    EXPECT_EQ(Popup()->caption, c.caption);
    EXPECT_EQ(Popup()->tooltip, c.tooltip);
  }
}

TEST_F(OutlookMenuTest, EmptyProductPopupsAreStaleAndReplaced) {
  Other("&Fichier");
  for (int i = 0; i < 2; ++i)
    bar_->controls->Adopt(new Control(bar_->controls, office::kControlPopup))->tag = "BrevXRMenu";
  Other("&Aide");
  ASSERT_EQ(Build(bar_), objects::kOk);
  ASSERT_EQ(bar_->controls->items.size(), 3u);
  EXPECT_EQ(bar_->controls->items[2], Popup()) << "both stale ones deleted, one added";
  EXPECT_EQ(Items().size(), 3u);
}

TEST_F(OutlookMenuTest, FailuresRaiseTheirCodeAndLeaveNoPopupNorSink) {
  auto* notABar = new office_standin::Controls;
  EXPECT_EQ(Build(notABar), objects::kNoInterface);
  notABar->Release();
  spec_.flags = 0;
  EXPECT_EQ(Build(bar_), objects::kInvalidArg);
  EXPECT_TRUE(bar_->controls->items.empty());
  spec_.flags = kSpecImage;

  // A control of the submenu cannot be added after the first items have their sinks.
  bar_->controls->childFailAtAdd = 3;
  EXPECT_EQ(Build(bar_), objects::kOutOfMemory);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(OL_LiveMenuSinks(), 0u);

  // A command control refusing its Tag after its sink was connected.
  bar_->controls->childFailAtAdd = 0;
  bar_->controls->childTagFailsAtAdd = 1;
  EXPECT_EQ(Build(bar_), objects::kFail);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(OL_LiveMenuSinks(), 0u) << "the sink no Parameter names is freed too";
  bar_->controls->childTagFailsAtAdd = 0;

  // The Click connection refused.
  bar_->controls->childFailAtAdd = 0;
  bar_->controls->adviseFails = true;
  EXPECT_EQ(Build(bar_), objects::kFail);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(OL_LiveMenuSinks(), 0u);
  bar_->controls->adviseFails = false;

  // The fill of a collection that fails empties it.
  auto* controls = new office_standin::Controls;
  controls->failAtAdd = 2;
  EXPECT_THROW(OL_FillMenuControls(controls, menu_, "P_"), OL_ComError);
  EXPECT_TRUE(controls->items.empty());
  EXPECT_EQ(OL_LiveMenuSinks(), 0u);
  controls->Release();
}

TEST_F(OutlookMenuTest, ClicksPassTheCommandAndShiftAlone) {
  const winsys::Window focus = winsys::CreateWindow(0, "Static", "f", winsys::WS_OVERLAPPEDWINDOW,
                                                    0, 0, 10, 10, 0, 0, nullptr, nullptr);
  winsys::ShowWindow(focus, 1);
  winsys::SetForegroundWindow(focus);
  winsys::SetFocus(focus);
  ASSERT_EQ(Build(bar_), objects::kOk);
  Control* check = Items()[0];
  const struct {
    std::vector<uint32_t> keys;
    bool shiftAlone;
  } cases[] = {
      {{}, false},
      {{winsys::VK_SHIFT}, true},
      {{winsys::VK_SHIFT, winsys::VK_CONTROL}, false},
      {{winsys::VK_SHIFT, winsys::VK_MENU}, false},
  };
  for (const auto& c : cases) {
    Keys(c.keys);
    g_dispatched.clear();
    objects::VariantBool cancel = 1;
    EXPECT_EQ(check->Click(&cancel), 1);
    EXPECT_EQ(cancel, objects::kVariantFalse) << "never changed";
    EXPECT_EQ(g_dispatched, (std::vector<std::pair<uint32_t, bool>>{{1027, c.shiftAlone}}));
  }
  Keys({});

  // A Parameter with no number: a warning beep, nothing dispatched.
  g_dispatched.clear();
  const size_t beeps = winsys::test::Beeps().size();
  const std::string parameter = check->parameter;
  check->parameter = "/zz";
  check->Click();
  check->parameter = parameter;
  EXPECT_TRUE(g_dispatched.empty());
  ASSERT_EQ(winsys::test::Beeps().size(), beeps + 1);
  EXPECT_EQ(winsys::test::Beeps().back(), winsys::MB_ICONWARNING);
  winsys::DestroyWindow(focus);
}

TEST_F(OutlookMenuTest, ClearingTouchesOnlyTheLiveSinkOfTheSameControl) {
  ASSERT_EQ(Build(bar_), objects::kOk);
  std::vector<Control*>& items = Items();
  Control* check = items[0];
  Control* options = items[1];
  Control* help = items[2]->inner->controls->items[0];
  const std::string checkParameter = check->parameter;
  // Someone copies one Parameter onto another control, changes one to a text without "/",
  // and points a third at an address that is no sink.
  options->parameter = checkParameter;
  help->parameter = "40e";
  auto* stranger = Popup()->inner->controls->Adopt(
      new Control(Popup()->inner->controls, office::kControlButton));
  char fake[64];
  std::snprintf(fake, sizeof fake, "1/%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&fake)));
  stranger->parameter = fake;
  ASSERT_EQ(OL_LiveMenuSinks(), 3u);

  // The copy is cleared first (from the end): the original's sink stays connected to it.
  check->AddRef();
  // Another add-in keeps references to the controls whose Parameters were changed.
  options->AddRef();
  help->AddRef();
  OL_RemoveProductMenu(bar_);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_TRUE(check->deleted);
  EXPECT_EQ(check->clicks.connections(), 0u) << "its own sink was disconnected";
  check->Release();
  // The sinks whose Parameters were changed cannot be found again: they stay live (never
  // freed through someone else's text).
  EXPECT_EQ(OL_LiveMenuSinks(), 2u);
  EXPECT_EQ(options->clicks.connections(), 1u);
  // The host's end disconnects them: the controls, still held by someone, keep no sink of
  // the adapter, whose code may be unloaded next.
  OL_FreeMenuSinks();
  EXPECT_EQ(OL_LiveMenuSinks(), 0u);
  for (Control* held : {options, help}) {
    EXPECT_EQ(held->clicks.connections(), 0u);
    EXPECT_EQ(held->Click(), 0);
    held->Release();
  }
}

}  // namespace
