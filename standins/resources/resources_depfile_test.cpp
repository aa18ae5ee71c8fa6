// The resource compiler's depfile: what the build tool reads to know when a deliverable's
// resources must be compiled again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "standins/resources/resource_compiler.h"
#include "standins/testenv/private_folders.h"

namespace resources {
namespace {

// The compiler is started as a program of its own: in folders of this test program.
const auto* const kFolders = brev_testing::InstallPrivateFolders();

TEST(ResourcesDepfile, NamesTheDescriptionAndEveryFileItRead) {
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    const char* expected;
  };
  const Case cases[] = {
      {"strings only", {}, "/b/x_resources.cpp: /s/x.res\n"},
      {"icons", {"/s/a.ico", "/s/b.ico"}, "/b/x_resources.cpp: /s/x.res /s/a.ico /s/b.ico\n"},
      {"blanks, hashes and dollars", {"/s/my icon#1$.ico"},
       "/b/x_resources.cpp: /s/x.res /s/my\\ icon\\#1$$.ico\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DepfileText("/b/x_resources.cpp", "/s/x.res", c.inputs), c.expected) << c.label;
}

// A description that reads no other file still leaves a rule naming it: an empty depfile is
// one the build tool cannot tell from a missing one, and it then compiles the step every time.
TEST(ResourcesDepfile, TheProgramWritesTheRuleForADescriptionWithoutFiles) {
  std::string dir = (std::filesystem::temp_directory_path() / "brevdep.XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string desc = dir + "/only strings.res";
  std::ofstream(desc) << "string 1 \"Quitter\"\n";
  const std::string out = dir + "/out.cpp", dep = dir + "/out.cpp.d";
  const std::string command = std::string("'") + RESCOMP_PROGRAM + "' '" + desc + "' '" + out +
                              "' '" + dep + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream in(dep);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, dir + "/out.cpp: " + dir + "/only\\ strings.res\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace resources
