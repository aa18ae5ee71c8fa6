// Word analysis on the lexicons of the sample installation, built from the installed Debian
// data: the other dialect's spellings are variants; inflected forms carry their lemma's code.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/morph_forms_test_support.h"
#include "modules/english/tools/lexicon_builder.h"
#include "modules/english/word_analysis.h"
#include "platform/system/sys_path.h"

namespace {

namespace fs = std::filesystem;
const fs::path kLexicons = BREV_SAMPLE_LEXICON_DIR;

class RealLexiconAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LEXB_InstallEngineCalls();
    mftest::InstallTextBuffers();
  }
  void TearDown() override { DICT_FreeTable(); }
  DictDescriptor* Read(const char* name) {
    DICT_FreeTable();
    DictDescriptor* d = DICT_Get(DICT_Add());
    d->stateBits = kDictUserFlag | kDictKind0To3;
    SysPath* p = PATH_FromUtf8((kLexicons / name).c_str());
    EXPECT_EQ(LEX_ReadFile(d, p, nullptr), 0) << name;
    PATH_Free(p);
    d->openCount = 1;
    return d;
  }
  static int32_t Analyse(DictDescriptor* d, const std::string& word, uint8_t* list = nullptr,
                         uint8_t* forms = nullptr) {
    char copy[256];
    if (word.size() >= sizeof copy) return -1;
    std::strcpy(copy, word.c_str());
    const int32_t r =
        MORPH_AnalyseInDict(d, copy, list, forms, nullptr, list != nullptr ? kAnalysisCollect : 0);
    EXPECT_EQ(word, copy);
    return r & kAnalysisCodeMask;
  }
};

// The other dialect's spellings are variants whatever their class and inflection (the agent
// noun traveler, the -ing form aging, practiced of the verb British writes practise, fiber beside
// fib); a word the dialect's own Hunspell dictionary has, though marked the other dialect's, is
// no spelling of another word (naught beside nought, gibes beside gybes, borage with no other
// spelling); both lexicons know en_GB.dic's contractions.
TEST_F(RealLexiconAnalysisTest, TheOtherDialectsSpellingsAreVariants) {
  struct Case {
    const char* lexicon;
    const char* word;
    int32_t code;
  };
  const Case cases[] = {
      {"US Lexique", "colour", kAnalysisVariant},     {"US Lexique", "colours", kAnalysisVariant},
      {"US Lexique", "centre", kAnalysisVariant},     {"US Lexique", "travellers", kAnalysisVariant},
      {"UK Lexique", "color", kAnalysisVariant},      {"UK Lexique", "colors", kAnalysisVariant},
      {"UK Lexique", "center", kAnalysisVariant},     {"UK Lexique", "traveler", kAnalysisVariant},
      {"UK Lexique", "teetotaler", kAnalysisVariant}, {"UK Lexique", "aging", kAnalysisVariant},
      {"UK Lexique", "fiber", kAnalysisVariant},      {"UK Lexique", "practiced", kAnalysisVariant},
      {"UK Lexique", "jeweler", kAnalysisVariant},    {"UK Lexique", "crueler", kAnalysisVariant},
      {"UK Lexique", "naught", kAnalysisKnown},       {"UK Lexique", "gibes", kAnalysisKnown},
      {"UK Lexique", "borage", kAnalysisKnown},       {"UK Lexique", "glebe", kAnalysisKnown},
      {"UK Lexique", "cyme", kAnalysisKnown},         {"UK Lexique", "prized", kAnalysisKnown},
      {"UK Lexique", "there'll", kAnalysisKnown},     {"US Lexique", "there'll", kAnalysisKnown},
      {"UK Lexique", "there'd", kAnalysisKnown},      {"US Lexique", "there'd", kAnalysisKnown},
      {"UK Lexique", "mightn't've", kAnalysisKnown},  {"US Lexique", "this'll", kAnalysisKnown},
      // a word of SCOWL's -ize list made of a word every spelling writes with z (seize)
      {"UK Lexique", "seizer", kAnalysisKnown},       {"UK Lexique", "seizers", kAnalysisKnown},
      {"UK Lexique", "seizable", kAnalysisKnown},     {"UK Lexique", "realize", kAnalysisVariant},
      // the other dialect's spelling of a word this one writes otherwise, marked or not
      {"UK Lexique", "ax", kAnalysisVariant},         {"UK Lexique", "donut", kAnalysisVariant},
      {"UK Lexique", "thruway", kAnalysisVariant},    {"UK Lexique", "glamor", kAnalysisVariant},
      {"US Lexique", "micrometre", kAnalysisVariant}, {"US Lexique", "chequed", kAnalysisVariant},
      {"US Lexique", "grovelled", kAnalysisVariant},  {"US Lexique", "eviller", kAnalysisVariant},
      {"US Lexique", "throughway", kAnalysisVariant},
  };
  for (const Case& c : cases) {
    DictDescriptor* d = Read(c.lexicon);
    EXPECT_EQ(Analyse(d, c.word), c.code) << c.lexicon << " " << c.word;
  }
}

// Short words that no list of common words has: abbreviations (cm, CA, CFO) are known through
// the alternative list alone, so that correction candidates reach them after the main list's
// words; names stay in the main list, where the check finds the word of a possessive (Asa's).
TEST_F(RealLexiconAnalysisTest, ShortAbbreviationsAreKnownThroughTheAlternativeListOnly) {
  const struct {
    const char* word;
    bool inMain;
  } cases[] = {
      {"cm", false}, {"CA", false}, {"CFO", false},
      {"Asa", true}, {"Amy", true}, {"Eli", true}, {"the", true},
  };
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    DictDescriptor* d = Read(lexicon);
    for (const auto& c : cases) {
      EXPECT_EQ(Analyse(d, c.word) == kAnalysisKnown, c.inMain) << lexicon << " " << c.word;
      char copy[64];
      std::snprintf(copy, sizeof copy, "%s", c.word);
      const int32_t alternative =
          MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, kAnalysisAlternativeList) &
          kAnalysisCodeMask;
      EXPECT_EQ(alternative, kAnalysisKnown) << lexicon << " " << c.word;
    }
  }
}

TEST_F(RealLexiconAnalysisTest, InflectedFormsCarryTheirLemmasCode) {
  DictDescriptor* d = Read("US Lexique");
  struct Case {
    const char* form;
    const char* lemma;
  };
  const Case cases[] = {{"walked", "walk"}, {"babies", "baby"}, {"happier", "happy"}};
  for (const Case& c : cases) {
    uint8_t formList[kAnalysisListSize] = {}, lemmaList[kAnalysisListSize] = {};
    uint8_t forms[kFormBytesSize] = {}, lemmaForms[kFormBytesSize] = {};
    ASSERT_EQ(Analyse(d, c.form, formList, forms), kAnalysisKnown) << c.form;
    ASSERT_EQ(Analyse(d, c.lemma, lemmaList, lemmaForms), kAnalysisKnown) << c.lemma;
    bool shared = false;
    for (int i = 0; i < formList[0]; ++i)
      for (int j = 0; j < lemmaList[0]; ++j)
        shared = shared || formList[1 + 4 * i] == lemmaList[1 + 4 * j];
    EXPECT_TRUE(shared) << c.form << ": " << entest::Hex(formList + 1, formList[0] * 4) << " / "
                        << entest::Hex(lemmaList + 1, lemmaList[0] * 4);
  }
}

// Possessives of plurals that are not their stem and s (lad-ies', wolves', mice's) are forms of
// their lemma, since the records of such plurals carry no noun code for the apostrophe step;
// names take a plural (the Eltons'); the possessive determiners take no "'s", the indefinite
// pronouns do (another's); in both dialects.
TEST_F(RealLexiconAnalysisTest, PossessivesOfPluralsAndNames) {
  struct Case {
    const char* word;
    bool known;
  };
  const Case cases[] = {
      // plurals in -ies, -oes, -ves and irregular ones, with an apostrophe or 's
      {"ladies'", true},  {"families'", true}, {"heroes'", true},  {"wolves'", true},
      {"mice's", true},   {"children's", true}, {"women's", true}, {"another's", true},
      // regular plurals and singular possessives stay as they were
      {"cats'", true},    {"boys'", true},      {"lady's", true},  {"wolf's", true},
      // names: their plurals, and the possessives of those
      {"Eltons", true},   {"Lucases", true},    {"Eltons'", true}, {"Lucases'", true},
      // no possessive after a possessive determiner, nor a plural where none is
      {"her's", false},   {"their's", false},   {"our's", false},  {"ladie's", false},
      {"Lucass", false},  {"mices'", false},
      // the determiners themselves and their own possessive forms stay known
      {"her", true},      {"their", true},      {"hers", true},    {"theirs", true},
      // plurals in -ves of nouns in -f and -fe, whether the dictionary lists them (wolves) or
      // its rules make the same spelling from a verb (wives: wive; lives: live)
      {"wives'", true},   {"thieves'", true},   {"calves'", true}, {"shelves'", true},
      {"halves'", true},  {"lives'", true},     {"loaves'", true}, {"hooves'", true},
      {"scarves'", true}, {"selves'", true},    {"elves'", true},  {"sheaves'", true},
      {"wharves'", true}, {"knives'", true},    {"leaves'", true},
      // ... and other irregular plurals the rules make from a verb (analyses: analyse)
      {"analyses'", true}, {"diagnoses'", true},
      // ... not the verbs whose noun makes its plural in s (proofs, reliefs, beliefs)
      {"proves'", false}, {"relieves'", false}, {"grieves'", false}, {"carves'", false},
      {"believes'", false}, {"strives'", false},
  };
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    DictDescriptor* d = Read(lexicon);
    for (const Case& c : cases)
      EXPECT_EQ(Analyse(d, c.word) == kAnalysisKnown, c.known) << lexicon << " " << c.word;
  }
}

// Abbreviations written with their full stops are known with them, not without the last one
// (the text check looks a token up with the full stop that follows it).
TEST_F(RealLexiconAnalysisTest, AbbreviationsWithTheirFullStops) {
  struct Case {
    const char* word;
    bool known;
  };
  const Case cases[] = {
      {"e.g.", true}, {"i.e.", true}, {"p.m.", true}, {"a.m.", true}, {"etc.", true},
      {"viz.", true}, {"Capt.", true}, {"e.g", false}, {"eg.", false}, {"p.m", false},
  };
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    DictDescriptor* d = Read(lexicon);
    for (const Case& c : cases)
      EXPECT_EQ(Analyse(d, c.word) == kAnalysisKnown, c.known) << lexicon << " " << c.word;
  }
}

// Words of the larger lists that the slip rule or the uncommon-variant cut must not take out:
// the forms the affix rules make of a default word (tiered, though one letter from tired), a
// dialect's own spellings (British pernickety, untravelled), the plural of a variant that stays
// (rainforests); the elided words and the accented loanwords, in both dialects, those with a
// letter the main list's alphabet lacks (naïve) through the alternative list.
TEST_F(RealLexiconAnalysisTest, KeepsFormsOfDefaultWordsOwnSpellingsElisionsAndLoanwords) {
  struct Case {
    const char* word;
    bool us, uk;
  };
  const Case cases[] = {
      {"tiered", true, true},       {"curated", true, true},
      {"rostering", true, true},    {"bulleted", true, true},
      {"bladed", true, true},       {"pernickety", false, true},
      {"untravelled", false, true}, {"anapaest", false, true},
      {"rainforest", false, true},  {"rainforests", false, true},
      {"'tis", true, true},         {"'twas", true, true},
      {"'twill", true, true},       {"'twixt", true, true},
      {"'em", true, true},          {"o'", true, true},
      {"r\xe9sum\xe9", true, true}, {"cr\xe8me", true, true},
      {"souffl\xe9", true, true},   {"prot\xe9g\xe9", true, true},
      // letters the 63 node codes have no room for: the alternative list's own tables
      {"na\xefve", true, true},      {"fa\xe7" "ade", true, true},
      {"ch\xe2teau", true, true},    {"d\xe9j\xe0", true, true},
      {"gar\xe7on", true, true},     {"f\xea" "te", true, true},
      {"na\xefvx", false, false},
      // still slips: a letter more or a doubled letter left out
      {"stoped", false, false},     {"hights", false, false},
      // en_GB.dic's contractions that are words alone, and those that are none
      {"there'll", true, true},     {"somebody'll", true, true},
      {"whoe'er", true, true},      {"rock'n'roll", true, true},
      {"off'nce", false, false},    {"off'ns", false, false},
      {"offt'ns", false, false},    {"d'etat", false, false},
      {"j'adoube", false, false},   {"d'oeuvre", false, false},
  };
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    DictDescriptor* d = Read(lexicon);
    const bool us = std::strcmp(lexicon, "US Lexique") == 0;
    for (const Case& c : cases) {
      // As the text check does, the alternative list for a word the main list does not know.
      char copy[64];
      std::snprintf(copy, sizeof copy, "%s", c.word);
      const bool known =
          Analyse(d, c.word) == kAnalysisKnown ||
          (MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, kAnalysisAlternativeList) &
           kAnalysisCodeMask) == kAnalysisKnown;
      EXPECT_EQ(known, us ? c.us : c.uk) << lexicon << " " << c.word;
    }
  }
}

// A stem stored without its final "e" or "y" (make as "mak", happy as "happ") is no word: its
// code is restricted for every class code, in both dialects, whether records are collected
// or not; the stem's own word and its forms stay known, and so does a stem that is also a
// word of its own ("stud" of "study", "hop" beside "hope").
TEST_F(RealLexiconAnalysisTest, StemsStoredWithoutTheirLastLetterAreNoWords) {
  struct Case {
    const char* word;
    bool known;
  };
  const Case cases[] = {
      {"mak", false},     {"happ", false},     {"giv", false},   {"bab", false},
      {"lov", false},     {"tid", false},      {"hurr", false},  {"make", true},
      {"making", true},   {"makes", true},     {"happy", true},  {"happier", true},
      {"happiest", true}, {"happiness", true}, {"babies", true}, {"given", true},
      {"tidied", true},   {"hurried", true},   {"stud", true},   {"studied", true},
      {"hop", true},      {"hoping", true},
  };
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    DictDescriptor* d = Read(lexicon);
    for (const Case& c : cases) {
      uint8_t list[kAnalysisListSize] = {};
      uint8_t forms[kFormBytesSize] = {};
      const int32_t found = Analyse(d, c.word);
      const int32_t collected = Analyse(d, c.word, list, forms);
      if (c.known) {
        EXPECT_EQ(found, kAnalysisKnown) << lexicon << " " << c.word;
        EXPECT_EQ(collected, kAnalysisKnown) << lexicon << " " << c.word;
        EXPECT_GT(list[0], 0) << lexicon << " " << c.word;
      } else {
        EXPECT_EQ(found, kAnalysisRestricted) << lexicon << " " << c.word;
        EXPECT_EQ(collected, kAnalysisRestricted) << lexicon << " " << c.word;
        EXPECT_EQ(list[0], 0) << lexicon << " " << c.word;
      }
    }
  }
}

}  // namespace

namespace {

// A word list line (UTF-8) in the lexicons' Windows-1252; false when a character has no byte
// there.
bool ToWindows1252(const std::string& utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> ReadList(const char* path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) words.push_back(line);
  return words;
}

uint8_t U(char c) { return static_cast<uint8_t>(c); }

// The line in Windows-1252 when every character of it has a node code in the lexicon.
bool InAlphabet(const DictDescriptor* d, const std::string& line, std::string& word) {
  if (!ToWindows1252(line, word) || word.empty()) return false;
  for (const char ch : word)
    if (d->charToCode[U(ch)] == 0) return false;
  return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Under the sanitizers the analysis is several times slower: every 4th word of the lists.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kListStride = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kListStride = 4;
#else
constexpr size_t kListStride = 1;
#endif
#else
constexpr size_t kListStride = 1;
#endif

// The words SCOWL's lists of one kind (american-words.N ...) hold for sizes past `above` up to
// the size the lexicons are built to (the huge lists', 80).
std::set<std::string> Marked(std::initializer_list<const char*> kinds, int above = 0) {
  std::set<std::string> out;
  for (const char* kind : kinds)
    for (int size : {10, 20, 35, 40, 50, 55, 60, 70, 80}) {
      if (size <= above) continue;
      const std::string path =
          std::string("/usr/share/dict/scowl/") + kind + "-words." + std::to_string(size);
      for (const std::string& w : ReadList(path.c_str())) out.insert(w);
    }
  return out;
}

std::set<std::string> Minus(std::set<std::string> a, const std::set<std::string>& b) {
  for (const std::string& w : b) a.erase(w);
  return a;
}

std::set<std::string> Union(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// SCOWL's marks of each dialect's own spellings (British in -ise and in -ize apart), and the
// other dialect's spellings as each lexicon's dialect sees them.
struct DialectMarks {
  std::set<std::string> us = Marked({"american"}), uk = Marked({"british"}),
                        ukZ = Marked({"british_z"});
  std::set<std::string> UkOwn() const { return Union(uk, ukZ); }
  std::set<std::string> OthersOfUs() const { return Minus(UkOwn(), us); }
  std::set<std::string> OthersOfUk() const { return Minus(Union(us, ukZ), uk); }
};

// Every word of a dialect's list is known to its lexicon, except the classes below, each
// refused on purpose and counted apart.
TEST_F(RealLexiconAnalysisTest, KnowsEveryWordOfItsDialectsList) {
  struct Case {
    const char* lexicon;
    const char* list;
    const char* otherList;
    std::set<std::string> otherSpellings;  // SCOWL's marks of the other dialect's own words
    std::set<std::string> uncommon;        // uncommon variants, left out
  };
  const char* american = "/usr/share/dict/american-english";
  const char* british = "/usr/share/dict/british-english";
  if (!std::filesystem::exists("/usr/share/dict/scowl/american-words.10"))
    GTEST_SKIP() << "needs scowl (scripts/setup.sh)";
  const DialectMarks m;
  const Case cases[] = {
      {"US Lexique", american, british, m.OthersOfUs(),
       Minus(Marked({"variant_2", "variant_3"}), m.us)},
      {"UK Lexique", british, american, m.OthersOfUk(),
       Minus(Marked({"british_variant_2"}, 50), m.UkOwn())},
  };
  for (const Case& c : cases) {
    DictDescriptor* d = Read(c.lexicon);
    const std::vector<std::string> list = ReadList(c.list);
    ASSERT_GT(list.size(), 90000u) << c.list;
    const std::unordered_set<std::string> own(list.begin(), list.end());
    std::set<std::string> otherOnly;
    for (const std::string& w : ReadList(c.otherList))
      if (own.count(w) == 0) otherOnly.insert(w);
    // The other dialect's spellings that this dialect's list holds too (travelling, catalogue
    // in the American list) are variants; an uncommon variant (altho) is no word.
    int markedOther = 0, uncommon = 0;
    // The lexicon's 63 node codes hold a-z, A-Z, six accented letters and five signs: words
    // with any other character (ñ, ç, ü, ...) are left out of it.
    int outsideAlphabet = 0;
    // "'s" after a lower-case word ending in s is refused (96): "bus's", "princess's".
    int possessiveAfterS = 0;
    // The list carries the possessive of a word only the other dialect's list has
    // ("leveller's" in the American list, "Hellenize's" in the British one): a variant (97),
    // or unknown when capitalised (the variant list holds lower-case words).
    int otherDialectPossessive = 0;
    int known = 0, unknown = 0;
    std::string shown;
    std::string word;
    for (size_t i = 0; i < list.size(); i += kListStride) {
      const std::string& line = list[i];
      if (!InAlphabet(d, line, word)) {
        ++outsideAlphabet;
        continue;
      }
      int32_t r = Analyse(d, word);
      // Abbreviations and fragments (cm, ea) are known through the alternative list only, as
      // the check asks it for a word the main list does not know.
      if (r != kAnalysisKnown) {
        char copy[256];
        std::snprintf(copy, sizeof copy, "%s", word.c_str());
        const int32_t alternative =
            MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, kAnalysisAlternativeList) &
            kAnalysisCodeMask;
        if (alternative == kAnalysisKnown) r = alternative;
      }
      const bool possessive = EndsWith(word, "'s");
      const std::string bare = possessive ? line.substr(0, line.size() - 2) : line;
      if (r == kAnalysisKnown)
        ++known;
      else if (c.otherSpellings.count(bare) != 0)
        ++markedOther;
      else if (c.uncommon.count(bare) != 0)
        ++uncommon;
      else if (r == kAnalysisBadPossessive && possessive && EndsWith(word, "s's") &&
               std::islower(U(word[0])))
        ++possessiveAfterS;
      else if (possessive && otherOnly.count(word.substr(0, word.size() - 2)) != 0)
        ++otherDialectPossessive;
      else if (++unknown <= 40)
        shown += std::to_string(r) + " " + word + "\n";
    }
    EXPECT_EQ(unknown, 0) << c.lexicon << ", the first ones:\n" << shown;
    // The other dialect's own spellings are variants, even where this lexicon stores a stem
    // of the same letters without its final "e" or "y" ("naught" of "naughty" in the
    // British lexicon); those this dialect's own dictionary has too are words (prized, of
    // prize, to value); those that spell no word of this dialect are neither (dekameter
    // beside the British decametre: two letters changed at the start).
    int variants = 0, others = 0, shared = 0, noSpelling = 0;
    std::string notVariants;
    for (const std::string& line : otherOnly) {
      if (c.otherSpellings.count(line) == 0) continue;
      if (!InAlphabet(d, line, word) || !std::islower(U(word[0])) || EndsWith(word, "'s")) continue;
      ++others;
      const int32_t r = Analyse(d, word);
      if (r == kAnalysisVariant)
        ++variants;
      else if (r == kAnalysisKnown)
        ++shared;
      else if (++noSpelling <= 40)
        notVariants += std::to_string(r) + " " + word + "\n";
    }
    EXPECT_LT(noSpelling, 20) << c.lexicon << ":\n" << notVariants;
    EXPECT_GT(variants, 1000) << c.lexicon;
    EXPECT_LT(shared, 400) << c.lexicon;
    EXPECT_LT(markedOther, 1000) << c.lexicon;
    EXPECT_LT(uncommon, 2000) << c.lexicon;
    // The classes stay small: a generator fault would show as thousands.
    EXPECT_GT(known, static_cast<int>(list.size() / kListStride) * 98 / 100) << c.lexicon;
    EXPECT_LT(outsideAlphabet, 400) << c.lexicon;
    EXPECT_LT(possessiveAfterS, 100) << c.lexicon;
    EXPECT_LT(otherDialectPossessive, 20) << c.lexicon;
  }
}

// The other dialect's spellings are variants with a capital first and in capitals too
// (Colour, COLOUR), unless the lexicon knows the word so as a name (Grey), and after a hyphen
// (dark-colour); over every marked word of SCOWL's lists.
TEST_F(RealLexiconAnalysisTest, OtherDialectsSpellingsAreVariantsInCapitalsAndCompounds) {
  if (!std::filesystem::exists("/usr/share/dict/scowl/american-words.10"))
    GTEST_SKIP() << "needs scowl (scripts/setup.sh)";
  const DialectMarks m;
  const struct {
    const char* lexicon;
    std::set<std::string> others;
  } cases[] = {{"US Lexique", m.OthersOfUs()}, {"UK Lexique", m.OthersOfUk()}};
  const CharTableSet& t = ENG_CharTables();
  for (const auto& c : cases) {
    DictDescriptor* d = Read(c.lexicon);
    int tried = 0, wrong = 0;
    std::string shown;
    std::string word;
    size_t i = 0;
    for (const std::string& line : c.others) {
      if (i++ % kListStride != 0) continue;
      if (!InAlphabet(d, line, word) || !std::islower(U(word[0])) ||
          word.find_first_of("'-") != std::string::npos)
        continue;
      if (Analyse(d, word) != kAnalysisVariant) continue;  // shared forms (prized) stay words
      std::string capital = word, capitals = word;
      capital[0] = static_cast<char>(t.upperCase[U(word[0])]);
      for (char& ch : capitals) ch = static_cast<char>(t.upperCase[U(ch)]);
      for (const std::string& form : {capital, capitals, "dark-" + word}) {
        ++tried;
        const int32_t r = Analyse(d, form);
        if (r == kAnalysisVariant || (r == kAnalysisKnown && form != "dark-" + word)) continue;
        if (++wrong <= 40) shown += std::to_string(r) + " " + form + "\n";
      }
    }
    EXPECT_GT(tried, 3000) << c.lexicon;
    EXPECT_EQ(wrong, 0) << c.lexicon << ", the first ones:\n" << shown;
  }
}

}  // namespace
