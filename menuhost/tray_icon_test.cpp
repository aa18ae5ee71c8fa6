/*
 * Tests the tray library through the winsys test hooks: command ids built from menu numbers and
 * item positions, how labels are checked and converted, item-data lookup and release order, icon
 * creation, how tooltips and balloons are cut, the window's handling of commands and clicks, and
 * the icon coming back after the notification area is recreated. Callbacks write into file-level
 * globals that TearDown clears. Clicks and recreation are delivered as queued messages, so their
 * effects are checked only after Pump.
 */
#include "menuhost/tray_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "menuhost/menuhost_test_support.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test.h"

namespace {

using menuhost_testing::MenuItems;

// The release callback keeps every pointer it receives, in call order, so tests can check both
// which item data were released and in what order.
std::vector<void*> gReleased;
void Release(void* data) { gReleased.push_back(data); }

// Command and Click record what the tray window hands to its callbacks; TearDown resets both
// between tests.
std::vector<void*> gCommands;
void Command(void* data) { gCommands.push_back(data); }
int gClicks = 0;
void Click() { ++gClicks; }

// Drains the queue with remove flag 1 and dispatches each message to its window procedure; without
// this, queued clicks never reach Click or Command.
void Pump() {
  winsys::Msg m;
  while (winsys::PeekMessage(&m, 0, 0, 0, 1)) winsys::DispatchMessage(&m);
}

class TrayLibrary : public ::testing::Test {
 protected:
  // Removing a record a test left behind keeps its icon, window and menu tree out of the next
  // test; the refusal switch is reset so an assertion failure in the middle of a test cannot leak
  // it.
  void TearDown() override {
    if (record_ != nullptr) TRAY_Remove(record_, Release);
    gReleased.clear();
    gCommands.clear();
    gClicks = 0;
    winsys::test::SetNotificationAreaRefuses(false);
  }
  // A root popup with two command items, a separator and a submenu with one item.
  uint32_t SampleMenu() {
    // The root popup has parent 0 and no label; its own data, &rootData_, is released last when
    // the tree is destroyed.
    uint32_t root = TRAY_AppendMenuItem(0, kTrayPopup, nullptr, &rootData_, nullptr);
    TRAY_AppendMenuItem(root, kTrayCommand, "Un", &one_, &idOne_);
    TRAY_AppendMenuItem(root, kTraySeparator, nullptr, nullptr, nullptr);
    // The submenu is given null data, and no release call for it appears in the expected release
    // order.
    uint32_t sub = TRAY_AppendMenuItem(root, kTrayPopup, "Sous-menu", nullptr, nullptr);
    TRAY_AppendMenuItem(sub, kTrayCommand, "Deux", &two_, &idTwo_);
    return root;
  }
  TrayRecord* record_ = nullptr;
  int rootData_ = 0, one_ = 1, two_ = 2;
  uint32_t idOne_ = 0, idTwo_ = 0;
};

TEST_F(TrayLibrary, AppendGivesIdsFromMenuNumbersAndPositions) {
  uint32_t rootNumber = 0;
  uint32_t root = TRAY_AppendMenuItem(0, kTrayPopup, nullptr, nullptr, &rootNumber);
  ASSERT_NE(root, 0u);
  ASSERT_NE(TRAY_MenuData(root), nullptr);
  EXPECT_EQ(TRAY_MenuData(root)->number, rootNumber);
  uint32_t raw = winsys::CreatePopupMenu();
  // A failed append must also write 0 through outId; separators are made but get id 0.
  struct Case {
    const char* label;
    uint32_t parent, kind;
    const char* text;
    bool made;
    uint32_t id;  // expected out id (0 when not made); popups: checked apart
  } cases[] = {
      {"command: number << 16 | position", root, kTrayCommand, "A", true, rootNumber * 65536 + 1},
      {"separator counts as an item", root, kTraySeparator, nullptr, true, 0},
      {"disabled command", root, kTrayCommand | kTrayDisabled, "(grey", true,
       rootNumber * 65536 + 3},
      {"editor bit is ignored", root, kTrayCommand | kTrayEditorItem, "E", true,
       rootNumber * 65536 + 4},
      {"command without label", root, kTrayCommand, "", false, 0},
      {"command without parent", 0, kTrayCommand, "A", false, 0},
      {"command into a menu not made here", raw, kTrayCommand, "A", false, 0},
      {"popup with parent and no label", root, kTrayPopup, "", false, 0},
      {"unknown kind", root, 8, "A", false, 0},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that outId is written even when the append fails.
    uint32_t id = 99;
    uint32_t got = TRAY_AppendMenuItem(c.parent, c.kind, c.text, nullptr, &id);
    EXPECT_EQ(got != 0, c.made) << c.label;
    EXPECT_EQ(id, c.id) << c.label;
  }
  uint32_t popupNumber = 0;
  // "P" is the fifth item in root; it gets rootNumber + 1 because it is the first popup made after
  // root.
  uint32_t popup = TRAY_AppendMenuItem(root, kTrayPopup, "P", nullptr, &popupNumber);
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(popupNumber, rootNumber + 1);
  // The helper shows a separator as "-", a disabled item with " (grey)" appended and a submenu
  // with " >"; the five failed cases added nothing.
  EXPECT_EQ(MenuItems(root), (std::vector<std::string>{"A", "-", "(grey (grey)", "E", "P >"}));
  uint32_t inPopup = 0;
  TRAY_AppendMenuItem(popup, kTrayCommand, "Q", nullptr, &inPopup);
  // Positions restart at 1 in each menu, so the first item of popup P gets popupNumber * 65536 +
  // 1.
  EXPECT_EQ(inPopup, popupNumber * 65536 + 1);
  TRAY_DestroyMenu(root, nullptr);
  winsys::DestroyMenu(raw);
}

// A 259-byte label is accepted, but a 260-byte one is refused outright, not cut.
TEST_F(TrayLibrary, LabelsAreCut259BytesAndConvertedToWindows1252) {
  uint32_t root = TRAY_AppendMenuItem(0, kTrayPopup, nullptr, nullptr, nullptr);
  EXPECT_NE(
      TRAY_AppendMenuItem(root, kTrayCommand, std::string(259, 'x').c_str(), nullptr, nullptr), 0u);
  EXPECT_EQ(
      TRAY_AppendMenuItem(root, kTrayCommand, std::string(260, 'x').c_str(), nullptr, nullptr), 0u);
  // The two-byte UTF-8 sequence becomes the single byte E9 in Windows-1252.
  EXPECT_NE(TRAY_AppendMenuItem(root, kTrayCommand, "V\xC3\xA9rifier", nullptr, nullptr), 0u);
  EXPECT_EQ(MenuItems(root).back(), "V\xE9rifier");
  TRAY_DestroyMenu(root, nullptr);
}

TEST_F(TrayLibrary, FindsItemDataInTheTreeAndReleasesEverything) {
  uint32_t root = SampleMenu();
  EXPECT_EQ(TRAY_FindItemData(root, idOne_), &one_);
  EXPECT_EQ(TRAY_FindItemData(root, idTwo_), &two_);
  EXPECT_EQ(TRAY_FindItemData(root, 12345), nullptr);
  MenuDataRecord* data = TRAY_MenuData(root);
  ASSERT_NE(data, nullptr);
  // Release order: the submenu's item, then the root's item, then the root's own data; null data
  // gives no call.
  TRAY_DestroyMenu(root, Release);
  // Items from the last to the first (the submenu's item first), then the root's own data.
  EXPECT_EQ(gReleased, (std::vector<void*>{&two_, &one_, &rootData_}));
  EXPECT_FALSE(winsys::IsMenu(root));
}

TEST_F(TrayLibrary, IconTooltipBalloonsAndRemoval) {
  uint32_t root = SampleMenu();
  // Creation fails without a menu or without a command callback.
  EXPECT_EQ(TRAY_Create(0, 20011, Command, Click), nullptr);
  EXPECT_EQ(TRAY_Create(root, 20011, nullptr, Click), nullptr);
  record_ = TRAY_Create(root, 20011, Command, Click);
  ASSERT_NE(record_, nullptr);
  uint32_t window = TRAY_Window(record_);
  EXPECT_EQ(winsys::ClassNameOf(window), kTrayWindowClass);
  EXPECT_EQ(winsys::WindowTextOf(window), kTrayWindowTitle);
  // 200 characters are cut to kTrayTooltipMax, leaving 127.
  EXPECT_EQ(TRAY_SetTooltip(record_, std::string(200, 't').c_str()), kTrayOk);
  auto icons = winsys::test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].window, window);
  EXPECT_EQ(icons[0].id, 20011u);
  EXPECT_EQ(icons[0].callbackMessage, kTrayCallbackMessage);
  EXPECT_NE(icons[0].icon, 0u);
  EXPECT_EQ(icons[0].tip, std::string(127, 't'));

  struct Case {
    int32_t kind;
    uint32_t flags;
  } kinds[] = {{kBalloonInfo, winsys::NIIF_INFO},
               {kBalloonWarning, winsys::NIIF_WARNING},
               {kBalloonError, winsys::NIIF_ERROR},
               {7, winsys::NIIF_NONE}};
  // Each known kind maps to its flag and the unknown kind 7 to none; the title is cut from 80 to
  // 63 and the text from 300 to 255.
  for (const Case& c : kinds) {
    EXPECT_EQ(TRAY_ShowBalloon(record_, c.kind, std::string(80, 'T').c_str(),
                               std::string(300, 'x').c_str()),
              kTrayOk);
    auto now = winsys::test::NotifyIcons()[0];
    EXPECT_EQ(now.balloonFlags, c.flags) << c.kind;
    EXPECT_EQ(now.balloonTitle, std::string(63, 'T'));
    EXPECT_EQ(now.balloonText, std::string(255, 'x'));
  }
  // Hiding accepts null title and text and clears the balloon title.
  EXPECT_EQ(TRAY_ShowBalloon(record_, kBalloonHide, nullptr, nullptr), kTrayOk);
  EXPECT_EQ(winsys::test::NotifyIcons()[0].balloonTitle, "");
  // A null title with a showing kind answers kTrayBadRecord, the same as a null record.
  EXPECT_EQ(TRAY_ShowBalloon(record_, kBalloonError, nullptr, "x"), kTrayBadRecord);
  EXPECT_EQ(TRAY_ShowBalloon(nullptr, kBalloonError, "t", "x"), kTrayBadRecord);
  EXPECT_EQ(TRAY_SetTooltip(nullptr, "t"), kTrayBadRecord);

  EXPECT_NE(TRAY_SetIcon(record_, 20003), 0);
  EXPECT_NE(winsys::test::NotifyIcons()[0].icon, icons[0].icon);
  // An id with no icon group answers 0, the failure value of TRAY_SetIcon.
  EXPECT_EQ(TRAY_SetIcon(record_, 1), 0);  // no such icon group

  winsys::test::SetNotificationAreaRefuses(true);
  // When the notification area refuses, the tooltip call answers kTrayRefused.
  EXPECT_EQ(TRAY_SetTooltip(record_, "t"), kTrayRefused);
  winsys::test::SetNotificationAreaRefuses(false);

  TRAY_Remove(record_, Release);
  record_ = nullptr;
  EXPECT_TRUE(winsys::test::NotifyIcons().empty());
  EXPECT_FALSE(winsys::IsWindow(window));
  // Three releases: &two_, &one_ and &rootData_.
  EXPECT_EQ(gReleased.size(), 3u);
}

TEST_F(TrayLibrary, RefusedIconLeavesNothing) {
  uint32_t root = SampleMenu();
  winsys::test::SetNotificationAreaRefuses(true);
  // A refused icon also takes the window down, so FindWindow finds no window of the tray class.
  EXPECT_EQ(TRAY_Create(root, 20011, Command, Click), nullptr);
  winsys::test::SetNotificationAreaRefuses(false);
  EXPECT_TRUE(winsys::test::NotifyIcons().empty());
  EXPECT_EQ(winsys::FindWindow(kTrayWindowClass, nullptr), 0u);
  TRAY_DestroyMenu(root, nullptr);
}

TEST_F(TrayLibrary, WindowRunsCommandsClicksAndThePopup) {
  record_ = TRAY_Create(SampleMenu(), 20011, Command, Click);
  ASSERT_NE(record_, nullptr);
  uint32_t window = TRAY_Window(record_);
  // WM_COMMAND answers 0 when the id names an item and calls Command with its data; an unknown id
  // answers 1 and calls nothing.
  EXPECT_EQ(winsys::SendMessage(window, winsys::WM_COMMAND, idTwo_, 0), 0);
  EXPECT_EQ(winsys::SendMessage(window, winsys::WM_COMMAND, 0x7777, 0), 1);
  EXPECT_EQ(gCommands, (std::vector<void*>{&two_}));

  // The last argument picks the click: 0 runs Click, 1 shows the popup menu.
  ASSERT_TRUE(winsys::test::ClickNotifyIcon(window, 20011, 0));
  Pump();
  EXPECT_EQ(gClicks, 1);

  // The queued answer makes the shown popup return idOne_, so Command receives &one_ without Click
  // running again.
  winsys::test::QueuePopupMenuAnswer(idOne_);
  size_t shownBefore = winsys::test::ShownPopupMenus().size();
  ASSERT_TRUE(winsys::test::ClickNotifyIcon(window, 20011, 1));
  Pump();
  auto shown = winsys::test::ShownPopupMenus();
  ASSERT_EQ(shown.size(), shownBefore + 1);
  EXPECT_EQ(shown.back().owner, window);
  EXPECT_EQ(shown.back().flags,
            winsys::TPM_BOTTOMALIGN | winsys::TPM_RIGHTALIGN | winsys::TPM_RIGHTBUTTON);
  // Only the root's top-level items are shown; the submenu's item stays inside "Sous-menu".
  EXPECT_EQ(shown.back().items, (std::vector<std::string>{"Un", "-", "Sous-menu >"}));
  EXPECT_EQ(gCommands, (std::vector<void*>{&two_, &one_}));
  EXPECT_EQ(gClicks, 1);
}

TEST_F(TrayLibrary, IconComesBackWhenTheNotificationAreaIsRecreated) {
  record_ = TRAY_Create(SampleMenu(), 20011, Command, Click);
  ASSERT_NE(record_, nullptr);
  TRAY_SetTooltip(record_, "Brevoran Menu");
  // After the area is recreated and the message is pumped, exactly one icon exists again and it
  // keeps the tooltip set before.
  winsys::test::RecreateNotificationArea();
  Pump();
  auto icons = winsys::test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, "Brevoran Menu");
}

}  // namespace
