// Test-only access to the window system: the clock, synthesised input, the user's answers
// to popup menus, message boxes and dialogs, the notification area, the foreground, and
// records of what was shown. The system's own code never calls these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys::test {

// ---- locks ----
// The longest wait for a lock of the user's state (standins/state_lock.h), in milliseconds;
// 0 gives back the default.
STANDIN_API void SetLockWaitMs(int64_t ms);

// ---- clock ----
STANDIN_API uint32_t Now();
// Moves the clock forward; timers that fall due are marked and their threads woken.
STANDIN_API void AdvanceClock(uint32_t ms);
// Stops the clock following real time: from now on only AdvanceClock moves it (AdvanceClock
// takes it over too). Until then the clock follows the monotonic clock.
STANDIN_API void TakeOverClock();

// ---- keyboard and mouse ----
// A key going down or up, as typed (hot keys first, then the foreground thread's focus).
STANDIN_API void KeyDown(uint32_t vk);
STANDIN_API void KeyUp(uint32_t vk);
STANDIN_API void TypeKey(uint32_t vk);
// Presses a combination anywhere on the desktop: answers true when a registration of any
// process of the user took it (WM_HOTKEY posted to its owner).
STANDIN_API bool PressHotKey(uint32_t modifiers, uint32_t vk);
// A click on a window: WM_MOUSEACTIVATE (activating unless refused), then the button's
// down and up messages posted at the window. button: 0 left, 1 right, 2 middle.
STANDIN_API void Click(Window w, int button);
STANDIN_API void SetCursorPos(int32_t x, int32_t y);

// ---- foreground ----
// Makes the window the foreground window (activating it on its thread); 0 for none.
STANDIN_API void SetForeground(Window w);

// ---- other processes, simulated inside the test process ----
// A top-level window of another process: found by FindWindow and EnumWindows, answers
// GetWindowThreadProcessId with the pid and thread given, can be the foreground window;
// what is posted or sent to it is kept. Real other processes work without this.
STANDIN_API Window SimulateForeignWindow(uint32_t pid, uint32_t thread, const char* className,
                                         const char* title, bool visible = true);
STANDIN_API void EndSimulatedWindow(Window w);
// Marks a simulated window minimised and/or topmost (as its process would publish them).
STANDIN_API void SetSimulatedWindowState(Window w, bool minimised, bool topmost);
// The answer sends to the window get (0 unless set).
STANDIN_API void SetSimulatedAnswer(Window w, LResult answer);
struct ForeignMessage {
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  bool hasCopyData = false;  // WM_COPYDATA: its value and bytes
  uintptr_t copyValue = 0;
  std::string copyBytes;
};
STANDIN_API std::vector<ForeignMessage> SimulatedMessages(Window w);

// ---- popup menus ----
struct PopupMenuShown {
  uint32_t menu = 0;
  uint32_t flags = 0;
  int32_t x = 0, y = 0;
  Window owner = 0;
  std::vector<std::string> items;  // "-" for separators, "<text> >" for submenus
  uint32_t chosen = 0;             // 0 when dismissed
  bool excludes = false;           // a rectangle the menu must not cover was given
  Rect exclude{};                  // that rectangle, in screen coordinates
};
// The answer: a command id of an enabled item anywhere in the menu tree, or 0 to dismiss.
using PopupAnswerer = std::function<uint32_t(const PopupMenuShown&)>;
STANDIN_API void SetPopupMenuAnswerer(PopupAnswerer answerer);
// Answers for the next popups, in order (used before the answerer).
STANDIN_API void QueuePopupMenuAnswer(uint32_t command);
STANDIN_API std::vector<PopupMenuShown> ShownPopupMenus();
// A menu loop on the window's menu bar: opens the bar item at barPos, then chooses the
// command (0: dismiss). Runs on the window's thread when called there; the chosen
// command is posted as WM_COMMAND. Answers false for a window without a menu bar.
STANDIN_API bool RunMenuBarLoop(Window w, int barPos, uint32_t command);
// The same by text, as the user reads the menu (ampersands left out): the bar item, then the
// popup item, chosen once WM_INITMENUPOPUP filled the popup. On a window of another process
// of the user the loop runs in that process. False when the bar item is not found.
STANDIN_API bool RunMenuBarLoopByText(Window w, const std::string& barItem,
                                      const std::string& item);
// Non-client painting as the desktop does it: WM_NCCALCSIZE, WM_NCPAINT and
// WM_NCACTIVATE, measuring and drawing owner-drawn menu-bar items in between.
STANDIN_API void PaintNonClient(Window w);
// The menu bar as last drawn on screen (by the default handling of WM_NCPAINT or
// WM_NCACTIVATE): item texts, "-" for separators, "#<data>" for owner-drawn items.
STANDIN_API std::vector<std::string> MenuBarOnScreen(Window w);

// ---- message boxes and dialogs ----
struct MessageBoxShown {
  Window owner = 0;
  Window box = 0;  // the box window while it is shown
  std::string text;
  std::string caption;
  uint32_t type = 0;
  uint32_t threadId = 0;
  int answer = 0;
};
// Called on the showing thread whenever the box's loop is idle: answers a button id, or 0
// to keep the box open (e.g. after advancing the clock so that timers run).
using MessageBoxAnswerer = std::function<int(const MessageBoxShown&)>;
STANDIN_API void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
STANDIN_API void QueueMessageBoxAnswer(int button);
STANDIN_API std::vector<MessageBoxShown> ShownMessageBoxes();
struct DialogShown {
  Window dialog = 0;
  Window owner = 0;
  std::string caption;
  uint32_t threadId = 0;
  intptr_t result = 0;
};
// Called on the dialog's thread whenever its modal loop is idle: acts on the dialog
// (clicks, texts, EndDialog ...). Without an answerer, the first idle turn clicks IDOK.
using DialogAnswerer = std::function<void(Window dialog)>;
STANDIN_API void SetDialogAnswerer(DialogAnswerer answerer);
STANDIN_API std::vector<DialogShown> ShownDialogs();
// Clicks a button control: BM_CLICK sent to it (which notifies its parent).
STANDIN_API void ClickButton(Window dialog, int id);
// Whether a button shows the elevation shield (BCM_SETSHIELD).
STANDIN_API bool ButtonShield(Window button);
// The icon a static control shows (STM_SETICON).
STANDIN_API Icon StaticIcon(Window control);

// ---- notification area ----
struct NotifyIconShown {
  Window window = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  Icon icon = 0;
  std::string tip;
  std::string balloonTitle;  // the balloon shown now (empty when none)
  std::string balloonText;
  uint32_t balloonFlags = 0;
  uint32_t balloonsShown = 0;
};
STANDIN_API std::vector<NotifyIconShown> NotifyIcons();
// Every balloon shown so far, as "title|text|flags".
STANDIN_API std::vector<std::string> BalloonHistory();
// Clicks the icon: posts the callback message with the button's down and up messages
// (button 0 left, 1 right) and, for double, a double click. false without such an icon.
STANDIN_API bool ClickNotifyIcon(Window w, uint32_t id, int button, bool twice = false);
// Re-creates the notification area: icons vanish and "TaskbarCreated" goes to every
// top-level window of the process.
STANDIN_API void RecreateNotificationArea();
// While set, every icon operation is refused.
STANDIN_API void SetNotificationAreaRefuses(bool refuse);

// ---- records ----
STANDIN_API std::vector<uint32_t> Beeps();
struct GlobalHookInfo {
  Hook hook = 0;
  int kind = 0;
  Instance module = nullptr;
};
STANDIN_API std::vector<GlobalHookInfo> GlobalHooks();
struct HotKeyInfo {
  Window window = 0;
  int id = 0;
  uint32_t modifiers = 0;
  uint32_t vk = 0;
  uint32_t processId = 0;
};
// Every registration of the user's desktop.
STANDIN_API std::vector<HotKeyInfo> HotKeys();
// Counts of DrawMenuBar per window since the start.
STANDIN_API uint32_t MenuBarRedraws(Window w);
// Forgets what was shown: beeps, balloons, message boxes, dialogs and popup menus (not the
// registrations).
STANDIN_API void ClearRecords();

}  // namespace winsys::test
