/*
 * Exercises the trace log in three ways. The first test covers line formatting, nesting, the
 * 512-byte cut and the difference between continuing and restarting a log. The second places the
 * log beside a loaded module and shows that lines are lost once the file is deleted. The third has
 * two helper processes write 300 lines each into one file at the same time, and checks that no
 * line is torn.
 */
#include "adapters/framework/adapter_log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/framework/framework_test_env.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"

extern char** environ;

namespace {

using namespace framework_testing;

TEST(AdapterLogTest, PlainEntryAndExitLines) {
  const std::string file = NewFolder("log1") + "/trace.log";
  // A nonzero answer means the named mutex was made, which every later write needs.
  ASSERT_NE(ADAPT_LogStart(nullptr, Win(file).c_str()), 0u);
  ADAPT_LogLine("plain %d", 5);
  ADAPT_LogEnter("open %s", "x");
  ADAPT_LogEnter("stage");
  ADAPT_LogLeave();
  ADAPT_LogLeave();
  ADAPT_LogLeave();  // at level 0 it stays there
  ADAPT_LogEnter("again");
  ADAPT_LogLeave();
  // 600 bytes of text are cut to the 512-byte limit before CR LF is added.
  ADAPT_LogLine("%s", std::string(600, 'a').c_str());
  EXPECT_EQ(ReadAll(file),
            "plain 5\r\n(0) open x\r\n  (1) stage\r\n  (1) OK\r\n(0) OK\r\n(0) OK\r\n"
            "(0) again\r\n(0) OK\r\n" +
                std::string(512, 'a') + "\r\n");

  // Continuing keeps the contents; starting again empties the file.
  ADAPT_LogContinue(nullptr, Win(file).c_str());
  ADAPT_LogLine("more");
  // Only the last six bytes are checked: "more" plus CR LF after what was already there.
  EXPECT_EQ(ReadAll(file).substr(ReadAll(file).size() - 6), "more\r\n");
  ADAPT_LogStart(nullptr, Win(file).c_str());
  EXPECT_EQ(ReadAll(file), "");
  ADAPT_LogLine("fresh");
  EXPECT_EQ(ReadAll(file), "fresh\r\n");
}

TEST(AdapterLogTest, BesideTheModuleAndLostWhenTheFileIsGone) {
  const std::string folder = NewFolder("log2");
  std::filesystem::copy_file(std::string(FRAMEWORK_FIXTURES) + "/plain.dll", folder + "/mod.dll");
  SysPath* path = PATH_FromUtf8(Win(folder + "/mod.dll").c_str());
  SysLibrary* module = DLIB_Load(path);
  PATH_Free(path);
  ASSERT_NE(module, nullptr);
  // The module's handle makes the log file land in the copied DLL's folder.
  ADAPT_LogStart(DLIB_GetHandle(module), "Trace.log");
  ADAPT_LogLine("beside");
  EXPECT_EQ(ReadAll(folder + "/Trace.log"), "beside\r\n");
  // A file that went away loses the line (and does not come back by itself).
  std::filesystem::remove(folder + "/Trace.log");
  ADAPT_LogLine("lost");
  EXPECT_FALSE(std::filesystem::exists(folder + "/Trace.log"));
  DLIB_Unload(module);
}

TEST(AdapterLogTest, TwoProcessesNeverTearALine) {
  const std::string file = NewFolder("log3") + "/shared.log";
  ADAPT_LogStart(nullptr, Win(file).c_str());
  const std::string win = Win(file);
  std::vector<pid_t> children;
  for (const char* tag : {"A", "B"}) {
    // Each helper gets the shared file, its tag letter and the count of lines it must write.
    const char* args[] = {FRAMEWORK_LOG_HELPER, win.c_str(), tag, "300", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, FRAMEWORK_LOG_HELPER, nullptr, nullptr, const_cast<char**>(args),
                          environ),
              0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(ReadAll(file));
  std::string line;
  int count[2] = {0, 0};
  while (std::getline(lines, line)) {
    // getline strips only the LF, so each line keeps its CR: 7 leading bytes plus 36 characters
    // plus CR make 44.
    ASSERT_EQ(line.size(), 44u) << line;
    EXPECT_EQ(line.substr(7), "0123456789abcdefghijklmnopqrstuvwxyz\r");
    ASSERT_TRUE(line[0] == 'A' || line[0] == 'B') << line;
    // The first byte is the writer's tag, and each tag must appear exactly 300 times.
    ++count[line[0] - 'A'];
  }
  EXPECT_EQ(count[0], 300);
  EXPECT_EQ(count[1], 300);
}

}  // namespace
