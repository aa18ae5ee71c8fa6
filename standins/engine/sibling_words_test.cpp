// The grammar stand-in's hyphenation (CzWd) and the frequency stand-in's word frequencies
// (OwFq) over the store's "[hyphen]" and "[freq]" sections, loaded beside the engine.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_records.h"

namespace {

using HyphenFn = int32_t (*)(const char*, char*, int32_t);
using BufferFn = int32_t (*)(TextBuffer*);

// Fixture that gives each test its own folder holding a store with "[hyphen]" and "[freq]"
// sections and a script naming that store, then opens the engine, grammar and frequency libraries
// in that order.
class SiblingWords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test's name, so neither tests nor concurrent
    // runs of this binary share a store.
    dir_ = std::filesystem::temp_directory_path() /
           ("sibling-words-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    store_ = (dir_ / "store").string();
    // The hyphen section has lines of the words' own, a cabane line whose cases below fall back to
    // the patterns, and a patterns line naming HYPHEN_PATTERNS; the freq section ends with
    // "bad\tx", whose value is no number.
    std::ofstream(store_) << "[hyphen]\n"
                             "maison\tmai=son\n"
                             "\xC3\xA9t\xC3\xA9\t\xC3\xA9=t\xC3\xA9\n"  // été, UTF-8
                             "cabane\tca=ba=ne=\n"                      // malformed: patterns
                             "patterns " HYPHEN_PATTERNS
                             "\n"
                             "[freq]\n"
                             "maison\t4520\n"
                             "maisons\t880\n"
                             "\xC3\xA9t\xC3\xA9\t12\n"
                             "bad\tx\n";
    // The script's "[dind]" section names the store, and the script variable is set before any
    // library is opened.
    std::ofstream(dir_ / "script") << "[dind]\nstore " << store_ << "\n";
    ::setenv("BREVORAN_ENGINE_SCRIPT", (dir_ / "script").c_str(), 1);
    ::unsetenv("BREVORAN_ENGINE_LOG");
    // RTLD_NOW makes a missing symbol fail here with dlerror's text, not at the first call;
    // RTLD_LOCAL keeps each library's symbols to itself, so every entry is looked up through its
    // own handle.
    engine_ = ::dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << ::dlerror();
    gram_ = ::dlopen(GRAM_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(gram_, nullptr) << ::dlerror();
    freq_ = ::dlopen(FREQ_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(freq_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    ::unsetenv("BREVORAN_ENGINE_SCRIPT");
    std::filesystem::remove_all(dir_);
  }
  // OwFq's answer and text.
  std::pair<int16_t, std::string> Frequencies(const char* text, int32_t mode) {
    // Makes a buffer with the engine's NwBP, lets OwFq fill it in the given mode, and copies its
    // text (empty while data stays null) before FrBP releases it, so the returned string never
    // depends on the buffer.
    auto make = reinterpret_cast<BufferFn>(::dlsym(engine_, "NwBP"));
    auto release = reinterpret_cast<BufferFn>(::dlsym(engine_, "FrBP"));
    auto owfq = reinterpret_cast<FreqWordDataFn>(::dlsym(freq_, "OwFq"));
    TextBuffer b{};
    make(&b);
    // By the cases below, mode 2 lists known forms with their counts, 7 gives a word's class and 0
    // orders words by frequency.
    const int16_t answer = owfq(text, &b, mode);
    std::string out = b.data != nullptr ? b.data : "";
    release(&b);
    return {answer, out};
  }
  std::filesystem::path dir_;
  std::string store_;
  void* engine_ = nullptr;
  void* gram_ = nullptr;
  void* freq_ = nullptr;
};

TEST_F(SiblingWords, HyphenationSpotsFromLinesThenPatterns) {
  auto czwd = reinterpret_cast<HyphenFn>(::dlsym(gram_, "CzWd"));
  ASSERT_NE(czwd, nullptr);
  // Each case gives the word, CzWd's count of spots and the output with the byte \x85 at each
  // spot: maison's own line mai=son gives "mai\x85son" and 1, while cabane gets ca, ba, ne from
  // the patterns and 2.
  struct Case {
    const char* label;
    std::string word;
    int32_t answer;
    std::string out;
  } cases[] = {
      {"the word's own line", "maison", 1, "mai\x85son"},
      {"a Windows-1252 line", "\xE9t\xE9", 1, "\xE9\x85t\xE9"},
      {"a malformed line falls to the patterns", "cabane", 2,
       "ca\x85"
       "ba\x85ne"},
      // é1r: the spot after the first é only; the second is followed by an a.
      {"patterns after a two-byte letter",
       "c\xE9r\xE9"
       "ale",
       1,
       "c\xE9\x85r\xE9"
       "ale"},
      {"patterns on capitals, case kept", "BEAUT\xC9", 1, "BEAU\x85T\xC9"},
      // The shortest first and last parts (2 letters) hold for each word, not for the phrase:
      // neither ba-n (a1n) nor y-ork (y1o) is a spot.
      {"each word of a phrase keeps the shortest parts", "ban york", 0, ""},
      {"a word alone", "yoyos", 1, "yoy\x85os"},
      {"each word of a phrase by its line or the patterns", "maison  cabane-beaut\xE9", 4,
       "mai\x85son  ca\x85"
       "ba\x85ne-beau\x85t\xE9"},
      {"no spot: no group", "tri", 0, ""},
      {"too short for the minimums", "ab", 0, ""},
      {"empty", "", 0, ""},
      {"longer than a word", std::string(300, 'a') + "bab", 0, ""},
  };
  for (const Case& c : cases) {
    char out[256];
    // Filling out with 'z' before each call means a case expecting "" also checks that CzWd writes
    // a terminator when it finds no spot, instead of the comparison reading the previous case's
    // bytes.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(czwd(c.word.c_str(), out, 1), c.answer) << c.label;
    EXPECT_EQ(std::string(out), c.out) << c.label;
  }
  char out[256] = "z";
  // A null word or a null output both answer 0.
  EXPECT_EQ(czwd(nullptr, out, 1), 0);
  EXPECT_EQ(czwd("maison", nullptr, 1), 0);
}

TEST_F(SiblingWords, HyphenationWithoutStoreOrPatterns) {
  auto czwd = reinterpret_cast<HyphenFn>(::dlsym(gram_, "CzWd"));
  char out[256] = "z";
  // With the store gone CzWd answers 0 and still empties out; the store then written anew is read,
  // but its patterns file does not exist, so cabane has neither a line nor patterns.
  std::filesystem::remove(store_);
  EXPECT_EQ(czwd("maison", out, 1), 0);
  EXPECT_STREQ(out, "");
  std::ofstream(store_) << "[hyphen]\npatterns " << (dir_ / "absent.dic").string() << "\n";
  EXPECT_EQ(czwd("cabane", out, 1), 0);
}

TEST_F(SiblingWords, FrequenciesByMode) {
  struct Case {
    const char* label;
    const char* text;
    int32_t mode;
    int16_t answer;
    std::string out;
  } cases[] = {
      {"forms: known ones", "maison\nmaisons\nmaisonx\n", 2, 2, "maison\t4520\nmaisons\t880\n"},
      {"forms: none known", "chien\n", 2, 0, ""},
      {"forms: a bad value is unknown", "bad", 2, 0, ""},
      {"class of a common word", "maison", 7, 1, "maison\t0"},
      {"class of a rare word", "\xE9t\xE9", 7, 1, "\xE9t\xE9\t3"},
      {"class of an unknown word", "chien", 7, 0, ""},
      {"order: more frequent first", "maisons\nchien\nmaison\n\xE9t\xE9", 0, 4,
       "maison\nmaisons\n\xE9t\xE9\nchien\n"},
      {"order: none known", "chien\nchat\n", 0, 0, ""},
      {"unknown mode", "maison", 5, 0, ""},
  };
  for (const Case& c : cases) {
    auto [answer, out] = Frequencies(c.text, c.mode);
    EXPECT_EQ(answer, c.answer) << c.label;
    EXPECT_EQ(out, c.out) << c.label;
  }
  std::filesystem::remove(store_);
  // Once the store is removed even a known word answers 0.
  EXPECT_EQ(Frequencies("maison", 7).first, 0);
}

}  // namespace

// Every sibling stand-in of a process reads the store through one read-only mapping of it.
TEST(SiblingStore, TheSiblingsOfAProcessMapTheStoreOnce) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("sibling-store-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string store = (dir / "store").string();
  // The store has a section for each library: index and record for the data library, orth, freq
  // and hyphen.
  std::ofstream(store) << "[index defs-fr]\nmaison\th\tn\t0x00\tmaison.1\n"
                          "[record defs-fr maison.1]\n<def/>\n"
                          "[orth]\nmaison\tnnom\t0x12\tmaison\n"
                          "[freq]\nmaison\t4520\n"
                          "[hyphen]\nmaison\tmai=son\n";
  std::ofstream(dir / "script") << "[dind]\nstore " << store << "\n";
  ::setenv("BREVORAN_ENGINE_SCRIPT", (dir / "script").c_str(), 1);
  ::unsetenv("BREVORAN_ENGINE_LOG");
  void* engine = ::dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << ::dlerror();
  auto make = reinterpret_cast<BufferFn>(::dlsym(engine, "NwBP"));
  auto release = reinterpret_cast<BufferFn>(::dlsym(engine, "FrBP"));
  void* gram = ::dlopen(GRAM_PATH, RTLD_NOW | RTLD_LOCAL);
  void* freq = ::dlopen(FREQ_PATH, RTLD_NOW | RTLD_LOCAL);
  void* orth = ::dlopen(ORTH_PATH, RTLD_NOW | RTLD_LOCAL);
  void* data = ::dlopen(DIND_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(gram != nullptr && freq != nullptr && orth != nullptr && data != nullptr);

  // Each library is made to read the store in turn: CzWd, OwFq in mode 2, the orth service's add
  // and open, its BdFLwO lookup, then a data session.
  char spots[256] = {};
  EXPECT_EQ(reinterpret_cast<HyphenFn>(::dlsym(gram, "CzWd"))("maison", spots, 1), 1);
  TextBuffer b{};
  make(&b);
  EXPECT_EQ(reinterpret_cast<FreqWordDataFn>(::dlsym(freq, "OwFq"))("maison", &b, 2), 1);
  using ServiceFn = int16_t (*)(int16_t, int16_t, DictServiceRecord*);
  auto service = reinterpret_cast<ServiceFn>(::dlsym(orth, "DiSv"));
  DictServiceRecord add{};
  std::memcpy(add.tag, "iDLL", 4);
  // The add call fills add.index, which names the dictionary for the open and for the BdFLwO
  // lookup.
  ASSERT_EQ(service(0, kDicoServiceAdd, &add), 0);
  DictServiceRecord open{};
  open.bits = kDicoServiceUseNames;
  open.mainName = store.c_str();
  EXPECT_EQ(service(add.index, kDicoServiceOpen, &open), 0);
  using LinesFn = int32_t (*)(int16_t, char*, int32_t, TextBuffer*, int32_t, int32_t);
  char word[] = "maison";
  EXPECT_EQ(reinterpret_cast<LinesFn>(::dlsym(orth, "BdFLwO"))(add.index, word, 0, &b, 0, 0), 1);
  int32_t session = 0;
  EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t*, int32_t, int32_t)>(
                ::dlsym(data, "DIC_SessionOpen"))(&session, 0, 0),
            0);
  // The buffer is released only after both OwFq and BdFLwO have written into it.
  release(&b);

  // Each line of /proc/self/maps is one mapped region ending with its file's path, so exactly one
  // line ending with the store's path means every library read it through a single mapping while
  // all of them are still loaded.
  std::ifstream maps("/proc/self/maps");
  int mappings = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= store.size() && line.compare(line.size() - store.size(), store.size(),
                                                    store) == 0)
      ++mappings;
  }
  EXPECT_EQ(mappings, 1);
  ::unsetenv("BREVORAN_ENGINE_SCRIPT");
  fs::remove_all(dir);
}
