/*
 * Checks the scenario runner end to end: parsing with escapes and comments, the transcript's byte
 * spelling, and a Runner driven by a fake client whose verbs show message boxes and popup menus.
 * The last test exercises the wait-log and wait-window verbs, using files kept under private test
 * folders.
 */
#include "standins/hosts/mailsim/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

namespace {

namespace fs = std::filesystem;
using namespace winsys;

// Set up during static initialisation, so every test can place its transcript and engine log under
// gFolders->root().
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

TEST(ScenarioTest, StepsAreReadWithTheirEscapesAndCommentsLeftOut) {
  std::vector<mailsim::Step> steps;
  std::string error;
  ASSERT_TRUE(mailsim::ParseScenario(
      "# a comment\n\ncompose <p>Helo\\nJean</p>\r\n  choose V\\xE9rifier\nquit", &steps, &error));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].verb, "compose");
  EXPECT_EQ(steps[0].argument, "<p>Helo\nJean</p>");
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[1].verb, "choose");
  EXPECT_EQ(steps[1].argument, "V\xE9rifier");
  EXPECT_EQ(steps[2].verb, "quit");
  EXPECT_EQ(steps[2].argument, "");
  for (const char* bad : {"edit a\\q\n", "edit a\\x4\n", "edit trailing\\"}) {
    EXPECT_FALSE(mailsim::ParseScenario(std::string("quit\n") + bad, &steps, &error)) << bad;
    EXPECT_EQ(error, "line 2: bad escape") << bad;
  }
}

TEST(ScenarioTest, TranscriptSpellingOfBytesAndWideTexts) {
  // The backslash, CR, LF and the byte 0xE9 each become \xHH, while '~' (0x7E) stays as it is.
  EXPECT_EQ(mailsim::Escaped("a\\b\r\n\xE9~"), "a\\x5Cb\\x0D\\x0A\\xE9~");
  EXPECT_EQ(mailsim::Utf8Of(u"Caf\u00e9 \u2022 \U0001F600"),
            "Caf\xC3\xA9 \xE2\x80\xA2 \xF0\x9F\x98\x80");
}

// A client whose verbs show what the runner must report: a question and a popup menu.
class FakeClient : public mailsim::Client {
 public:
  Window HostWindow() override { return 0; }
  bool Perform(const mailsim::Step& step, mailsim::Transcript& out) override {
    if (step.verb == "ask") {
      answers.push_back(MessageBox(0, step.argument.c_str(), "Client", MB_YESNO));
      return true;
    }
    if (step.verb == "drop") {
      // Item 11 is at the top level and item 12 sits in the "Outils" submenu, so a choice can be
      // found by text through a submenu.
      Menu menu = CreatePopupMenu();
      Menu sub = CreatePopupMenu();
      AppendMenu(sub, MF_STRING, 12, "&Dictionnaire");
      AppendMenu(menu, MF_STRING, 11, "V\xE9&rifier");
      AppendMenu(menu, MF_POPUP, sub, "Outils");
      chosen.push_back(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, Owner(), nullptr));
      DestroyMenu(menu);
      return true;
    }
    if (step.verb == "fail") {
      out.Line("error failed on purpose");
      return true;
    }
    return false;
  }
  void Describe(mailsim::Transcript& out) override {
    out.Line("shows " + std::to_string(++described));
  }
  // The static window is created only on the first call and is then shared by every drop.
  static Window Owner() {
    WndClass wc;
    wc.proc = &DefWindowProc;
    wc.className = "MailsimScenarioOwner";
    RegisterClass(wc);
    static const Window owner =
        CreateWindow(0, "MailsimScenarioOwner", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
    return owner;
  }
  std::vector<int> answers, chosen;
  int described = 0;
};

TEST(ScenarioTest, RunnerAnswersQuestionsAndPopupsAndReportsEachStep) {
  const fs::path path = fs::path(gFolders->root()) / "transcript.txt";
  std::vector<mailsim::Step> steps;
  std::string error;
  // The step after quit is never played. Choices are queued in the order the drops consume them.
  ASSERT_TRUE(mailsim::ParseScenario(
      "ask Remplacer ?\nanswer 7\nask Encore ?\nchoose Dictionnaire\nchoose V\xE9rifier\n"
      "drop\ndrop\ndrop\nfrobnicate\nfail\npump 5\nquit\nask never\n",
      &steps, &error));
  FakeClient client;
  int failed = 0;
  {
    mailsim::Transcript transcript(path.string());
    mailsim::Runner runner(client, transcript, mailsim::ProgramDescription{});
    failed = runner.Run(steps);
  }
  // The first two drops answer 12, then 11, from the queue. The third finds it empty and answers
  // 0.
  EXPECT_EQ(failed, 2) << "the unknown verb and the client's failure";
  EXPECT_EQ(client.answers, (std::vector<int>{IDYES, IDNO}))
      << "the default button unless an answer is queued";
  EXPECT_EQ(client.chosen, (std::vector<int>{12, 11, 0})) << "by text in submenus, in order";
  // Describe runs after steps 1 to 12, quit included.
  EXPECT_EQ(client.described, 12) << "after each step up to quit";
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> expected = {
      "step 1 ask Remplacer ?",
      "question 4 \"Remplacer ?\" -> 6",
      "shows 1",
      "step 2 answer 7",
      "shows 2",
      "step 3 ask Encore ?",
      "question 4 \"Encore ?\" -> 7",
      "shows 3",
      "step 4 choose Dictionnaire",
      "shows 4",
      "step 5 choose V\\xE9rifier",
      "shows 5",
      "step 6 drop",
      "popup \"V\\xE9&rifier\" \"Outils >\" -> 12",
      "shows 6",
      "step 7 drop",
      "popup \"V\\xE9&rifier\" \"Outils >\" -> 11",
      "shows 7",
      "step 8 drop",
      "popup \"V\\xE9&rifier\" \"Outils >\" -> 0",
      "shows 8",
      "step 9 frobnicate",
      "error unknown verb frobnicate",
      "shows 9",
      "step 10 fail",
      "error failed on purpose",
      "shows 10",
      "step 11 pump 5",
      "shows 11",
      "step 12 quit",
      "shows 12",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ScenarioTest, WaitsForEngineLogLinesAndForWindowsThatComeAndGo) {
  // The log starts with one line that matches the prefix, so the first wait-log succeeds without
  // pumping.
  setenv("BREVORAN_ENGINE_LOG", (fs::path(gFolders->root()) / "engine.log").c_str(), 1);
  std::ofstream(fs::path(gFolders->root()) / "engine.log") << "mail check document 0\n";
  std::vector<mailsim::Step> steps = {{1, "wait-log", "mail check "}};
  FakeClient client;
  mailsim::Transcript transcript("");
  mailsim::Runner runner(client, transcript, mailsim::ProgramDescription{});
  EXPECT_EQ(runner.Run(steps), 0) << "the line is there";
  // A client's window that comes and goes is waited for whole.
  WndClass wc;
  wc.proc = &DefWindowProc;
  wc.className = "MailsimScenarioUtility";
  RegisterClass(wc);
  const Window utility =
      CreateWindow(0, "MailsimScenarioUtility", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  // The posted WM_CLOSE stays queued until the runner's loop dispatches it. So wait-window first
  // finds the window, and the window is then expected to be gone.
  PostMessage(utility, WM_CLOSE, 0, 0);
  std::vector<mailsim::Step> more = {{1, "wait-window", "MailsimScenarioUtility"}};
  EXPECT_EQ(runner.Run(more), 0) << "closed by the loop the runner runs";
  EXPECT_FALSE(IsWindow(utility));
  unsetenv("BREVORAN_ENGINE_LOG");
}

}  // namespace
