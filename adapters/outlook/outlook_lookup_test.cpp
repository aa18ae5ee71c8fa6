// Outlook's object-model lookup on an object model of the test's own whose captions mirror
// the titles of windows of the test's own.
#include "adapters/outlook/outlook_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/outlook_app_events.h"
#include "standins/hosts/mailsim/outlook_client.h"
#include "standins/hosts/office/command_bars.h"
#include "standins/objects/object_events.h"
#include "standins/winsys/winsys.h"

namespace {

using objects::Bstr;
using objects::HResult;
using objects::kOk;
using objects::Variant;

// Interface identifiers given to RefCounted for the test's own Bars, Item and Items classes.
inline constexpr objects::Guid kIidTestBars = {0xB7E5FF02, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
inline constexpr objects::Guid kIidTestItem = {0xB7E5FF03, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
inline constexpr objects::Guid kIidTestItems = {0xB7E5FF04, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};

// Each char is widened one-to-one to char16_t, so only ASCII text converts faithfully. Ownership
// of the allocated BSTR passes to the caller.
Bstr Wide(const std::string& text) {
  return objects::SysAllocString(std::u16string(text.begin(), text.end()).c_str());
}

using office_standin::Bar;

// Owns the Bar objects in `bars` and releases each of them when destroyed.
class Bars final : public objects::RefCounted<Bars, office::CommandBars, kIidTestBars> {
 public:
  ~Bars() {
    for (Bar* b : bars) b->Release();
  }
  // An empty `active` means there is no active menu bar. Otherwise a fresh Bar with that name is
  // returned, distinct from the entries of `bars`, so the lookup can only find the item's own bar
  // by comparing names.
  HResult get_ActiveMenuBar(office::CommandBar** out) override {
    *out = active.empty() ? nullptr : new Bar(active);
    return kOk;
  }
  HResult get_Count(int32_t* out) override {
    *out = static_cast<int32_t>(bars.size());
    return kOk;
  }
  // The index arrives 1-based in lVal, and at() throws for an index past the end.
  HResult Item(const Variant& index, office::CommandBar** out) override {
    Bar* b = bars.at(static_cast<size_t>(index.lVal - 1));
    b->AddRef();
    *out = b;
    return kOk;
  }
  std::vector<Bar*> bars;
  std::string active;
};

// An explorer or inspector whose caption is its window's title (when it mirrors it).
class Item final : public objects::RefCounted<Item, office::WindowItem, kIidTestItem> {
 public:
  // The lookup reads each caption twice, once before the mark and once during it, so setting
  // retitleAtRead to 2 retitles the window while it is marked. With the default 0 the retitle
  // never fires, because reads starts counting at 1.
  HResult get_Caption(Bstr* out) override {
    ++reads;
    if (reads == retitleAtRead) winsys::SetWindowText(window, "Changed meanwhile");
    if (!mirrors) {
      *out = fixed.empty() ? nullptr : Wide(fixed);
      return kOk;
    }
    // A mirrored caption is the window's current title (at most 255 characters), so it changes
    // when the lookup appends its space.
    char title[256] = {};
    winsys::GetWindowText(window, title, sizeof title);
    *out = Wide(title);
    return kOk;
  }
  // Hands out the item's shared Bars with an added reference, which the lookup releases.
  HResult get_CommandBars(office::CommandBars** out) override {
    bars->AddRef();
    *out = bars;
    return kOk;
  }
  winsys::Window window = 0;
  bool mirrors = true;
  std::string fixed;  // a caption that does not follow (empty: missing)
  int reads = 0, retitleAtRead = 0;
  Bars* bars = nullptr;
};

class Items final : public objects::RefCounted<Items, office::WindowItems, kIidTestItems> {
 public:
  HResult get_Count(int32_t* out) override {
    *out = static_cast<int32_t>(items.size());
    return kOk;
  }
  HResult Item(const Variant& index, office::WindowItem** out) override {
    auto* i = items.at(static_cast<size_t>(index.lVal - 1));
    i->AddRef();
    *out = i;
    return kOk;
  }
  // Raw pointers; TearDown releases the items, not this collection.
  std::vector<::Item*> items;
};

// Both collections are created with the App and released by the fixture's TearDown.
class App final : public objects::RefCounted<App, office::Application, office::kIidApplication> {
 public:
  HResult get_Explorers(office::WindowItems** out) override {
    explorers->AddRef();
    *out = explorers;
    return kOk;
  }
  HResult get_Inspectors(office::WindowItems** out) override {
    inspectors->AddRef();
    *out = inspectors;
    return kOk;
  }
  Items* explorers = new Items;
  Items* inspectors = new Items;
};

class OutlookLookupTest : public ::testing::Test {
 protected:
  // The window class is registered once for every test in the suite.
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &winsys::DefWindowProc;
    wc.className = "OutlookLookupFrame";
    winsys::RegisterClass(wc);
  }
  void SetUp() override {
    app_ = new App;
    // Makes app_ the running Outlook application, so that GetActiveObject inside OL_FindCommandBar
    // finds it. The cookie is kept for the revoke.
    ASSERT_EQ(objects::RegisterActiveObject(app_, kClassOutlookApplication, &cookie_), kOk);
  }
  void TearDown() override {
    // Revokes first, then destroys each item's window and releases its bars and the item itself,
    // then each collection, and finally the App.
    objects::RevokeActiveObject(cookie_);
    for (Items* c : {app_->explorers, app_->inspectors}) {
      for (::Item* i : c->items) {
        winsys::DestroyWindow(i->window);
        i->bars->Release();
        i->Release();
      }
      c->Release();
    }
    app_->Release();
  }
  // An item with its window (titled), its bars ("Menu Bar" active, a standard bar besides).
  ::Item* Add(Items* to, const char* title, const char* active = "Menu Bar") {
    auto* item = new ::Item;
    item->window = winsys::CreateWindow(0, "OutlookLookupFrame", title, winsys::WS_OVERLAPPEDWINDOW,
                                        0, 0, 100, 100, 0, 0, nullptr, nullptr);
    item->bars = new Bars;
    // Index 1 holds "Menu Bar", the name `active` defaults to, so the tests expect bars[1] to be
    // found.
    item->bars->bars = {new Bar("Standard"), new Bar("Menu Bar")};
    item->bars->active = active;
    to->items.push_back(item);
    return item;
  }
  static std::string Title(winsys::Window w) {
    char title[256] = {};
    winsys::GetWindowText(w, title, sizeof title);
    return title;
  }
  // The bar found for the window: the owning item's menu bar, or NULL.
  static Bar* Found(winsys::Window w) {
    office::CommandBar* bar = OL_FindCommandBar(w);
    if (bar == nullptr) return nullptr;
    // The pointer stays valid after this Release because the item's Bars still holds the Bar.
    bar->Release();  // the item still holds it
    return static_cast<Bar*>(bar);
  }
  App* app_ = nullptr;
  uint32_t cookie_ = 0;
};

// The two explorers share a title, but only the marked window's caption changes, so each window
// still gets its own menu bar.
TEST_F(OutlookLookupTest, TheMarkedWindowsItemGivesItsMenuBarAndTheTitleComesBack) {
  ::Item* first = Add(app_->explorers, "Boite de reception");
  ::Item* second = Add(app_->explorers, "Boite de reception");  // same title
  ::Item* inspector = Add(app_->inspectors, "Nouveau message");
  EXPECT_EQ(Found(second->window), second->bars->bars[1]);
  EXPECT_EQ(Found(first->window), first->bars->bars[1]);
  EXPECT_EQ(Title(second->window), "Boite de reception");
  // No explorer caption follows the inspector's window, so the lookup falls through to the
  // inspectors.
  EXPECT_EQ(Found(inspector->window), inspector->bars->bars[1]) << "asked of the inspectors";
  EXPECT_EQ(Title(inspector->window), "Nouveau message");
}

TEST_F(OutlookLookupTest, WindowsWithoutOneFollowingItemHaveNoMenuBar) {
  Add(app_->explorers, "Boite de reception");
  // A dialog whose title no caption follows.
  const winsys::Window dialog = winsys::CreateWindow(
      0, "OutlookLookupFrame", "Options", winsys::WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  // No caption follows the dialog, so nothing is found, and its title is restored afterwards.
  EXPECT_EQ(Found(dialog), nullptr);
  EXPECT_EQ(Title(dialog), "Options");
  winsys::DestroyWindow(dialog);
  // A handle that names no window is refused by IsWindow before any title is touched.
  EXPECT_EQ(Found(0x7FFF0003), nullptr) << "no longer a window";

  // Two items following the same window: no answer.
  ::Item* twice = Add(app_->explorers, "Calendrier");
  ::Item* echo = Add(app_->explorers, "Autre");
  const winsys::Window own = echo->window;
  // With echo mirroring twice's window, two captions change under the mark, so the lookup refuses
  // to answer and still restores the title.
  echo->window = twice->window;
  EXPECT_EQ(Found(twice->window), nullptr);
  EXPECT_EQ(Title(twice->window), "Calendrier");
  echo->window = own;

  // An item without caption before and after does not count; no active menu bar: none.
  ::Item* missing = Add(app_->explorers, "Taches", "");
  // The item does match, but its Bars has no active menu bar, so the result is null.
  EXPECT_EQ(Found(missing->window), nullptr);
  missing->bars->active = "Menu Bar";
  EXPECT_NE(Found(missing->window), nullptr);
  ::Item* silent = Add(app_->inspectors, "Brouillon");
  // A fixed missing caption stays the same before and during the mark, so this item is never
  // counted.
  silent->mirrors = false;
  EXPECT_EQ(Found(silent->window), nullptr);
}

TEST_F(OutlookLookupTest, ATitleChangedDuringTheLookupIsKept) {
  ::Item* item = Add(app_->explorers, "Boite de reception");
  // Read 2 happens under the mark: it retitles the window and then reports the new title, so the
  // caption counts as changed. TitleMark's destructor then finds a foreign title and leaves it in
  // place.
  item->retitleAtRead = 2;  // while marked
  EXPECT_EQ(Found(item->window), item->bars->bars[1]);
  EXPECT_EQ(Title(item->window), "Changed meanwhile") << "not put back over the new title";
}

TEST_F(OutlookLookupTest, WithoutOutlookRunningThereIsNoMenuBar) {
  ::Item* item = Add(app_->explorers, "Boite de reception");
  // With the object revoked, GetActiveObject fails and the lookup gives null. The object is
  // registered again so that TearDown's revoke has a valid cookie.
  objects::RevokeActiveObject(cookie_);
  EXPECT_EQ(Found(item->window), nullptr);
  EXPECT_EQ(objects::RegisterActiveObject(app_, kClassOutlookApplication, &cookie_), kOk);
}

}  // namespace

namespace {

// The Outlook host's product popup in the menu bar the lookup finds.
TEST_F(OutlookLookupTest, TheHostInstallsAndRemovesThePopupInTheWindowsMenuBar) {
  ::Item* item = Add(app_->inspectors, "Nouveau message");
  // bars[1] is the active "Menu Bar", the one the lookup returns for this inspector.
  Bar* menuBar = item->bars->bars[1];
  OutlookHost host(std::make_unique<HostProbe>(), 11);
  const HostItemDescriptor descriptor{0, 0, item->window, nullptr};
  // InstallMenu finds the bar through the title-marking lookup and adds exactly one control to it,
  // carrying the product tag.
  ASSERT_TRUE(host.InstallMenu(descriptor, nullptr, false));
  ASSERT_EQ(menuBar->controls->items.size(), 1u);
  EXPECT_EQ(menuBar->controls->items[0]->tag, "BrevXRMenu");
  // The "Standard" bar must stay empty: only the bar named by the active menu bar is changed.
  EXPECT_TRUE(item->bars->bars[0]->controls->items.empty()) << "only the active menu bar";
  EXPECT_EQ(Title(item->window), "Nouveau message");
  host.RemoveMenu(descriptor);
  EXPECT_TRUE(menuBar->controls->items.empty());

  // A window without menu bar: false, and removal does nothing.
  const winsys::Window dialog = winsys::CreateWindow(
      0, "OutlookLookupFrame", "Options", winsys::WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  // The lookup finds no bar for the dialog, so InstallMenu answers false without building
  // anything.
  EXPECT_FALSE(host.InstallMenu(HostItemDescriptor{0, 0, dialog, nullptr}, nullptr, false));
  host.RemoveMenu(HostItemDescriptor{0, 0, dialog, nullptr});
  winsys::DestroyWindow(dialog);

  // The object model failing: the adapter's error 9 with the HRESULT; removal swallows.
  menuBar->controls->failAtAdd = menuBar->controls->adds + 1;
  try {
    host.InstallMenu(descriptor, nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const AdInternetErr& error) {
    EXPECT_EQ(error.code(), kNetErrCom);
    EXPECT_EQ(error.value(), objects::kOutOfMemory);
  }
  EXPECT_TRUE(menuBar->controls->items.empty());
  // A product-tagged control whose parent is cleared so that its Delete is refused. RemoveMenu
  // must swallow that failure, and the parent is restored afterwards.
  menuBar->controls->Adopt(new office_standin::Control(menuBar->controls, 1))->tag = "BrevXRMenu";
  menuBar->controls->items[0]->parent = nullptr;  // Delete refused
  host.RemoveMenu(descriptor);
  menuBar->controls->items[0]->parent = menuBar->controls;
}

}  // namespace

namespace {

// The lookup on the simulated Outlook's own object model: its explorers and inspectors
// follow their windows' titles, its dialogs belong to no item.
TEST(OutlookLookupOnTheClient, EachFrameFindsItsOwnMenuBar) {
  // A simulated Outlook whose explorers and inspectors follow their own windows' titles.
  outlook_sim::Client client;
  const winsys::Window explorer = client.OpenExplorer("Boite de reception - Outlook");
  const winsys::Window inspector = client.OpenInspector("Sans titre - Message", u"Bonjour");
  // The twin shares the inspector's title, but the mark tells the two apart, so each finds its own
  // menu bar.
  const winsys::Window twin = client.OpenInspector("Sans titre - Message", u"Autre");
  const winsys::Window dialog = client.OpenDialog(inspector, "Options");
  for (const winsys::Window w : {explorer, inspector, twin}) {
    office::CommandBar* bar = OL_FindCommandBar(w);
    EXPECT_EQ(bar, client.MenuBar(w));
    if (bar != nullptr) bar->Release();
  }
  EXPECT_NE(client.MenuBar(inspector), client.MenuBar(twin));
  // The dialog belongs to no explorer or inspector, so no bar is found.
  EXPECT_EQ(OL_FindCommandBar(dialog), nullptr);
  char title[64] = {};
  winsys::GetWindowText(twin, title, sizeof title);
  EXPECT_STREQ(title, "Sans titre - Message");
}

}  // namespace
