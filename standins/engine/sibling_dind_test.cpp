// The 'DiNd' stand-in loaded as the engine loads a sibling, bound to a test resolver that
// serves the list and text buffer functions it calls.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interfaces/dictionary_data.h"
#include "interfaces/games_module.h"
#include "standins/engine/dind_store_format.h"
#include "standins/engine/standin_script.h"

struct EngineList {
  std::vector<std::string> lines;
};

namespace {

int32_t AppendLine(EngineList* list, const char* line) {
  list->lines.push_back(line);
  return 0;
}
// Serves n2BP over a buffer whose used count includes a trailing zero, which the bytes overwrite
// before a new zero follows. With used 1 and count 54, realloc gives 55 bytes, the zero lands at
// 54 and used becomes 55.
int32_t AppendBytes(TextBuffer* b, const void* bytes, int32_t count) {
  char* d = static_cast<char*>(std::realloc(b->data, size_t(b->used + count)));
  if (d == nullptr) return -2;
  std::memcpy(d + b->used - 1, bytes, size_t(count));
  d[b->used - 1 + count] = 0;
  b->data = d;
  b->used += count;
  return 0;
}
void* Resolve(intptr_t, const char* name) {
  if (std::strcmp(name, "aDiL") == 0) return reinterpret_cast<void*>(&AppendLine);
  if (std::strcmp(name, "n2BP") == 0) return reinterpret_cast<void*>(&AppendBytes);
  return nullptr;
}
using Binder = void (*)(intptr_t, void* (*)(intptr_t, const char*));
using IfDL = intptr_t (*)(int16_t, int32_t, intptr_t);

class DindStandin : public ::testing::Test {
 protected:
  // The folder name carries the process id and the test name, so concurrent runs and consecutive
  // tests never share a store, script or log.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dind-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    store_ = (dir_ / "store.txt").string();
    // Three index lines share the key maison, so lookup limits can be tried below and above the
    // count. The record holds the UTF-8 form of the character that the reads expect as U+00E9.
    Write(store_,
          "[index defs-fr]\n"
          "maison\th\tn\t0x10\tmaison.1\n"
          "maison\th\tn\t0x20\tmaison.2\n"
          "maison\th\tn\t0x30\tmaison.3\n"
          "[record defs-fr maison.1]\n<defs><what>\xC3\xA9</what></defs>\n");
    Script("[dind]\nstore " + store_ + "\n");
    ::setenv(engine_standin::kLogVariable, (dir_ / "log.txt").c_str(), 1);
    lib_ = ::dlopen(DIND_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    open_ = Sym<DicSessionOpenFunction>("DIC_SessionOpen");
    close_ = Sym<DicSessionCloseFunction>("DIC_SessionClose");
    lookup_ = Sym<DicIndexLookupFunction>("DIC_DicoIndexLookup");
    read_ = Sym<DicDataReadFunction>("DIC_DicoDataRead");
    // Without these two bindings, every lookup and read answers kDataNoEngine, as the test without
    // engine functions shows.
    Sym<Binder>("InitAdrsBrevMoteur")(0, &Resolve);
    Sym<Binder>("InitAdrsKabo")(0, &Resolve);
  }
  // Clears the resolvers before closing the library, then removes the variables and the folder so
  // each test starts only from its own SetUp.
  void TearDown() override {
    Sym<Binder>("InitAdrsBrevMoteur")(0, nullptr);
    Sym<Binder>("InitAdrsKabo")(0, nullptr);
    if (lib_ != nullptr) ::dlclose(lib_);
    ::unsetenv(engine_standin::kScriptVariable);
    ::unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  // A missing symbol fails the test without stopping it, and the null is still returned to the
  // caller.
  template <typename F>
  F Sym(const char* name) {
    F f = reinterpret_cast<F>(::dlsym(lib_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // A new script file each time: the stand-in rereads a script whose file changed.
  void Script(const std::string& text) {
    std::string path = (dir_ / ("script" + std::to_string(++scripts_))).string();
    Write(path, text);
    ::setenv(engine_standin::kScriptVariable, path.c_str(), 1);
  }
  // A word lookup for key with at most maximum answer lines, no second key and both options 0.
  IndexLookupRequest Request(const char* key, int32_t maximum) {
    return IndexLookupRequest{kIndexLookupVersion, kLookupWord, maximum, key, nullptr, 0, 0};
  }

  std::filesystem::path dir_;
  std::string store_;
  int scripts_ = 0;
  void* lib_ = nullptr;
  DicSessionOpenFunction open_ = nullptr;
  DicSessionCloseFunction close_ = nullptr;
  DicIndexLookupFunction lookup_ = nullptr;
  DicDataReadFunction read_ = nullptr;
};

TEST_F(DindStandin, CapabilityAnswerOffersTheDataFunctions) {
  auto ifdl = Sym<IfDL>("ifDL");
  EXPECT_EQ(ifdl(kDataCapabilitySelector, 0, 0) & kDataFunctionsBit, kDataFunctionsBit);
  EXPECT_EQ(ifdl(17, 0, 0), 0);
}

TEST_F(DindStandin, LookupsAppendLinesAndSayWhenCut) {
  DataSession s = 0;
  ASSERT_EQ(open_(&s, 0, 0), kDataDone);
  struct Case {
    int32_t maximum;
    int32_t result;
    size_t lines;
  } cases[] = {
      {3, kDataDone, 3}, {5, kDataDone, 3}, {2, kDataCut, 2}, {0, kDataCut, 0}, {-1, kDataCut, 0}};
  for (const Case& c : cases) {
    EngineList list;
    IndexLookupRequest r = Request("maison", c.maximum);
    EXPECT_EQ(lookup_(s, "defs-fr", &r, &list, 0), c.result) << c.maximum;
    EXPECT_EQ(list.lines.size(), c.lines) << c.maximum;
  }
  // The one line appended shows the index line without its second column, the h marker.
  EngineList list;
  IndexLookupRequest r = Request("maison", 1);
  EXPECT_EQ(lookup_(s, "defs-fr", &r, &list, 0), kDataCut);
  EXPECT_EQ(list.lines, std::vector<std::string>{"maison\tn\t0x10\tmaison.1"});
  // A key with no index lines gives kDataDone with nothing appended; the list still holds the line
  // from the call above.
  r = Request("absent", 4);
  EXPECT_EQ(lookup_(s, "defs-fr", &r, &list, 0), kDataDone);
  // A request of version 1 is rejected as a bad argument.
  r.version = 1;
  EXPECT_EQ(lookup_(s, "defs-fr", &r, &list, 0), kDataBadArgument);
  // Closing drops the session, so a later lookup on it is a bad argument and a second close erases
  // nothing.
  EXPECT_EQ(close_(s), kDataDone);
  r = Request("maison", 4);
  EXPECT_EQ(lookup_(s, "defs-fr", &r, &list, 0), kDataBadArgument);
  EXPECT_EQ(close_(s), kDataBadArgument);
}

TEST_F(DindStandin, RecordsComeAsUtf16WithoutMarkOrTerminator) {
  DataSession s = 0;
  ASSERT_EQ(open_(&s, 0, 0), kDataDone);
  // The buffer starts as one zero byte counted in used, which is the shape AppendBytes expects.
  TextBuffer b{static_cast<char*>(std::calloc(1, 1)), 1, 0};
  ASSERT_EQ(read_(s, "defs-fr", "maison.1", &b, 0), kDataDone);
  std::u16string expected = u"<defs><what>\u00E9</what></defs>";
  // The 27 characters of the expected text come as 54 bytes, so used is 55 with the zero after
  // them.
  ASSERT_EQ(size_t(b.used - 1), expected.size() * 2);
  EXPECT_EQ(std::memcmp(b.data, expected.data(), expected.size() * 2), 0);
  // An unknown data key, or an index the store lacks, gives kDataNotFound.
  EXPECT_EQ(read_(s, "defs-fr", "maison.9", &b, 0), kDataNotFound);
  EXPECT_EQ(read_(s, "locs-fr", "maison.1", &b, 0), kDataNotFound);
  std::free(b.data);
  close_(s);
}

TEST_F(DindStandin, WithoutEngineFunctionsNothingIsWritten) {
  DataSession s = 0;
  ASSERT_EQ(open_(&s, 0, 0), kDataDone);
  Sym<Binder>("InitAdrsKabo")(0, nullptr);
  Sym<Binder>("InitAdrsBrevMoteur")(0, nullptr);
  EngineList list;
  IndexLookupRequest r = Request("maison", 3);
  EXPECT_EQ(lookup_(s, "defs-fr", &r, &list, 0), kDataNoEngine);
  TextBuffer b{static_cast<char*>(std::calloc(1, 1)), 1, 0};
  EXPECT_EQ(read_(s, "defs-fr", "maison.1", &b, 0), kDataNoEngine);
  EXPECT_EQ(b.used, 1);
  std::free(b.data);
  close_(s);
}

TEST_F(DindStandin, StoreIsFoundBesideTheLibraryUnlessTheScriptNamesOne) {
  Script("");
  DataSession s = 0;
  EXPECT_EQ(open_(&s, 0, 0), kDataNoStore);
  std::ifstream log(dir_ / "log.txt");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  std::string folder = std::filesystem::path(DIND_PATH).parent_path().string();
  EXPECT_NE(all.find("no store at " + folder + "/" + dind_store::kStoreFolder + "/" +
                     dind_store::kStoreFileName),
            std::string::npos)
      << all;
  Script("[dind]\nstore " + (dir_ / "missing").string() + "\n");
  EXPECT_EQ(open_(&s, 0, 0), kDataNoStore);
  // Byte 0xFF never occurs in UTF-8, so a store holding it in a record fails to open at all.
  Write(store_, "[record defs-fr k]\n<a>\xFF</a>\n");
  Script("[dind]\nstore " + store_ + "\n");
  EXPECT_EQ(open_(&s, 0, 0), kDataNoStore);
  // A null session pointer is rejected before any store is opened.
  EXPECT_EQ(open_(nullptr, 0, 0), kDataBadArgument);
}

}  // namespace

namespace {

TEST_F(DindStandin, GamesSearchAnEntryAndRetrieveItsRecord) {
  auto search = Sym<DicSearchFunction>("DIC_Search");
  auto retrieve = Sym<DicRetrieveFunction>("DIC_Retrieve");
  DataSession s = 0;
  ASSERT_EQ(open_(&s, 0, 0), kDataDone);
  static const int32_t one = 1;
  EngineList list;
  DicSearchRequest request{kDicSearchVersion, "maison", 0, &one, 1, &one, 1};
  DicSearchResult found{kDicSearchVersion, &list};
  // Each answer line is cut at column 3 from 0, the data key, and the word follows a tab: maison,
  // n, 0x10, maison.1 gives maison.1 and maison.
  ASSERT_EQ(search(s, &request, &found, 0), kDataDone);
  EXPECT_EQ(list.lines,
            (std::vector<std::string>{"maison.1\tmaison", "maison.2\tmaison", "maison.3\tmaison"}));
  request.word = "absent";
  EXPECT_EQ(search(s, &request, &found, 0), kDataNotFound);
  request.version = 1;
  EXPECT_EQ(search(s, &request, &found, 0), kDataBadArgument);

  TextBuffer b{static_cast<char*>(std::calloc(1, 1)), 1, 0};
  DicRetrieveRequest key{kDicRetrieveVersion, "maison.1", 128};
  DicRetrieveResult entry{kDicRetrieveVersion, 0, &b};
  ASSERT_EQ(retrieve(s, &key, &entry, 0), kDataDone);
  const std::u16string expected = u"<defs><what>\u00E9</what></defs>";
  ASSERT_EQ(size_t(b.used - 1), expected.size() * 2);
  EXPECT_EQ(std::memcmp(b.data, expected.data(), expected.size() * 2), 0);
  key.key = "maison.9";
  EXPECT_EQ(retrieve(s, &key, &entry, 0), kDataNotFound);
  key.version = 0;
  EXPECT_EQ(retrieve(s, &key, &entry, 0), kDataBadArgument);
  std::free(b.data);
  close_(s);
  // The closed session fails the first check, so the freed buffer is never touched.
  key = DicRetrieveRequest{kDicRetrieveVersion, "maison.1", 128};
  EXPECT_EQ(retrieve(s, &key, &entry, 0), kDataBadArgument);  // the session is closed
}

// A game's answer is often an inflected form (rocks, mice): it gets its lemma's entries, as a
// word looked up in a text does; a word with its own entry keeps it.
TEST_F(DindStandin, GamesSearchOfAFormWithoutAnEntryFindsItsLemmas) {
  // Forms lines read form, lemma, letters. Only the first two are used, and only when the word has
  // no entry of its own, so rocks never yields rock.n or rock.v.
  Write(store_,
        "[index defs-fr]\n"
        "mouse\th\tn\t0x00\tmouse.n\n"
        "rock\th\tn\t0x00\trock.n\n"
        "rock\th\tv\t0x00\trock.v\n"
        "rocks\th\tn\t0x00\trocks.n\n"
        "wait\th\tv\t0x00\twait.v\n"
        "[orth forms]\n"
        "mice\tmouse\tn\n"
        "rocks\trock\tnv\n"
        "waited\twait\tv\n"
        "waits\twait\tnv\n"
        "waits\twait\tv\n"
        "wolves\twolf\tn\n");
  Script("[dind]\nstore " + store_ + "\n");
  auto search = Sym<DicSearchFunction>("DIC_Search");
  DataSession s = 0;
  ASSERT_EQ(open_(&s, 0, 0), kDataDone);
  static const int32_t one = 1;
  struct Case {
    const char* word;
    int32_t result;
    std::vector<std::string> lines;
  } cases[] = {
      {"mice", kDataDone, {"mouse.n\tmouse"}},
      {"waits", kDataDone, {"wait.v\twait"}},  // one lemma, though listed twice
      {"waited", kDataDone, {"wait.v\twait"}},
      {"rocks", kDataDone, {"rocks.n\trocks"}},  // its own entry comes first
      {"wolves", kDataNotFound, {}},             // a lemma without an entry
      {"wai", kDataNotFound, {}},                // no form is a prefix match
  };
  for (const Case& c : cases) {
    EngineList list;
    DicSearchRequest request{kDicSearchVersion, c.word, 0, &one, 1, &one, 1};
    DicSearchResult found{kDicSearchVersion, &list};
    EXPECT_EQ(search(s, &request, &found, 0), c.result) << c.word;
    EXPECT_EQ(list.lines, c.lines) << c.word;
  }
  close_(s);
}

}  // namespace
