// The README's layout tells the truth: its tree lists every folder under git (but for the
// testdata folders beside the code, which it describes once), and nothing else.
//
// The tree is the fenced block of the section "## Layout": a folder per line, "name/" after
// two spaces per level below its parent; a line that does not start with a folder continues
// the description above it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/script_test_support.h"
#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

struct Tree {
  std::set<std::string> folders;
  std::vector<std::string> errors;
};

Tree ReadmeTree(const std::string& readme) {
  Tree tree;
  const size_t section = readme.find("\n## Layout\n");
  if (section == std::string::npos) {
    tree.errors.push_back("no section \"## Layout\"");
    return tree;
  }
  const size_t open = readme.find("\n```\n", section);
  const size_t close = open == std::string::npos ? open : readme.find("\n```", open + 5);
  if (close == std::string::npos) {
    tree.errors.push_back("no fenced tree in the layout section");
    return tree;
  }
  std::istringstream lines(readme.substr(open + 5, close - open - 5));
  std::vector<std::string> parents;
  std::string line;
  while (std::getline(lines, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    const std::string first = line.substr(indent, line.find(' ', indent) - indent);
    if (first.size() < 2 || first.back() != '/' || first.find('/') != first.size() - 1) {
      // A description going on; it must not look like a folder of the tree.
      if (indent < 20) tree.errors.push_back("not a folder line: " + line);
      continue;
    }
    const size_t depth = indent / 2;
    if (indent % 2 != 0 || depth > parents.size()) {
      tree.errors.push_back("indented under no folder: " + line);
      continue;
    }
    parents.resize(depth);
    std::string path;
    for (const std::string& p : parents) path += p + "/";
    path += first.substr(0, first.size() - 1);
    parents.push_back(first.substr(0, first.size() - 1));
    if (!tree.folders.insert(path).second) tree.errors.push_back("listed twice: " + path);
  }
  return tree;
}

// Every folder holding a file under git, with the folders above it; none inside testdata.
bool GitFolders(std::set<std::string>* folders) {
  const std::string command = "git -C '" + std::string(BREV_SOURCE_DIR) + "' ls-files -z 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  std::string all;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  if (pclose(p) != 0 || all.empty()) return false;
  std::istringstream files(all);
  for (std::string file; std::getline(files, file, '\0');) {
    for (size_t slash = file.find('/'); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
      const std::string folder = file.substr(0, slash);
      const std::string last = folder.substr(folder.rfind('/') + 1);
      if (last == "testdata") break;
      folders->insert(folder);
    }
  }
  return true;
}

TEST(ReadmeLayout, ListsEveryFolderUnderGitAndNothingElse) {
  std::set<std::string> git;
  if (!GitFolders(&git)) GTEST_SKIP() << "not a git checkout, or no git";
  const std::string readme = script_testing::ReadAll(std::string(BREV_SOURCE_DIR) + "/README.md");
  const Tree tree = ReadmeTree(readme);
  EXPECT_EQ(tree.errors, std::vector<std::string>{});
  std::vector<std::string> unlisted, absent;
  for (const std::string& f : git)
    if (!tree.folders.count(f)) unlisted.push_back(f);
  for (const std::string& f : tree.folders)
    if (!git.count(f)) absent.push_back(f);
  EXPECT_EQ(unlisted, std::vector<std::string>{}) << "folders under git the README does not list";
  EXPECT_EQ(absent, std::vector<std::string>{}) << "folders the README lists that git does not hold";
  // The one kind of folder left out of the tree is described beside it.
  EXPECT_NE(readme.find("`testdata/` folders beside the code"), std::string::npos);
}

TEST(ReadmeLayout, ReadsNestedFoldersAndContinuedDescriptions) {
  const Tree tree = ReadmeTree(
      "# x\n\n## Layout\n\n```\n"
      "a/                   first\n"
      "  b/                 second, whose description\n"
      "                     goes on here\n"
      "    c/               third\n"
      "  d/                 fourth\n"
      "e/                   fifth\n"
      "      f/             too deep\n"
      "stray text\n"
      "```\n");
  EXPECT_EQ(tree.folders, (std::set<std::string>{"a", "a/b", "a/b/c", "a/d", "e"}));
  EXPECT_EQ(tree.errors, (std::vector<std::string>{"indented under no folder:       f/             too deep",
                                                   "not a folder line: stray text"}));
}

}  // namespace
