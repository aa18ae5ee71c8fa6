// The check command end to end: check_demo runs as its own process, in this program's private
// runtime, data and temporary folders, over small texts; its report lines, messages and exit
// statuses are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "standins/testenv/child_wait.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

struct DemoRun {
  int status = -1;
  std::string out, err;
  std::vector<std::string> lines;  // of standard output
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Testdata(const std::string& name) {
  return std::string(CHECK_DEMO_TESTDATA) + "/" + name;
}

// Runs the command line (arguments already quoted for the shell) with standard input from
// `input` (a file) when given.
DemoRun Demo(const std::string& arguments, const std::string& input = "") {
  const std::string tmp = std::getenv("TMPDIR");
  const std::string out = tmp + "/demo.out", err = tmp + "/demo.err";
  std::string command =
      std::string("'") + CHECK_DEMO + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
  if (!input.empty()) command += " <'" + input + "'";
  const int raw = std::system(command.c_str());
  DemoRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

// The first three fields of a report line: position, word, explanation.
std::string Head(const std::string& line) {
  size_t tabs = 0, at = 0;
  while (tabs < 3 && (at = line.find('\t', at)) != std::string::npos) ++tabs, ++at;
  return tabs < 3 ? line : line.substr(0, at - 1);
}
// The suggestions of a report line.
std::vector<std::string> Suggestions(const std::string& line) {
  std::vector<std::string> out;
  const size_t last = line.rfind('\t');
  if (last == std::string::npos) return out;
  std::istringstream in(line.substr(last + 1));
  for (std::string s; std::getline(in, s, ',');) out.push_back(s.substr(s[0] == ' ' ? 1 : 0));
  return out;
}
bool Suggests(const std::string& line, const std::string& word) {
  const std::vector<std::string> all = Suggestions(line);
  return std::find(all.begin(), all.end(), word) != all.end();
}

TEST(CheckDemo, ReportsEachMisspellingAtItsLineAndColumn) {
  const DemoRun run = Demo("'" + Testdata("reports.txt") + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lines.size(), 3u) << run.out;
  // Columns count characters: the curly quotes and the arrow (which Windows-1252 lacks) are
  // one each; a paragraph's line break does not move the next line's numbers.
  EXPECT_EQ(Head(run.lines[0]), "1:28\tteh\tMot inconnu.");
  EXPECT_EQ(Head(run.lines[1]), "3:1\tbrwad\tMot inconnu.");
  EXPECT_EQ(Head(run.lines[2]), "5:28\tmissspelt\tMot inconnu.");
  EXPECT_TRUE(Suggests(run.lines[0], "the")) << run.lines[0];
  EXPECT_TRUE(Suggests(run.lines[2], "misspelt")) << run.lines[2];
  for (const std::string& line : run.lines) EXPECT_LE(Suggestions(line).size(), 5u) << line;
}

// Reports other than unknown words: capitals, a repeated word, an ordinal, a missing space.
// Each comes with its explanation.
TEST(CheckDemo, EachKindOfReportIsExplained) {
  const DemoRun run = Demo("'" + Testdata("capitals.txt") + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> expected = {
      "1:5\tNEw\tMinuscule mal plac\xC3\xA9" "e dans un mot en capitales.",
      "1:18\tparis\tLes majuscules de ce mot sont \xC3\xA0 v\xC3\xA9rifier.",
      "1:37\tnasa\tCe mot s'\xC3\xA9" "crit en capitales.",
      "1:47\ttHe\tMajuscule mal plac\xC3\xA9" "e dans le mot.",
      "2:1\tthe\tMot r\xC3\xA9p\xC3\xA9t\xC3\xA9.",
      "2:18\t2\xC3\xA8me\tOrdinal mal abr\xC3\xA9g\xC3\xA9.",
      "2:31\thello.World\tEspace manquante apr\xC3\xA8s le point.",
  };
  std::vector<std::string> heads;
  for (const std::string& line : run.lines) heads.push_back(Head(line));
  EXPECT_EQ(heads, expected) << run.out;
  EXPECT_TRUE(Suggests(run.lines.at(0), "NEW")) << run.lines.at(0);
  EXPECT_TRUE(Suggests(run.lines.at(2), "NASA")) << run.lines.at(2);
}

std::string WriteTemporary(const std::string& name, const std::string& bytes) {
  const std::string file = std::string(std::getenv("TMPDIR")) + "/" + name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

TEST(CheckDemo, AWindows1252TextIsReadAsSuch) {
  // Not UTF-8: each byte is a character of the module's code page, and the word is printed
  // back as UTF-8.
  const std::string file = WriteTemporary("cp1252.txt", "b\xE9zzq teh\n");
  const DemoRun run = Demo("'" + file + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  ASSERT_EQ(run.lines.size(), 2u) << run.out;
  EXPECT_EQ(Head(run.lines[0]), "1:1\tb\xC3\xA9zzq\tMot inconnu.");
  EXPECT_EQ(Head(run.lines[1]), "1:7\tteh\tMot inconnu.");
}

// A text that is not UTF-8 is read as Windows-1252 and standard error says so, with where its
// first invalid sequence is: the line and column an editor reading it as UTF-8 shows, the
// byte's offset in the file and its value.
TEST(CheckDemo, ATextNotInUtf8SaysWhereItsFirstInvalidSequenceIs) {
  const struct {
    const char* label;
    std::string bytes;
    std::string where;
  } cases[] = {
      {"a Windows-1252 letter", "b\xE9zzq teh\n", "line 1, column 2 (byte offset 1, 0xE9)"},
      {"a stray byte after UTF-8 accents and a CR LF",
       "caf\xC3\xA9 ok\r\nna\xC3\xAFve \xE9t\xE9 teh\n", "line 2, column 7 (byte offset 17, 0xE9)"},
      {"a sequence cut short by the end", "teh \xE2\x80", "line 1, column 5 (byte offset 4, 0xE2)"},
      {"after a byte-order mark",
       "\xEF\xBB\xBF"
       "ab\xFF teh",
       "line 1, column 3 (byte offset 5, 0xFF)"},
  };
  for (const auto& c : cases) {
    const std::string file = WriteTemporary("not-utf8.txt", c.bytes);
    const std::string says = " is not UTF-8: the first invalid sequence is at " + c.where +
                             "; read as Windows-1252\n";
    const DemoRun run = Demo("'" + file + "'");
    EXPECT_EQ(run.status, 1) << c.label << ": " << run.err;
    EXPECT_EQ(run.err, "check-demo: " + file + says) << c.label;
    EXPECT_EQ(Demo("-", file).err, "check-demo: standard input" + says)
        << c.label;
  }
}

// The characters of UTF-8 text (with a byte-order mark or not) as UTF-16, little- or
// big-endian, after its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](uint32_t u) {
    const char high = char(u >> 8), low = char(u & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (size_t p = utf8.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0; p < utf8.size();) {
    const uint8_t c = uint8_t(utf8[p]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t u = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) u = u << 6 | (uint8_t(utf8[p + k]) & 0x3F);
    p += n;
    if (u < 0x10000) {
      unit(u);
    } else {
      unit(0xD800 + ((u - 0x10000) >> 10));
      unit(0xDC00 + ((u - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The same text in another encoding (UTF-8 with a byte-order mark, UTF-16 with one) or with
// other line ends (CR LF, CR alone) gives the same reports at the same places, and nothing on
// standard error.
TEST(CheckDemo, TheSameTextInAnotherEncodingOrWithOtherLineEndsGivesTheSameReports) {
  // Beside the fixture, a character beyond the first 65,536 (two UTF-16 units) before a report.
  const std::string texts[] = {ReadFile(Testdata("reports.txt")),
                               "\xF0\x9D\x92\x9C teh \xE2\x86\x92 brwad\n\nmissspelt\n"};
  for (const std::string& text : texts) {
    const DemoRun utf8 = Demo("'" + WriteTemporary("twin.txt", text) + "'");
    ASSERT_EQ(utf8.status, 1) << utf8.err;
    ASSERT_EQ(utf8.lines.size(), 3u) << utf8.out;
    const std::string crlf = Replaced(text, "\n", "\r\n");
    const struct {
      const char* label;
      std::string bytes;
    } twins[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text},
        {"CR LF line ends", crlf},
        {"CR line ends", Replaced(text, "\n", "\r")},
        {"UTF-16LE", Utf16(text, false)},
        {"UTF-16BE", Utf16(text, true)},
        {"UTF-16LE with CR LF line ends", Utf16(crlf, false)},
    };
    for (const auto& twin : twins) {
      const std::string file = WriteTemporary("twin.txt", twin.bytes);
      const DemoRun run = Demo("'" + file + "'");
      EXPECT_EQ(run.status, 1) << twin.label;
      EXPECT_EQ(run.out, utf8.out) << twin.label;
      EXPECT_EQ(run.err, "") << twin.label;
      EXPECT_EQ(Demo("-", file).out, utf8.out) << twin.label << ", on standard input";
    }
  }
  // The supplementary character is one column.
  const DemoRun run = Demo("'" + WriteTemporary("twin.txt", Utf16(texts[1], false)) + "'");
  ASSERT_EQ(run.lines.size(), 3u) << run.out;
  EXPECT_EQ(Head(run.lines[0]), "1:3\tteh\tMot inconnu.");
  EXPECT_EQ(Head(run.lines[1]), "1:9\tbrwad\tMot inconnu.");
  EXPECT_EQ(Head(run.lines[2]), "3:1\tmissspelt\tMot inconnu.");
}

// UTF-16 that breaks off is refused, with where, and nothing is checked.
TEST(CheckDemo, BrokenUtf16IsRefusedWithWhere) {
  const struct {
    const char* label;
    std::string bytes;
    std::string says;  // after the file name
  } cases[] = {
      {"an odd last byte", std::string("\xFF\xFEt\0e\0h\0\n\0a", 11),
       ": not valid UTF-16LE (it begins with its byte-order mark): an odd last byte at line 2, "
       "column 1 (byte offset 10)\n"},
      {"a high surrogate alone", std::string("\xFE\xFF\0t\0e\xD8\x35\0h", 10),
       ": not valid UTF-16BE (it begins with its byte-order mark): a high surrogate without its "
       "low one at line 1, column 3 (byte offset 6)\n"},
      {"a low surrogate alone", std::string("\xFF\xFE\x1D\xDCt\0", 6),
       ": not valid UTF-16LE (it begins with its byte-order mark): a low surrogate without its "
       "high one at line 1, column 1 (byte offset 2)\n"},
  };
  for (const auto& c : cases) {
    const std::string file = WriteTemporary("broken-utf16.txt", c.bytes);
    const DemoRun run = Demo("'" + file + "'");
    EXPECT_EQ(run.status, 2) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(run.err, "check-demo: " + file + c.says) << c.label;
  }
}

TEST(CheckDemo, StandardInputGivesTheSameReports) {
  const DemoRun file = Demo("'" + Testdata("reports.txt") + "'");
  const DemoRun input = Demo("-", Testdata("reports.txt"));
  EXPECT_EQ(input.status, 1);
  EXPECT_EQ(input.out, file.out);
}

TEST(CheckDemo, ACleanTextReportsNothing) {
  const DemoRun run = Demo("'" + Testdata("clean.txt") + "'");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(CheckDemo, TheDialectChoosesTheLexicon) {
  const DemoRun uk = Demo("--dialect UK '" + Testdata("colour.txt") + "'");
  EXPECT_EQ(uk.status, 0) << uk.out << uk.err;
  const DemoRun us = Demo("--dialect US '" + Testdata("colour.txt") + "'");
  EXPECT_EQ(us.status, 1) << us.err;
  ASSERT_EQ(us.lines.size(), 1u) << us.out;
  EXPECT_EQ(Head(us.lines[0]),
            "1:5\tcolour\tOrthographe britannique : l'orthographe am\xC3\xA9ricaine est attendue.");
  EXPECT_TRUE(Suggests(us.lines[0], "color")) << us.lines[0];
}

// The dialect in any case, joined to its option or not, before or after the file.
TEST(CheckDemo, TheDialectIsReadAsAUserWritesIt) {
  const std::string text = "'" + Testdata("colour.txt") + "'";
  const DemoRun us = Demo("--dialect US " + text);
  ASSERT_EQ(us.status, 1) << us.err;
  for (const std::string& arguments :
       {"--dialect us " + text, text + " --dialect Us", "--dialect=us " + text}) {
    const DemoRun run = Demo(arguments);
    EXPECT_EQ(run.status, 1) << arguments << ": " << run.err;
    EXPECT_EQ(run.out, us.out) << arguments;
  }
  const DemoRun uk = Demo(text + " --dialect=uk");
  EXPECT_EQ(uk.status, 0) << uk.out << uk.err;
}

// Quotations over line breaks, closed before a dash, opened before emphasis marks or in
// typographic quotes, and English ordinals: correct English, reported nowhere; the one
// misspelling inside a quotation is reported where it stands in the file.
TEST(CheckDemo, QuotationsAndOrdinalsOfCorrectEnglishAreNotReported) {
  for (const char* dialect : {"UK", "US"}) {
    const DemoRun run = Demo(std::string("--dialect ") + dialect + " '" +
                             Testdata("quotations.txt") + "'");
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(run.lines.size(), 1u) << dialect << "\n" << run.out;
    EXPECT_EQ(Head(run.lines[0]), "8:1\tgret\tMot inconnu.");
  }
}

// Each lexicon explains the other dialect's spellings as such, and only those: a word both
// dialects write alike (prized, to value) is no dialect form, though SCOWL marks it American
// as the past of prize, to lever (British prise).
TEST(CheckDemo, DialectFormsAreExplainedAsTheOtherSpelling) {
  const std::string british = "Orthographe britannique : l'orthographe am\xC3\xA9ricaine est attendue.";
  const std::string american = "Orthographe am\xC3\xA9ricaine : l'orthographe britannique est attendue.";
  struct Case {
    const char* dialect;
    std::vector<std::string> reports;  // position and word
    const std::string& explanation;
  };
  const Case cases[] = {
      {"US",
       {"1:5\tcolour", "1:19\tcoloured", "1:42\tfavour", "1:58\tneighbour", "2:11\ttravelling",
        "2:28\tquarrelled", "2:43\tequalled", "2:59\twilful", "2:66\tpretence",
        "2:82\tcatalogue"},
       british},
      {"UK",
       {"3:5\tcolor", "3:18\tcolored", "3:26\tcenter", "3:39\ttraveled", "3:51\trealize",
        "3:63\tcatalog"},
       american},
  };
  for (const Case& c : cases) {
    const DemoRun run = Demo(std::string("--dialect ") + c.dialect + " '" +
                             Testdata("dialects.txt") + "'");
    EXPECT_EQ(run.status, 1) << c.dialect << run.err;
    std::vector<std::string> heads;
    for (const std::string& line : run.lines) heads.push_back(Head(line));
    std::vector<std::string> expected;
    for (const std::string& r : c.reports) expected.push_back(r + "\t" + c.explanation);
    EXPECT_EQ(heads, expected) << c.dialect << "\n" << run.out;
  }
}

// Words of older prose, hyphenated words whose parts are words among them, are known with
// either lexicon.
TEST(CheckDemo, WordsOfOlderProseAreKnown) {
  for (const char* dialect : {"UK", "US"}) {
    const DemoRun run = Demo(std::string("--dialect ") + dialect + " '" +
                             Testdata("older_prose.txt") + "'");
    EXPECT_EQ(run.status, 0) << dialect << "\n" << run.out << run.err;
  }
}

TEST(CheckDemo, FollowsTheToolConventions) {
  const std::string text = "'" + Testdata("clean.txt") + "'";
  const struct {
    const char* label;
    std::string arguments;
    int status;
    const char* err;  // the start of standard error
  } cases[] = {
      {"no file", "", 2, "check-demo: no file given\nusage: check-demo"},
      {"unknown option", "--fast " + text, 2, "check-demo: unknown option --fast\nusage:"},
      {"unknown dialect", "--dialect FR " + text, 2, "check-demo: unknown dialect FR (UK or US)"},
      {"dialect without value", "--dialect", 2, "check-demo: --dialect needs a value"},
      {"two files", text + " " + text, 2, "check-demo: one file at a time"},
      {"missing file", "/no/such/file", 2,
       "check-demo: /no/such/file: No such file or directory\n"},
      {"folder", "/", 2, "check-demo: /: "},
      {"--log= without a file", "--log= " + text, 2, "check-demo: --log needs a file"},
      {"an unknown option with a value", "--fast=1 " + text, 2,
       "check-demo: unknown option --fast\nusage:"},
      {"a call log in a folder that does not exist", "--log /no/such/folder/calls.log " + text, 2,
       "check-demo: the call log /no/such/folder/calls.log cannot be written: No such file or "
       "directory\n"},
      {"a call log that is a folder", "--log=/ " + text, 2,
       "check-demo: the call log / cannot be written: Is a directory\n"},
      {"a call log on a device that refuses every write", "--log /dev/full " + text, 2,
       "check-demo: the call log /dev/full cannot be written: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const DemoRun run = Demo(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.label << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.label;
  }
  const DemoRun help = Demo("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: check-demo [--dialect UK|US] [--log FILE] [--] FILE\n", 0),
            0u);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Demo("-h").out, help.out);
}

TEST(CheckDemo, TheCallLogIsWrittenOnlyWhenAsked) {
  namespace fs = std::filesystem;
  const fs::path tmp = std::getenv("TMPDIR");
  const fs::path log = tmp / "calls.log";
  Demo("'" + Testdata("reports.txt") + "'");
  // Its private folder is gone, and no log was left anywhere in ours.
  for (const auto& entry : fs::recursive_directory_iterator(tmp))
    EXPECT_EQ(entry.path().filename().string().find("check-demo"), std::string::npos)
        << entry.path();
  const DemoRun run = Demo("--log '" + log.string() + "' '" + Testdata("reports.txt") + "'");
  EXPECT_EQ(run.status, 1);
  const std::string calls = ReadFile(log.string());
  EXPECT_NE(calls.find("mEL teh "), std::string::npos) << calls.substr(0, 400);
  fs::remove(log);
}

// Every explanation reads its text from the host string lists (myGetIndString in the engine's
// call log): a word reported again, whatever punctuation follows it, is explained once.
TEST(CheckDemo, AWordReportedAgainIsExplainedOnce) {
  namespace fs = std::filesystem;
  const fs::path tmp = std::getenv("TMPDIR");
  auto explanations = [&](const std::string& text, size_t* reports) {
    const fs::path log = tmp / "calls.log";
    fs::remove(log);
    const DemoRun run =
        Demo("--log '" + log.string() + "' '" + WriteTemporary("again.txt", text) + "'");
    EXPECT_EQ(run.status, 1) << run.err;
    *reports = run.lines.size();
    std::istringstream calls(ReadFile(log.string()));
    size_t n = 0;
    for (std::string line; std::getline(calls, line);) n += line.rfind("myGetIndString 30", 0) == 0;
    return n;
  };
  size_t once = 0, again = 0;
  const size_t each = explanations("teh brwad\n", &once);
  const size_t all = explanations("teh, teh. teh; (teh) teh\n\n\"brwad!\" brwad...\nteh\n", &again);
  EXPECT_EQ(once, 2u);
  EXPECT_EQ(again, 8u);
  EXPECT_GT(each, 0u);
  EXPECT_EQ(all, each);
}

// A line, or a paragraph with its line breaks, of more than 1,000,000 characters is refused
// before anything is checked, with the line where it begins; one of exactly 1,000,000 is
// checked. Characters are counted in the text's encoding: two-byte UTF-8 letters count one
// each, but as Windows-1252 (the text is not UTF-8) two. An endless device ends the same way.
TEST(CheckDemo, ALineOrAParagraphTooLongIsRefusedWithWhere) {
  constexpr size_t kLongest = 1000000;
  const std::string longest(kLongest - 4, 'a');
  std::string lines;  // a paragraph of many short lines
  while (lines.size() <= kLongest) lines += "it was a quiet day\n";
  std::string accents;
  for (size_t k = 0; k < kLongest - 4; ++k) accents += "\xC3\xA9";
  const std::string most = " is longer than 1000000 characters, the most a ";
  const struct {
    const char* label;
    std::string text;
    std::string err;  // after "check-demo: " and the file's name
  } cases[] = {
      {"a line", "teh\n\nteh " + longest + "a\nteh\n", ": line 3" + most + "line may have\n"},
      {"a blank line", "teh\n\n" + std::string(kLongest + 1, ' ') + "\nteh\n",
       ": line 3" + most + "line may have\n"},
      {"a paragraph", "teh\n\nteh\n" + lines + "teh\n",
       ": the paragraph that begins at line 3" + most + "paragraph may have\n"},
      {"a paragraph after CR LF line ends", "teh\r\n\r\nteh\r\n" + lines,
       ": the paragraph that begins at line 3" + most + "paragraph may have\n"},
      {"a line read as Windows-1252", "teh\n\xFF\n\n" + accents + "\n",
       " is not UTF-8: the first invalid sequence is at line 2, column 1 (byte offset 4, 0xFF); "
       "read as Windows-1252\ncheck-demo: FILE: line 4" + most + "line may have\n"},
  };
  for (const auto& c : cases) {
    const std::string file = WriteTemporary("long.txt", c.text);
    const std::string err = "check-demo: " + file + Replaced(c.err, "FILE", file);
    const DemoRun run = Demo("'" + file + "'");
    EXPECT_EQ(run.status, 2) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(run.err, err) << c.label;
    const DemoRun piped = Demo("-", file);
    EXPECT_EQ(piped.status, 2) << c.label << ", on standard input";
    EXPECT_EQ(piped.err, Replaced(err, file, "standard input")) << c.label << ", on standard input";
  }
  for (const char* device : {"/dev/zero", "-"}) {
    const DemoRun run = Demo(device, std::string(device) == "-" ? "/dev/zero" : "");
    const std::string name = std::string(device) == "-" ? "standard input" : device;
    EXPECT_EQ(run.status, 2) << device;
    EXPECT_EQ(run.err, "check-demo: " + name + ": line 1" + most + "line may have\n") << device;
  }
  const std::string paragraph = lines.substr(0, kLongest - 4);
  const size_t lastLine = 3 + size_t(std::count(paragraph.begin(), paragraph.end(), '\n')) + 1;
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> reports;  // the first and the last: position and word
  } longestAccepted[] = {
      {"a line", "teh\n\n" + longest + " teh\n", {"1:1\tteh", "3:999998\tteh"}},
      {"a paragraph", "teh\n\n" + paragraph + "\nteh\n",
       {"1:1\tteh", std::to_string(lastLine) + ":1\tteh"}},
      {"two-byte letters", accents + " teh\n", {"1:999998\tteh"}},
  };
  for (const auto& c : longestAccepted) {
    const DemoRun run = Demo("'" + WriteTemporary("longest.txt", c.text) + "'");
    EXPECT_EQ(run.status, 1) << c.label << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.label;
    ASSERT_FALSE(run.lines.empty()) << c.label;
    EXPECT_EQ(Head(run.lines.front()), c.reports.front() + "\tMot inconnu.") << c.label;
    EXPECT_EQ(Head(run.lines.back()), c.reports.back() + "\tMot inconnu.") << c.label;
  }
}

// The peak resident memory of a run of check_demo over the file, in KiB, with its status.
long PeakKib(const std::string& file, int* status) {
  const std::string tmp = std::getenv("TMPDIR");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (tmp + "/peak.out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (tmp + "/peak.err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = CHECK_DEMO;
  std::vector<char*> argv = {program.data(), const_cast<char*>(file.c_str()), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int raw = 0;
  rusage usage{};
  if (wait4(child, &raw, 0, &usage) != child) return -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return usage.ru_maxrss;
}

// A text is checked a paragraph at a time: a file of 32 MiB, made of short paragraphs far
// apart, is checked whole, in no more memory (within an eighth of its size) than its first
// paragraphs alone.
TEST(CheckDemo, ALargeTextOfManyParagraphsIsCheckedInTheMemoryOfOne) {
  constexpr size_t kPart = 1 << 18;  // a paragraph, then blank lines up to this size
  std::string part = "the teh dog slept\n";
  part.resize(kPart, '\n');
  const std::string small = WriteTemporary("small.txt", part + part);
  const std::string large = std::string(std::getenv("TMPDIR")) + "/large.txt";
  {
    std::ofstream out(large, std::ios::binary);
    for (size_t k = 0; k < 128; ++k) out << part;
  }
  int status = -1;
  const long base = PeakKib(small, &status);
  EXPECT_EQ(status, 1);
  const long peak = PeakKib(large, &status);
  EXPECT_EQ(status, 1);
  const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(std::string(std::getenv("TMPDIR")) + "/peak.out"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }();
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_EQ(Head(lines.front()), "1:5\tteh\tMot inconnu.");
  EXPECT_EQ(Head(lines.back()), std::to_string(127 * (kPart - 17) + 1) + ":5\tteh\tMot inconnu.");
  ASSERT_GT(base, 0);
  EXPECT_LT(peak - base, long(128 * kPart / 1024 / 8))
      << "peak " << peak << " KiB against " << base << " KiB for two paragraphs";
  std::filesystem::remove(large);
}

// ---- Arguments and messages ----

// A folder of its own under this program's TMPDIR, for a test's runs.
std::filesystem::path NewFolder(const std::string& name) {
  std::string pattern = std::string(std::getenv("TMPDIR")) + "/" + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// check_demo run to its end in `folder` with the arguments and standard input given, its
// TMPDIR a folder of its own there.
brev_testing::RunResult RunIn(const std::filesystem::path& folder,
                              const std::vector<std::string>& args, const std::string& input = "") {
  std::filesystem::create_directories(folder / "tmp");
  brev_testing::RunOptions options =
      brev_testing::RunIn(folder, {"TMPDIR=" + (folder / "tmp").string()});
  options.input = input;
  options.seconds = 120;
  return brev_testing::RunToEnd(brev_testing::CommandLine({CHECK_DEMO}, args), options);
}

// What a run left in its TMPDIR.
std::vector<std::string> LeftIn(const std::filesystem::path& tmp) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tmp))
    names.push_back(entry.path().filename().string());
  return names;
}

// After "--" the next argument is the file, whatever it begins with; "-" is standard input
// there too, as for grep.
TEST(CheckDemo, AfterTwoDashesTheNextArgumentIsTheFile) {
  const std::filesystem::path folder = NewFolder("dashes");
  std::ofstream(folder / "-x") << "teh\n";
  std::ofstream(folder / "--dialect") << "colour\n";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, err;  // out: the heads of its reports; err: the start of standard error
  } cases[] = {
      {"a file named -x", {"--", "-x"}, "", 1, "1:1\tteh\tMot inconnu.\n", ""},
      {"options before --",
       {"--dialect", "US", "--", "--dialect"},
       "",
       1,
       "1:1\tcolour\tOrthographe britannique : l'orthographe am\xC3\xA9ricaine est attendue.\n",
       ""},
      {"- after --", {"--", "-"}, "brwad\n", 1, "1:1\tbrwad\tMot inconnu.\n", ""},
      {"-x without --", {"-x"}, "", 2, "", "check-demo: unknown option -x\nusage:"},
      {"two files after --",
       {"--", "-x", "--dialect"},
       "",
       2,
       "",
       "check-demo: one file at a time\nusage:"},
      {"-- alone", {"--"}, "", 2, "", "check-demo: no file given\nusage:"},
  };
  for (const auto& c : cases) {
    const brev_testing::RunResult run = RunIn(folder, c.args, c.input);
    EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
    std::string heads;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) heads += Head(line) + "\n";
    EXPECT_EQ(heads, c.out) << c.label;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.label << ": " << run.err;
  }
}

// What a message names from outside (a file name, an option, a dialect, a log's name) is shown
// escaped, so that the terminal never acts on it: control characters, stray bytes and
// backslashes as \xHH and \\.
TEST(CheckDemo, OutsideTextInMessagesIsShownEscaped) {
  const std::filesystem::path folder = NewFolder("escaped");
  std::ofstream(folder / "odd\x1b[2Jname\a.txt", std::ios::binary) << "b\xE9zzq\n";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;  // the start of standard error
  } cases[] = {
      {"a missing file",
       {"no\x1b]0;title\afile"},
       "check-demo: no\\x1b]0;title\\x07file: No such file or directory\n"},
      {"a file name with a stray byte",
       {"no\x9b"
        "31m"},
       "check-demo: no\\x9b31m: No such file or directory\n"},
      {"a file that is not UTF-8",
       {"odd\x1b[2Jname\a.txt"},
       "check-demo: odd\\x1b[2Jname\\x07.txt is not UTF-8: the first invalid sequence is at "
       "line 1, column 2 (byte offset 1, 0xE9); read as Windows-1252\n"},
      {"an unknown option",
       {"--f\x1b[31m\a", "x.txt"},
       "check-demo: unknown option --f\\x1b[31m\\x07\nusage:"},
      {"an unknown dialect",
       {"--dialect=u\x1b[2J", "x.txt"},
       "check-demo: unknown dialect u\\x1b[2J (UK or US)\nusage:"},
      {"a log in a missing folder",
       {"--log", "no\\such\x1b/calls.log", "odd\x1b[2Jname\a.txt"},
       "check-demo: odd\\x1b[2Jname\\x07.txt is not UTF-8"},
  };
  for (const auto& c : cases) {
    const brev_testing::RunResult run = RunIn(folder, c.args);
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.label << ": " << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.label;
    EXPECT_EQ(run.err.find('\a'), std::string::npos) << c.label;
  }
  const brev_testing::RunResult log =
      RunIn(folder, {"--log", "no\\such\x1b/calls.log", "odd\x1b[2Jname\a.txt"});
  EXPECT_NE(log.err.find("\ncheck-demo: the call log no\\\\such\\x1b/calls.log cannot be written: "
                         "No such file or directory\n"),
            std::string::npos)
      << log.err;
}

// ---- The call log ----

// Another user plants something at the name the user gives the call log, in a folder both may
// write (sticky, as /tmp, or not, as a team folder): a link to the user's file, a link to a
// folder of theirs on the way, a file or FIFO of their own, a hard link to a file of the user's;
// or they could swap the user's own link there, or the user's folder on the way. The log is
// refused, nothing of the user's is written, and the other user's file receives
// nothing. A log that is not there is made the user's alone.
TEST(CheckDemo, TheCallLogIsNeverWrittenThroughAnotherUsersName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  const fs::path folder = NewFolder("log");
  const fs::path mine = folder / "mine", shared = folder / "shared", team = folder / "team";
  for (const auto& [path, mode] : {std::pair{mine, 0700}, {shared, 01777}, {team, 0777}}) {
    fs::create_directories(path);
    ASSERT_EQ(chmod(path.c_str(), mode_t(mode)), 0);
  }
  const std::string kept = "export PATH=/usr/bin\n";
  std::ofstream(mine / "profile") << kept;
  const brev_testing::PassageTo passage(folder);
  const std::string text = Testdata("reports.txt");
  const std::string link = "it is reached through a link that another user owns or could replace";
  const std::string theirs = "it belongs to another user";
  const struct {
    const char* label;
    fs::path log;
    std::function<bool()> asOtherUser;  // what they plant
    std::function<void()> asUser;       // what the user has there
    std::string why;
  } cases[] = {
      {"their link in a sticky folder",
       shared / "calls.log",
       [&] { return symlink((mine / "profile").c_str(), (shared / "calls.log").c_str()) == 0; },
       {},
       link},
      {"their link in a team folder",
       team / "calls.log",
       [&] { return symlink((mine / "profile").c_str(), (team / "calls.log").c_str()) == 0; },
       {},
       link},
      {"their link to a folder on the way",
       team / "way" / "profile",
       [&] { return symlink(mine.c_str(), (team / "way").c_str()) == 0; },
       {},
       link},
      {"their dangling link",
       team / "dangling.log",
       [&] { return symlink((mine / "new.log").c_str(), (team / "dangling.log").c_str()) == 0; },
       {},
       link},
      {"the user's own link in a team folder, which they could swap",
       team / "own.log",
       {},
       [&] { fs::create_symlink(mine / "profile", team / "own.log"); },
       link},
      {"their file open to all",
       team / "open.log",
       [&] {
         const int fd = open((team / "open.log").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
         return fd >= 0 && fchmod(fd, 0666) == 0 && close(fd) == 0;
       },
       {},
       theirs},
      {"their FIFO, which nobody reads",
       team / "fifo.log",
       [&] { return mkfifo((team / "fifo.log").c_str(), 0666) == 0; },
       {},
       theirs},
      {"the user's folder in a team folder, which they could swap",
       team / "sub" / "calls.log",
       {},
       [&] { fs::create_directory(team / "sub"); },
       "it is reached through a folder that another user owns or could change"},
      {"a hard link to the user's file",
       team / "hard.log",
       {},
       [&] { fs::create_hard_link(mine / "profile", team / "hard.log"); },
       "it is a file with other names (hard links), perhaps one of yours"},
  };
  for (const auto& c : cases) {
    if (c.asOtherUser) {
      ASSERT_EQ(brev_testing::AsOtherUser([&] {
                  umask(0);
                  return c.asOtherUser();
                }),
                brev_testing::kStepTrue)
          << c.label;
    }
    if (c.asUser) c.asUser();
    const brev_testing::RunResult run = RunIn(folder, {"--log", c.log.string(), text});
    EXPECT_EQ(run.status, 2) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(run.err,
              "check-demo: the call log " + c.log.string() + " cannot be written: " + c.why + "\n")
        << c.label;
    EXPECT_EQ(ReadFile((mine / "profile").string()), kept) << c.label;
    EXPECT_FALSE(fs::exists(mine / "new.log")) << c.label;
    if (fs::is_regular_file(team / "open.log")) {
      EXPECT_EQ(fs::file_size(team / "open.log"), 0u) << c.label;
    }
  }
  // Where no one else can change it, the user's own link is followed, and a new log is the
  // user's alone.
  fs::create_symlink(mine / "calls.log", mine / "link.log");
  for (const fs::path& log : {mine / "new.log", mine / "link.log", shared / "made.log"}) {
    const brev_testing::RunResult run = RunIn(folder, {"--log", log.string(), text});
    EXPECT_EQ(run.status, 1) << log << ": " << run.err;
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0) << log;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << log;
    EXPECT_NE(ReadFile(log.string()).find("mEL teh "), std::string::npos) << log;
  }
}

// The engine opens the log again for each call: what another user plants at its name once the
// run has begun is refused there too, and the run fails, saying why. The text comes on standard
// input, so that the second paragraph is checked only once the link is in place.
TEST(CheckDemo, ALogSwappedOnceTheRunHasBegunIsRefusedByTheEngine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  const fs::path folder = NewFolder("swap");
  const fs::path team = folder / "team", log = team / "calls.log";
  fs::create_directories(team);
  fs::create_directories(folder / "tmp");
  ASSERT_EQ(chmod(team.c_str(), 0777), 0);
  const std::string victim = (folder / "profile").string();
  std::ofstream(victim) << "kept\n";
  const brev_testing::PassageTo passage(folder);
  brev_testing::RunOptions options =
      brev_testing::RunIn(folder, {"TMPDIR=" + (folder / "tmp").string()});
  options.input = "teh brwad\n\nbrwad teh\n";
  // Once the first paragraph's report is in the log, the other user swaps it for their link.
  options.whileWaiting = [&](pid_t, const fs::path&) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(log.string()).find("mEL teh ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The link replaces the log in one step: the engine, still writing, could make a new log
    // between a removal and the link.
    const fs::path planted = team / "planted";
    EXPECT_EQ(brev_testing::AsOtherUser([&] {
                return symlink(victim.c_str(), planted.c_str()) == 0 &&
                       rename(planted.c_str(), log.c_str()) == 0;
              }),
              brev_testing::kStepTrue);
  };
  const brev_testing::RunResult run =
      brev_testing::RunToEnd({CHECK_DEMO, "--log", log.string(), "-"}, options);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "check-demo: the call log " + log.string() +
                         " cannot be written: it is reached through a link that another user "
                         "owns or could replace\n");
  EXPECT_EQ(ReadFile(victim), "kept\n");
  EXPECT_TRUE(LeftIn(folder / "tmp").empty());
}

// ---- Standard input ----

// Standard input is read once, as it comes, and never copied: endless blank lines take no room
// (the run is given almost none for files) and the paragraph after them is checked.
TEST(CheckDemo, StandardInputIsNeverCopied) {
  const std::string tmp = std::getenv("TMPDIR");
  const std::string out = tmp + "/blank.out", err = tmp + "/blank.err";
  const std::string command = "(yes '' | head -n 2000000; echo teh) | (ulimit -f 64; exec '" +
                              std::string(CHECK_DEMO) + "' -) >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 1) << ReadFile(err);
  EXPECT_EQ(Head(ReadFile(out)), "2000001:1\tteh\tMot inconnu.");
  EXPECT_EQ(ReadFile(err), "");
}

// Read once, standard input is checked a paragraph at a time as it comes: a paragraph before
// one too long is reported, then the text is refused; a text that turns out not to be UTF-8 is
// read as Windows-1252 from the paragraph where it is first not UTF-8 on, the paragraphs before
// it as the UTF-8 they were.
TEST(CheckDemo, StandardInputIsCheckedAsItComes) {
  const std::filesystem::path folder = NewFolder("stdin");
  const struct {
    const char* label;
    std::string input;
    int status;
    std::vector<std::string> reports;  // position and word
    std::string err;
  } cases[] = {
      {"a line too long after a paragraph",
       "teh\n\nteh " + std::string(1000000, 'a') + "\nteh\n",
       2,
       {"1:1\tteh"},
       "check-demo: standard input: line 3 is longer than 1000000 characters, the most a line "
       "may have\n"},
      {"a paragraph too long after one",
       [] {
         std::string lines = "brwad\n\n";
         while (lines.size() <= 1000010) lines += "it was a quiet day\n";
         return lines;
       }(),
       2,
       {"1:1\tbrwad"},
       "check-demo: standard input: the paragraph that begins at line 3 is longer than 1000000 "
       "characters, the most a paragraph may have\n"},
      {"Windows-1252 after a UTF-8 paragraph",
       "caf\xC3\xA9 teh\n\nb\xE9zzq teh\n",
       1,
       {"1:6\tteh", "3:1\tb\xC3\xA9zzq", "3:7\tteh"},
       "check-demo: standard input is not UTF-8: the first invalid sequence is at line 3, "
       "column 2 (byte offset 12, 0xE9); read as Windows-1252\n"},
      {"a UTF-8 sequence cut short by the end",
       "teh\n\nteh \xE2\x80",
       1,
       {"1:1\tteh", "3:1\tteh", "3:5\t\xC3\xA2"},
       "check-demo: standard input is not UTF-8: the first invalid sequence is at line 3, "
       "column 5 (byte offset 9, 0xE2); read as Windows-1252\n"},
      {"UTF-16 that breaks off after a paragraph",
       Utf16("teh\n\nbrwad\n\n", false) + std::string("\x3D\xD8", 2),
       2,
       {"1:1\tteh", "3:1\tbrwad"},
       "check-demo: standard input: not valid UTF-16LE (it begins with its byte-order mark): a "
       "high surrogate without its low one at line 5, column 1 (byte offset 26)\n"},
  };
  for (const auto& c : cases) {
    const brev_testing::RunResult run = RunIn(folder, {"-"}, c.input);
    EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
    std::vector<std::string> reports;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      reports.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    EXPECT_EQ(reports, c.reports) << c.label << "\n" << run.out;
    EXPECT_EQ(run.err, c.err) << c.label;
  }
}

// ---- Ending early ----

// Writes into the pipe or FIFO (its write end, or one open to read and write) until it holds no
// more.
void FillPipe(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, '-');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "-", 1) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
}

// A check_demo started with its standard input on a pipe this test writes to, its standard
// output on a pipe this test reads (full from the start with fullOutput) or in a file, its
// standard error in a file, TMPDIR a folder of its own and, when given, a pipe's write end as its
// descriptor 3.
struct Started {
  pid_t pid = -1;
  int in = -1, out = -1;  // the write end of its input; the read end of its output (or -1)
  std::filesystem::path folder;
};

Started Start(const std::filesystem::path& folder, std::vector<std::string> args, bool outPipe,
              int third = -1, bool fullOutput = false) {
  namespace fs = std::filesystem;
  Started s;
  s.folder = folder;
  fs::create_directories(folder / "tmp");
  int in[2], out[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || (outPipe && pipe2(out, O_CLOEXEC) != 0)) return s;
  if (outPipe && fullOutput) FillPipe(out[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (outPipe) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (third >= 0) posix_spawn_file_actions_adddup2(&actions, third, 3);
  args.insert(args.begin(), CHECK_DEMO);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env =
      brev_testing::ChangedEnvironment({"TMPDIR=" + (folder / "tmp").string()});
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  s.in = in[1];
  if (outPipe) {
    close(out[1]);
    s.out = out[0];
  }
  return s;
}

// Reads from fd until a line has come; false when it ended first or nothing came for a minute.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  for (char c = 0; c != '\n';) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1 || read(fd, &c, 1) != 1) return false;
    *line += c;
  }
  return true;
}

// Waits for its end (a minute at most): the exit status, or 128 + the signal that ended it.
int Finish(Started& s) {
  if (s.in >= 0) close(s.in);
  if (s.out >= 0) close(s.out);
  s.in = s.out = -1;
  int status = 0;
  if (!brev_testing::WaitForChild(s.pid, 60, &status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A text that gives some 40,000 reports, more than a pipe holds, a paragraph a line.
std::string ManyReports() {
  std::string text;
  for (int k = 0; k < 20000; ++k) text += "teh brwad\n\n";
  return WriteTemporary("many.txt", text);
}

// Standard output's reader, or the call log's (a pipe), leaves after its first line: the run
// stops at its next write, says so, ends with status 2 and leaves nothing in TMPDIR.
TEST(CheckDemo, AReaderThatLeavesEndsTheRunAndNothingIsLeft) {
  signal(SIGPIPE, SIG_IGN);
  const std::string text = ManyReports();
  {
    Started s = Start(NewFolder("out"), {text}, true);
    ASSERT_GT(s.pid, 0);
    std::string line;
    EXPECT_TRUE(ReadLine(s.out, &line));
    EXPECT_EQ(Head(line), "1:1\tteh\tMot inconnu.");
    close(s.out);
    s.out = -1;
    EXPECT_EQ(Finish(s), 2);
    EXPECT_EQ(ReadFile((s.folder / "err").string()),
              "check-demo: standard output cannot be written: Broken pipe\n");
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty());
  }
  {
    int log[2];
    ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
    Started s = Start(NewFolder("logpipe"), {"--log", "/dev/fd/3", text}, false, log[1]);
    close(log[1]);
    ASSERT_GT(s.pid, 0);
    std::string line;
    EXPECT_TRUE(ReadLine(log[0], &line));
    close(log[0]);
    EXPECT_EQ(Finish(s), 2);
    EXPECT_EQ(ReadFile((s.folder / "err").string()),
              "check-demo: the call log /dev/fd/3 cannot be written: Broken pipe\n");
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty());
  }
}

// Ctrl+C, SIGTERM or a terminal that closes, while the run waits for its input: the run ends
// through its normal end, says so, and is then ended by the signal, leaving nothing in TMPDIR.
TEST(CheckDemo, ASignalEndsTheRunAndNothingIsLeft) {
  for (const auto& [signal, name] :
       {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    Started s = Start(NewFolder(name), {"-"}, false);
    ASSERT_GT(s.pid, 0);
    // The run has begun once its private folder is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LeftIn(s.folder / "tmp").empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(LeftIn(s.folder / "tmp").empty()) << name;
    kill(s.pid, signal);
    EXPECT_EQ(Finish(s), 128 + signal) << name;
    EXPECT_EQ(ReadFile((s.folder / "err").string()),
              std::string("check-demo: stopped by ") + name + "\n");
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty()) << name;
  }
}

// Waits (a minute at most) until the process's main thread sleeps in the system call `number`
// (SYS_write, SYS_openat): it then waits there for something that does not come. False when it
// ended first or never did.
bool WaitUntilBlockedIn(pid_t pid, long number) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    long call = -1;
    std::ifstream(proc + "/syscall") >> call;  // "running" while it runs
    const std::string stat = ReadFile(proc + "/stat");
    const size_t close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
    if (state == 0 || state == 'Z') return false;
    if (call == number && state == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A FIFO of the user's for the call log, in the folder.
std::string NewFifo(const std::filesystem::path& folder) {
  const std::string fifo = (folder / "calls.fifo").string();
  return mkfifo(fifo.c_str(), 0600) == 0 ? fifo : "";
}

// Reads lines from fd until one begins with `prefix` ("": the first line); false when none came.
bool ReadLinesUntil(int fd, const std::string& prefix) {
  for (std::string line; ReadLine(fd, &line);)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// The call log is a FIFO whose reader leaves, while the engine starts (it logs its start) or
// while it checks: the engine never waits for another reader. The run fails as for a pipe whose
// reader has gone, and leaves nothing in TMPDIR.
TEST(CheckDemo, AFifoLogWhoseReaderLeavesFailsTheRun) {
  const std::string text = ManyReports();
  const struct {
    const char* phase;
    const char* lastRead;  // the beginning of the last line read before the reader leaves
  } cases[] = {{"the engine's start", ""}, {"the check", "mEL "}};
  for (const auto& c : cases) {
    const std::filesystem::path folder = NewFolder("fifogone");
    const std::string fifo = NewFifo(folder);
    ASSERT_FALSE(fifo.empty());
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Started s = Start(folder, {"--log", fifo, text}, false);
    ASSERT_GT(s.pid, 0);
    EXPECT_TRUE(ReadLinesUntil(reader, c.lastRead)) << c.phase;
    close(reader);
    EXPECT_EQ(Finish(s), 2) << c.phase;
    EXPECT_EQ(ReadFile((s.folder / "err").string()),
              "check-demo: the call log " + fifo + " cannot be written: Broken pipe\n")
        << c.phase;
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty()) << c.phase;
  }
}

// The call log is a FIFO whose reader does not read, from the start (the engine waits in its
// start to write its first line) or once the check has begun: a stop signal ends the run all the
// same, which leaves nothing in TMPDIR.
TEST(CheckDemo, AStopEndsTheRunWhileTheLogsReaderDoesNotRead) {
  signal(SIGPIPE, SIG_IGN);
  const std::string text = ManyReports();
  const struct {
    const char* phase;
    const char* lastRead;  // nullptr: the FIFO is full before the run
    int signal;
    const char* name;
  } cases[] = {{"the engine's start", nullptr, SIGTERM, "SIGTERM"},
               {"the engine's start", nullptr, SIGINT, "SIGINT"},
               {"the check", "mEL ", SIGINT, "SIGINT"}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.phase) + ", " + c.name;
    const std::filesystem::path folder = NewFolder("fifostall");
    const std::string fifo = NewFifo(folder);
    ASSERT_FALSE(fifo.empty());
    // Open to read and write: the run finds its reader there, which never reads.
    const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    if (c.lastRead == nullptr) FillPipe(reader);
    Started s = Start(folder, {"--log", fifo, text}, false);
    ASSERT_GT(s.pid, 0);
    if (c.lastRead != nullptr) {
      EXPECT_TRUE(ReadLinesUntil(reader, c.lastRead)) << label;
    }
    EXPECT_TRUE(WaitUntilBlockedIn(s.pid, SYS_write)) << label;
    kill(s.pid, c.signal);
    EXPECT_EQ(Finish(s), 128 + c.signal) << label;
    close(reader);
    EXPECT_EQ(ReadFile((s.folder / "err").string()),
              std::string("check-demo: stopped by ") + c.name + "\n")
        << label;
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty()) << label;
  }
}

// Standard output is a pipe whose reader does not read: it stops reading while the reports
// come, or the pipe is full before the run writes. One stop signal, while the run waits to write
// or while it has reports kept to write and waits for more input, ends the run, which writes
// nothing more, says so and leaves nothing in TMPDIR.
TEST(CheckDemo, AStopWhileStandardOutputIsBlockedEndsTheRun) {
  const std::string many = ManyReports(), one = WriteTemporary("one.txt", "teh\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool full;          // the pipe is full before the run
    std::string input;  // its standard input
    long waitsIn;       // the system call it then waits in
    int signal;
    const char* name;
  } cases[] = {
      {"many reports", {many}, false, "", SYS_write, SIGTERM, "SIGTERM"},
      {"many reports", {many}, false, "", SYS_write, SIGINT, "SIGINT"},
      {"one report", {one}, true, "", SYS_write, SIGTERM, "SIGTERM"},
      {"one report kept, more input to come", {"-"}, true, "teh\n\n", SYS_read, SIGTERM, "SIGTERM"},
      {"one report kept, more input to come", {"-"}, true, "teh\n\n", SYS_read, SIGINT, "SIGINT"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.what) + ", " + c.name;
    Started s = Start(NewFolder("blocked"), c.args, true, -1, c.full);
    ASSERT_GT(s.pid, 0);
    ASSERT_EQ(write(s.in, c.input.data(), c.input.size()), ssize_t(c.input.size()));
    EXPECT_TRUE(WaitUntilBlockedIn(s.pid, c.waitsIn)) << label;
    kill(s.pid, c.signal);
    // Its output's reader stays until it has ended.
    int status = 0;
    EXPECT_TRUE(brev_testing::WaitForChild(s.pid, 60, &status)) << label << " did not end it";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << label;
    s.pid = -1;
    close(s.in);
    close(s.out);
    EXPECT_EQ(ReadFile((s.folder / "err").string()),
              std::string("check-demo: stopped by ") + c.name + "\n")
        << label;
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty()) << label;
  }
}

// Waits (a minute at most) until no signal of the number is pending for the process any more:
// it has been handled. False when the process ended first or it never was.
bool WaitUntilHandled(pid_t pid, int signal) {
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream lines(ReadFile(status));
    bool pending = false, found = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
      found = true;
      pending = pending || ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
    }
    if (!found) return false;
    if (!pending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Reads fd to its end; the number of lines read.
size_t LinesToTheEnd(int fd) {
  size_t lines = 0;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) return lines;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) return lines;
    lines += size_t(std::count(buffer, buffer + n, '\n'));
  }
}

// SIGUSR1 from outside (kill -USR1) is no stop: sent again and again while the run waits to
// write to standard output, a pipe that is not read, or to its call log, a FIFO that is not read,
// it cuts nothing short: once they are read, the reports and the log are whole, and the run ends
// as usual.
TEST(CheckDemo, AnOutsideSigusr1CutsNoWriteShort) {
  signal(SIGPIPE, SIG_IGN);
  // 4,000 reports, and some 20,000 calls in the log: more than a pipe holds, of each.
  std::string some;
  for (int k = 0; k < 2000; ++k) some += "teh brwad\n\n";
  const std::string text = WriteTemporary("some.txt", some);
  for (const bool log : {false, true}) {
    const char* label = log ? "the call log" : "standard output";
    const std::filesystem::path folder = NewFolder("usr1");
    const std::string fifo = log ? NewFifo(folder) : "";
    const int reader = log ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (log) {
      ASSERT_GE(reader, 0);
    }
    std::vector<std::string> args = {text};
    if (log) args = {"--log", fifo, text};
    Started s = Start(folder, args, !log);
    ASSERT_GT(s.pid, 0);
    for (int k = 0; k < 6; ++k) {
      if (!WaitUntilBlockedIn(s.pid, SYS_write)) {
        ADD_FAILURE() << label << ": the run did not wait to write again after " << k << " signals";
        break;
      }
      kill(s.pid, SIGUSR1);
      EXPECT_TRUE(WaitUntilHandled(s.pid, SIGUSR1)) << label;
    }
    const size_t read = LinesToTheEnd(log ? reader : s.out);
    if (log) {
      close(reader);
      EXPECT_GT(read, 4000u) << label;  // a call or more for each report
    } else {
      EXPECT_EQ(read, 4000u) << label;
    }
    EXPECT_EQ(Finish(s), 1) << label;
    EXPECT_EQ(ReadFile((s.folder / "err").string()), "") << label;
    if (log) {
      std::istringstream out(ReadFile((s.folder / "out").string()));
      EXPECT_EQ(std::count(std::istreambuf_iterator<char>(out), {}, '\n'), 4000) << label;
    }
    EXPECT_TRUE(LeftIn(s.folder / "tmp").empty()) << label;
  }
}

// The input is a FIFO that no one opens to write: a stop signal while the run waits for its
// writer ends the run as stopped.
TEST(CheckDemo, AStopWhileAFifoInputOpensEndsTheRun) {
  const std::filesystem::path folder = NewFolder("fifoin");
  const std::string fifo = (folder / "text.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Started s = Start(folder, {fifo}, false);
  ASSERT_GT(s.pid, 0);
  EXPECT_TRUE(WaitUntilBlockedIn(s.pid, SYS_openat));
  kill(s.pid, SIGINT);
  EXPECT_EQ(Finish(s), 128 + SIGINT);
  EXPECT_EQ(ReadFile((s.folder / "err").string()), "check-demo: stopped by SIGINT\n");
  EXPECT_TRUE(LeftIn(s.folder / "tmp").empty());
}

// ---- Memory ----

// The explanations kept for words reported again are bounded in bytes as well as in number: a
// text whose every report reads a long context (a slash pair before a token of 200,000 letters
// with an apostrophe) is checked in about the memory of its first paragraphs.
TEST(CheckDemo, TheExplanationsKeptStayWithinTheirBound) {
  auto text = [](int paragraphs) {
    std::string out;
    uint32_t seed = 1;
    for (int k = 0; k < paragraphs; ++k) {
      out += "teh/";
      for (int n = 0; n < 200000; ++n) {
        seed = seed * 1103515245 + 12345;
        out += char('a' + (seed >> 16) % 8);
      }
      out += "'s\n\n";
    }
    return out;
  };
  // The texts are made in a child process: a program started from this one counts this one's
  // memory at its start in its peak.
  const std::string few = std::string(std::getenv("TMPDIR")) + "/few.txt";
  const std::string more = std::string(std::getenv("TMPDIR")) + "/more.txt";
  ASSERT_EQ(brev_testing::InChild([&] {
              WriteTemporary("few.txt", text(4));
              WriteTemporary("more.txt", text(100));
              return true;
            }),
            brev_testing::kStepTrue);
  // Under the address sanitizer, what a program frees is kept a while to catch a late use of
  // it; the runs here keep little, so that their peaks are what they hold.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = sanitizer != nullptr ? sanitizer : "";
  setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(),
         1);
  int status = -1;
  const long base = PeakKib(few, &status);
  EXPECT_EQ(status, 1);
  const long peak = PeakKib(more, &status);
  EXPECT_EQ(status, 1);
  if (sanitizer != nullptr) {
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  ASSERT_GT(base, 0);
  EXPECT_LT(peak - base, 8 * 1024) << "peak " << peak << " KiB against " << base << " KiB";
}

}  // namespace
