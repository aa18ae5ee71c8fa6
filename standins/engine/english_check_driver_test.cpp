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
      "0 teh 7 15 3", "1 the 41 14 3", "1 brwad 7 38 5", "2 12\xE8me 25 8 5",
      "2 NEw 31 35 3",  // a known word with a capital inside: mixed capitals, not unknown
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

// The lines of a run that begin with the prefix, the prefix left out.
std::vector<std::string> Lines(const DriverRun& run, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : run.lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// Script lines as driver arguments.
std::string Script(const std::vector<std::string>& lines) {
  std::string arguments;
  for (const std::string& line : lines) arguments += " --script '" + line + "'";
  return arguments;
}

TEST(EnglishCheckDriver, TheGrammarModuleEditsTheSentenceTable) {
  const DriverRun plain = Drive(Planted(), "--grammar");
  ASSERT_EQ(plain.status, 0);
  // The first sentence, "The cat sat on teh mat.", is edited during its GrVe call; its answer
  // counts 3 errors, 2 of the second kind and 1 withdrawn.
  const DriverRun run = Drive(Planted(), "--grammar" + Script({
                                                           "Gram.GrVe 0x01020003",
                                                           "Gram.GrVe 0",
                                                           "[gram edits]",
                                                           "1 FWMy 4 0 020000000101020304",
                                                           "1 grWM 6 1 22 23 0",
                                                           "1 grWM 1 2 - 7 0",
                                                           "1 FWMy 9 0 0100000000",
                                                           "1 grWM 9 1 0 1 0",
                                                           "1 FWMy 0 0 0100000000 -1",
                                                           "1 FWMy 0 0 block 255 7",
                                                           "1 FWMy 1 0 block 255 9",
                                                       }));
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> edits = Lines(run, "M 0\t");
  ASSERT_EQ(edits.size(), 9u);
  // Each edit's answer: done, refusals of a foreign record, an index past the table and a
  // negative length, and two blocks that make the analysis buffer grow.
  const std::vector<std::string> answers = {"-> 1", "-> 1",  "-> 1", "-> -2",
                                            "-> 0", "-> -1", "-> 1", "-> 1"};
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_NE(edits[i].find(answers[i]), std::string::npos) << edits[i];
  // The table after the edits: "cat" handed its span to "The", a record for the full stop
  // after "mat" with an empty block before the stop's separator, and the new blocks.
  const std::string& table = edits.back();
  EXPECT_NE(table.find("count=6 words=The cat|sat|on|teh|mat|. spans=0+7|8+3|12+2|15+3|19+3|22+1 "),
            std::string::npos)
      << table;
  // A block of 255 records: its count, then 1020 bytes of the fill.
  auto big = [](const char* fill) {
    std::string hex = "FF";
    for (int i = 0; i < 255 * 4; ++i) hex += fill;
    return hex;
  };
  const std::string big7 = big("07"), big9 = big("09");
  EXPECT_EQ(table.find("bytes=" + big7 + " " + big9 + " "), table.find("bytes="))
      << table.substr(0, 200);
  EXPECT_NE(table.find(" 020000000101020304 "), std::string::npos);
  EXPECT_NE(table.find(" 0100000000 FF2E "), std::string::npos);
  // The check goes on as before: the next sentences, their error lines and their words.
  EXPECT_EQ(Lines(run, "G "), Lines(plain, "G "));
  EXPECT_EQ(Errors(run), Errors(plain));
  long words = 0, errors = 0, plainErrors = 0;
  ASSERT_EQ(std::sscanf(plain.lines.back().c_str(), "words %ld errors %ld", &words, &plainErrors),
            2);
  ASSERT_EQ(std::sscanf(run.lines.back().c_str(), "words %ld errors %ld", &words, &errors), 2);
  EXPECT_EQ(errors, plainErrors + 3 - 1);
}

TEST(EnglishCheckDriver, TheTypographyModuleChangesTheTextsLength) {
  // In the first paragraph, "The cat sat on teh mat. It was a sunny day.", the module puts an
  // x before "teh" and takes the last two characters away ("day." becomes "da").
  const DriverRun run = Drive(Planted(), "--typography" + Script({
                                                              "Typo.TyIn 1",
                                                              "[typo edits]",
                                                              "1 insert 15 78",
                                                              "1 delete 42 2",
                                                          }));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run, "Y 0\t"), (std::vector<std::string>{"Typo.edit insert 15 78 -> 1",
                                                           "Typo.edit delete 42 2 -> -2"}));
  const std::vector<std::string> errors = Errors(run);
  // The words after each change are read where they now are, and nothing past the new end.
  // ("da" is the lexicon's DA written in lower case: it needs capitals.)
  for (const char* e : {"0 xteh 7 15 4", "0 da 35 40 2"})
    EXPECT_NE(std::find(errors.begin(), errors.end(), e), errors.end()) << e;
  for (const std::string& e : errors) {
    EXPECT_EQ(e.rfind("0 teh ", 0), std::string::npos) << e;
    EXPECT_EQ(e.find("day"), std::string::npos) << e;
    EXPECT_EQ(e.find("xx"), std::string::npos) << e;  // the room after the text
  }
  // The other paragraphs are checked as without the module.
  EXPECT_NE(std::find(errors.begin(), errors.end(), "1 brwad 7 38 5"), errors.end());
}

TEST(EnglishCheckDriver, TheOutsideCallsComeInTheirOrder) {
  const DriverRun run =
      Drive(std::string(ENGLISH_CHECK_TESTDATA) + "/order.txt",
            "--grammar --typography --calls" + Script({"Typo.TyIn 1", "Typo.VaEr 0"}));
  ASSERT_EQ(run.status, 0);
  // The check's calls of the engine and the sibling stand-ins, after the module's start; runs
  // of TyVe as one "Typo.TyVe*<n>".
  std::vector<std::string> calls;
  bool started = false;
  for (const std::string& line : Lines(run, "C 0\t")) {
    started |= line.rfind("module sDLL", 0) == 0;
    std::string name = line.substr(0, line.find(' '));
    if (name == "mEL" && line.rfind("mEL mode", 0) == 0) name = line.substr(0, 10);
    if (name == "ifXR") name = line.substr(0, 7);
    static const char* const kept[] = {"ifXR 42",    "InTm",      "Gram.oDLL", "Gram.GrIS",
                                       "mEL mode 1", "mEL",       "Typo.oDLL", "Typo.TyIn",
                                       "Typo.TyVe",  "Typo.VaEr", "A2BP",      "IdTm",
                                       "Gram.GrVe",  "Typo.TyEn", "Gram.GrES"};
    if (!started || std::find(std::begin(kept), std::end(kept), name) == std::end(kept)) continue;
    if (name == "Typo.TyVe" && !calls.empty() && calls.back().rfind("Typo.TyVe", 0) == 0) {
      const size_t star = calls.back().find('*');
      const int n = star == std::string::npos ? 1 : std::stoi(calls.back().substr(star + 1));
      calls.back() = "Typo.TyVe*" + std::to_string(n + 1);
      continue;
    }
    calls.push_back(name);
  }
  // "the cat sat on teh mat and the dog sat on the mat too. A dog.": the start, TyVe between
  // words, the unknown "teh" validated then reported, IdTm after the tenth word, GrVe at each
  // sentence end (the bracket of the second opened first), then TyEn and GrES.
  const std::vector<std::string> expected = {
      "ifXR 42",   "InTm",        "Gram.oDLL", "Gram.GrIS", "mEL mode 1", "Typo.oDLL",
      "Typo.TyIn", "Typo.TyVe*5", "Typo.VaEr", "mEL",       "A2BP",       "Typo.TyVe*6",
      "IdTm",      "Typo.TyVe*3", "Gram.GrVe", "Typo.TyVe", "mEL mode 1", "Typo.TyVe",
      "Gram.GrVe", "Typo.TyEn",   "Gram.GrES"};
  EXPECT_EQ(calls, expected);
}

TEST(EnglishCheckDriver, ARefusedAppendIsNotCountedAndEndsTheCheck) {
  // The engine appends the first error line and refuses every later one.
  const DriverRun run = Drive(Planted(), Script({"A2BP 0", "A2BP -4"}));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Count(run, "E "), 1);
  long words = 0, errors = -1;
  ASSERT_EQ(std::sscanf(run.lines.back().c_str(), "words %ld errors %ld", &words, &errors), 2);
  EXPECT_EQ(errors, 1);
  // Each paragraph's check ended after the word whose line was refused.
  EXPECT_LT(words, 34);
}

}  // namespace

// An address that ends the text is read no further than the text: the engine's buffer holds
// letters after it (room for insertions), which are not the address's. Followed by more text or
// ending it, the address is left alone and the words around it are checked.
TEST(EnglishCheckDriver, AnAddressEndingTheTextIsReadNoFurtherThanItsEnd) {
  const std::string file = std::string(std::getenv("TMPDIR")) + "/addresses-at-the-end.txt";
  struct Case {
    const char* text;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"Visit example.com", {}},
      {"Visit example.com today.", {}},
      {"Mail teh@example.org", {}},
      {"Mail teh@example.org now.", {}},
      {"See https://example.org/a/teh", {}},
      {"Mail teh now", {"0 teh 7 5 3"}},
  };
  for (const Case& c : cases) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(c.text, out);
    std::fclose(out);
    const DriverRun run = Drive(file);
    ASSERT_EQ(run.status, 0) << c.text;
    EXPECT_EQ(Errors(run), c.errors) << c.text;
  }
  std::remove(file.c_str());
}
