/*
 * Writes one CRLF profile into the runtime root, with a comment line, blanks, quotes, duplicate
 * keys, a line without '=' and a second section named like the first in another case. A table of
 * queries then checks both the returned count and the bytes written. List answers are compared
 * with their embedded zeros; single values are compared with one terminating zero appended.
 */
#include <cstdio>
#include <string>

#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test_env.h"

namespace {

auto* g_env = kernel_testing::Runtime();

std::string WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = g_env->root() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

struct ProfileCase {
  const char* label;
  const char* section;
  const char* key;
  const char* defaultText;
  uint32_t size;
  // For lists, expected includes every name's zero and the closing zero.
  std::string expected;  // with the zeros of lists
  // The count GetPrivateProfileString returns: characters without the final zero, or size - 2 for
  // a cut list.
  uint32_t answer;
};

TEST(ProfileTest, ReadsAsTheProfileFunctionsDo) {
  const std::string path = WriteFile("boot.ini",
                                     "; a comment\r\n"
                                     "[FR]\r\n"
                                     "title=Erreur de ^0\r\n"
                                     "  1  =  Pas de moteur|pour ^0  \r\n"
                                     "2=\"  entre guillemets  \"\r\n"
                                     "3='mixed\"\r\n"
                                     "1=second one ignored\r\n"
                                     ";4=commented\r\n"
                                     "no equals sign\r\n"
                                     "[ UK ]\r\n"
                                     "title=Error\r\n"
                                     "[fr]\r\n"
                                     "5=second section ignored\r\n");
  // "cut right after a whole name": with size 4, "FR\0" fills 3 bytes; UK needs 3+2+2 = 7 > 4 and
  // room is 0, so zeros land at 2 and 3 and the answer is 2.
  const ProfileCase cases[] = {
      {"value", "FR", "title", "", 64, "Erreur de ^0", 12},
      {"blanks around key and value", "FR", "1", "", 64, "Pas de moteur|pour ^0", 21},
      {"case of section and key", "fr", "TITLE", "", 64, "Erreur de ^0", 12},
      {"quotes stripped, blanks inside kept", "FR", "2", "", 64, "  entre guillemets  ", 20},
      {"unmatched quotes kept", "FR", "3", "", 64, "'mixed\"", 7},
      {"blanks around the section name", "UK", "title", "", 64, "Error", 5},
      {"missing key: default without trailing blanks", "FR", "4", "def  ", 64, "def", 3},
      {"NULL default", "FR", "9", nullptr, 64, "", 0},
      {"first section of a name only", "FR", "5", "none", 64, "none", 4},
      {"cut to size - 1", "FR", "title", "", 7, "Erreur", 6},
      {"section names", nullptr, nullptr, "", 64, std::string("FR\0UK\0fr\0\0", 10), 9},
      {"section names cut", nullptr, nullptr, "", 6, std::string("FR\0U\0\0", 6), 4},
      {"cut right after a whole name", nullptr, nullptr, "", 4, std::string("FR\0\0", 4), 2},
      {"key names", "UK", nullptr, "", 64, std::string("title\0\0", 7), 6},
      {"key names of a missing section", "DE", nullptr, "", 64, std::string("\0\0", 2), 0},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[64];
    // Filled with 'x' so a missing terminator shows up as a stray 'x' in the compared bytes.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    uint32_t answer = kernel::GetPrivateProfileString(c.section, c.key, c.defaultText, buffer,
                                                      c.size, path.c_str());
    EXPECT_EQ(answer, c.answer);
    // Values are compared one byte past their text to check the terminating zero; lists already
    // carry theirs.
    const size_t compared =
        c.section == nullptr || c.key == nullptr ? c.expected.size() : c.expected.size() + 1;
    EXPECT_EQ(std::string(buffer, compared),
              c.section == nullptr || c.key == nullptr ? c.expected : c.expected + '\0');
  }
}

TEST(ProfileTest, AMissingFileGivesTheDefault) {
  char buffer[16];
  EXPECT_EQ(kernel::GetPrivateProfileString("FR", "1", "x", buffer, sizeof buffer,
                                            (g_env->root() + "/none.ini").c_str()),
            1u);
  EXPECT_STREQ(buffer, "x");
  // With size 0, nothing is written and the answer is 0.
  EXPECT_EQ(kernel::GetPrivateProfileString("FR", "1", "x", buffer, 0, "/nonexistent"), 0u);
}

}  // namespace
