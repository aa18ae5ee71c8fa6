/*
 * Exercises the desktop services through one hidden popup window per test: hot keys, the
 * notification-area icon, message boxes, dialogs, beeps, icons and string resources. Window
 * procedures write what they receive into a shared log, and each test pumps the queue before
 * reading it, so a check sees only what was actually dispatched. Answerers and queued answers
 * installed through the test interface stand in for the user inside modal loops. The last test
 * loads a real shared library to check reading resources from a module's file.
 */
#include <dlfcn.h>
// Desktop services: hot keys, the notification-area icon, message boxes and dialogs, beeps.
#include <algorithm>
#include <cstring>

#include "standins/winsys/module_resources.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Shared by every test; ShellTest::SetUp empties it after creating its window so that creation
// messages never show up in a check.
Log g_log;

LResult ShellProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // lParam carries the modifiers in its low word and the key in its high word, so Ctrl+Alt+K logs
  // as 4B0003: 'K' is 0x4B shifted up, plus the combined modifiers.
  if (msg == WM_HOTKEY)
    g_log.Add("HOTKEY " + std::to_string(wp) + " " + Hex(static_cast<uint32_t>(lp)));
  if (msg == WM_USER + 100)
    g_log.Add("TRAY " + std::to_string(wp) + " " + Hex(static_cast<uint32_t>(lp)));
  // Registered window messages come from this range, so the "TaskbarCreated" broadcast is logged
  // together with the receiving window.
  if (msg >= 0xC000 && msg <= 0xFFFF) g_log.Add("REGISTERED " + Hex(msg) + " " + Hex(w));
  return DefWindowProc(w, msg, wp, lp);
}

// Each test gets a class whose procedure is ShellProc and a top-level popup window of it, created
// on the test thread.
class ShellTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WndClass wc;
    wc.proc = ShellProc;
    wc.className = "ShellOwner";
    RegisterClass(wc);
    w_ = CreateWindow(0, "ShellOwner", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    g_log.Take();
  }
  Window w_ = 0;
};

TEST_F(ShellTest, HotKeysAreUniquePerCombination) {
  ASSERT_TRUE(RegisterHotKey(w_, 1, MOD_CONTROL | MOD_ALT, 'K'));
  Window other = CreateWindow(0, "ShellOwner", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  // The same modifiers in another order are the same combination, so the second window is refused
  // even though its id differs.
  EXPECT_FALSE(RegisterHotKey(other, 2, MOD_ALT | MOD_CONTROL, 'K'));
  EXPECT_EQ(GetLastError(), kErrHotKeyAlreadyRegistered);
  EXPECT_TRUE(RegisterHotKey(other, 2, MOD_ALT | MOD_CONTROL | MOD_SHIFT, 'K'));
  EXPECT_FALSE(UnregisterHotKey(w_, 9));
  EXPECT_EQ(GetLastError(), kErrHotKeyNotRegistered);
  // The refused attempt added nothing: only ids 1 and 2 are registered.
  EXPECT_EQ(test::HotKeys().size(), 2u);

  // A press anywhere goes to the registering window as WM_HOTKEY.
  EXPECT_TRUE(test::PressHotKey(MOD_CONTROL | MOD_ALT, 'K'));
  // No registration matches Ctrl+K alone, so nothing is posted and the log below holds just the
  // one press.
  EXPECT_FALSE(test::PressHotKey(MOD_CONTROL, 'K'));
  Pump();
  EXPECT_EQ(g_log.Take(), std::vector<std::string>{"HOTKEY 1 4B0003"});
  // Typed keys with their modifiers are hot keys too, and never reach the focus.
  test::KeyDown(VK_CONTROL);
  test::KeyDown(VK_MENU);
  test::KeyDown(VK_SHIFT);
  // With Ctrl, Alt and Shift held, typing K matches registration 2 of the other window, giving
  // modifiers 7 in the low word of lParam.
  test::TypeKey('K');
  test::KeyUp(VK_SHIFT);
  test::KeyUp(VK_MENU);
  test::KeyUp(VK_CONTROL);
  Pump();
  EXPECT_EQ(g_log.Take(), std::vector<std::string>{"HOTKEY 2 4B0007"});

  EXPECT_TRUE(UnregisterHotKey(w_, 1));
  EXPECT_FALSE(UnregisterHotKey(w_, 1));
  EXPECT_EQ(GetLastError(), kErrHotKeyNotRegistered);
  // A destroyed window frees its combinations.
  DestroyWindow(other);
  // Destroying the other window freed Ctrl+Alt+Shift+K, so w_ can now take it under a new id.
  EXPECT_TRUE(RegisterHotKey(w_, 3, MOD_ALT | MOD_CONTROL | MOD_SHIFT, 'K'));
  // Thread hot keys (no window) go to the registering thread.
  ASSERT_TRUE(RegisterHotKey(0, 4, MOD_WIN, VK_F1));
  EXPECT_TRUE(test::PressHotKey(MOD_WIN, VK_F1));
  Msg m;
  // A window of -1 restricts the peek to messages posted to the thread itself, which is where a
  // hot key registered without a window arrives.
  ASSERT_TRUE(PeekMessage(&m, static_cast<Window>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_HOTKEY);
  EXPECT_EQ(m.wParam, 4u);
  EXPECT_TRUE(UnregisterHotKey(0, 4));
}

TEST_F(ShellTest, RegisteringForAnotherThreadsWindowIsRefused) {
  Window theirs = 0;
  // The window belongs to the UiThread's thread, not the test thread, so registering a hot key for
  // it is refused.
  UiThread ui([&] {
    theirs = CreateWindow(0, "ShellOwner", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  });
  EXPECT_FALSE(RegisterHotKey(theirs, 1, MOD_ALT, 'Z'));
  EXPECT_EQ(GetLastError(), kErrWindowOfOtherThread);
}

// Id 20001 and WM_USER + 100 match what the tray tests click and what ShellProc logs as TRAY.
NotifyIconData IconData(Window w, uint32_t flags) {
  NotifyIconData d;
  d.window = w;
  d.id = 20001;
  d.flags = flags;
  d.callbackMessage = WM_USER + 100;
  d.icon = LoadIcon(nullptr, IDI_APPLICATION);
  std::strcpy(d.tip, "Brevoran Menu");
  return d;
}

TEST_F(ShellTest, NotificationIconLifecycle) {
  NotifyIconData d = IconData(w_, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, &d));
  // A second add for the same window and id fails and leaves one icon.
  EXPECT_FALSE(ShellNotifyIcon(NIM_ADD, &d));
  auto icons = test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, "Brevoran Menu");
  EXPECT_EQ(icons[0].icon, IDI_APPLICATION);
  // A balloon; an empty text hides it.
  d.flags = NIF_INFO;
  std::strcpy(d.infoTitle, "Erreur au lancement");
  std::strcpy(d.info, "Texte");
  d.infoFlags = NIIF_ERROR;
  ASSERT_TRUE(ShellNotifyIcon(NIM_MODIFY, &d));
  icons = test::NotifyIcons();
  EXPECT_EQ(icons[0].balloonText, "Texte");
  EXPECT_EQ(icons[0].balloonFlags, NIIF_ERROR);
  // An empty text hides the balloon, yet the history keeps the single balloon shown before.
  d.info[0] = '\0';
  ASSERT_TRUE(ShellNotifyIcon(NIM_MODIFY, &d));
  EXPECT_EQ(test::NotifyIcons()[0].balloonText, "");
  EXPECT_EQ(test::BalloonHistory(), std::vector<std::string>{"Erreur au lancement|Texte|3"});
  // Clicks come back as the callback message.
  ASSERT_TRUE(test::ClickNotifyIcon(w_, 20001, 1));
  Pump();
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"TRAY 20001 204", "TRAY 20001 205"}));
  // The notification area is re-created: the icon is gone and the windows hear of it.
  test::RecreateNotificationArea();
  EXPECT_TRUE(test::NotifyIcons().empty());
  Pump();
  auto log = g_log.Take();
  std::string want = "REGISTERED " + Hex(RegisterWindowMessage("TaskbarCreated")) + " " + Hex(w_);
  // The broadcast reaches every top-level window, but only entries carrying w_ count, and w_ must
  // hear it exactly once.
  EXPECT_EQ(std::count(log.begin(), log.end(), want), 1);
  test::SetNotificationAreaRefuses(true);
  EXPECT_FALSE(ShellNotifyIcon(NIM_ADD, &d));
  test::SetNotificationAreaRefuses(false);
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, &d));
  ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, &d));
  EXPECT_FALSE(ShellNotifyIcon(NIM_DELETE, &d));
  // After the delete, both a second delete and a modify fail because the icon no longer exists.
  EXPECT_FALSE(ShellNotifyIcon(NIM_MODIFY, &d));
  // An icon goes with its window.
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, &d));
  DestroyWindow(w_);
  EXPECT_TRUE(test::NotifyIcons().empty());
}

TEST_F(ShellTest, MessageBoxesAreRecordedAndAnswered) {
  test::SetMessageBoxAnswerer([](const test::MessageBoxShown& box) {
    EXPECT_EQ(box.text, "Continuer ?");
    EXPECT_NE(box.box, 0u);
    EXPECT_FALSE(IsWindowEnabled(box.owner));  // the owner waits
    return IDNO;
  });
  EXPECT_EQ(MessageBox(w_, "Continuer ?", "Alerte", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_TRUE(IsWindowEnabled(w_));
  test::SetMessageBoxAnswerer(nullptr);
  // Without an answer the default button is taken.
  EXPECT_EQ(MessageBox(0, "x", "y", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  // A queued answer is taken before any answerer and is used for one box only.
  test::QueueMessageBoxAnswer(IDRETRY);
  EXPECT_EQ(MessageBox(0, "x", "y", MB_RETRYCANCEL), IDRETRY);
  auto boxes = test::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Alerte");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[1].answer, IDCANCEL);
}

// A box whose button gets the shield from a timer of its invisible owner, as a program
// does it: the timer only runs while the box's own loop runs.
Window g_shieldOwner = 0;
// Killing the timer first makes it fire once; the box is then found as the thread window owned by
// g_shieldOwner, and its IDOK button gets the shield.
void ShieldTimer(Window w, uint32_t, uintptr_t id, uint32_t) {
  KillTimer(w, id);
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](Window box, LParam) -> int {
        if (GetWindow(box, GW_OWNER) == g_shieldOwner)
          SendDlgItemMessage(box, IDOK, BCM_SETSHIELD, 0, 1);
        // Returning 1 lets the enumeration go on over the remaining windows.
        return 1;
      },
      0);
}

TEST_F(ShellTest, TimersRunInsideAMessageBoxLoop) {
  g_shieldOwner = w_;
  SetTimer(w_, 1, 10, ShieldTimer);
  int turns = 0;
  bool shielded = false;
  test::SetMessageBoxAnswerer([&](const test::MessageBoxShown& box) {
    // On the first idle turn the clock is advanced and 0 keeps the box open, so the box's own loop
    // dispatches the timer before the second turn reads the shield.
    if (turns++ == 0) {
      test::AdvanceClock(10);
      return 0;  // keep the box open: the timer fires first
    }
    shielded = test::ButtonShield(GetDlgItem(box.box, IDOK));
    return IDOK;
  });
  EXPECT_EQ(MessageBox(w_, "t", "c", MB_OKCANCEL | MB_ICONWARNING | MB_TASKMODAL), IDOK);
  EXPECT_TRUE(shielded);
  test::SetMessageBoxAnswerer(nullptr);
}

// lp is the text pointer handed to DialogBoxParam as its param; returning 1 marks a message as
// handled.
intptr_t AlertProc(Window d, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemText(d, 1000, reinterpret_cast<const char*>(lp));
    SendDlgItemMessage(d, 1001, STM_SETICON, LoadIcon(nullptr, IDI_WARNING), 0);
    EnableMenuItem(GetSystemMenu(d, false), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return 1;
  }
  // The low word of wParam is the control id; ClickButton(d, 1) reaches this branch, so the test
  // relies on IDOK being 1.
  if (msg == WM_COMMAND && (wp & 0xFFFF) == IDOK) {
    EndDialog(d, IDOK);
    return 1;
  }
  return 0;
}

TEST_F(ShellTest, DialogsFromTemplatesAreAnsweredByTheTest) {
  DialogTemplate tpl;
  tpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  tpl.caption = "Alerte de Brevoran Menu";
  tpl.cx = 300;
  tpl.cy = 80;
  // The fields are in declaration order: {"Static", "", 1001, 0, 0, 7, 10, 32, 32} is control 1001
  // at (7, 10), 32 by 32, the one that shows the icon.
  tpl.controls = {{"Static", "", 1001, 0, 0, 7, 10, 32, 32},
                  {"Static", "", 1000, 0, 0, 40, 7, 253, 50},
                  {"Button", "Ok", 1, WS_TABSTOP, 0, 230, 60, 60, 14}};
  // The address of a local int serves as the module handle the template is registered under.
  int module = 0;
  AddDialogTemplate(&module, 30000, tpl);
  std::string seenText;
  Icon seenIcon = 0;
  test::SetDialogAnswerer([&](Window d) {
    char buf[64];
    GetDlgItemText(d, 1000, buf, sizeof buf);
    seenText = buf;
    seenIcon = test::StaticIcon(GetDlgItem(d, 1001));
    // Close is greyed: a close command does nothing here; the button ends the dialog.
    SendMessage(d, WM_CLOSE, 0, 0);
    test::ClickButton(d, 1);
  });
  EXPECT_EQ(DialogBoxParam(&module, 30000, 0, AlertProc,
                           reinterpret_cast<LParam>("Un ancien integrateur")),
            IDOK);
  EXPECT_EQ(seenText, "Un ancien integrateur");
  EXPECT_EQ(seenIcon, IDI_WARNING);
  auto shown = test::ShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Alerte de Brevoran Menu");
  EXPECT_EQ(shown[0].result, IDOK);
  test::SetDialogAnswerer(nullptr);
  // No template has id 30001, so kDialogFailed comes back with kErrResourceNotFound.
  EXPECT_EQ(DialogBoxParam(&module, 30001, 0, AlertProc, 0), -1);
  EXPECT_EQ(GetLastError(), kErrResourceNotFound);
}

TEST_F(ShellTest, BeepsAndIconsAreRecorded) {
  MessageBeep(MB_ICONWARNING);
  MessageBeep(kSimpleBeep);
  EXPECT_EQ(test::Beeps(), (std::vector<uint32_t>{MB_ICONWARNING, kSimpleBeep}));
  test::ClearRecords();
  EXPECT_TRUE(test::Beeps().empty());
  // Static so that the capture-less lambdas of the provider can compare against its address.
  static int module = 0;
  EXPECT_EQ(LoadIcon(&module, 20001), 0u);
  char buf[8];
  EXPECT_EQ(LoadString(&module, 52, buf, sizeof buf), 0);
  static const ResourceProvider provider{
      [](Instance m, uint32_t id, std::string* out) {
        if (m != &module || id != 52) return false;
        *out = "Quitter maintenant";
        return true;
      },
      [](Instance m, uint32_t id) { return m == &module && id == 20001; },
      [](Instance m, const char* name, std::vector<uint32_t>* out) {
        if (m != &module || std::string(name) != "DocumentAccelerators") return false;
        *out = {FVIRTKEY | FCONTROL, 'S', 5};
        return true;
      }};
  SetResourceProvider(&provider);
  Icon i = LoadIcon(&module, 20001);
  EXPECT_NE(i, 0u);
  // A second load of the same icon answers the same handle.
  EXPECT_EQ(LoadIcon(&module, 20001), i);
  EXPECT_EQ(LoadIcon(&module, 20002), 0u);
  // A buffer of 8 takes 7 bytes plus the terminator, so "Quitter maintenant" comes back as
  // "Quitter" and the count is 7.
  EXPECT_EQ(LoadString(&module, 52, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Quitter");
  EXPECT_EQ(LoadString(&module, 53, buf, sizeof buf), 0);
  AcceleratorTable t = LoadAccelerators(&module, "DocumentAccelerators");
  EXPECT_NE(t, 0u);
  DestroyAcceleratorTable(t);
  EXPECT_EQ(LoadAccelerators(&module, "Other"), 0u);
  // Null restores the default of reading resources from the module's file, which the test that
  // follows relies on.
  SetResourceProvider(nullptr);
  Icon made = CreateIcon(16, 16);
  EXPECT_TRUE(IsIcon(made));
  EXPECT_TRUE(DestroyIcon(made));
  EXPECT_FALSE(DestroyIcon(made));
}

TEST(Resources, ReadFromTheModuleFileByDefault) {
  // The library path is given by the build through RESOURCES_SAMPLE_PATH.
  void* module = dlopen(RESOURCES_SAMPLE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  char buf[32];
  EXPECT_EQ(LoadString(module, 52, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Quitter");
  // A buffer of 9 keeps 8 bytes and the terminator, so the count is 8.
  EXPECT_EQ(LoadString(module, 50, buf, 9), 8);  // cut to the buffer
  EXPECT_STREQ(buf, "Nouveau ");
  EXPECT_EQ(LoadString(module, 51, buf, sizeof buf), 0);
  EXPECT_NE(LoadIcon(module, 20001), 0u);
  EXPECT_EQ(LoadIcon(module, 20002), 0u);
  // An address inside the module names it too.
  void* symbol = dlsym(module, "SampleModuleAnswer");
  ASSERT_NE(symbol, nullptr);
  // Any address inside the library, such as one of its symbols, finds the same resources as its
  // handle.
  EXPECT_EQ(LoadString(symbol, 52, buf, sizeof buf), 7);
  // The test program carries no resources; a pointer that is no module finds nothing.
  EXPECT_EQ(LoadString(nullptr, 52, buf, sizeof buf), 0);
  int onTheStack = 0;
  // A stack address lies in no module, so the path is empty; null names the running program.
  EXPECT_EQ(ModuleFilePath(&onTheStack), "");
  EXPECT_EQ(ModuleFilePath(nullptr), "/proc/self/exe");
  dlclose(module);
}

}  // namespace
