// The debugger output's sink: each line stamped with the time and the process, the text as
// the caller wrote it.
#include "standins/debugout/debugout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "standins/debugout/debugout_test.h"

namespace {

// The whole file as bytes. A file that does not exist gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so each test gets a fresh folder. The variable is read
    // again on every Write, so setting it here is enough to route the output.
    std::string dir = (std::filesystem::temp_directory_path() / "brevdbg.XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    sink_ = dir_ + "/debug.txt";
    setenv("BREVORAN_DEBUG_OUTPUT", sink_.c_str(), 1);
  }
  void TearDown() override {
    // Unset so that later tests in the process drop their lines instead of writing into a removed
    // folder.
    unsetenv("BREVORAN_DEBUG_OUTPUT");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_, sink_;
};

TEST_F(DebugOutputTest, EachLineIsStampedWithTheTimeAndTheProcess) {
  // Two-digit hours, minutes and seconds, three-digit milliseconds, then this process's id.
  const std::string stamp = R"(\d\d:\d\d:\d\d\.\d\d\d pid )" + std::to_string(getpid()) + ": ";
  struct Case {
    const char* label;
    const char* text;
    std::string expected;  // a pattern
  };
  const Case cases[] = {
      {"one line", "[BM] started\n", stamp + R"(\[BM\] started\n)"},
      {"two lines in one write", "[IPC] a\n[IPC] b\n", stamp + "\\[IPC\\] a\\n" + stamp +
                                                           "\\[IPC\\] b\\n"},
      {"an empty line", "\n", stamp + "\\n"},
      {"no line feed", "[BM] cut", stamp + R"(\[BM\] cut)"},
  };
  for (const Case& c : cases) {
    // The sink is opened for appending, so it is removed before each case to hold only that case's
    // output.
    std::filesystem::remove(sink_);
    debugout::test::StartCapture();
    debugout::Write(c.text);
    // What the caller handed over is kept as it was.
    EXPECT_EQ(debugout::test::StopCapture(), std::vector<std::string>{c.text}) << c.label;
    // regex_match must match the whole file: one stamp before each line, and a text with no line
    // feed still gets its stamp.
    const std::string written = ReadAll(sink_);
    EXPECT_TRUE(std::regex_match(written, std::regex(c.expected))) << c.label << ": " << written;
  }
}

TEST_F(DebugOutputTest, NothingIsWrittenWithoutASink) {
  // This overrides SetUp's setting. With no sink the line is dropped, and the file is never
  // created.
  unsetenv("BREVORAN_DEBUG_OUTPUT");
  debugout::Write("[BM] dropped\n");
  EXPECT_FALSE(std::filesystem::exists(sink_));
}

}  // namespace
