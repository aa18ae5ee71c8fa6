/*
 * Tests the command-line splitter against fixed cases, checks that SYS_AppendArgument builds lines
 * that split back into the same vector, and starts a real program through PROC_StartCommandLine.
 * Split is the shared helper: it runs SYS_SplitCommandLine on a guarded copy and returns the
 * pieces as strings. The start tests use a fixture that creates a unique folder under /tmp and
 * removes it after each test, so output files and made-up program paths never collide.
 */
#include "platform/system/sys_command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/sys_process.h"

namespace {

// Returns the split arguments and records a test failure if the call returns NULL, writes past the
// terminator or leaves the array without its closing NULL entry.
std::vector<std::string> Split(const std::string& text, size_t* arrayBytes = nullptr) {
  // A copy with guard bytes after the terminator, to see that nothing is written past it.
  std::string buffer = text + std::string(1, '\0') + "GUARD";
  // Starts at -1 so the comparison shows that the call really set the count.
  int32_t count = -1;
  char** parts = SYS_SplitCommandLine(buffer.data(), &count);
  EXPECT_NE(parts, nullptr);
  // The splitter sees only text up to the first zero byte, so the five bytes after it must still
  // read GUARD.
  EXPECT_EQ(buffer.substr(text.size() + 1), "GUARD");
  std::vector<std::string> out;
  if (parts == nullptr) return out;
  for (int32_t i = 0; i < count; ++i) out.emplace_back(parts[i]);
  // The array holds count pointers plus one NULL entry, so indexing by count is in range.
  EXPECT_EQ(parts[count], nullptr);
  if (arrayBytes) *arrayBytes = count;
  std::free(parts);
  return out;
}

struct SplitCase {
  const char* label;
  const char* text;
  std::vector<std::string> args;
};

// Each case is traced by hand. For example, in a\\"b c" the run of two backslashes before the
// quote gives one backslash, and the even run leaves the quote to open a quoted section that runs
// to the final quote, giving the single argument a\b c.
TEST(SysCommandLineTest, SplitsByTheQuotingRules) {
  const SplitCase cases[] = {
      {"empty line", "", {}},
      {"blanks and tabs only", " \t  ", {}},
      {"blanks around", "  a\tb  ", {"a", "b"}},
      {"quoted blank joins", "a\" \"b", {"a b"}},
      {"doubled quote inside a quoted section", "\"a\"\"b c\"", {"ab c"}},
      {"two backslashes then quote", "a\\\\\"b c\"", {"a\\b c"}},
      {"one backslash then quote", "a\\\"b", {"a\"b"}},
      {"three backslashes then quote", "\\\\\\\"x", {"\\\"x"}},
      {"backslashes without quote", "C:\\a\\\\b", {"C:\\a\\\\b"}},
      {"lone pair of quotes", "\"\"", {""}},
      {"pair of quotes among others", "a \"\" b", {"a", "", "b"}},
      {"opening quote last", "a \"", {"a", ""}},
      {"closing quote last", "\"a b\"", {"a b"}},
      {"quote closes, then text", "\"a\"b c", {"ab", "c"}},
      {"option and path", "-if \"Z:\\tmp\\my config.ini\"", {"-if", "Z:\\tmp\\my config.ini"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Split(c.text), c.args) << c.label;
  }
}

// The count is cleared even when the text is NULL, so a stale value such as 7 never survives.
TEST(SysCommandLineTest, NullTextGivesNothing) {
  int32_t count = 7;
  EXPECT_EQ(SYS_SplitCommandLine(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);
}

// The vectors hold the hard inputs: empty arguments, trailing backslash runs that meet the closing
// quote, a lone tab, quotes inside arguments and a non-ASCII byte, which must pass through
// unchanged.
TEST(SysCommandLineTest, AppendedArgumentsSplitBack) {
  const std::vector<std::vector<std::string>> vectors = {
      {"plain", "two words", ""},
      {"a\"b", "end\\", "end\\\\", "\\\"", "x\\y\\\"z"},
      {"\t", "\"\"", "a \" b", "C:\\Program Files\\"},
      {"caf\xE9", "-path:\"Z:\\x\\y.exe\"", "-pid:1234"},
  };
  for (const auto& v : vectors) {
    std::string line;
    for (const auto& a : v) SYS_AppendArgument(&line, a);
    EXPECT_EQ(Split(line), v) << line;
  }
}

// Gives each start test a fresh folder; mkdtemp replaces the six X characters in place, which is
// why the pattern is a writable array.
class StartCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brev-cmdline-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// The script writes each of its arguments followed by a bar into the file named by $0, so the
// output shows how many arguments arrived and what each one held.
TEST_F(StartCommandLineTest, StartsTheProgramWithItsArguments) {
  // /bin/sh is only the program under test here; the start itself uses no shell.
  std::filesystem::path out = dir_ / "out.txt";
  std::string line;
  SYS_AppendArgument(&line, "/bin/sh");
  SYS_AppendArgument(&line, "-c");
  SYS_AppendArgument(&line, "printf '%s|' \"$@\" > \"$0\"");
  SYS_AppendArgument(&line, out.string());
  SYS_AppendArgument(&line, "one two");
  SYS_AppendArgument(&line, "q\"uote");
  SysProcess* process = nullptr;
  ASSERT_EQ(PROC_StartCommandLine(line.c_str(), &process), kSysStartOk);
  int32_t code = -1;
  ASSERT_EQ(PROC_Wait(process, &code), 0);
  EXPECT_EQ(code, 0);
  PROC_Free(process);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The blank and the quote survived inside single arguments, so quoting through the line and
  // splitting in the starter agree.
  EXPECT_EQ(text, "one two|q\"uote|");
}

// Each line maps one failure to its Win32 number.
TEST_F(StartCommandLineTest, ReportsWin32Errors) {
  // The path starts with a slash, so it is used as a POSIX path and the missing file is reported
  // as file not found.
  EXPECT_EQ(PROC_StartCommandLine((dir_ / "missing.exe").c_str(), nullptr), kSysStartFileNotFound);
  // A line of blanks splits into zero arguments, which counts as an invalid parameter.
  EXPECT_EQ(PROC_StartCommandLine("   ", nullptr), kSysStartInvalidParameter);
  EXPECT_EQ(PROC_StartCommandLine(nullptr, nullptr), kSysStartInvalidParameter);
  std::filesystem::path plain = dir_ / "plain.txt";
  std::ofstream(plain) << "not a program";
  // The file is created without execute permission, so starting it is denied.
  EXPECT_EQ(PROC_StartCommandLine(plain.c_str(), nullptr), kSysStartAccessDenied);
}

}  // namespace
