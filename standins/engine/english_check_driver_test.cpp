// The English text check end to end: the driver program, run as its own process, loads the
// sample installation's engine stand-in, Anglomorph and the sibling stand-ins and checks text
// files paragraph by paragraph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

struct DriverRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs the driver over a file (its own data, runtime and temporary folders are this program's).
DriverRun Drive(const std::string& file, const std::string& arguments = "") {
  const std::string command = std::string("'") + ENGLISH_CHECK_DRIVER + "' '" +
                              sample_installation::Folder().string() + "' '" + file + "' " +
                              arguments;
  DriverRun run;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return run;
  char buffer[4096];
  std::string text;
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  run.status = pclose(out);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

// The error lines as "<paragraph> <word> <code> <offset> <length>".
std::vector<std::string> Errors(const DriverRun& run) {
  std::vector<std::string> out;
  for (const std::string& line : run.lines) {
    if (line.rfind("E ", 0) != 0) continue;
    std::istringstream fields(line.substr(2));
    std::string paragraph, word, position, offset, length;
    std::getline(fields, paragraph, '\t');
    std::getline(fields, word, '\t');
    std::getline(fields, position, '\t');
    std::getline(fields, offset, '\t');
    std::getline(fields, length, '\t');
    out.push_back(paragraph + " " + word + " " + position.substr(position.find(':') + 1) + " " +
                  offset + " " + length);
  }
  return out;
}

int Count(const DriverRun& run, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : run.lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

std::string Planted() { return std::string(ENGLISH_CHECK_TESTDATA) + "/planted.txt"; }

TEST(EnglishCheckDriver, ReportsThePlantedErrors) {
  const DriverRun run = Drive(Planted());
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> errors = Errors(run);
  // Paragraph, word, code, offset in the paragraph, length (Windows-1252 bytes).
  const std::vector<std::string> expected = {
      "0 teh 7 15 3", "1 the 41 14 3", "1 brwad 7 38 5", "2 12\xE8me 25 8 5", "2 NEw 7 35 3",
  };
  for (const std::string& e : expected)
    EXPECT_NE(std::find(errors.begin(), errors.end(), e), errors.end()) << e;
  // Known words are never reported.
  for (const std::string& e : errors) {
    for (const char* known :
         {" cat ", " mat ", " sunny ", " walked ", " shop ", " dog ", " caf\xE9 "})
      EXPECT_EQ(e.find(known), std::string::npos) << e;
  }
  EXPECT_EQ(Count(run, "G "), 0);  // no grammar without the option
  EXPECT_EQ(run.lines.back().rfind("words 34 errors ", 0), 0u) << run.lines.back();
}

TEST(EnglishCheckDriver, GrammarModeHandsEverySentenceToTheGrammarModule) {
  const DriverRun run = Drive(Planted(), "--grammar");
  ASSERT_EQ(run.status, 0);
  // Two sentences, two (joined by a line feed inside the paragraph), one.
  EXPECT_EQ(Count(run, "G 0\t"), 2);
  EXPECT_EQ(Count(run, "G 1\t"), 2);
  EXPECT_EQ(Count(run, "G 2\t"), 1);
  bool firstSentence = false;
  for (const std::string& line : run.lines)
    firstSentence |= line.find("words=The|cat|sat|on|teh|mat") != std::string::npos;
  EXPECT_TRUE(firstSentence);
  // The spelling errors are still reported.
  const std::vector<std::string> errors = Errors(run);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "0 teh 7 15 3"), errors.end());
}

TEST(EnglishCheckDriver, DeclinedErrorLinesAreNotCounted) {
  const DriverRun run = Drive(Planted(), "--script 'mEL 0'");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Count(run, "E "), 0);
  EXPECT_EQ(run.lines.back(), "words 34 errors 0");
}

TEST(EnglishCheckDriver, ChecksTheGplText) {
  const std::string gpl = "/usr/share/common-licenses/GPL-3";
  if (!std::filesystem::exists(gpl)) GTEST_SKIP() << "no " << gpl;
  const DriverRun run = Drive(gpl);
  ASSERT_EQ(run.status, 0);
  long words = 0, errors = -1;
  ASSERT_EQ(std::sscanf(run.lines.back().c_str(), "words %ld errors %ld", &words, &errors), 2)
      << run.lines.back();
  EXPECT_GT(words, 5000);
  EXPECT_GE(errors, 0);
  // The sample lexicon is small and keeps capitals as written: many words are reported, but
  // never most of them.
  EXPECT_LT(errors, words / 2);
  EXPECT_EQ(Count(run, "E "), errors);
}

}  // namespace
