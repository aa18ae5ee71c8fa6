// The simulated Outlook's object model through its own interfaces: items that follow their
// windows' titles and leave with them, the application in the running-object table with its
// Quit event, the command bars a user clicks, and the subclass check.
#include "standins/hosts/mailsim/outlook_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"

namespace {

using namespace outlook_sim;
using objects::HResult;
using objects::kOk;

// Installs per-test private folders before any test runs.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// Collections are indexed with 32-bit integer variants; as the tests show, index 1 is the first
// item.
objects::Variant Index(int32_t i) {
  objects::Variant v;
  objects::VariantInit(&v);
  v.vt = objects::VT_I4;
  v.lVal = i;
  return v;
}

// The caption of item i of the collection (nullopt for a missing one).
std::optional<std::string> CaptionAt(office::WindowItems* items, int32_t i) {
  office::WindowItem* item = nullptr;
  if (items->Item(Index(i), &item) != kOk) return "(no item)";
  objects::Bstr text = nullptr;
  EXPECT_EQ(item->get_Caption(&text), kOk);
  item->Release();
  if (text == nullptr) return std::nullopt;
  std::string narrow = office_standin::Narrow(text);
  objects::SysFreeString(text);
  return narrow;
}

// Counts the events it is given.
class Listener final
    : public objects::RefCounted<Listener, objects::EventSink, objects::kIidEventSink> {
 public:
  HResult Invoke(int32_t dispatchId, objects::Variant*, uint32_t) override {
    seen.push_back(dispatchId);
    return kOk;
  }
  std::vector<int32_t> seen;
};

// The running application through the table, as an add-in finds it.
office::Application* Running() {
  objects::Unknown* found = nullptr;
  if (objects::GetActiveObject(office::kClassOutlookApplication, &found) != kOk) return nullptr;
  void* app = nullptr;
  const HResult asked = found->QueryInterface(office::kIidApplication, &app);
  found->Release();
  return asked == kOk ? static_cast<office::Application*>(app) : nullptr;
}

// The dialog is owned by the inspector, but the inspectors collection counts only the one
// inspector.
TEST(OutlookClient, ItemsFollowTheirWindowsAndDialogsHaveNone) {
  Client client;
  const winsys::Window explorer = client.OpenExplorer("Boite de reception - Outlook");
  const winsys::Window inspector =
      client.OpenInspector("Nouveau message", u"Bonjour\r\u00e0 vous", false);
  const winsys::Window dialog = client.OpenDialog(inspector, "V\xE9rifier les noms");
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(winsys::GetParent(dialog), inspector) << "owned";

  office::Application* app = Running();
  ASSERT_NE(app, nullptr);
  office::WindowItems *explorers = nullptr, *inspectors = nullptr;
  ASSERT_EQ(app->get_Explorers(&explorers), kOk);
  ASSERT_EQ(app->get_Inspectors(&inspectors), kOk);
  int32_t count = 0;
  ASSERT_EQ(inspectors->get_Count(&count), kOk);
  EXPECT_EQ(count, 1) << "the dialog is no inspector";
  EXPECT_EQ(CaptionAt(explorers, 1), "Boite de reception - Outlook");
  // The caption is read at each call: a title change shows at once.
  winsys::SetWindowText(inspector, "Nouveau message ");
  EXPECT_EQ(CaptionAt(inspectors, 1), "Nouveau message ");
  objects::Variant bad = Index(2);
  office::WindowItem* none = nullptr;
  // With one inspector, index 2 is out of range.
  EXPECT_EQ(inspectors->Item(bad, &none), objects::kInvalidArg);
  EXPECT_EQ(client.MenuBar(dialog), nullptr);
  ASSERT_NE(client.MenuBar(inspector), nullptr);
  EXPECT_EQ(client.MenuBar(inspector)->name, "Menu Bar");
  // The editor stores the CR-separated text and hands it back with CR LF line ends.
  EXPECT_TRUE(client.TextOf(inspector) == u"Bonjour\r\n\u00e0 vous");

  // An item held by an add-in outlives its window: its caption is then missing.
  office::WindowItem* held = nullptr;
  ASSERT_EQ(inspectors->Item(Index(1), &held), kOk);
  client.Close(inspector);
  EXPECT_FALSE(winsys::IsWindow(dialog)) << "the owner takes its dialog along";
  ASSERT_EQ(inspectors->get_Count(&count), kOk);
  EXPECT_EQ(count, 0);
  // The caption is seeded with a non-null value so the test proves get_Caption writes null for a
  // closed window.
  objects::Bstr caption = reinterpret_cast<objects::Bstr>(1);
  EXPECT_EQ(held->get_Caption(&caption), kOk);
  EXPECT_EQ(caption, nullptr);
  held->Release();
  // Closing the inspector removed both it and its dialog from the client's list, leaving only the
  // explorer.
  EXPECT_EQ(client.windows(), std::vector<winsys::Window>{explorer});
  explorers->Release();
  inspectors->Release();
  app->Release();
}

TEST(OutlookClient, TheActiveMenuBarIsFoundByItsName) {
  Client client;
  const winsys::Window explorer = client.OpenExplorer("Calendrier");
  office::Application* app = Running();
  ASSERT_NE(app, nullptr);
  office::WindowItems* explorers = nullptr;
  ASSERT_EQ(app->get_Explorers(&explorers), kOk);
  office::WindowItem* item = nullptr;
  ASSERT_EQ(explorers->Item(Index(1), &item), kOk);
  office::CommandBars* bars = nullptr;
  ASSERT_EQ(item->get_CommandBars(&bars), kOk);
  office::CommandBar* active = nullptr;
  ASSERT_EQ(bars->get_ActiveMenuBar(&active), kOk);
  // The bar reached through the object model is the same object the client returns for that
  // window.
  EXPECT_EQ(active, client.MenuBar(explorer));
  int32_t count = 0;
  office::CommandBarControls* controls = nullptr;
  ASSERT_EQ(active->get_Controls(&controls), kOk);
  ASSERT_EQ(controls->get_Count(&count), kOk);
  EXPECT_EQ(count, 5) << "Outlook's own menus";
  controls->Release();
  active->Release();
  // A bar set asked for a command bar's interface is none.
  void* out = nullptr;
  // A bar set does not answer a command bar's interface.
  EXPECT_EQ(bars->QueryInterface(office::kIidCommandBar, &out), objects::kNoInterface);
  // Clearing the active name empties both the object model's active menu bar and the client's
  // MenuBar.
  client.application()->ItemOf(explorer)->bars->active.clear();
  ASSERT_EQ(bars->get_ActiveMenuBar(&active), kOk);
  EXPECT_EQ(active, nullptr);
  EXPECT_EQ(client.MenuBar(explorer), nullptr);
  bars->Release();
  item->Release();
  explorers->Release();
  app->Release();
}

TEST(OutlookClient, ClicksReachTheButtonsSinksByCaption) {
  Client client;
  const winsys::Window explorer = client.OpenExplorer("Courrier");
  office_standin::Bar* bar = client.MenuBar(explorer);
  ASSERT_NE(bar, nullptr);
  // A popup in the menu bar holds its own inner bar; the button added there is still found by
  // Click.
  auto* popup =
      bar->controls->Adopt(new office_standin::Control(bar->controls, office::kControlPopup));
  popup->caption = "&Correcteur";
  popup->hasCaption = true;
  auto* button = popup->inner->controls->Adopt(
      new office_standin::Control(popup->inner->controls, office::kControlButton));
  button->put_Caption(u"V\u00e9&rifier");
  objects::ConnectionPoint* point = nullptr;
  ASSERT_EQ(button->FindConnectionPoint(office::kIidCommandBarButtonEvents, &point), kOk);
  auto* listener = new Listener;
  uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(listener, &cookie), kOk);
  // The caption passed to Click lacks the ampersand yet matches. The result 1 is the number of
  // sinks called, here the one listener.
  EXPECT_EQ(client.Click(explorer, "V\xE9rifier"), 1);
  EXPECT_EQ(listener->seen, std::vector<int32_t>{office::kDispatchClick});
  EXPECT_EQ(client.Click(explorer, "Correcteur"), -1) << "a popup is no button";
  EXPECT_EQ(client.Click(explorer, "Absent"), -1);
  // Looking up a tag that no control carries yields null.
  EXPECT_EQ(popup->inner->controls->FindTag("none"), nullptr);
  point->Unadvise(cookie);
  point->Release();
  listener->Release();
}

TEST(OutlookClient, QuitReachesListenersThenClosesEverything) {
  // The listener outlives the client's scope so its record can be checked. Its last reference is
  // released only after the block.
  auto* listener = new Listener;
  {
    Client client;
    const winsys::Window explorer = client.OpenExplorer("Courrier");
    client.OpenInspector("Brouillon", u"Texte", true);
    // The inspector was opened hidden; the last listed window is that inspector.
    EXPECT_FALSE(winsys::IsWindowVisible(client.windows().back())) << "made hidden";
    client.Show(client.windows().back());
    EXPECT_TRUE(winsys::IsWindowVisible(client.windows().back()));
    office::Application* app = Running();
    ASSERT_NE(app, nullptr);
    void* out = nullptr;
    ASSERT_EQ(app->QueryInterface(objects::kIidConnectionPointContainer, &out), kOk);
    auto* container = static_cast<objects::ConnectionPointContainer*>(out);
    objects::ConnectionPoint* point = nullptr;
    // The application's container offers application events but no button events.
    EXPECT_EQ(container->FindConnectionPoint(office::kIidCommandBarButtonEvents, &point),
              objects::kConnectNoConnection);
    ASSERT_EQ(container->FindConnectionPoint(office::kIidApplicationEvents, &point), kOk);
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(listener, &cookie), kOk);
    container->Release();
    app->Release();

    // A subclass on a frame is seen until it is taken off.
    const auto original = winsys::GetWindowLongPtr(explorer, winsys::GWLP_WNDPROC);
    // Putting DefWindowProc in place of the frame's procedure stands for an add-in's subclass.
    // Restoring the original makes the check empty again.
    winsys::SetWindowLongPtr(explorer, winsys::GWLP_WNDPROC,
                             reinterpret_cast<intptr_t>(&winsys::DefWindowProc));
    EXPECT_EQ(client.Subclassed(), std::vector<winsys::Window>{explorer});
    EXPECT_TRUE(client.IsSubclassed(explorer));
    winsys::SetWindowLongPtr(explorer, winsys::GWLP_WNDPROC, original);
    EXPECT_TRUE(client.Subclassed().empty());

    // Quit reaches the single connected listener, yet the windows stay until CloseAll.
    EXPECT_EQ(client.Quit(), 1);
    EXPECT_EQ(listener->seen, std::vector<int32_t>{office::kDispatchQuit});
    EXPECT_TRUE(winsys::IsWindow(explorer)) << "the windows wait for the add-ins";
    client.CloseAll();
    EXPECT_FALSE(winsys::IsWindow(explorer));
    EXPECT_TRUE(client.windows().empty());
    objects::Unknown* gone = nullptr;
    // After CloseAll the application is no longer in the running-object table.
    EXPECT_EQ(objects::GetActiveObject(office::kClassOutlookApplication, &gone),
              objects::kUnavailable);
    point->Unadvise(cookie);
    point->Release();
  }
  listener->Release();
  // Every reference-counted object, the client's application included, must be freed once the
  // client and listener are gone.
  EXPECT_EQ(objects::test::LiveObjects(), 0);
}

}  // namespace
