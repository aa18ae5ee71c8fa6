/*
 * Tests the module's exports against a fake engine and fake sibling modules. Each test starts from
 * a temporary data folder holding one small lexicon, with every export installed and the module
 * bound through a record. The fakes record what they receive and answer from maps that each test
 * fills. A test then opens sessions, plays, asks for hints and closes, and checks both the answers
 * and what the fakes saw.
 */
#include "modules/games/game_sessions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "modules/games/games_test_support.h"
#include "modules/wordlist/word_list_file.h"

namespace {

namespace fs = std::filesystem;
using gamestest::Buffer;
using gamestest::E;

// Packed the same way as the module's kOrthKind, so the engine's siblingsByKind lookup finds the
// fake spelling module; kDiNd matches kDiNdKind.
constexpr int32_t kOrth = 'O' << 24 | 'r' << 16 | 't' << 8 | 'h';
constexpr int32_t kDiNd = 'D' << 24 | 'i' << 16 | 'N' << 8 | 'd';
// The dictionary session that SessionOpen hands out, and the one every dictionary fake checks it
// is given.
constexpr int32_t kSession = 77;

// State shared by the fake siblings; Install replaces it with a fresh value before each test.
struct Siblings {
  std::map<std::string, std::string> bases;  // BdFLwO lines by word
  std::vector<int32_t> baseOptions;
  std::map<std::string, std::string> forms;       // FAWs text by word
  std::map<std::string, std::string> keys;        // DIC_Search lines by word
  std::map<std::string, std::u16string> entries;  // DIC_Retrieve XML by key
  int32_t closeAnswer = 0;
  int opens = 0, closes = 0;
};
Siblings& S() {
  static Siblings s;
  return s;
}

int32_t BdFLwO(int16_t, char* word, int32_t, TextBuffer* out, int32_t options, int32_t) {
  // Every options value is recorded, even for unknown words, so a test can check which options
  // each call used.
  S().baseOptions.push_back(options);
  auto it = S().bases.find(word);
  if (it == S().bases.end()) return 0;
  gamestest::A2BP(out, nullptr, reinterpret_cast<intptr_t>(it->second.c_str()));
  return 1;
}
int16_t FAWs(int16_t, const char* word, FormsRequest* request, int32_t, int32_t options) {
  EXPECT_EQ(options, 17);
  auto it = S().forms.find(word);
  // An unknown word answers nonzero, which CheckWord treats as not a word.
  if (it == S().forms.end()) return -3;
  // The forms of the word go to their own buffer; the other buffers stay unread.
  EXPECT_EQ(request->beginning, nullptr);
  gamestest::A2BP(request->forms, nullptr, reinterpret_cast<intptr_t>(it->second.c_str()));
  return 0;
}
// These three only need to exist so BindSiblings finds every name.
int16_t SpFd(int16_t, char*, TextBuffer*, int32_t) { return 0; }
uint8_t* GSfA(AnalysisRequest) { return nullptr; }
int16_t OkFT(int16_t, const uint8_t*, const int16_t*, int32_t) { return 0; }
int32_t DicSearch(int32_t session, const DicSearchRequest* r, DicSearchResult* result, int32_t) {
  EXPECT_EQ(session, kSession);
  EXPECT_EQ(r->version, kDicSearchVersion);
  auto it = S().keys.find(r->word);
  // An unknown word answers nonzero without touching the list, so Definition answers 0.
  if (it == S().keys.end()) return 4;
  result->list->text = it->second;
  return 0;
}
int32_t DicRetrieve(int32_t session, const DicRetrieveRequest* r, DicRetrieveResult* result,
                    int32_t) {
  EXPECT_EQ(session, kSession);
  EXPECT_EQ(r->maximum, 128);
  auto it = S().entries.find(r->key);
  if (it == S().entries.end()) return 4;
  // The entry is written as raw UTF-16 bytes, two per unit, as DefinitionHint reads them.
  gamestest::n2BP(result->buffer, it->second.data(), int32_t(it->second.size() * 2));
  return 0;
}
int32_t SessionOpen(int32_t* session, int32_t, int32_t) {
  ++S().opens;
  *session = kSession;
  return 0;
}
int32_t SessionClose(int32_t session) {
  EXPECT_EQ(session, kSession);
  ++S().closes;
  // closeAnswer lets a test make closing fail.
  return S().closeAnswer;
}

class GameSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "letterplay.XXXXXX").string();
    // Each test gets its own data folder, so lexicons written by one test cannot be seen by
    // another.
    root_ = mkdtemp(tmpl.data());
    Install();
    // A mode-1 lexicon in folder FR is the one that anagram sessions opened with Record's default
    // folder find.
    WriteLexicon("FR", 1, {"chien", "chine", "niche", "neige"});
    // Start must succeed, or every session test would see kGameUnbound.
    ASSERT_EQ(Start(2), 0);
  }
  // The engine and the sibling modules as every test starts with them.
  void Install() {
    E() = gamestest::Engine{};
    E().dataFolder = root_.string() + "/";
    E().siblingsByKind = {{kOrth, gamestest::kOrthModule}, {kDiNd, gamestest::kDiNdModule}};
    auto put = [](intptr_t m, const char* name, auto* f) {
      // Exports are keyed by module and name, as the engine's resolver looks them up.
      E().exports[{m, name}] = reinterpret_cast<void*>(f);
    };
    put(gamestest::kOrthModule, "BdFLwO", &BdFLwO);
    put(gamestest::kOrthModule, "FAWs", &FAWs);
    put(gamestest::kOrthModule, "SpFd", &SpFd);
    put(gamestest::kOrthModule, "gSfA", &GSfA);
    put(gamestest::kOrthModule, "okFT", &OkFT);
    put(gamestest::kDiNdModule, "DIC_Search", &DicSearch);
    put(gamestest::kDiNdModule, "DIC_Retrieve", &DicRetrieve);
    put(gamestest::kDiNdModule, "DIC_SessionOpen", &SessionOpen);
    put(gamestest::kDiNdModule, "DIC_SessionClose", &SessionClose);
    S() = Siblings{};
    gamestest::Missing().clear();
  }
  void TearDown() override {
    // Closing both slots empties the module's static table between tests; closing a free slot only
    // answers kGameFreeSlot.
    for (int16_t slot = 0; slot < kGameSlots; ++slot) GSCl(slot);
    fs::remove_all(root_);
  }
  void WriteLexicon(const char* folder, int mode, const std::vector<std::string>& words) {
    gamestest::Lexicon lex(words);
    fs::create_directories(root_ / folder);
    // Builds the same path that GameLexiconPath makes from the engine's data folder.
    const std::string path = (root_ / folder / ("Letterplay " + std::to_string(mode))).string();
    ASSERT_EQ(WL_WriteFile({nullptr, lex.list, path.c_str(), 0}), 0);
  }
  static int16_t Start(int16_t version, BindErrorRecord* errors = nullptr) {
    ModuleInitRecord record{};
    record.version = version;
    record.context = gamestest::kEngineContext;
    record.resolver = &gamestest::Resolver;
    record.bindError = errors;
    // Binds through the record with the given version; ModuleStart uses the version to see how
    // bind errors are reported.
    return iDLL(1, ModuleModeWord(kModeBindThroughRecord, 0), &record, nullptr);
  }
  static GameOpenRecord Record(int16_t mode, const char* folder = "FR") {
    GameOpenRecord r{};
    r.folder[0] = folder[0];
    r.folder[1] = folder[1];
    r.mode = mode;
    return r;
  }
  fs::path root_;
};

TEST_F(GameSessions, ModuleStart) {
  ModuleInitRecord record{};
  // A negative engine is refused with -1, and binding through a record without a record answers 1.
  EXPECT_EQ(iDLL(-1, ModuleModeWord(kModeEngineStart, 0), &record, nullptr), -1);
  EXPECT_EQ(iDLL(1, ModuleModeWord(kModeBindThroughRecord, 0), nullptr, nullptr), 1);
  for (int8_t mode : {kModeEngineStart, kModeEngineStart2}) {
    record.answer = 0;
    EXPECT_EQ(iDLL(1, ModuleModeWord(mode, 3), &record, nullptr), 0);
    EXPECT_EQ(record.answer, kAnswerGamesModule);
    // An engine start without a record still succeeds.
    EXPECT_EQ(iDLL(1, ModuleModeWord(mode, 3), nullptr, nullptr), 0);  // no record to write into
  }
  EXPECT_EQ(eDLL(), 1);
  EXPECT_EQ(pDLL(), 1);
  EXPECT_EQ(ifDL(8, 0, 0), 0);

  // A name the engine does not answer: the error record names it at version 2 only.
  gamestest::Missing() = {"kGLDP"};
  BindErrorRecord errors[64] = {};
  // At version 3 a missing name fails the start with 2 and leaves the error record empty; at
  // version 2 the name is written into it.
  EXPECT_EQ(Start(3, errors), 2);
  EXPECT_EQ(errors[0], 0);
  EXPECT_EQ(Start(2, errors), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(errors), "kGLDP");
}

TEST_F(GameSessions, OpensUpToTwoSessionsAndClosesThem) {
  const GameOpenRecord anagram = Record(kGameAnagram);
  EXPECT_EQ(GSOp(nullptr), -1);
  EXPECT_EQ(GSOp(&anagram), 0);
  EXPECT_EQ(GSOp(&anagram), 1);
  // Both slots are taken, so a third open answers kGameNoFreeSlot, and each open started its own
  // dictionary session.
  EXPECT_EQ(GSOp(&anagram), int16_t(0xFFFD));
  EXPECT_EQ(S().opens, 2);
  EXPECT_EQ(GSCl(0), 0);
  EXPECT_EQ(S().closes, 1);
  EXPECT_EQ(GSCl(0), int16_t(0xFFFE));
  EXPECT_EQ(GSCl(2), -1);
  S().closeAnswer = 4;
  // The fake close fails, so the answer is kGameSessionNotClosed even though slot 1 is freed.
  EXPECT_EQ(GSCl(1), 0xFC);

  // A session the caller gives is not closed by the module.
  GameOpenRecord own = Record(kGamePatternSolver);
  own.dictionarySession = kSession;
  ASSERT_EQ(GSOp(&own), 0);
  EXPECT_EQ(GSCl(0), 0);
  // The close count stays at 2 because the record's own session is not closed.
  EXPECT_EQ(S().closes, 2);
}

TEST_F(GameSessions, RefusedOpens) {
  struct Case {
    const char* label;
    GameOpenRecord record;
    std::function<void()> before;
    int16_t answer;
  };
  const Case cases[] = {
      {"lexicon missing", Record(kGameTwoWordAnagram), [] {}, -5},
      {"folder name not letters", Record(kGameAnagram, ".."), [] {}, -5},
      {"folder name with a slash", Record(kGameAnagram, "/x"), [] {}, -5},
      {"no spelling module", Record(kGameAnagram), [] { E().siblingsByKind.erase(kOrth); }, -4},
      {"data module without DIC_Retrieve", Record(kGamePatternSolver),
       [] {
         E().exports.erase({gamestest::kDiNdModule, "DIC_Retrieve"});
       },
       -4},
  };
  // After each refused open the engine is reinstalled and a pattern-solver open must land in slot
  // 0, which shows the refused open left its slot free.
  for (const Case& c : cases) {
    c.before();
    EXPECT_EQ(GSOp(&c.record), c.answer) << c.label;
    // Nothing stays open.
    Install();
    const GameOpenRecord ok = Record(kGamePatternSolver);
    EXPECT_EQ(GSOp(&ok), 0) << c.label;
    GSCl(0);
  }
  // A start whose binding failed leaves nothing to open sessions with.
  gamestest::Missing() = {"NwBP"};
  EXPECT_EQ(Start(2), 2);
  const GameOpenRecord ok = Record(kGamePatternSolver);
  // The failed start cleared the resolver, so GSOp answers kGameUnbound before allocating
  // anything.
  EXPECT_EQ(GSOp(&ok), -4);
}

TEST_F(GameSessions, PlaysPuzzlesAndChangesMode) {
  const GameOpenRecord anagram = Record(kGameAnagram);
  ASSERT_EQ(GSOp(&anagram), 0);
  Buffer out;
  // The lexicon's anagrams of "chien" come back one per line; "neige" is left out.
  EXPECT_EQ(GPly(0, 1, 5, "chien", out.get()), 3);
  EXPECT_EQ(out.text(), "chien\nchine\nniche");
  EXPECT_EQ(GPly(1, 1, 5, "chien", out.get()), 0);  // free slot
  EXPECT_EQ(GPly(5, 1, 5, "chien", out.get()), 0);  // bad slot
  // An anagram session has no solve function.
  EXPECT_EQ(GSlv(0, nullptr, 0, "ch?en", out.get()), 0);

  // Mode 6 has no lexicon here: nothing to play, and no stale play function.
  EXPECT_EQ(GCgG(0, kGameTwoWordAnagram), 0);
  Buffer none;
  // The missing mode-6 lexicon leaves play null, so the action answers 0 and writes nothing.
  EXPECT_EQ(GPly(0, 1, 4, nullptr, none.get()), 0);
  EXPECT_EQ(GCgG(0, kGameAnagram), 0);
  // Switching back reads the anagram lexicon again and play works once more.
  EXPECT_EQ(GPly(0, 1, 5, "niche", none.get()), 3);
  EXPECT_EQ(GCgG(1, kGameAnagram), int16_t(0xFFFE));
}

TEST_F(GameSessions, HintsAndWordChecks) {
  const GameOpenRecord record = Record(kGamePatternSolver);
  ASSERT_EQ(GSOp(&record), 0);
  // Base forms first, or in the analysis list's layout (description, base form, code text).
  S().bases = {{"mangeait", "manger\tv\t0x10\tk1\nmanger\tv\t0x11\tk2\n"},
               {"houses", "plural of\thouse\t0x41 00 02\nthird person of\thouse\t0x82 21 03"},
               {"geese", "\tgoose\t0x41*00 02"},
               {"oddity", "oddity\tn\t0x41 00\tk1"}};
  // Forms texts begin with a newline, which CheckWord skips.
  S().forms = {{"ELAN", "\n\xE9lan\n\xE9lans\n"}, {"ELANS", "\n\xE9lan\n"}};
  struct Case {
    const char* label;
    int32_t action, flags;
    const char* text;
    int32_t answer;
    const char* output;
  };
  const Case cases[] = {
      {"first letter", 3, 1, "\xE9lan", 1, "1re lettre : \xC9"},
      {"last letter", 3, 2, "maison", 1, "6e lettre : N"},
      {"second letter", 3, 3, "maison", 1, "2e lettre : A"},
      {"first letter of nothing", 3, 1, "", 0, ""},
      {"last letter of nothing", 3, 2, "", 0, ""},
      {"second letter of one letter", 3, 3, "a", 0, ""},
      {"unknown hint", 3, 6, "maison", 0, ""},
      {"base form", 2, 0, "mangeait", 1, "manger"},
      {"base form hint", 3, 4, "mangeait", 1, "manger"},
      {"base form of an analysis list", 2, 0, "houses", 1, "house"},
      {"base form hint of an analysis list", 3, 4, "houses", 1, "house"},
      {"analysis without description", 2, 0, "geese", 1, "goose"},
      {"short code text: base form first", 2, 0, "oddity", 1, "oddity"},
      {"no base form", 2, 0, "xyz", 0, ""},
      {"word known without accents", 4, 0, "ELAN", 1, ""},
      {"word of another length", 4, 0, "ELANS", 0, ""},
      {"word unknown", 4, 0, "ZZZ", 0, ""},
  };
  for (const Case& c : cases) {
    Buffer out;
    EXPECT_EQ(GPly(0, c.action, c.flags, c.text, out.get()), c.answer) << c.label;
    EXPECT_EQ(out.text(), c.output) << c.label;
    // used counts the terminating zero, so an empty output still has used equal to 1.
    EXPECT_EQ(out.get()->used, int32_t(std::string(c.output).size() + 1)) << c.label;
  }
  // Action 2 with flags 0 uses 0x8010 and hint 4 passes kBaseFormWider for 0x8018, so the seven
  // base-form cases in order give this sequence.
  EXPECT_EQ(S().baseOptions,
            (std::vector<int32_t>{0x8010, 0x8018, 0x8010, 0x8018, 0x8010, 0x8010, 0x8010}));
}

std::u16string Utf16(const std::string& utf8) {
  // Handles only one-byte and two-byte UTF-8 sequences, which covers every string these tests
  // convert.
  std::u16string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const uint8_t c = uint8_t(utf8[i]);
    if (c < 0x80) {
      out += char16_t(c);
    } else {
      out += char16_t(((c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F));
    }
  }
  return out;
}

TEST_F(GameSessions, DefinitionHint) {
  const GameOpenRecord record = Record(kGamePatternSolver);
  ASSERT_EQ(GSOp(&record), 0);
  const std::string longText(230, 'x');
  // Search results are cut at the first tab or newline, so "k12\tn\t0x1\tk12\n" yields the key
  // "k12".
  S().keys = {
      {"maison", "k12\tn\t0x1\tk12\n"}, {"long", "k13\n"}, {"virgule", "k14"}, {"vide", "k15"}};
  S().entries = {
      {"k12", Utf16("<entry><def> b\xC3\xA2timent d'habitation</def><def>famille</def></entry>")},
      {"k13", Utf16("<entry><def>" + longText + "</def></entry>")},
      {"k14", Utf16("<entry><sense><def>un mot, .</def></sense></entry>")},
      {"k15", Utf16("<entry><note>rien</note></entry>")},
  };
  struct Case {
    const char* label;
    int32_t flags;
    const char* word;
    int32_t answer;
    std::string output;
  };
  const Case cases[] = {
      {"first definition", 5, "maison", 1, "b\xE2timent d'habitation"},
      {"cut at 200 bytes", 5, "long", 1, std::string(200, 'x')},
      {"whole when asked", 5 | kHintWholeDefinition, "long", 1, longText},
      {"comma ending", 5, "virgule", 1, "un mot."},
      {"no definition", 5, "vide", 0, ""},
      {"no entry", 5, "absent", 0, ""},
  };
  for (const Case& c : cases) {
    Buffer out;
    EXPECT_EQ(GPly(0, 3, c.flags, c.word, out.get()), c.answer) << c.label;
    EXPECT_EQ(out.text(), c.output) << c.label;
  }
  // No engine list is left open, which shows ListHolder freed each one, failures included.
  EXPECT_EQ(E().listsOpen, 0);

  // All definitions, each converted and on its own line.
  Buffer entry, defs;
  const std::u16string xml = S().entries["k12"];
  gamestest::n2BP(entry.get(), xml.data(), int32_t(xml.size() * 2));
  EXPECT_EQ(DefinitionHint(entry.get(), defs.get()), 2);
  // Called directly, DefinitionHint appends every definition with its own line feed, while the
  // hint kept only the first.
  EXPECT_EQ(defs.text(), "b\xE2timent d'habitation\nfamille\n");
  // A definition Windows-1252 cannot write is left out.
  Buffer greek, none;
  const std::u16string bad = Utf16("<entry><def>\xCE\xB1</def></entry>");
  gamestest::n2BP(greek.get(), bad.data(), int32_t(bad.size() * 2));
  // The only definition cannot be converted, so the count is 0 and nothing is appended.
  EXPECT_EQ(DefinitionHint(greek.get(), none.get()), 0);
  EXPECT_EQ(none.text(), "");
}

TEST(GameLexiconPath, TwoLettersOrDigits) {
  char path[256];
  EXPECT_TRUE(GameLexiconPath("/data/", "EN", 1, path, sizeof path));
  EXPECT_STREQ(path, "/data/EN/Letterplay 1");
  EXPECT_TRUE(GameLexiconPath("/data", "f2", 6, path, sizeof path));
  EXPECT_STREQ(path, "/data/f2/Letterplay 6");
  for (const char* bad : {"..", "a/", "\\x", "a\0", " a"}) {
    EXPECT_FALSE(GameLexiconPath("/data/", bad, 1, path, sizeof path)) << bad;
  }
  // "/data/EN/Letterplay 1" does not fit in 8 bytes, so the path is refused rather than cut.
  EXPECT_FALSE(GameLexiconPath("/data/", "EN", 1, path, 8));
}

}  // namespace
