// The desktop user: key names, answers queued for the next popup or box, the screen record,
// and the brevdesk tool driving this process from another one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_dialogs.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

constexpr uint32_t kIconMessage = WM_USER + 5;
constexpr uint32_t kNew = 101, kDictionary = 102, kQuit = 103, kGrey = 104, kSubItem = 105;

TEST(DeskKeysTest, NamesReadAsTyped) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t modifiers, vk;
    const char* name;  // what the combination is written back as
  } cases[] = {
      {"Ctrl+Shift+V", true, MOD_CONTROL | MOD_SHIFT, 'V', "Ctrl+Shift+V"},
      {"shift+ctrl+v", true, MOD_CONTROL | MOD_SHIFT, 'V', "Ctrl+Shift+V"},
      {"Alt+F4", true, MOD_ALT, VK_F1 + 3, "Alt+F4"},
      {"Ctrl+Alt+F12", true, MOD_CONTROL | MOD_ALT, VK_F12, "Ctrl+Alt+F12"},
      {"Win+Space", true, MOD_WIN, VK_SPACE, "Win+Space"},
      {"Ctrl++", true, MOD_CONTROL, VK_OEM_PLUS, "Ctrl+="},
      {"Num5", true, 0, VK_NUMPAD0 + 5, "Num5"},
      {"7", true, 0, '7', "7"},
      {"", false, 0, 0, nullptr},
      {"Ctrl+", false, 0, 0, nullptr},
      {"Hyper+A", false, 0, 0, nullptr},
      {"Ctrl+Ctrl+A", false, 0, 0, nullptr},
      {"F25", false, 0, 0, nullptr},
      {"F0", false, 0, 0, nullptr},
      {"Ctrl+Shift+VV", false, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    uint32_t modifiers = 0xDEAD, vk = 0xDEAD;
    EXPECT_EQ(desk::ParseKeys(c.text, &modifiers, &vk), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(modifiers, c.modifiers) << c.text;
    EXPECT_EQ(vk, c.vk) << c.text;
    EXPECT_EQ(desk::KeysName(modifiers, vk), c.name) << c.text;
  }
  EXPECT_EQ(desk::KeysName(0, 0xE7), "0xE7");
  EXPECT_EQ(desk::ButtonId("cancel"), IDCANCEL);
  EXPECT_EQ(desk::ButtonId("Maybe"), 0);
  EXPECT_EQ(desk::Utf8("\xE9t\xE9 \x80 \x8A"), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC5\xA0");
}

LResult IconOwnerProc(Window w, uint32_t msg, WParam wp, LParam lp);

// A window with a notification icon whose right click opens the popup menu, as a tray does.
class DeskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateRuntimeFolder();
    WndClass wc;
    wc.proc = IconOwnerProc;
    wc.className = "DeskIconOwner";
    RegisterClass(wc);
  }
  void SetUp() override {
    window_ = CreateWindow(0, "DeskIconOwner", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(window_, 0u);
    menu_ = CreatePopupMenu();
    AppendMenu(menu_, MF_STRING, kNew, "&Nouveau document");
    AppendMenu(menu_, MF_STRING, kDictionary, "Dictionnaire\tCtrl+Alt+D");
    AppendMenu(menu_, MF_STRING | MF_GRAYED, kGrey, "Gris\xE9");
    Menu sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, kSubItem,
               "Pr\xE9"
               "f\xE9rences");
    AppendMenu(menu_, MF_POPUP, sub, "Options");
    AppendMenu(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu_, MF_STRING, kQuit, "Quitter");
    gMenu = menu_;
    gChoices.clear();
  }
  void TearDown() override {
    RemoveIcon();
    DestroyMenu(menu_);
    DestroyWindow(window_);
  }
  void AddIcon(const char* tip) {
    NotifyIconData data;
    data.window = window_;
    data.id = 1;
    data.flags = NIF_MESSAGE | NIF_TIP;
    data.callbackMessage = kIconMessage;
    std::snprintf(data.tip, sizeof data.tip, "%s", tip);
    ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, &data));
  }
  void RemoveIcon() {
    NotifyIconData data;
    data.window = window_;
    data.id = 1;
    ShellNotifyIcon(NIM_DELETE, &data);
  }
  int Popup() { return TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, window_, nullptr); }
  // Handles this thread's messages until the icon's menu has made `count` choices.
  bool PumpUntilChoices(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gChoices.size() < count && std::chrono::steady_clock::now() < deadline) {
      Msg m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return gChoices.size() >= count;
  }

  Window window_ = 0;
  Menu menu_ = 0;

 public:
  static Menu gMenu;
  static std::vector<int> gChoices;
};
Menu DeskTest::gMenu = 0;
std::vector<int> DeskTest::gChoices;

LResult IconOwnerProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == kIconMessage && lp == WM_RBUTTONUP) {
    DeskTest::gChoices.push_back(TrackPopupMenu(DeskTest::gMenu, TPM_RETURNCMD, 0, 0, w, nullptr));
    return 0;
  }
  if (msg == WM_HOTKEY) {
    DeskTest::gChoices.push_back(-static_cast<int>(wp));
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(DeskTest, QueuedAnswersGoToTheNamedProcessInOrder) {
  const uint32_t self = static_cast<uint32_t>(getpid());
  // An answer for another process stays queued; this process takes its own and "any" ones.
  ASSERT_TRUE(desk::QueueAnswer(self + 1000000, desk::AnswerKind::kPopup, "Quitter"));
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kPopup, "Dictionnaire"));
  ASSERT_TRUE(desk::QueueAnswer(self, desk::AnswerKind::kPopup, "Nouveau document"));
  ASSERT_TRUE(desk::QueueAnswer(self, desk::AnswerKind::kBox, "No"));
  struct Step {
    const char* label;
    const char* queue;  // nullptr: what is queued already
    int expected;
  } steps[] = {
      {"any process, text with its shortcut column cut", nullptr, kDictionary},
      {"this process, '&' marks dropped", nullptr, kNew},
      {"in a submenu, Windows-1252 text",
       "Pr\xE9"
       "f\xE9rences",
       kSubItem},
      {"written as in the menu", "Dictionnaire\tCtrl+Alt+D", kDictionary},
      {"a greyed item cannot be chosen", "Gris\xE9", 0},
      {"no such item", "Fermer", 0},
      {"the empty text dismisses", "", 0},
      {"nothing queued: dismissed", nullptr, 0},
  };
  for (const auto& s : steps) {
    if (s.queue) {
      ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kPopup, s.queue));
    }
    EXPECT_EQ(Popup(), s.expected) << s.label;
  }
  EXPECT_EQ(MessageBox(window_, "Enregistrer ?", "Brevoran", MB_YESNO), IDNO);
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kBox, "Cancel"));
  EXPECT_EQ(MessageBox(window_, "Continuer ?", "Brevoran", MB_OKCANCEL), IDCANCEL);
  // A button the box lacks is refused, never taken for its default (Yes): the box takes the
  // next answer, one of its own.
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kBox, "Cancel"));
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kBox, "No"));
  EXPECT_EQ(MessageBox(window_, "Enregistrer ?", "Brevoran", MB_YESNO), IDNO);
  EXPECT_EQ(desk::PendingAnswers(),
            std::vector<std::string>{std::to_string(self + 1000000) + " popup Quitter"});
}

// The editor's "save the changes?" box (Yes, the default, and No) with "Cancel" queued: it
// refuses the answer, says why to the one who queued it and on the screen, and waits for the
// user, who answers No.
TEST_F(DeskTest, ABoxRefusesAnAnswerNamingNoneOfItsButtonsAndWaitsForTheUser) {
  const std::string record = std::string(getenv("XDG_RUNTIME_DIR")) + "/refused-screen.txt";
  setenv("BREVORAN_SCREEN", record.c_str(), 1);
  uint64_t cancel = 0;
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kBox, "Cancel", &cancel));
  std::atomic<bool> answered{false};
  bool shownWhenRefused = false;
  std::thread user([&] {
    while (!answered && desk::FateOfAnswer(cancel) != desk::AnswerFate::kRefused)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (answered) return;
    const auto boxes = test::ShownMessageBoxes();
    shownWhenRefused = !boxes.empty() && boxes.back().box != 0 && IsWindow(boxes.back().box);
    desk::QueueAnswer(0, desk::AnswerKind::kBox, "No");
  });
  const int answer = MessageBox(window_, "Enregistrer les modifications ?", "Brevoran", MB_YESNO);
  answered = true;
  user.join();
  unsetenv("BREVORAN_SCREEN");
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(shownWhenRefused);
  std::string why;
  EXPECT_EQ(desk::FateOfAnswer(cancel, &why), desk::AnswerFate::kRefused);
  EXPECT_EQ(why, "the box has no button \"Cancel\" (its buttons: Yes, No)");
  EXPECT_TRUE(desk::PendingAnswers().empty());
  const std::string me = "[" + std::to_string(getpid()) + "] ";
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                me + "message box: Brevoran: Enregistrer les modifications ? [Yes] [No]",
                me + "message box refused \"Cancel\": " + why + "; it waits for another answer",
                me + "message box answered: No"}));
}

TEST_F(DeskTest, ScreenRecordShowsWhatAUserSees) {
  const std::string record = std::string(getenv("XDG_RUNTIME_DIR")) + "/screen.txt";
  setenv("BREVORAN_SCREEN", record.c_str(), 1);
  AddIcon("Brevoran Menu \xE9");
  NotifyIconData balloon;
  balloon.window = window_;
  balloon.id = 1;
  balloon.flags = NIF_INFO;
  std::snprintf(balloon.infoTitle, sizeof balloon.infoTitle, "Brevoran");
  std::snprintf(balloon.info, sizeof balloon.info, "D\xE9marrage impossible");
  ASSERT_TRUE(ShellNotifyIcon(NIM_MODIFY, &balloon));
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kPopup, "Quitter"));
  EXPECT_EQ(Popup(), static_cast<int>(kQuit));
  EXPECT_EQ(Popup(), 0);
  ASSERT_TRUE(RegisterHotKey(window_, 7, MOD_CONTROL | MOD_SHIFT, 'V'));
  EXPECT_TRUE(test::PressHotKey(MOD_CONTROL | MOD_SHIFT, 'V'));
  UnregisterHotKey(window_, 7);
  // A window on the screen, its new title; a hidden one and a child are not seen.
  Window shown = CreateWindow(0, "DeskIconOwner", "Sans titre", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                              0, 0, nullptr, nullptr);
  Window hidden = CreateWindow(0, "DeskIconOwner", "Cach\xE9", WS_POPUP, 0, 0, 0, 0, 0, 0,
                               nullptr, nullptr);
  Window child = CreateWindow(0, "DeskIconOwner", "Enfant", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                              shown, 0, nullptr, nullptr);
  ShowWindow(shown, SW_SHOW);
  SetWindowText(shown, "Lettre \xE9t\xE9");
  SetWindowText(hidden, "Toujours cach\xE9");
  EXPECT_EQ(MessageBox(window_, "Fini.", "Brevoran", MB_OK), IDOK);
  DestroyWindow(child);
  DestroyWindow(hidden);
  DestroyWindow(shown);
  RemoveIcon();
  unsetenv("BREVORAN_SCREEN");

  const std::string me = "[" + std::to_string(getpid()) + "] ";
  std::vector<std::string> expected = {
      "icon shown: Brevoran Menu \xC3\xA9",
      "balloon: Brevoran: D\xC3\xA9marrage impossible",
      "popup menu: &Nouveau document | Dictionnaire\tCtrl+Alt+D | Gris\xC3\xA9 | Options > | - | "
      "Quitter",
      "popup choice: Quitter",
      "popup menu: &Nouveau document | Dictionnaire\tCtrl+Alt+D | Gris\xC3\xA9 | Options > | - | "
      "Quitter",
      "popup dismissed",
      "hot key registered: Ctrl+Shift+V",
      "keys pressed: Ctrl+Shift+V",
      "window shown: Sans titre",
      "window title: Lettre \xC3\xA9t\xC3\xA9",
      "message box: Brevoran: Fini. [OK]",
      "message box answered: OK",
      "icon removed: Brevoran Menu \xC3\xA9",
  };
  for (auto& e : expected) e = me + e;
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
}

struct DeskRun {
  int status = -1;  // -1: it did not end normally
  std::string out, err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs brevdesk with the arguments (a shell's words) while this thread handles its messages,
// as a program does while the user clicks (its icon's menu shows here); answers its exit
// status and what it printed.
DeskRun RunBrevdesk(const std::string& args) {
  const std::string folder = getenv("XDG_RUNTIME_DIR");
  const std::string out = folder + "/brevdesk.out", err = folder + "/brevdesk.err";
  const std::string command =
      std::string(BREVDESK_PATH) + " " + args + " > '" + out + "' 2> '" + err + "'";
  DeskRun run;
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return run;
    }
    Msg m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

int Brevdesk(const std::string& args, std::string* out = nullptr) {
  DeskRun run = RunBrevdesk(args);
  if (out) *out = run.out;
  return run.status;
}

// Boxes and popups take the answer waiting when they show: one nobody took in time (the
// action never came) is dropped, and a later, unrelated box or popup gets its default.
// The lifetime is judged when answers are read, so it is shortened only once they are
// queued: however long brevdesk takes to run, they are there first, then gone.
TEST_F(DeskTest, QueuedAnswersThatNothingTakesExpire) {
  desk::SetAnswerLifetimeMs(300);
  // Answers left by earlier tests (for another process) expire first, so that only this
  // test's are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  ASSERT_TRUE(desk::PendingAnswers().empty());
  desk::SetAnswerLifetimeMs(0);
  ASSERT_EQ(Brevdesk("answer-box Cancel"), 0);
  ASSERT_TRUE(desk::QueueAnswer(0, desk::AnswerKind::kPopup, "Quitter"));
  EXPECT_EQ(desk::PendingAnswers().size(), 2u);
  desk::SetAnswerLifetimeMs(300);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(desk::PendingAnswers().empty());
  EXPECT_EQ(MessageBox(window_, "Enregistrer ?", "Brevoran", MB_OKCANCEL), IDOK);
  EXPECT_EQ(Popup(), 0);
  // One taken within its time still answers.
  desk::SetAnswerLifetimeMs(0);
  ASSERT_EQ(Brevdesk("answer-box Cancel"), 0);
  EXPECT_EQ(MessageBox(window_, "Enregistrer ?", "Brevoran", MB_OKCANCEL), IDCANCEL);
}

TEST_F(DeskTest, BrevdeskDrivesThisProcessFromAnother) {
  AddIcon("Brevoran Menu");
  const size_t pending = desk::PendingAnswers().size();
  std::string listed;
  ASSERT_EQ(Brevdesk("icons", &listed), 0);
  EXPECT_EQ(listed,
            std::to_string(getpid()) + "\t" + std::to_string(window_) + "\t1\tBrevoran Menu\n");

  // A right click on the icon opens its menu; the queued item is chosen there before the
  // tool ends.
  ASSERT_EQ(Brevdesk("click-icon right --choose Quitter"), 0);
  ASSERT_EQ(gChoices.size(), 1u);
  EXPECT_EQ(gChoices[0], static_cast<int>(kQuit));
  ASSERT_EQ(Brevdesk("click-icon right --tip Brevoran --choose 'Nouveau document'"), 0);
  ASSERT_EQ(gChoices.size(), 2u);
  EXPECT_EQ(gChoices[1], static_cast<int>(kNew));
  EXPECT_EQ(Brevdesk("click-icon right --tip Absent --choose Quitter"), 1);
  EXPECT_EQ(desk::PendingAnswers().size(), pending);

  // Hot keys: listed, and a press from the other process reaches this window.
  ASSERT_TRUE(RegisterHotKey(window_, 9, MOD_CONTROL | MOD_SHIFT, 'V'));
  ASSERT_EQ(Brevdesk("hotkeys", &listed), 0);
  EXPECT_NE(listed.find(std::to_string(getpid()) + "\tCtrl+Shift+V\t9\n"), std::string::npos);
  ASSERT_EQ(Brevdesk("press Ctrl+Shift+V"), 0);
  ASSERT_TRUE(PumpUntilChoices(3));
  EXPECT_EQ(gChoices[2], -9);
  EXPECT_EQ(Brevdesk("press Ctrl+Shift+Q"), 1);
  EXPECT_EQ(Brevdesk("press Hyper+Q"), 2);
  UnregisterHotKey(window_, 9);

  // A box answered in advance; a button name the tool does not know is refused.
  ASSERT_EQ(Brevdesk("answer-box Yes --pid " + std::to_string(getpid())), 0);
  EXPECT_EQ(MessageBox(window_, "Enregistrer ?", "Brevoran", MB_YESNO), IDYES);

  // The icon leaves the desktop with its window.
  DestroyWindow(window_);
  ASSERT_EQ(Brevdesk("icons", &listed), 0);
  EXPECT_EQ(listed, "");
  window_ = CreateWindow(0, "DeskIconOwner", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
}

// An icon's tip is another program's text: brevdesk lists it as the terminal shows outside
// text, so a tip never acts on the terminal.
TEST_F(DeskTest, IconTipsAreListedEscaped) {
  AddIcon("Brevo\x1b]0;x\x07ran\xAD \xE9t\xE9\\");  // Windows-1252
  std::string listed;
  ASSERT_EQ(Brevdesk("icons", &listed), 0);
  EXPECT_EQ(listed, std::to_string(getpid()) + "\t" + std::to_string(window_) +
                        "\t1\tBrevo\\x1b]0;x\\x07ran\\u{ad} \xC3\xA9t\xC3\xA9\\\\\n");
}

// The one who queued an answer learns what became of it: a popup says whether the item was
// there to choose; a box or dialog that took it answered with it.
TEST_F(DeskTest, TheFateOfAQueuedAnswerIsKnownToWhoQueuedIt) {
  struct Case {
    const char* label;
    desk::AnswerKind kind;
    const char* text;
    bool shown;  // a popup (or a box) shows after the answer is queued
    desk::AnswerFate fate;
  } cases[] = {
      {"an item chosen", desk::AnswerKind::kPopup, "Quitter", true, desk::AnswerFate::kUsed},
      {"the empty text dismisses, as asked", desk::AnswerKind::kPopup, "", true,
       desk::AnswerFate::kUsed},
      {"no such item", desk::AnswerKind::kPopup, "Nope", true, desk::AnswerFate::kUnusable},
      {"a greyed item", desk::AnswerKind::kPopup, "Gris\xE9", true, desk::AnswerFate::kUnusable},
      {"a box took it", desk::AnswerKind::kBox, "Cancel", true, desk::AnswerFate::kTaken},
      {"nothing showed", desk::AnswerKind::kPopup, "Quitter", false, desk::AnswerFate::kWaiting},
  };
  for (const auto& c : cases) {
    uint64_t ticket = 0;
    ASSERT_TRUE(desk::QueueAnswer(0, c.kind, c.text, &ticket)) << c.label;
    ASSERT_NE(ticket, 0u) << c.label;
    EXPECT_EQ(desk::FateOfAnswer(ticket), desk::AnswerFate::kWaiting) << c.label;
    if (c.shown && c.kind == desk::AnswerKind::kPopup) Popup();
    if (c.shown && c.kind == desk::AnswerKind::kBox) {
      EXPECT_EQ(MessageBox(window_, "Continuer ?", "Brevoran", MB_OKCANCEL), IDCANCEL);
    }
    EXPECT_EQ(desk::FateOfAnswer(ticket), c.fate) << c.label;
    // Only a waiting answer can be taken back; then it answers nothing.
    EXPECT_EQ(desk::WithdrawAnswer(ticket), c.fate == desk::AnswerFate::kWaiting) << c.label;
    EXPECT_EQ(desk::FateOfAnswer(ticket),
              c.fate == desk::AnswerFate::kWaiting ? desk::AnswerFate::kGone : c.fate)
        << c.label;
  }
  EXPECT_TRUE(desk::PendingAnswers().empty());
  EXPECT_EQ(Popup(), 0);
  EXPECT_EQ(desk::FateOfAnswer(0), desk::AnswerFate::kGone);
}

// What brevdesk says: a click whose menu had nothing to choose, or showed no menu, fails and
// says why, leaving no answer behind; an answer queued for later says so; a usage error names
// the argument that was wrong.
TEST_F(DeskTest, BrevdeskSaysWhatItDidAndWhatWasWrong) {
  AddIcon("Brevoran Menu");
  const std::string me = std::to_string(getpid());

  DeskRun run = RunBrevdesk("click-icon right --choose Nope");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "brevdesk: the menu of process " + me +
                         " has no item \"Nope\" that can be chosen: it was dismissed\n");
  EXPECT_EQ(gChoices, std::vector<int>{0});
  // A left click opens no menu here: the choice is taken back once the wait is over.
  run = RunBrevdesk("click-icon left --choose Quitter --wait 1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "brevdesk: process " + me +
                         " showed no menu within 1 s: the choice \"Quitter\" is withdrawn\n");
  EXPECT_TRUE(desk::PendingAnswers().empty());
  EXPECT_EQ(Popup(), 0);

  // Nothing shows a box now: the answer waits for one, as said.
  run = RunBrevdesk("answer-box OK");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "queued: \"OK\" answers the next message box of any process within 30 s\n");
  EXPECT_EQ(run.err, "");
  run = RunBrevdesk("answer-popup '' --pid " + me);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "queued: \"\" (dismiss) answers the next popup menu of process " + me +
                         " within 30 s\n");
  EXPECT_EQ(desk::PendingAnswers().size(), 2u);
  EXPECT_EQ(MessageBox(window_, "Continuer ?", "Brevoran", MB_OKCANCEL), IDOK);
  EXPECT_EQ(Popup(), 0);
  EXPECT_TRUE(desk::PendingAnswers().empty());

  struct Case {
    const char* args;
    const char* says;  // the first line on standard error
  } cases[] = {
      {"", "a command is needed"},
      {"frobnicate", "unknown command \"frobnicate\""},
      {"icons extra", "an argument too many for icons: \"extra\""},
      {"press", "press needs the keys (e.g. Ctrl+Shift+V)"},
      {"press Hyper+Q", "unknown keys \"Hyper+Q\""},
      {"click-icon", "click-icon needs left or right"},
      {"click-icon middle", "click-icon left or right, not \"middle\""},
      {"click-icon right --bogus x", "unknown option \"--bogus\" of click-icon"},
      {"click-icon right --choose", "--choose needs a value"},
      {"click-icon right --choose Quitter --wait soon", "--wait wants seconds, not \"soon\""},
      {"click-icon right --wait 1", "--wait is for --choose"},
      {"answer-box", "answer-box needs the answer"},
      {"answer-box Maybe", "unknown button \"Maybe\""},
      {"answer-box OK --pid x", "--pid wants a process id, not \"x\""},
      {"answer-box OK --pid 0", "--pid wants a process id, not \"0\""},
      {"answer-popup Quitter --tip x", "unknown option \"--tip\" of answer-popup"},
      {"answer-file /tmp/a.txt --type z", "--type wants a type number, not \"z\""},
      // What would answer nothing, or something else than asked.
      {"click-icon right --choose ''", "--choose wants the item to choose, not \"\""},
      {"click-icon right --choose '' --wait 1", "--choose wants the item to choose, not \"\""},
      {"answer-box ''", "unknown button \"\""},
      {"answer-colour orange",
       "answer-colour wants RRGGBB (six hexadecimal digits), not \"orange\""},
      {"answer-colour 0x8000",
       "answer-colour wants RRGGBB (six hexadecimal digits), not \"0x8000\""},
      {"answer-colour ' FF800'",
       "answer-colour wants RRGGBB (six hexadecimal digits), not \" FF800\""},
      {"answer-font Verdana",
       "answer-font wants FACE,POINTS[,bold][,italic][,underline][,strike], not \"Verdana\""},
      {"answer-font ,9",
       "answer-font wants FACE,POINTS[,bold][,italic][,underline][,strike], not \",9\""},
      {"answer-font Verdana,0",
       "answer-font wants FACE,POINTS[,bold][,italic][,underline][,strike], not \"Verdana,0\""},
      {"answer-font Verdana,9.",
       "answer-font wants FACE,POINTS[,bold][,italic][,underline][,strike], not \"Verdana,9.\""},
      {"answer-font Verdana,9,heavy",
       "answer-font wants FACE,POINTS[,bold][,italic][,underline][,strike], not "
       "\"Verdana,9,heavy\""},
  };
  for (const auto& c : cases) {
    run = RunBrevdesk(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("brevdesk: ") + c.says) << c.args;
    EXPECT_NE(run.err.find("\nusage: brevdesk"), std::string::npos) << c.args;
  }
  EXPECT_TRUE(desk::PendingAnswers().empty());
}

// An answer kept for a process that does not run would answer nothing: refused, and said so.
// One for a running process, in a form its dialog takes, is queued.
TEST_F(DeskTest, BrevdeskQueuesAnswersOnlyForProcessesThatRun) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended), me = std::to_string(getpid());
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  } cases[] = {
      {"answer-box OK --pid " + gone, 1, "",
       "brevdesk: no process " + gone + " runs: nothing would take the answer\n"},
      {"answer-popup Quitter --pid " + gone, 1, "",
       "brevdesk: no process " + gone + " runs: nothing would take the answer\n"},
      {"answer-file /tmp/a.txt --pid 2147483647", 1, "",
       "brevdesk: no process 2147483647 runs: nothing would take the answer\n"},
      {"answer-colour FF8000 --pid 4294967295", 1, "",
       "brevdesk: no process 4294967295 runs: nothing would take the answer\n"},
      {"answer-font Verdana,9,italic --pid 4294967294", 1, "",
       "brevdesk: no process 4294967294 runs: nothing would take the answer\n"},
      {"answer-colour ff8000 --pid " + me, 0,
       "queued: \"ff8000\" answers the next colour dialog of process " + me + " within 30 s\n", ""},
      {"answer-font Verdana,10.5,italic,underline --pid " + me, 0,
       "queued: \"Verdana,10.5,italic,underline\" answers the next font dialog of process " + me +
           " within 30 s\n",
       ""},
      {"answer-font '' --pid " + me, 0,
       "queued: \"\" (cancel) answers the next font dialog of process " + me + " within 30 s\n",
       ""},
  };
  size_t queued = desk::PendingAnswers().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const DeskRun run = RunBrevdesk(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    if (c.status == 0) ++queued;
    EXPECT_EQ(desk::PendingAnswers().size(), queued);
  }
  // The dialogs take them as queued.
  uint32_t custom[16] = {};
  ChooseColorInfo cc;
  cc.customColors = custom;
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.result, 0x000080FFu);
  LogFont lf;
  ChooseFontInfo cf;
  cf.logFont = &lf;
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(std::u16string(lf.faceName), u"Verdana");
  EXPECT_EQ(cf.pointSize, 105);
  EXPECT_EQ(lf.italic, 1);
  EXPECT_EQ(lf.underline, 1);
  EXPECT_FALSE(ChooseFont(&cf));  // "" cancels
  EXPECT_TRUE(desk::PendingAnswers().empty());
}

}  // namespace
