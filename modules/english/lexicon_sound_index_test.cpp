/*
 * Compiles one-line sources with the -M-G options into a fresh phrase list, then compares the
 * listed entries and the error text. It also checks the line-extras parser on its own. Before each
 * test the fixture installs the text buffers and sets the source coder as the suffix-rule
 * callback, so second rules are coded the same way as the line itself.
 */
#include "modules/english/lexicon_sound_index.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/source_coder.h"

namespace {

// A phrase list's alphabet: '_' (entry node) 1, '+' (variable word) 2, then the characters
// of the lines and keys.
struct PhraseAlphabet {
  uint8_t charToCode[256] = {};
  uint8_t codeToChar[64] = {};
  // Codes start at 1 in the order of the sets below: 6 marks, 52 letters and 3 more characters
  // take codes 1 to 61, within the 64-entry table. Set keeps the two tables inverse to each other.
  PhraseAlphabet() {
    uint8_t code = 1;
    for (char c : std::string("_+ '-.")) Set(static_cast<uint8_t>(c), code++);
    for (int c = 'a'; c <= 'z'; ++c) Set(static_cast<uint8_t>(c), code++);
    for (int c = 'A'; c <= 'Z'; ++c) Set(static_cast<uint8_t>(c), code++);
    Set(0xE9, code++);
    Set(0xE0, code++);
    Set('\\', code++);  // the digits' escape
  }
  void Set(uint8_t c, uint8_t code) {
    charToCode[c] = code;
    codeToChar[code] = c;
  }
};

class SoundIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entest::InstallTextBuffers();
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
  }
  // Entries of 4 bytes, one more for codes whose top bit lies in 0x10 (0x1F: /a04 and up).
  std::string Compile(const char* text, const char* options, int32_t mode, std::string* errors) {
    // The alphabet is built once and shared, but each call makes and frees its own list, so cases
    // never see each other's entries.
    static PhraseAlphabet a;
    WordList* list = DiCr(a.codeToChar, a.charToCode, 1, 4, 0x10, 0, 31, nullptr);
    if (list == nullptr) return "<no list>";
    entest::Buffer errorBuffer;
    LexiconReports reports{&errorBuffer.tb, nullptr, nullptr, nullptr, nullptr};
    // "-M-G" comes first and the case's options follow, for example "-*" in the elision case.
    std::string o = std::string("-M-G") + options;
    int16_t r = LEXC_Compile(text, nullptr, list, o.c_str(), mode, &reports);
    // A failed compile compares as "<failed>", so a case that expects no entries still requires
    // the compile to succeed.
    std::string entries = r == kCompileDone ? entest::ListEntries(list) : "<failed>";
    DiFr(list);
    *errors = errorBuffer.Text();
    return entries;
  }
};

TEST_F(SoundIndexTest, StoresEachLineUnderItsSoundKey) {
  struct Case {
    const char* label;
    const char* source;
    const char* options;
    int32_t mode;
    const char* entries;
    const char* errors;
  } const cases[] = {
      // Nouns are coded by their ending: "Jean" 0x47, "vive" and "de" 0x42.
      {"plain line", "Saint Jean /n", "", 0, "saintjean_Saint Jean\t/47 07 00 00 \n", ""},
      {"elision mark in byte 4", "eau vive /n", "-*", 0, "eauviv_eau vive\t/42 02 00 80 \n", ""},
      {"second rule, length bit and the 0x83 flag", "Beau Temps /a04\\a10\x83", "",
       kCompileMainLexicon, "beautemp_Beau Temps\t/1f 0a 04 20 00 \n", ""},
      {"without a second rule byte 2 is the low bits", "Beau Temps /a04", "", kCompileMainLexicon,
       "beautemp_Beau Temps\t/1f 0f 04 00 00 \n", ""},
      {"a refused second rule adds nothing", "Beau Temps /a04\\zz", "", kCompileMainLexicon, "",
       ""},
      {"prefix count 1 and de", "Saint Jean de /n+1", "", kCompileMainLexicon,
       "saintjean+\t/42 02 00 01 \nsaintjeand_Saint Jean de\t/42 02 00 00 \n", ""},
      {"prefix count 2 and \xE0", "Tour \xE0 /n+2", "", kCompileMainLexicon,
       "tour+\t/40 00 00 02 \ntoura_Tour \xE0\t/40 00 00 00 \n", ""},
      {"a variable word goes under the '.' branch", "+Luz /n+1", "", kCompileMainLexicon,
       ".aluz_Luz\t/40 00 00 00 \n", ""},
      {"a variable word needs a count", "+Luz /n", "", kCompileMainLexicon, "", ""},
      {"wrong prefix ending", "Saint Jean /n+1", "", kCompileMainLexicon,
       "saintjean_Saint Jean\t/47 07 00 00 \n", "Erreur fin prefixe : Saint Jean\n"},
      {"unknown prefix count", "Saint Jean de /n+4", "", kCompileMainLexicon,
       "saintjeand_Saint Jean de\t/42 02 00 00 \n", "suffixe inconnu : Saint Jean de\n"},
      {"an empty key adds nothing", "ex /n", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string errors;
    // Each listed entry is the stored word, a TAB and the entry bytes. For "/a04\a10", byte 2 is
    // the second record's 0x0a instead of the low bits 0x0f, and byte 4 is 0x20 from the final
    // 0x83.
    EXPECT_EQ(Compile(c.source, c.options, c.mode, &errors), c.entries) << c.label;
    // Prefix errors are reported for the line while its own entry is still stored: "Saint Jean
    // /n+1" keeps "saintjean_Saint Jean".
    EXPECT_EQ(errors, c.errors) << c.label;
  }
}

TEST(SoundLineExtrasTest, TakesCountFlagAndSecondRuleOffTheLine) {
  struct Case {
    const char* line;
    const char* rest;
    int count;
    bool florin;
    const char* second;  // null: none
  } const cases[] = {
      {"Saint Jean /n", "Saint Jean /n", 0, false, nullptr},
      {"Saint Jean de /n+1", "Saint Jean de /n", 1, false, nullptr},
      {"Beau /a04\\a10\x83", "Beau /a04", 0, true, "a10"},
      {"Beau /a04\\a10+3\x83", "Beau /a04", 3, true, "a10"},
      {"Beau /a04\x83+2", "Beau /a04", 2, true, nullptr},
      {"C++ /n", "C++ /n", 0, false, nullptr},
  };
  // For "Beau /a04\a10+3\x83", the loop takes the 0x83, then "+3", then stops at "a10". The second
  // rule "a10" is taken after that, leaving "Beau /a04".
  for (const Case& c : cases) {
    std::string line = c.line;
    SoundLineExtras x;
    LEXS_TakeLineExtras(line.data(), &x);
    // Marks are removed by writing zeros, so the string's size is unchanged and only its C text is
    // compared.
    EXPECT_STREQ(line.c_str(), c.rest) << c.line;
    EXPECT_EQ(x.prefixCount, c.count) << c.line;
    EXPECT_EQ(x.florin, c.florin) << c.line;
    EXPECT_EQ(x.hasSecondRule, c.second != nullptr) << c.line;
    if (c.second != nullptr) {
      EXPECT_EQ(x.secondRule, c.second) << c.line;
    }
  }
}

}  // namespace
