// The dictionary window in one process: Verbomage started by the engine stand-in from the
// sample installation over the French fixture store, its window opened by the engine's menu
// command or show-in-dictionary request, driven by events through stdA as the window library
// sends them, with the host document and the user's answers played by the engine stand-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "interfaces/engine_toolbox.h"
#include "interfaces/window_library.h"
#include "modules/dictionary/dico_engine_test_support.h"
#include "modules/dictionary/dico_window.h"

namespace {

namespace fs = std::filesystem;

using MenuFn = int32_t (*)(uint32_t, int32_t, int32_t);
using ShowFn = int16_t (*)(int32_t, int32_t, const char*, int32_t, int32_t);
using ScaleFn = void (*)(int32_t);
using SetDocumentFn = void (*)(const char*, int32_t, int32_t, int32_t);
using DocumentTextFn = int32_t (*)(char*, int32_t);
using TicksFn = void (*)(uint32_t);
using WritePrefFn = int32_t (*)(uint32_t, int32_t, const void*, int32_t, int32_t,
                                PrefByteOrderCallback, int32_t);

constexpr int32_t kEngineVersion = 0x05306011;
constexpr int32_t kDictionaryWindow = 3306;
constexpr int16_t kButton = 263;
constexpr int16_t kLink = 261;

class DictionaryWindowTest : public dicotest::EngineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(dicotest::EngineTest::SetUp());
    store_ = root_ / "Data" / "FR" / "Verbomage 2";
    fs::create_directories(store_.parent_path());
    fs::copy_file(DICO_TESTDATA "/fixture.store", store_);
    WriteScript("");
    // The engine stays loaded from one test to the next (dico_engine_test_support.h): what it
    // keeps in memory (the window's placement, the host document, the clock, the scale of
    // new windows) starts as for a new user, whatever an earlier test left there; the call
    // log then starts empty.
    auto place = Name<EngineWritePlacementFn*>("WwOz");
    ASSERT_NE(place, nullptr);
    const int32_t none = int32_t(uint32_t(uint16_t(kNoPlacement)) * 0x10001u);
    for (int32_t part : {0, 1}) place(0, "D5wo", kDictionaryWindow, none, kNoPlacement, part);
    SetDocument(nullptr, 0, 0);
    Ticks(0);
    Engine<ScaleFn>("EngineTest_SetWindowScale")(100);
    fs::remove(root_ / "calls.log");
  }
  void TearDown() override {
    if (module_ != 0) Engine<StopFn>("EngineTest_StopDictionary")(module_);
    dicotest::EngineTest::TearDown();
  }
  // The script: the installation's siblings and the store, then the test's own answers.
  void WriteScript(const std::string& answers) {
    const fs::path next = root_ / "script.next";
    std::ofstream(next) << answers << "[dico siblings]\nOrth FR BrevOrth.dll\n"
                        << "Gram FR BrevGram.dll\nFreq FR BrevFreq.dll\nDiNd ** BrevDiNd.dll\n"
                        << "[folders]\n64 " << root_.string() << "\n"
                        << "[dind]\nstore " << store_.string() << "\n"
                        << "[strings 306]\n1 Dictionnaire\n19 %d mots\n20 Mots de %s\n"
                        << "[strings 300]\n14 Remplacement impossible\n"
                        << "[strings 400]\n1 Jeu indisponible : \n2 anagrammes\n"
                        << "4 Aucun resultat\n5 Trop de jeux\n";
    fs::rename(next, root_ / "script");
  }
  void Start() {
    int32_t answer = -1;
    module_ =
        Engine<StartFn>("EngineTest_StartDictionary")("Verbomage.dll", kEngineVersion, 0, &answer);
    ASSERT_NE(module_, 0);
    ASSERT_EQ(answer, 0);
    stdA_ = Export<WlEventFn*>("stdA");
    ASSERT_NE(stdA_, nullptr);
    Engine<SetHandlerFn>("EngineTest_SetWindowHandler")(stdA_);
  }
  template <typename Fn>
  Fn Export(const char* name) {
    return reinterpret_cast<Fn>(Engine<ExportFn>("EngineTest_ModuleExport")(module_, name));
  }
  template <typename Fn>
  Fn Name(const char* name) {
    return reinterpret_cast<Fn>(Engine<ResolveFn>("EngineResolveName")(0, name));
  }
  // Opens the window as the engine's menu command 2 does.
  uint32_t OpenByMenu() {
    Export<MenuFn>("mDLL")(0, 2, 0);
    return Window();
  }
  uint32_t Window() { return Engine<WindowFn>("EngineTest_Window")(kDictionaryWindow); }
  intptr_t Library(uint32_t window) { return Name<intptr_t (*)(uint32_t)>("fiWL")(window); }
  std::string Item(uint32_t window, int32_t item) {
    char text[4096] = {};
    Engine<ItemTextFn>("EngineTest_ItemText")(Library(window), item, text, sizeof text);
    return text;
  }
  std::string LastWord(uint32_t window) {
    std::string w = Item(window, 9);
    return w.substr(0, w.find('\n'));
  }
  int16_t Click(uint32_t window, int32_t item) {
    const intptr_t library = Library(window);
    const int32_t index = Name<int32_t (*)(intptr_t, int32_t)>("fIwT")(library, item);
    return stdA_(window, library, index, 0, kButton);
  }
  // The view hands the module a link the user followed.
  int16_t Follow(uint32_t window, const std::string& address) {
    const intptr_t library = Library(window);
    Name<WlSetItemFn*>("SetCwT")(library, 8, 3, 1, address.c_str(), 0);
    const int32_t index = Name<int32_t (*)(intptr_t, int32_t)>("fIwT")(library, 8);
    return stdA_(window, library, index, 1, kLink);
  }
  void Close(uint32_t window) { Name<int32_t (*)(uint32_t)>("closeKABO")(window); }
  void SetDocument(const char* text, int32_t start, int32_t end) {
    Engine<SetDocumentFn>("EngineTest_SetDocument")(text, start, end, 0);
  }
  std::string Document() {
    char text[256] = {};
    Engine<DocumentTextFn>("EngineTest_DocumentText")(text, sizeof text);
    return text;
  }
  void Ticks(uint32_t t) { Engine<TicksFn>("EngineTest_SetTicks")(t); }
  // Started with "maison" shown at 10 s in `*window`; the clock is then at 20 s.
  void StartShowingMaison(uint32_t* window) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ticks(10000);
    Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
    *window = Window();
    ASSERT_NE(*window, 0u);
    Ticks(20000);
  }
  // The page the view was last pointed at (the address without its anchor).
  fs::path LastPage() {
    std::string page;
    for (const std::string& l : Log()) {
      if (l.rfind("SetCwT 8 1 1 4 ", 0) == 0) page = l.substr(15);
    }
    page = page.substr(0, page.find('#'));
    // The view is given the path as the system names files ("Z:\\dir\\file").
    if (page.rfind("Z:", 0) == 0) page = page.substr(2);
    for (char& c : page) {
      if (c == '\\') c = '/';
    }
    return page;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The page as a browser shows it: Debian's headless Chromium reads the file and dumps its
  // document; a screenshot, taken at the same time, is kept in the build folder under the
  // given name for people, and not checked. Empty without a browser or a place for shots.
  std::string BrowserDom(const fs::path& page, const std::string& shot) {
    const char* browser = "/usr/bin/chromium-headless-shell";
    auto command = [&](const std::string& profile, const std::string& what) {
      return std::string(browser) + " --no-sandbox --disable-gpu --user-data-dir=" +
             (root_ / profile).string() + " " + what + " 'file://" + page.string() +
             "' 2>/dev/null";
    };
    fs::create_directories(BROWSER_SHOTS);
    FILE* picture = ::popen(command("shot-" + shot, "--window-size=1000,1400 --screenshot=" +
                                                        std::string(BROWSER_SHOTS) + "/" + shot +
                                                        ".png")
                                .c_str(),
                            "r");
    std::string dom;
    FILE* out = ::popen(command("dom-" + shot, "--dump-dom").c_str(), "r");
    EXPECT_NE(out, nullptr);
    char chunk[4096];
    if (out != nullptr) {
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) dom.append(chunk, n);
      EXPECT_EQ(::pclose(out), 0);
    }
    if (picture != nullptr) {
      while (std::fread(chunk, 1, sizeof chunk, picture) > 0) {
      }
      ::pclose(picture);
    }
    return dom;
  }
  static bool BrowserHere() {
    return !std::string(BROWSER_SHOTS).empty() && fs::exists("/usr/bin/chromium-headless-shell");
  }

  fs::path store_;
  intptr_t module_ = 0;
  WlEventFn* stdA_ = nullptr;
};

TEST_F(DictionaryWindowTest, SelectedWordShownReplacedByASynonymAndTheWindowClosed) {
  WriteScript("alXR 1\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  SetDocument("MAISON", 0, 6);
  const uint32_t window = OpenByMenu();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(Engine<int32_t (*)(uint32_t)>("EngineTest_WindowShown")(window), 1);
  EXPECT_TRUE(Logged("sKbo Dictionnaire"));
  EXPECT_EQ(LastWord(window), "maison");
  // The head entries: the spelling module's analyses (base form, code, category letter); the
  // alphabetical list: its entries (nature, code, key).
  EXPECT_NE(Item(window, 3).find("maison\tmaison\t0x12\tn"), std::string::npos);
  EXPECT_NE(Item(window, 4).find("maison\tf\t0x12\tmaison"), std::string::npos);
  const fs::path page = LastPage();
  ASSERT_FALSE(page.empty());
  ASSERT_TRUE(fs::exists(page)) << page;
  EXPECT_NE(Read(page).find("maison"), std::string::npos);

  // The synonym link, confirmed: the word is replaced in its case.
  EXPECT_EQ(Follow(window, "scribane:replaceSyno?word=demeure"), 1);
  EXPECT_EQ(Document(), "DEMEURE");
  EXPECT_TRUE(Logged("ipSSP 0 6 MAISON"));
  EXPECT_EQ(Count("paXRwM"), 0);

  Close(window);
  EXPECT_EQ(Window(), 0u);
  EXPECT_TRUE(Logged("WrPs D5PF 1 7 4"));  // "maison" and its zero
  EXPECT_EQ(Count("WwOz D5wo 3306"), 2);
  const fs::path folder = page.parent_path();
  EXPECT_TRUE(fs::exists(folder));
  // Beside the page: the stylesheets and descriptions of lists 1001 and 1002, walked item by
  // item, and the store's common records.
  for (const char* file :
       {"main.xsl", "parts/encode.xsl", "verbomage.css", "fields.xml", "registers.xml"}) {
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  }
  EXPECT_EQ(Engine<StopFn>("EngineTest_StopDictionary")(module_), 1);
  module_ = 0;
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DictionaryWindowTest, ReplacementFollowsTheCaseOfTheReplacedWord) {
  struct Case {
    const char* document;
    int32_t start, end;
    const char* expected;
  };
  const Case cases[] = {
      {"une MAISON", 4, 10, "une DEMEURE"},
      {"une Maison", 4, 10, "une Demeure"},
      {"une maison", 4, 10, "une demeure"},
      {"une maison", 6, 6, "une demeure"},  // a caret inside the word
  };
  WriteScript("alXR 1\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const Case& c : cases) {
    SetDocument(c.document, c.start, c.end);
    const uint32_t window = OpenByMenu();  // reads the selection again when the window exists
    ASSERT_NE(window, 0u);
    Follow(window, "scribane:replaceSyno?word=demeure");
    EXPECT_EQ(Document(), c.expected) << c.document;
  }
}

TEST_F(DictionaryWindowTest, DeclinedOrImpossibleReplacementsLeaveTheDocument) {
  WriteScript("alXR 0\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  SetDocument("maison", 0, 6);
  uint32_t window = OpenByMenu();
  ASSERT_NE(window, 0u);
  Follow(window, "scribane:replaceSyno?word=demeure");
  EXPECT_EQ(Document(), "maison");
  EXPECT_EQ(Count("paXRwM"), 0);  // declined: nothing to report
  EXPECT_EQ(Count("ipChT"), 0);

  // A selection in which the grammar module finds no word: nothing is written anywhere.
  Close(window);
  WriteScript("alXR 1\nGram.wTiP 0\n");
  SetDocument("... maison", 0, 3);
  window = OpenByMenu();
  ASSERT_NE(window, 0u);
  Follow(window, "scribane:replaceSyno?word=demeure");
  EXPECT_EQ(Document(), "... maison");
  EXPECT_EQ(Count("ipChT"), 0);
  EXPECT_TRUE(Logged("paXRwM demeure | Remplacement impossible 2"));
}

TEST_F(DictionaryWindowTest, LinksOfThePage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t window = Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0) == 0 ? Window() : 0;
  ASSERT_NE(window, 0u);
  EXPECT_EQ(LastWord(window), "maison");
  EXPECT_EQ(Follow(window, "scribane:navigate?word=beau"), 1);
  EXPECT_EQ(LastWord(window), "beau");
  EXPECT_EQ(Follow(window, "scribane:navigate"), 1);  // consumed, nothing looked up
  EXPECT_EQ(LastWord(window), "beau");
  EXPECT_EQ(Follow(window, "https://example.org/"), 0);  // left to the view
  EXPECT_EQ(Count("myOpenLinkInBrowser"), 0);
  EXPECT_EQ(Follow(window, "http://example.org/"), 1);
  EXPECT_TRUE(Logged("myOpenLinkInBrowser http://example.org/"));
  // Group buttons scroll the view.
  Click(window, 148);
  EXPECT_TRUE(Logged("SetCwT 8 2 1 4 window.location = '#group.synos'"));
}

TEST_F(DictionaryWindowTest, BackAndForwardThroughTheHistory) {
  uint32_t window = 0;
  ASSERT_NO_FATAL_FAILURE(StartShowingMaison(&window));
  Follow(window, "scribane:navigate?word=beau");
  Ticks(30000);
  Follow(window, "scribane:navigate?word=livre");
  Ticks(40000);
  Click(window, 150);
  EXPECT_EQ(LastWord(window), "beau");
  Click(window, 151);
  EXPECT_EQ(LastWord(window), "livre");
  Click(window, 151);  // nothing further
  EXPECT_EQ(LastWord(window), "livre");
  Click(window, 150);
  Click(window, 150);
  EXPECT_EQ(LastWord(window), "maison");
  Click(window, 150);  // at the first line
  EXPECT_EQ(LastWord(window), "maison");

  // A new entry after going back drops what came after the current one.
  Ticks(50000);
  Follow(window, "scribane:navigate?word=porte");
  Click(window, 151);
  EXPECT_EQ(LastWord(window), "porte");
  Click(window, 150);
  EXPECT_EQ(LastWord(window), "maison");
}

TEST_F(DictionaryWindowTest, QuickSuccessiveEntriesReplaceEachOtherInTheRecentWords) {
  WriteScript("myPopupMenuSelectEx 0\n");
  uint32_t window = 0;
  ASSERT_NO_FATAL_FAILURE(StartShowingMaison(&window));
  Follow(window, "scribane:navigate?word=beau");
  Ticks(21500);  // 1.5 s later: replaces "beau"
  Follow(window, "scribane:navigate?word=livre");
  Click(window, 145);
  EXPECT_EQ(Count("myAppendMenuEx"), 2);
  EXPECT_TRUE(Logged("myAppendMenuEx livre 1"));
  EXPECT_TRUE(Logged("myAppendMenuEx maison 2"));
  // The back step goes to "maison": "livre" took the place of "beau".
  Ticks(40000);
  Click(window, 150);
  EXPECT_EQ(LastWord(window), "maison");
}

TEST_F(DictionaryWindowTest, FirstWordWithoutAnySourceAndTheDefaultSize) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Options without the random word, as the store keeps them (the other byte order, which
  // the module converts when it reads them at its next start).
  const uint8_t stored[6] = {0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
  Name<WritePrefFn>("WrPs")(0x44355046, 0, stored, 6, 4, nullptr, 0);
  Engine<StopFn>("EngineTest_StopDictionary")(module_);
  module_ = 0;
  ASSERT_NO_FATAL_FAILURE(Start());
  Engine<ScaleFn>("EngineTest_SetWindowScale")(150);
  const uint32_t window = OpenByMenu();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(LastWord(window), "brevoran");
  int32_t bounds[4] = {};
  ASSERT_EQ(Engine<BoundsFn>("EngineTest_WindowBounds")(window, bounds), 0);
  EXPECT_EQ(bounds[2], 1050);
  EXPECT_EQ(bounds[3], 750);
  Close(window);

  // Reopened: the stored size and the last word.
  Engine<ScaleFn>("EngineTest_SetWindowScale")(100);
  const uint32_t again = Export<ShowFn>("SiDi")(0, 0, "", 0, 0) == 0 ? Window() : 0;
  ASSERT_NE(again, 0u);
  ASSERT_EQ(Engine<BoundsFn>("EngineTest_WindowBounds")(again, bounds), 0);
  EXPECT_EQ(bounds[2], 1050);
  EXPECT_EQ(bounds[3], 750);
  EXPECT_EQ(LastWord(again), "brevoran");
}

TEST_F(DictionaryWindowTest, AShortOptionsRecordIsCompletedAndWrittenBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Four bytes: the version and the unused word, without the options.
  const uint8_t stored[4] = {0x00, 0x01, 0x00, 0x00};
  Name<WritePrefFn>("WrPs")(0x44355046, 0, stored, 4, 4, nullptr, 0);
  Engine<StopFn>("EngineTest_StopDictionary")(module_);
  module_ = 0;
  const int writes = Count("WrPs D5PF 0 6 4");
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Count("WrPs D5PF 0 6 4") - writes, 1);  // the whole record, at once
  // The options kept their defaults: the first word is drawn at random.
  const uint32_t window = OpenByMenu();
  ASSERT_NE(window, 0u);
  EXPECT_GT(Count("Orth.SpFd /::/1"), 0);
}

TEST_F(DictionaryWindowTest, TypingWithAnotherKeyPendingDoesNotLookUp) {
  WriteScript("isNextEvent 1\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
  const uint32_t window = Window();
  ASSERT_NE(window, 0u);
  const int before = Count("Orth.BdFLwO");
  stdA_(window, Library(window), 0, 0, 512);
  EXPECT_TRUE(Logged("freeEvent 1 1"));
  EXPECT_EQ(Count("Orth.BdFLwO"), before);
}

// A typed word the dictionary does not know is not found: the lists, the current word and the
// page stay those of the entry shown before.
TEST_F(DictionaryWindowTest, ATypedWordWithoutEntryLeavesTheWindowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
  const uint32_t window = Window();
  ASSERT_NE(window, 0u);
  const std::vector<std::string> before = {Item(window, 3), Item(window, 4), Item(window, 8),
                                           Item(window, 9)};
  const int pages = Count("SetCwT 8 1 1 4");
  for (const char* word : {"pomme", "xyzzyq", "caf\xE9"}) {
    Name<int32_t (*)(intptr_t, int32_t, const char*, int32_t)>("pDwT")(Library(window), 2, word,
                                                                        0);
    stdA_(window, Library(window), 0, 0, 256);
    EXPECT_EQ((std::vector<std::string>{Item(window, 3), Item(window, 4), Item(window, 8),
                                        Item(window, 9)}),
              before)
        << word;
  }
  EXPECT_EQ(Count("SetCwT 8 1 1 4"), pages);
  EXPECT_EQ(LastWord(window), "maison");
}

TEST_F(DictionaryWindowTest, GameResultsFillTheResultPanel) {
  WriteScript("[letterplay]\nmaison\nmaisons\n[letterplay text]\nmai\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Export<int32_t (*)()>("sDLL")(), 1);
  Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
  const uint32_t window = Window();
  ASSERT_NE(window, 0u);
  Click(window, 129);
  EXPECT_EQ(Item(window, 170), "maison\nmaisons\n");
  EXPECT_EQ(Item(window, 161), "Mots de mai\n");
  EXPECT_EQ(Item(window, 162), "2 mots\n");
  EXPECT_EQ(Engine<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown")(Library(window), 170),
            1);
  EXPECT_EQ(Engine<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown")(Library(window), 3), 0);
  // The request: 3, the kind, 1, the DiSv session, 136.
  std::string request;
  for (const std::string& l : Log()) {
    if (l.rfind("Letterplay.InGS", 0) == 0) request = l;
  }
  EXPECT_EQ(request.rfind("Letterplay.InGS 3 129 1 ", 0), 0u) << request;
  EXPECT_EQ(request.substr(request.size() - 4), " 136") << request;
  EXPECT_TRUE(Logged("Letterplay.EnGS 0"));

  // A game without result: the alert, and the slot freed.
  WriteScript("[letterplay text]\nmai\n");
  Click(window, 130);
  EXPECT_EQ(Count("alXR"), 1);
  EXPECT_EQ(Count("Letterplay.EnGS 0"), 2);
}

TEST_F(DictionaryWindowTest, AGamesModuleThatRefusesIsUnloadedAndTheButtonsAlert) {
  WriteScript("Letterplay.iDLL 1\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Export<int32_t (*)()>("sDLL")(), 1);
  EXPECT_EQ(Count("myFermerDLL"), 1);
  Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
  const uint32_t window = Window();
  ASSERT_NE(window, 0u);
  Click(window, 129);
  EXPECT_EQ(Count("Letterplay.InGS"), 0);
  bool alerted = false;
  for (const std::string& l : Log()) {
    alerted = alerted || l.find("Jeu indisponible : anagrammes") != std::string::npos;
  }
  EXPECT_TRUE(alerted);
}

// The window's items are those of its template in the module's resources, and the module's
// reads and writes land on them.
TEST_F(DictionaryWindowTest, TheWindowIsBuiltFromItsTemplate) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t window = OpenByMenu();
  ASSERT_NE(window, 0u);
  const intptr_t library = Library(window);
  struct Expected {
    int32_t id;
    const char* kind;
  } expected[] = {
      {1, "label"},    {2, "field"},    {150, "button"}, {151, "button"}, {145, "button"},
      {128, "button"}, {144, "button"}, {27, "picture"}, {26, "picture"}, {9, "label"},
      {146, "button"}, {147, "button"}, {148, "button"}, {149, "button"}, {129, "button"},
      {130, "button"}, {3, "list"},     {4, "list"},     {160, "frame"},  {161, "label"},
      {162, "label"},  {163, "frame"},  {170, "list"},   {8, "html"},     {14, "frame"},
      {131, "button"}, {132, "button"}, {252, "data"},   {255, "frame"},
  };
  auto idOf = Name<int32_t (*)(intptr_t, int32_t)>("fTwI");
  auto kindOf = Engine<ItemTextFn>("EngineTest_ItemKind");
  for (size_t n = 0; n < std::size(expected); ++n) {
    char kind[32] = {};
    kindOf(library, expected[n].id, kind, sizeof kind);
    EXPECT_EQ(idOf(library, int32_t(n + 1)), expected[n].id) << n + 1;
    EXPECT_STREQ(kind, expected[n].kind) << expected[n].id;
  }
  EXPECT_EQ(idOf(library, int32_t(std::size(expected) + 1)), kNoItemIndex);

  // The template's texts, and what the module wrote: the word, the record, the panel hidden.
  struct Text {
    int32_t item;
    const char* text;
  } texts[] = {
      {1, "Mot :\n"},
      {146,
       "D\xE9"
       "finitions\n"},
      {144, "Recherche\x85\n"},
      {2, "brevoran\n"},
      {9, "brevoran\n"},
      {161, ""},
  };
  for (const Text& t : texts) EXPECT_EQ(Item(window, t.item), t.text) << t.item;
  EXPECT_NE(Name<WlGetItemFn*>("gCwT")(library, 252, 1, 0, nullptr), 0);
  auto shown = Engine<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown");
  for (int32_t item : {160, 161, 162, 163, 170, 26, 27}) EXPECT_EQ(shown(library, item), 0) << item;
  for (int32_t item : {3, 4, 8}) EXPECT_EQ(shown(library, item), 1) << item;
  // The alphabetical list leaves room for its scroll bar: the item's width minus 90.
  auto get = Name<WlGetObjFn*>("gObj");
  EXPECT_EQ(get(library, 4, 1004, 0), (255 - 10) - 90);
}

// Started for the host that shows the logo (mode 4): the logo stays and the items below it
// move by the template's logo height.
TEST_F(DictionaryWindowTest, ForTheLogoHostTheItemsMakeRoomForTheLogo) {
  int32_t answer = -1;
  module_ = Engine<StartFn>("EngineTest_StartDictionary")("Verbomage.dll", kEngineVersion, 0x0400,
                                                          &answer);
  ASSERT_NE(module_, 0);
  ASSERT_EQ(answer, 0);
  Engine<SetHandlerFn>("EngineTest_SetWindowHandler")(Export<WlEventFn*>("stdA"));
  Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
  const uint32_t window = Window();
  ASSERT_NE(window, 0u);
  const intptr_t library = Library(window);
  auto shown = Engine<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown");
  EXPECT_EQ(shown(library, 26), 1);
  EXPECT_EQ(shown(library, 27), 1);
  // The logo (26) spans 4 to 34: items 1 and 2 go down by its height and 5; the head list
  // starts 6 below it, and what lies under the head list follows it.
  struct Case {
    int32_t item;
    int32_t top, left, bottom, right;
  } cases[] = {
      {1, 45, 10, 63, 45},    {2, 43, 50, 65, 250},    {3, 40, 10, 156, 255},
      {4, 162, 10, 460, 255}, {160, 40, 10, 436, 255}, {161, 42, 14, 60, 251},
      {163, 84, 14, 86, 251}, {170, 90, 10, 460, 255}, {14, 64, 265, 460, 690},
      {8, 64, 265, 460, 690},
  };
  auto get = Name<WlGetObjFn*>("gObj");
  for (const Case& c : cases) {
    const int32_t expected[4] = {c.top, c.left, c.bottom, c.right};
    for (int32_t side = 0; side < 4; ++side)
      EXPECT_EQ(get(library, c.item, kObjRect, side), expected[side]) << c.item << " " << side;
  }
}

// The pattern window (2307), answered 1 with a chosen kind, over the saved search.
class PatternWindowTest : public DictionaryWindowTest {
 protected:
  // Saves a search as the last one, then opens the pattern window from button 144.
  void Search(const std::string& saved, int32_t modal, int32_t choice) {
    WriteScript("mSEWL " + std::to_string(modal) + "\nmSEWLchoice " + std::to_string(choice) +
                "\n[strings 306]\n1 Dictionnaire\n19 %d mots\n65531 Mots contenant %s\n"
                "8 Formes de %s\n");
    Name<WritePrefFn>("WrPs")(0x44355046, 2, saved.c_str(), int32_t(saved.size() + 1), 4, nullptr,
                              0);
    Click(window_, 144);
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DictionaryWindowTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(Start());
    Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
    window_ = Window();
    ASSERT_NE(window_, 0u);
  }
  int Alerts(int32_t item) {
    int n = 0;
    for (const std::string& l : Log())
      n += l.rfind("alXR ", 0) == 0 && l.find(" 1 2307 " + std::to_string(item) + " ") != l.npos;
    return n;
  }
  uint32_t window_ = 0;
};

TEST_F(PatternWindowTest, FoundWordsWithTheirAnalysesFillThePanel) {
  Search("eur\t17", 1, 1);  // the saved kind is shown; the chosen one (16) searches
  EXPECT_TRUE(Logged("sSwT 17 1"));
  EXPECT_TRUE(Logged("Orth.SpFd /:1eur 0"));
  EXPECT_EQ(Item(window_, 170),
            "\x04\x0B\x88"
            "demeure\n  demeure\tdemeure\t0x12\n \n");
  EXPECT_EQ(Item(window_, 161), "Mots contenant eur\n");
  EXPECT_EQ(Item(window_, 162), "1 mots\n");
  EXPECT_EQ(Item(window_, 2), "eur\n");
  EXPECT_EQ(Engine<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown")(Library(window_), 170),
            1);
  EXPECT_EQ(Engine<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown")(Library(window_), 3), 0);
  EXPECT_TRUE(Logged("WrPs D5PF 2 7 4"));  // "eur", TAB, "16" and the zero
  EXPECT_EQ(Alerts(15) + Alerts(16), 0);
}

TEST_F(PatternWindowTest, AProperNameKeepsItsCapital) {
  Search("ari\t16", 1, 1);
  EXPECT_EQ(Item(window_, 170).rfind("\x04\x0B\x88Paris\n  Paris\tparis\t0x40\n", 0), 0u);
}

TEST_F(PatternWindowTest, FailuresAlertAndStillSaveTheSearch) {
  struct Case {
    const char* label;
    const char* saved;
    int32_t modal, choice;
    int tooShort, nothing;
    const char* written;
  } cases[] = {
      {"two letters", "ma\t16", 1, 1, 1, 0, "WrPs D5PF 2 6 4"},
      {"nothing found", "zzz\t16", 1, 1, 0, 1, "WrPs D5PF 2 7 4"},
      {"forms of an unknown word", "chien\t23", 1, 8, 0, 1, "WrPs D5PF 2 9 4"},
  };
  for (const Case& c : cases) {
    const int before16 = Alerts(16), before15 = Alerts(15);
    const int searches = Count("Orth.SpFd") + Count("Orth.FAWs");
    Search(c.saved, c.modal, c.choice);
    EXPECT_EQ(Alerts(16) - before16, c.tooShort) << c.label;
    EXPECT_EQ(Alerts(15) - before15, c.nothing) << c.label;
    EXPECT_EQ(Count("Orth.SpFd") + Count("Orth.FAWs") - searches, c.tooShort ? 0 : 1) << c.label;
    EXPECT_EQ(Count(c.written), 2) << c.label;  // ours, then the module's
  }
}

TEST_F(PatternWindowTest, DeclinedWindowSearchesNothing) {
  const int writes = Count("WrPs D5PF 2");
  Search("maison\t16", 0, 1);
  EXPECT_EQ(Count("Orth.SpFd"), 0);
  EXPECT_EQ(Count("WrPs D5PF 2") - writes, 1);  // only the test's own
  EXPECT_EQ(Item(window_, 170), "");
}

TEST_F(PatternWindowTest, FormsOfAWordGoToTheRequestedBuffer) {
  Search("porte\t23", 1, 8);  // switch 23: the first buffer (mode 14)
  EXPECT_TRUE(Logged("Orth.FAWs porte 1"));
  EXPECT_EQ(Item(window_, 170), "\x04\x0B\x88porte\n  porte\tporte\t0x12\n \n");
  EXPECT_EQ(Item(window_, 161), "Formes de porte\n");
}

TEST_F(PatternWindowTest, TheSearchWindowIsBuiltFromItsTemplate) {
  Search("eur\t17", 0, 1);
  // What the modal window shows: its template's items, the saved pattern and kind put in.
  std::vector<std::string> shown;
  for (const std::string& l : Log()) {
    if (l.rfind("modal ", 0) == 0) shown.push_back(l);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "modal 3 label 0 Motif :",
                       "modal 10 field 0 eur",
                       "modal 16 radio 0 Mots correspondant au motif",
                       "modal 17 radio 1 Mots commen\xE7"
                       "ant par le motif",
                       "modal 18 radio 0 Mots finissant par le motif",
                       "modal 19 radio 0 Mots contenant le motif",
                       "modal 20 radio 0 Anagrammes du motif",
                       "modal 21 radio 0 Mots de m\xEA"
                       "me prononciation",
                       "modal 22 radio 0 Formes fl\xE9"
                       "chies du mot",
                       "modal 23 radio 0 Toutes les formes du mot",
                       "modal 1 button 0 Chercher",
                       "modal 2 button 0 Annuler",
                   }));
  EXPECT_EQ(Engine<WindowFn>("EngineTest_Window")(2307), 0u);  // closed after
}

TEST_F(DictionaryWindowTest, ARecentWordChosenFromThePopupIsShown) {
  WriteScript("myPopupMenuSelectEx 2\n");
  uint32_t window = 0;
  ASSERT_NO_FATAL_FAILURE(StartShowingMaison(&window));
  Follow(window, "scribane:navigate?word=livre");
  EXPECT_EQ(LastWord(window), "livre");
  Ticks(30000);
  Click(window, 145);
  EXPECT_TRUE(Logged("myAppendMenuEx livre 1"));
  EXPECT_EQ(LastWord(window), "maison");
  // Nothing chosen: the word stays.
  WriteScript("myPopupMenuSelectEx 0\n");
  Ticks(40000);
  Click(window, 145);
  EXPECT_EQ(LastWord(window), "maison");
}

TEST_F(DictionaryWindowTest, PreferencesPanelShowsAndStoresTheOptions) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto open = Export<intptr_t (*)(int32_t, intptr_t, int32_t)>("ldPf");
  EXPECT_EQ(open(3, 0, 1), 0);  // not a panel kind of ours
  const intptr_t panel = open(2, 0, 1);
  ASSERT_NE(panel, 0);
  // The panel's template: a title and two independent check boxes, both ticked by default.
  auto idOf = Name<int32_t (*)(intptr_t, int32_t)>("fTwI");
  auto kindOf = Engine<ItemTextFn>("EngineTest_ItemKind");
  const std::pair<int32_t, const char*> items[] = {{1, "label"}, {2, "check"}, {3, "check"}};
  for (size_t n = 0; n < std::size(items); ++n) {
    char kind[32] = {};
    kindOf(panel, items[n].first, kind, sizeof kind);
    EXPECT_EQ(idOf(panel, int32_t(n + 1)), items[n].first);
    EXPECT_STREQ(kind, items[n].second);
  }
  EXPECT_EQ(idOf(panel, 4), kNoItemIndex);
  auto value = [&](int32_t box) {
    return Name<WlGetObjFn*>("gObj")(panel, box, kObjItem, kObjValue);
  };
  EXPECT_EQ(value(2), 1);
  EXPECT_EQ(value(3), 1);
  // The user unticks the random word: the options are stored without it.
  Name<int32_t (*)(intptr_t, int32_t, int32_t, int32_t, intptr_t)>("sObj")(panel, 3, kObjItem,
                                                                           kObjValue, 0);
  const int32_t index = Name<int32_t (*)(intptr_t, int32_t)>("fIwT")(panel, 3);
  stdA_(uint32_t(panel), panel, int16_t(index), 0, 8);
  EXPECT_TRUE(Logged("ifXR -1025 0 0"));
  EXPECT_TRUE(Logged("WrPs D5PF 0 6 4"));
  Close(Name<uint32_t (*)(intptr_t)>("GetWHandle")(panel));  // as its host closes it
  // Started again, the module opens on its fallback word, not a random one.
  Engine<StopFn>("EngineTest_StopDictionary")(module_);
  module_ = 0;
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t window = OpenByMenu();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(LastWord(window), "brevoran");
  EXPECT_EQ(Count("Orth.SpFd /::/1"), 0);
}

// The page of an English word, over the store the build converted from WordNet (plain
// builds only: the sanitizer builds do not convert it).
class WordnetPageTest : public DictionaryWindowTest {
 protected:
  void SetUp() override {
    if (std::string(WORDNET_STORE).empty() || !fs::exists(WORDNET_STORE))
      GTEST_SKIP() << "no store converted from WordNet in this build";
    ASSERT_NO_FATAL_FAILURE(DictionaryWindowTest::SetUp());
    fs::remove(store_);
    fs::create_symlink(WORDNET_STORE, store_);
  }
  // The texts (or attribute values) the XPath expression selects in the parsed page.
  static std::vector<std::string> Select(htmlDocPtr page, const char* expression) {
    std::vector<std::string> out;
    xmlXPathContextPtr context = xmlXPathNewContext(page);
    xmlXPathObjectPtr found =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
    for (int i = 0;
         found != nullptr && found->nodesetval != nullptr && i < found->nodesetval->nodeNr; ++i) {
      xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
      out.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return out;
  }
};

TEST_F(WordnetPageTest, HouseShowsWordNetsGlossesAndSynonymLinks) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Export<ShowFn>("SiDi")(0, 0, "house", 0, 0);
  ASSERT_NE(Window(), 0u);
  const fs::path path = LastPage();
  ASSERT_TRUE(fs::exists(path)) << path;
  htmlDocPtr page = htmlReadFile(path.c_str(), "UTF-8", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  ASSERT_NE(page, nullptr);
  const std::vector<std::string> title = Select(page, "//title");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_NE(title[0].find("house"), std::string::npos) << title[0];
  // The labels show the nature without its category letter.
  const std::vector<std::string> natures = Select(page, "//i");
  EXPECT_NE(std::find(natures.begin(), natures.end(), "noun"), natures.end());
  for (const char* id : {"group.defs", "group.synos"}) {
    EXPECT_EQ(Select(page, (std::string("//*[@id='") + id + "']").c_str()).size(), 1u) << id;
  }
  bool gloss = false;
  for (const std::string& text : Select(page, "//*[@id='group.defs']"))
    gloss |= text.find("a dwelling that serves as living quarters for one or more families") !=
             std::string::npos;
  EXPECT_TRUE(gloss);
  // Every synonym link names its word; WordNet's "firm" and "business firm" are among them.
  const std::vector<std::string> links = Select(page, "//a[@class='replace']/@href");
  ASSERT_FALSE(links.empty());
  std::vector<std::string> words;
  for (const std::string& link : links) {
    ASSERT_EQ(link.rfind("scribane:replaceSyno?word=", 0), 0u) << link;
    char word[256] = {};
    ASSERT_EQ(dico::DICO_LinkParam(link.c_str(), "word", word, sizeof word), 0) << link;
    words.push_back(word);
  }
  EXPECT_NE(std::find(words.begin(), words.end(), "firm"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "business firm"), words.end());
  xmlFreeDoc(page);
}

// The page as a browser shows it (BrowserDom).
TEST_F(DictionaryWindowTest, ABrowserShowsThePageDecoded) {
  if (!BrowserHere()) GTEST_SKIP() << "no browser check in this build";
  ASSERT_NO_FATAL_FAILURE(Start());
  Export<ShowFn>("SiDi")(0, 0, "maison", 0, 0);
  ASSERT_NE(Window(), 0u);
  const fs::path page = LastPage();
  ASSERT_TRUE(fs::exists(page)) << page;
  const std::string dom = BrowserDom(page, "maison");
  EXPECT_NE(dom.find("id=\"group.synos\""), std::string::npos) << dom.substr(0, 400);
  EXPECT_NE(dom.find("B\xC3\xA2timent servant"), std::string::npos);  // the accent decoded
  EXPECT_EQ(dom.find("&amp;"), std::string::npos);
}

// English pages as a browser shows them, for a noun, a verb, an adjective and a word that is a
// noun and a verb: the title's nature as WordNet names it; every entry under a label of its own
// part of speech, the head word not repeated under it; no raw code anywhere; compounds as
// WordNet writes them. The screenshots stay in the build folder's "pages".
TEST_F(WordnetPageTest, ABrowserShowsEachEntryUnderItsOwnLabel) {
  if (!BrowserHere()) GTEST_SKIP() << "no browser check in this build";
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    const char* word;
    const char* nature;                  // the title's
    std::vector<std::string> labels;     // of the definitions, in order
    const char* sense;                   // a definition of the last label's entry
    const char* compound;                // a compound word as written, or null
  } cases[] = {
      {"house", "noun", {"house noun", "house verb"}, "contain or cover", "British House of Commons"},
      {"furniture", "noun", {"furniture noun"}, "furnishings that make a room", nullptr},
      {"elapse", "verb", {"elapse verb"}, "pass by", nullptr},
      {"happy", "adjective", {"happy adjective"}, "enjoying or showing or marked by joy", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    Export<ShowFn>("SiDi")(0, 0, c.word, 0, 0);
    const fs::path path = LastPage();
    ASSERT_TRUE(fs::exists(path)) << path;
    const std::string dom = BrowserDom(path, c.word);
    htmlDocPtr page = htmlReadMemory(dom.data(), int(dom.size()), "page.html", "UTF-8",
                                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Select(page, "//div[@class='title']/h1"), std::vector<std::string>{c.word});
    EXPECT_EQ(Select(page, "//div[@class='title']/p[@class='nature']"),
              std::vector<std::string>{c.nature});
    EXPECT_EQ(Select(page, "//*[@id='group.defs']/div[@class='entry']/p[@class='label']"),
              c.labels);
    // The definition stands in the entry of its own part of speech.
    const std::string entryOfSense = std::string("//*[@id='group.defs']/div[@class='entry'][.//div[") +
                                     "@class='def' and starts-with(., '" + c.sense + "')]]";
    EXPECT_EQ(Select(page, (entryOfSense + "/p[@class='label']").c_str()),
              std::vector<std::string>{c.labels.back()});
    // The label names the entry: no what repeats it.
    EXPECT_TRUE(Select(page, "//*[@id='group.defs']/div[@class='entry']/p[@class='what']").empty());
    // No raw code: the grammar names the nature and the forms only.
    const std::vector<std::string> body = Select(page, "//body");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].find("0x"), std::string::npos);
    EXPECT_TRUE(Select(page, "//p[@class='gender']").empty());
    EXPECT_EQ(Select(page, "//*[@id='group.gram-infos']/p[@class='nature']"),
              std::vector<std::string>{c.nature});
    if (c.compound != nullptr) {
      const std::vector<std::string> compounds =
          Select(page, "//*[@id='group.comp-words']//p[@class='what']");
      EXPECT_NE(std::find(compounds.begin(), compounds.end(), c.compound), compounds.end());
      std::string lower = c.compound;
      for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(std::find(compounds.begin(), compounds.end(), lower), compounds.end());
    }
    xmlFreeDoc(page);
  }
}

}  // namespace
