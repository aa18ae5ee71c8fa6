// The English text check on real prose, as a user meets it: every text of testdata/prose is
// checked by the engine stand-in's driver (Anglomorph on the sample's US lexicon, with the
// option bits the user preferences give) and its reports must be exactly those of the text's
// .expected file. One test per text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();
const fs::path kProse = ENGLISH_PROSE_TESTDATA;

std::vector<std::string> Texts() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(kProse))
    if (e.path().extension() == ".txt") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The driver's reports of a text as "<paragraph>\t<word>\t<code>" lines.
std::vector<std::string> Reports(const fs::path& text, int* status) {
  const std::string command = std::string("'") + ENGLISH_CHECK_DRIVER + "' '" +
                              sample_installation::Folder().string() + "' '" + text.string() +
                              "'";
  std::vector<std::string> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string all;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) all.append(buffer, n);
  *status = pclose(pipe);
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("E ", 0) != 0) continue;
    // "E <paragraph>\t<word>\t<number>:<code>\t..."
    std::istringstream fields(line.substr(2));
    std::string paragraph, word, position;
    std::getline(fields, paragraph, '\t');
    std::getline(fields, word, '\t');
    std::getline(fields, position, '\t');
    out.push_back(paragraph + "\t" + word + "\t" + position.substr(position.find(':') + 1));
  }
  return out;
}

std::vector<std::string> Expected(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class RealProseCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(RealProseCheck, ReportsExactlyTheExpectedWords) {
  int status = -1;
  const std::vector<std::string> reports = Reports(kProse / (GetParam() + ".txt"), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(reports, Expected(kProse / (GetParam() + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(Texts, RealProseCheck, ::testing::ValuesIn(Texts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
