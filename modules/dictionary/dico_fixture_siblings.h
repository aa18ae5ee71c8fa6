// Scripted sibling functions for the fixture store's words (maison, beau, aimer, livre,
// porte, Paris, brevoran), as the spelling, grammar and frequency modules would answer for
// them; texts are Windows-1252. Installed into the module's sibling table by Install().
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interfaces/dictionary_entry.h"
#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_content_test_support.h"
#include "modules/dictionary/dico_text.h"

namespace dicotest {

// The window lines of the fixture's head entries: term, nature (with pseudo-characters),
// grammatical code, key word.
inline const std::map<std::string, std::string>& WindowLines() {
  // Built once on first call. Each value holds four tab-separated fields, and Request() looks a
  // word up with at(), so a word missing from this map throws std::out_of_range.
  static const std::map<std::string, std::string> lines = {
      {"maison", "maison\tnom\x02 f\xE9minin\x01z\x03 cach\xE9\tn05\tmaison"},
      {"beau", "beau\tadjectif\ta02\tbeau"},
      {"aimer", "aimer\tverbe\tv1a\taimer"},
      {"livre", "livre\tnom\tn07\tlivre"},
      {"porte", "porte\tnom f\xE9minin\tn05\tporte"},
      {"Paris", "Paris\tnom propre\tp00\tParis"},
      {"brevoran", "brevoran\tnom & marque\tn99\tbrevoran"},
  };
  return lines;
}

// Fields are counted from 1: field 1 of a window line is its term, as BTSwO copies it, and field 4
// is its key word, as SyEE reads it. The result is cut to the 256-byte buffer.
inline std::string Field(const char* line, int n) {
  char out[256];
  verbomage::DICO_GetTabField(line, n, out, sizeof out);
  return out;
}
inline std::string LineAt(const char* text, int16_t line) {
  std::string t = text;
  size_t start = 0;
  for (int i = 1; i < line; ++i) {
    start = t.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return t.substr(start, t.find('\n', start) - start);
}
// Unbounded copy: the caller's buffer must hold the whole text and its zero.
inline void Copy(char* out, const std::string& text) { std::strcpy(out, text.c_str()); }

// What a test may change: the category letter, SyFE's masks (-1: every letter but '-').
struct Script {
  // AlGc's answer for every word.
  char category = 'f';
  int mask1 = -1, mask2 = -1;
  // SyEE's answers: for each key word, its k-th sibling key, with k counted from 1.
  std::map<std::string, std::vector<std::string>> siblings = {{"livre", {"livre~f"}},
                                                              {"porte", {"porter"}}};
  int32_t verbFlags = 0xF8;  // dcFI's answer for aimer
  // OwFq appends this text. Emptying it makes OwFq answer 0.
  std::string frequencies = "maison\t12345\nmaisons\t6789\nmaisonnette\t15\n";
  // BTSwO, SyFE, BdFLwO and OwFq append here, so tests can check which calls were made and with
  // what.
  std::vector<std::string> calls;
};
// One Script is shared by every scripted sibling and the test. InstallSiblings resets it to the
// defaults.
inline Script& TheScript() {
  static Script s;
  return s;
}

inline char AlGc(const char*, int16_t) { return TheScript().category; }

// The term is the entry's first field, with "s'" put before it for letter 119. The nature comes
// from the table below and is empty for a letter the table lacks. The third buffer is left as it
// is.
inline void BTSwO(char* term, char* nature, char*, const char* entry, uint8_t letter,
                  int32_t mode) {
  TheScript().calls.push_back("BTSwO " + std::to_string(letter) + " " + std::to_string(mode));
  static const std::map<int, std::string> natures = {{'n', "nom"},
                                                     {'f', "nom f\xE9minin"},
                                                     {'v', "verbe"},
                                                     {'a', "adjectif"},
                                                     {'p', "nom propre"},
                                                     {117, "verbe transitif"},
                                                     {119, "verbe pronominal"},
                                                     {120, "verbe (tournure)"}};
  Copy(term, (letter == 119 ? "s'" : "") + Field(entry, 1));
  auto it = natures.find(letter);
  Copy(nature, it != natures.end() ? it->second : "");
}

// Takes the key word of the list's given line and answers its k-th scripted sibling with 1. It
// answers 0 when the word has no siblings or k is past their count, as for k 2 on "porte".
inline int16_t SyEE(int16_t, intptr_t, const char* listText, int16_t line, char* key, char*,
                    int16_t k) {
  const std::string word = Field(LineAt(listText, line).c_str(), 4);
  auto it = TheScript().siblings.find(word);
  if (it == TheScript().siblings.end() || size_t(k) > it->second.size()) return 0;
  Copy(key, it->second[size_t(k - 1)]);
  return 1;
}

// Bit i of the mask is set for each letter that is not '-'. For "ab-c" that gives bits 0, 1 and 3,
// which is 11. Outside mode 2 it stops at the first zero byte; mode 2 reads all 16. A script mask
// of 0 or more replaces the computed one.
inline int16_t SyFE(const char*, int16_t, const char* letters, int16_t mode, uint16_t* m1,
                    uint16_t* m2, int32_t) {
  TheScript().calls.push_back(std::string("SyFE ") + letters + " " + std::to_string(mode));
  // In mode 2 the letters can hold zero bytes, so the logged text is replaced.
  if (mode == 2) TheScript().calls.back() = "SyFE synonyms";
  // Every line but the "-" one (synonyms read 16 letters, zero for a line without one).
  uint16_t all = 0;
  for (int i = 0; i < 16 && (mode == 2 || letters[i] != 0); ++i)
    if (letters[i] != '-') all |= uint16_t(1u << i);
  *m1 = TheScript().mask1 < 0 ? all : uint16_t(TheScript().mask1);
  *m2 = TheScript().mask2 < 0 ? all : uint16_t(TheScript().mask2);
  return 0;
}

// Answers 0 with the code's kind and slash-separated text. An unknown code answers 1 and leaves
// out and kind untouched.
inline int16_t gSfG(const void*, const char*, const char* code, char* out, int32_t* kind, int16_t) {
  static const std::map<std::string, std::pair<int, std::string>> answers = {
      {"n05", {1, "nom commun/f\xE9minin/maison//maisons"}},
      {"n07", {1, "nom/masculin & f\xE9minin/livre/un livre/livres"}},
      {"a02", {2, "adjectif/beau/beaux/belle/belles"}},
      {"v1a", {3, "verbe/avoir/transitif/pronominal/1er groupe"}},
  };
  auto it = answers.find(code);
  if (it == answers.end()) return 1;
  *kind = it->second.first;
  Copy(out, it->second.second);
  return 0;
}

// 5 is the only code for which BdFLwO gives lines.
inline int32_t SMfFL(const char* code, int32_t) { return std::strcmp(code, "n05") == 0 ? 5 : -1; }

// Answers 2, the number of lines appended, only for "maison" with code 5, and -1 otherwise. The
// second line's third field carries 0x21, 05 and 0A, the bytes WDaF accepts.
inline int32_t BdFLwO(int16_t, char* word, int32_t code, TextBuffer* buffer, int32_t options,
                      int32_t) {
  TheScript().calls.push_back(std::string("BdFLwO ") + word + " " + std::to_string(code) + " " +
                              std::to_string(options));
  if (code == 5 && std::strcmp(word, "maison") == 0) {
    A2BP(buffer, "%s",
         reinterpret_cast<intptr_t>("maison\tmaison\tn05 x\tmaison\n"
                                    "maison\tmaison\t0x21 05 0A\tmaison\n"));
    return 2;
  }
  return -1;
}

inline int32_t WDaF(const void*, const char* word, uint8_t a, uint8_t c, uint8_t b, char* out,
                    int32_t, int32_t) {
  // The parameters come in the order a, c, b, so this takes a 0x21, b 0x05 and c 0x0A.
  if (std::strcmp(word, "maison") != 0 || a != 0x21 || b != 0x05 || c != 0x0A) return 0;
  Copy(out, "maison+,s,nette");
  return 1;
}

// Only the exact three-line list "maison\nmaisons\nmaisonnette" gets the scripted frequencies. Any
// other list answers 0 and leaves the buffer as it was.
inline int16_t OwFq(const char* lines, TextBuffer* buffer, int32_t mode) {
  TheScript().calls.push_back(std::string("OwFq ") + lines + " " + std::to_string(mode));
  if (std::strcmp(lines, "maison\nmaisons\nmaisonnette") != 0) return 0;
  A2BP(buffer, "%s", reinterpret_cast<intptr_t>(TheScript().frequencies.c_str()));
  return TheScript().frequencies.empty() ? 0 : 1;
}

inline int32_t dcFI(const char* code, int32_t) {
  return std::strcmp(code, "v1a") == 0 ? TheScript().verbFlags : 0;
}

// Flag 0x1000 picks the pronominal pronoun "m'". Pronominal tenses above 4, other than 9, answer
// 0x8000 with nothing appended. Tense 9 gives blank and participle lines. Every other tense puts
// its number after each form, so tense 2 gives "nous aimons2", and adds further lines such as "ou
// ou j'aime" and "elles aiment & co".
inline int32_t gSfC(const void*, const char*, const char*, int16_t tense, int16_t flags, char*,
                    TextBuffer* out) {
  const bool pronominal = (flags & 0x1000) != 0;
  if (pronominal && tense > 4 && tense != 9) return 0x8000;  // only four tenses given
  std::string p = pronominal ? "m'" : "j'";
  std::string text;
  if (tense == 9) {
    text =
        "\n\n\n\naim\xE9s\n\naimant\n\naim\xE9\naim\xE9"
        "e\naim\xE9"
        "es\n";
  } else {
    const std::string t = std::to_string(tense);
    text = "ou " + p + "aime" + t + "\ntu aimes" + t + " ou aimais" + t + "\nil aime" + t +
           " tabou \nnous aimons" + t + "\nvous aimez" + t + "\nils aiment" + t +
           "\nou ou j'aime\n\n\nyou \n\nelles aiment & co\n";
  }
  A2BP(out, "%s", reinterpret_cast<intptr_t>(text.c_str()));
  return 0;
}

// Answers 1 with scripted text for "maison" and "brevoran", and 0 with out untouched for any other
// word.
inline int32_t CzWd(const char* word, char* out, int32_t) {
  if (std::strcmp(word, "maison") == 0)
    Copy(out, "mai\x85son");
  else if (std::strcmp(word, "brevoran") == 0)
    Copy(out, "bre\x85vo<ran>&\x85");
  else
    return 0;
  return 1;
}

inline void InstallSiblings() {
  verbomage::SiblingCalls& s = verbomage::Siblings();
  s.AlGc = AlGc;
  s.BTSwO = BTSwO;
  s.SyEE = SyEE;
  s.SyFE = SyFE;
  s.gSfG = gSfG;
  s.SMfFL = SMfFL;
  s.BdFLwO = BdFLwO;
  s.WDaF = WDaF;
  s.OwFq = OwFq;
  s.dcFI = dcFI;
  s.gSfC = gSfC;
  s.session = 3;
  s.grammarModule = 0x4752;
  // CzWd is found by name among the exports, not through the sibling table.
  Exports()["CzWd"] = reinterpret_cast<void*>(&CzWd);
  // Reset last, so each test starts from the default script whatever an earlier one changed.
  TheScript() = Script{};
}

// A test over the fixture store: the engine's lists and buffers, the scripted siblings and
// the XML library set up; requests for the fixture's words.
class FixtureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEngine();
    InstallSiblings();
    XML_Init();
  }
  // Pairs with XML_Init in SetUp.
  void TearDown() override { XML_Cleanup(); }

  // A request for a fixture word, its window line alone in the request list.
  EntryRequest Request(const std::string& word) {
    window_.list.lines = {WindowLines().at(word)};
    // Kept in the fixture because the request holds only the c_str() pointer, which must stay
    // valid while the request is used.
    word_ = word;
    return EntryRequest{word_.c_str(), 3, window_.get(), 1, 0, 0};
  }

  TestList window_;
  std::string word_;
  // Opened for each test from the fixture store's data path.
  DataModule data_{DataPath("fixture.store")};
};

}  // namespace dicotest
