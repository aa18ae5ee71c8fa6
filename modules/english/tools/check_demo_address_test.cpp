// Web and mail addresses in a text checked end to end, with each lexicon: check_demo runs as
// its own process (with this program's private folders) over texts of sentences that hold
// addresses of many kinds, and reports only the misspelt words around them. Each case is a
// text in testdata/check_demo, NAME.txt, with the first three fields of its report lines,
// NAME.expected.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

std::string Testdata(const std::string& name) {
  return std::string(CHECK_DEMO_TESTDATA) + "/" + name;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first three fields of a report line: position, word, explanation.
std::string Head(const std::string& line) {
  size_t tabs = 0, at = 0;
  while (tabs < 3 && (at = line.find('\t', at)) != std::string::npos) ++tabs, ++at;
  return tabs < 3 ? line : line.substr(0, at - 1);
}

struct DemoRun {
  int status = -1;
  std::vector<std::string> heads;
  std::string err;
};

DemoRun CheckDemo(const std::string& dialect, const std::string& file) {
  const std::string tmp = std::getenv("TMPDIR");
  const std::string out = tmp + "/address.out", err = tmp + "/address.err";
  const std::string command = std::string("'") + CHECK_DEMO + "' --dialect " + dialect + " '" +
                              file + "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  DemoRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  for (const std::string& line : Lines(out)) run.heads.push_back(Head(line));
  std::ostringstream text;
  text << std::ifstream(err).rdbuf();
  run.err = text.str();
  return run;
}

// The addresses (schemes in either case, www., bare domains with a country's labels, ports,
// paths, queries, fragments, mail addresses with capitals in the name, addresses closed by a
// full stop, a comma or a bracket) are left alone; a misspelt word beside one, one at a
// sentence's end ("teh."), and two words joined by a full stop are still reported, also when the
// second is a top-level domain too ("recieve.it", "good.so": domain_words). The unseen texts
// hold cases of the same kinds that the finder was not tuned on.
TEST(CheckDemoAddresses, AreLeftAloneAndTheWordsAroundThemChecked) {
  for (const char* name :
       {"addresses", "addresses_unseen", "domain_words", "domain_words_unseen"}) {
    const std::vector<std::string> expected = Lines(Testdata(std::string(name) + ".expected"));
    ASSERT_FALSE(expected.empty()) << name;
    for (const char* dialect : {"UK", "US"}) {
      const DemoRun run = CheckDemo(dialect, Testdata(std::string(name) + ".txt"));
      EXPECT_EQ(run.status, 1) << name << " " << dialect << ": " << run.err;
      EXPECT_EQ(run.heads, expected) << name << " " << dialect;
    }
  }
}

}  // namespace
