// The topic viewer in one process: Topicus started by the engine stand-in from the sample
// installation, the suite's help registered and opened through XMLB_Service, the viewer window
// driven by events through stdA as the window library sends them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interfaces/engine_toolbox.h"
#include "interfaces/english_module.h"
#include "interfaces/topics_module.h"
#include "interfaces/window_library.h"
#include "modules/dictionary/dico_engine_test_support.h"
#include "modules/topics/topicus_viewer.h"
#include "standins/engine/engine_english.h"

namespace {

namespace fs = std::filesystem;

using LayoutFn = int16_t (*)(int32_t, int32_t, int16_t*);
using InfoFn = intptr_t (*)(int32_t, int32_t, char*);

constexpr int32_t kEngineVersion = 0x05306011;
// Name under which the help collection is registered and then opened.
constexpr char kHelp[] = "aide-brevoran";
// The help as the sample installation carries it.
const std::string kInstalledHelp = std::string(BREV_SAMPLE_DIR) + "/Aide";

class TopicViewerTest : public dicotest::EngineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(dicotest::EngineTest::SetUp());
    // The window's title and template are the module's own resources.
    std::ofstream(root_ / "script") << "";
    int32_t answer = -1;
    module_ =
        Engine<StartFn>("EngineTest_StartDictionary")("Topicus.dll", kEngineVersion, 0, &answer);
    ASSERT_NE(module_, 0);
    ASSERT_EQ(answer, 0);
    stdA_ = Export<WlEventFn*>("stdA");
    service_ = Export<TopicServiceFn*>("XMLB_Service");
    ASSERT_NE(stdA_, nullptr);
    ASSERT_NE(service_, nullptr);
    Engine<SetHandlerFn>("EngineTest_SetWindowHandler")(stdA_);
    folder_ = root_ / "XDG_DATA_HOME" / "Brevoran" / "temp";
  }
  void TearDown() override {
    if (uint32_t w = Window()) Name<int32_t (*)(uint32_t)>("closeKABO")(w);
    if (module_ != 0) Engine<StopFn>("EngineTest_StopDictionary")(module_);
    dicotest::EngineTest::TearDown();
  }
  template <typename Fn>
  Fn Export(const char* name) {
    return reinterpret_cast<Fn>(Engine<ExportFn>("EngineTest_ModuleExport")(module_, name));
  }
  template <typename Fn>
  Fn Name(const char* name) {
    return reinterpret_cast<Fn>(Engine<ResolveFn>("EngineResolveName")(0, name));
  }
  int16_t Register(const char* name, const char* folder) {
    TopicCollectionRequest request{};
    // Only the folder path of the collection spec is set; the rest stays zeroed.
    request.collection.path = folder;
    return service_(kTopicServiceRegister, name, &request);
  }
  void RegisterAndOpen() {
    ASSERT_EQ(Register(kHelp, kInstalledHelp.c_str()), kTopicServiceDone);
    ASSERT_EQ(service_(kTopicServiceOpen, kHelp, nullptr), kTopicServiceDone);
    ASSERT_NE(Window(), 0u);
  }
  uint32_t Window() { return Engine<WindowFn>("EngineTest_Window")(kTopicViewerKind); }
  intptr_t Library() { return Name<intptr_t (*)(uint32_t)>("fiWL")(Window()); }
  // Events carry an item's index, not its number: fIwT gives the index, and FollowLink turns it
  // back with fTwI.
  int32_t Index(int32_t item) {
    return Name<int32_t (*)(intptr_t, int32_t)>("fIwT")(Library(), item);
  }
  int16_t Event(int32_t control, int32_t value, int32_t event) {
    return stdA_(Window(), Library(), control, value, event);
  }
  int16_t Search(const char* query) {
    // The query goes in row 1 of the search field, the row Search reads, and the event is sent on
    // the field's index.
    Name<WlSetItemFn*>("SetCwT")(Library(), kTopicSearchField, 1, 1, query, 0);
    return Event(Index(kTopicSearchField), 0, topicus::kEventSearch);
  }
  // The view hands the module a link the user followed.
  int16_t Follow(int32_t view, const char* address, int32_t value = 1) {
    // The address goes in row 3, the row FollowLink reads; the event number is the view's number,
    // so each view's number must equal its link event.
    Name<WlSetItemFn*>("SetCwT")(Library(), view, 3, 1, address, 0);
    return Event(Index(view), value, view);
  }
  std::string Item(int32_t item) {
    char text[4096] = {};
    Engine<ItemTextFn>("EngineTest_ItemText")(Library(), item, text, sizeof text);
    return text;
  }
  // Reads slot 9 straight through gCwT, without the module's folding of -1 into 0.
  const TopicViewerState* State() {
    return reinterpret_cast<const TopicViewerState*>(
        Name<WlGetItemFn*>("gCwT")(Library(), topicus::kSlotState, 1, 0, nullptr));
  }
  std::u16string Current() {
    const TopicViewerState* s = State();
    // "(none)" tells a missing state apart from an empty current topic.
    return s != nullptr ? std::u16string(s->currentTopic) : u"(none)";
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  intptr_t module_ = 0;
  WlEventFn* stdA_ = nullptr;
  TopicServiceFn* service_ = nullptr;
  fs::path folder_;
};

TEST_F(TopicViewerTest, OpeningWritesTheIndexAndSupportFilesAndShowsTheWindow) {
  const mode_t saved = umask(002);  // a desktop's: the folders made stay the user's alone
  RegisterAndOpen();
  umask(saved);
  // The umask is restored before any fatal failure can end the test.
  if (HasFatalFailure()) return;
  for (const fs::path& folder : {folder_.parent_path(), folder_}) {
    struct stat st;
    // lstat checks each folder as itself, not what a link would point at; both levels must be
    // 0700.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(Logged("mySetCursor 4"));
  EXPECT_TRUE(Logged("mySetCursor 0"));
  EXPECT_TRUE(Logged("eReg " + std::to_string(Window()) + " 27 1"));
  EXPECT_TRUE(Logged("sKbo Aide de Brevoran"));
  EXPECT_EQ(Engine<int32_t (*)(uint32_t)>("EngineTest_WindowShown")(Window()), 1);
  EXPECT_EQ(Item(16), "Pr\xE9" "c\xE9" "dent\n");  // an item's text is read as its lines
  // Item texts come in Windows-1252, while the index page is UTF-8.
  EXPECT_EQ(Item(18), "Suivant\n");
  auto get = Name<WlGetObjFn*>("gObj");
  // The bits OpenWindow ORs into the hit list's property must all be set.
  EXPECT_EQ(get(Library(), kTopicHitList, 1001, 0) & 0x1008, 0x1008);
  // The support files are the module's own resources.
  EXPECT_EQ(Read(folder_ / "topicIndex.js"), Read(fs::path(TOPICS_RES_DIR) / "topicIndex.js"));
  EXPECT_EQ(Read(folder_ / "topic.xsl"), Read(fs::path(TOPICS_RES_DIR) / "topic.xsl"));
  const std::string index = Read(folder_ / "topicIndex.html");
  EXPECT_NE(index.find("href=\"scribane:jeux\""), std::string::npos);
  EXPECT_NE(index.find("V\xC3\xA9rifier vos textes"), std::string::npos);  // UTF-8
  bool shown = false;
  for (const std::string& l : Log()) {
    // ShowFile's call is logged as SetCwT on view 34 with flag 4, followed by the path.
    shown |= l.rfind("SetCwT 34 1 1 4 ", 0) == 0 && l.find("topicIndex.html") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  // The map's first entry is a heading: no topic is shown at first.
  EXPECT_EQ(Current(), u"");
}

TEST_F(TopicViewerTest, SearchLinksHitsAndHistoryShowTopics) {
  ASSERT_NO_FATAL_FAILURE(RegisterAndOpen());
  EXPECT_EQ(Search("anagrammes"), 0);
  // Only the hit list's first line is compared; the first hit is shown at once.
  EXPECT_EQ(Item(kTopicHitList).substr(0, Item(kTopicHitList).find('\n')), "Les jeux de lettres");
  EXPECT_EQ(Current(), u"jeux");
  const std::string page = Read(folder_ / "currentTopic.html");
  EXPECT_NE(page.find("Les jeux de lettres"), std::string::npos);

  // Following from either view shows and records its topic.
  EXPECT_EQ(Follow(kTopicPageView, "scribane:aide"), 1);
  EXPECT_EQ(Current(), u"aide");
  EXPECT_EQ(Follow(kTopicIndexView, "scribane:liens"), 1);
  EXPECT_EQ(Current(), u"liens");
  // Links the module does not serve are the engine's; a missing topic changes nothing.
  struct Case {
    const char* label;
    int32_t view;
    int32_t value;
    const char* address;
    int16_t answer;
  };
  // Each case must leave the current topic at liens: other schemes and values other than 1 answer
  // 0, while the module's scheme answers 1 even when no topic is shown.
  const Case cases[] = {
      {"another scheme", kTopicPageView, 1, "https://example.invalid/", 0},
      {"not a click", kTopicPageView, 0, "scribane:jeux", 0},
      {"no name", kTopicIndexView, 1, "scribane:", 1},
      {"missing topic", kTopicPageView, 1, "scribane:absent", 1},
      {"a path for a name", kTopicPageView, 1, "scribane:../index", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Follow(c.view, c.address, c.value), c.answer) << c.label;
    EXPECT_EQ(Current(), u"liens") << c.label;
  }
  // History: jeux, aide, liens.
  EXPECT_EQ(Event(0, 0, topicus::kEventBack), 0);
  EXPECT_EQ(Current(), u"aide");
  Event(0, 0, topicus::kEventBack);
  EXPECT_EQ(Current(), u"jeux");
  Event(0, 0, topicus::kEventBack);  // at the first entry: nothing
  EXPECT_EQ(Current(), u"jeux");
  Event(0, 0, topicus::kEventForward);
  Event(0, 0, topicus::kEventForward);
  EXPECT_EQ(Current(), u"liens");
  Event(0, 0, topicus::kEventForward);  // after the last: nothing
  EXPECT_EQ(Current(), u"liens");
  // Three entries: stepping shows unrecorded, and the failed links never reached the history.
  EXPECT_EQ(State()->history.count, 3);

  // The hit list's lines: 1 to the hit count, nothing else.
  ASSERT_EQ(Search("raccourcis"), 0);
  const int32_t hits = State()->hitCount;
  ASSERT_GT(hits, 0);
  Follow(kTopicPageView, "scribane:aide");
  for (int32_t line : {0, hits + 1, -1}) {
    Event(Index(kTopicHitList), line, topicus::kEventHitChosen);
    EXPECT_EQ(Current(), u"aide") << line;
  }
  Event(Index(kTopicHitList), 1, topicus::kEventHitChosen);
  EXPECT_EQ(Current(), u"raccourcis");
  // Events 0-3 answer themselves.
  for (int32_t e = 0; e <= 3; ++e) EXPECT_EQ(Event(0, 0, e), e);
}

TEST_F(TopicViewerTest, ReopeningStartsAfreshAndClosingSavesThePlacement) {
  ASSERT_NO_FATAL_FAILURE(RegisterAndOpen());
  const uint32_t first = Window();
  Search("jeux");
  ASSERT_EQ(Current(), u"jeux");
  // Open again while open: the same window in front, a fresh state (the old one freed).
  ASSERT_EQ(service_(kTopicServiceOpen, kHelp, nullptr), kTopicServiceDone);
  EXPECT_EQ(Window(), first);
  EXPECT_TRUE(Logged("mySelectWindow"));
  // A fresh state: no current topic, since the map's first entry is a heading, and an empty
  // history.
  EXPECT_EQ(Current(), u"");
  EXPECT_EQ(State()->history.count, 0);

  // Left 30, top 40, width 500, height 300, in the order OpenWindow's move takes them.
  Name<WlMoveSizeFn*>("myMoveSizeWindow")(first, 30, 40, 500, 300);
  Name<int32_t (*)(uint32_t)>("closeKABO")(first);
  EXPECT_EQ(Window(), 0u);
  EXPECT_TRUE(Logged("eReg " + std::to_string(first) + " 27 0"));
  EXPECT_EQ(Count("HmlDsr 5 1"), 2);  // each open found it, the reopen and the close release
  auto read = Name<EngineReadPlacementFn*>("RwOz");
  int16_t value = 0;
  EXPECT_EQ(read(0, "MRwo", kTopicViewerKind, &value, 0), (40 << 16) | 30);    // top, left
  EXPECT_EQ(read(0, "MRwo", kTopicViewerKind, &value, 1), (300 << 16) | 500);  // height, width

  // Opened again: at the saved place with the saved size; the collection is still known.
  ASSERT_EQ(service_(kTopicServiceOpen, kHelp, nullptr), kTopicServiceDone);
  int32_t bounds[4] = {};
  Engine<BoundsFn>("EngineTest_WindowBounds")(Window(), bounds);
  EXPECT_EQ(bounds[0], 30);
  EXPECT_EQ(bounds[1], 40);
  EXPECT_EQ(bounds[2], 500);
  EXPECT_EQ(bounds[3], 300);
}

TEST(TopicsInTheSample, TheInstallationCarriesTheWholeHelp) {
  size_t topics = 0;
  // Each help source file must be installed with the same size; more than one file is required.
  for (const auto& source : fs::directory_iterator(TOPICS_HELP_DIR)) {
    const fs::path installed = fs::path(kInstalledHelp) / source.path().filename();
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_EQ(fs::file_size(installed), fs::file_size(source.path())) << installed;
    ++topics;
  }
  EXPECT_GT(topics, 1u);
}

// The pages as a browser shows them: Debian's headless Chromium reads each file and dumps its
// document, in which accented titles are decoded once (no character references left, no
// Windows-1252 bytes read as another encoding).
TEST_F(TopicViewerTest, ABrowserShowsTheIndexAndTheTopicDecoded) {
  const std::string browser = TOPICS_BROWSER;
  if (browser.empty() || !fs::exists(browser)) GTEST_SKIP() << "no browser check in this build";
  ASSERT_NO_FATAL_FAILURE(RegisterAndOpen());
  ASSERT_EQ(Follow(kTopicIndexView, "scribane:verifier"), 1);
  ASSERT_EQ(Current(), u"verifier");
  auto dump = [&](const char* file) {
    const std::string command =
        browser + " --no-sandbox --disable-gpu --user-data-dir=" + (root_ / "browser").string() +
        " --dump-dom 'file://" + (folder_ / file).string() + "' 2>/dev/null";
    std::string dom;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return dom;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) dom.append(chunk, n);
    // A pclose answer of 0 is the browser's exit status 0.
    EXPECT_EQ(::pclose(out), 0) << file;
    return dom;
  };
  const std::string index = dump("topicIndex.html");
  EXPECT_NE(index.find(">V\xC3\xA9rifier vos textes<"), std::string::npos) << index.substr(0, 600);
  EXPECT_NE(index.find("href=\"scribane:jeux\""), std::string::npos);
  const std::string topic = dump("currentTopic.html");
  EXPECT_NE(topic.find("V\xC3\xA9rifier un texte"), std::string::npos) << topic.substr(0, 600);
  for (const std::string* dom : {&index, &topic}) {
    EXPECT_EQ(dom->find("&amp;"), std::string::npos);
    EXPECT_EQ(dom->find("\xC3\x83"), std::string::npos);      // UTF-8 read as Windows-1252
    EXPECT_EQ(dom->find("\xEF\xBF\xBD"), std::string::npos);  // bytes not decoded at all
  }
}

TEST_F(TopicViewerTest, ASavedSizeWithAnUnsetHalfLeavesTheTemplateSize) {
  auto write = Name<EngineWritePlacementFn*>("WwOz");
  // The size record (selector 1) with a height of 200 and the width half unset.
  write(0, "MRwo", kTopicViewerKind, (200 << 16) | uint16_t(kNoPlacement), 0, 1);
  ASSERT_NO_FATAL_FAILURE(RegisterAndOpen());
  EXPECT_EQ(Count("myMoveSizeWindow"), 0);
  int32_t bounds[4] = {};
  Engine<BoundsFn>("EngineTest_WindowBounds")(Window(), bounds);
  EXPECT_EQ(bounds[2], 640);
  EXPECT_EQ(bounds[3], 480);
}

TEST_F(TopicViewerTest, ALongTopicNameIsCutInTheCurrentTopicAndTheHistory) {
  // A collection of its own: a map and a topic whose name is longer than 63 bytes.
  const std::string name(70, 'n');
  const fs::path collection = root_ / "collection";
  fs::create_directories(collection);
  // The map's only entry names court, so opening shows it.
  std::ofstream(collection / "index") << "map\n<entry><topicref ref=\"court\"/></entry>";
  for (const std::string& topic : {std::string("court"), name}) {
    // Each topic's first line is the one ShowTopic drops; the title is the name's length, so 70 in
    // the page proves the full name was read.
    std::ofstream(collection / topic)
        << "first line\n<topic><title>" << topic.size() << "</title><body><p>x</p></body></topic>";
  }
  ASSERT_EQ(Register("longues", collection.c_str()), kTopicServiceDone);
  ASSERT_EQ(service_(kTopicServiceOpen, "longues", nullptr), kTopicServiceDone);
  ASSERT_EQ(Current(), u"court");  // the map's first entry names a topic: it is shown
  EXPECT_EQ(Follow(kTopicPageView, ("scribane:" + name).c_str()), 1);
  // The current topic keeps 63 units of the 70.
  EXPECT_EQ(Current(), std::u16string(63, u'n'));
  EXPECT_NE(Read(folder_ / "currentTopic.html").find("70"), std::string::npos);
  ASSERT_EQ(State()->history.count, 2);
  // The history keeps the name cut to 63 bytes.
  EXPECT_EQ(std::string(State()->history.names[1]), name.substr(0, 63));
}

TEST_F(TopicViewerTest, ServiceFailuresAnswerOne) {
  EXPECT_EQ(service_(kTopicServiceOpen, "aide-absente", nullptr), kTopicServiceFailed);
  // A relative folder is refused at registration.
  EXPECT_EQ(Register("relative", "not/absolute"), kTopicServiceFailed);
  EXPECT_EQ(service_(kTopicServiceRegister, "none", nullptr), kTopicServiceFailed);
  // Operation 3 is neither register nor open.
  EXPECT_EQ(service_(3, kHelp, nullptr), kTopicServiceFailed);
  EXPECT_EQ(service_(kTopicServiceOpen, nullptr, nullptr), kTopicServiceFailed);
  // None of the failures opened a window.
  EXPECT_EQ(Window(), 0u);
}

TEST_F(TopicViewerTest, LayoutAnswersZeroTheViewerFields) {
  auto layout = Export<LayoutFn>("lrObj");
  ASSERT_NE(layout, nullptr);
  struct Case {
    int32_t kind, control;
    int16_t expected[4];
    int16_t answer;
  };
  // 450 is the viewer kind and 9 marks a field left untouched: control 21 zeroes fields 0 to 2 and
  // answers 1, while control 3 and the other kinds leave all four.
  const Case cases[] = {
      {450, 1, {0, 0, 0, 0}, 0},   {450, 2, {0, 0, 0, 0}, 0},  {450, 16, {0, 0, 0, 0}, 0},
      {450, 17, {0, 0, 0, 0}, 0},  {450, 18, {0, 0, 0, 0}, 0}, {450, 21, {0, 0, 0, 9}, 1},
      {450, 32, {0, 0, 9, 0}, 1},  {450, 33, {0, 0, 9, 0}, 1}, {450, 34, {0, 0, 9, 0}, 0},
      {450, 48, {0, 0, 9, 9}, 1},  {450, 49, {0, 0, 9, 9}, 1}, {450, 50, {0, 0, 9, 9}, 0},
      {450, 160, {0, 0, 9, 9}, 0}, {450, 3, {9, 9, 9, 9}, 0},  {451, 2, {9, 9, 9, 9}, 0},
      {3306, 50, {9, 9, 9, 9}, 0},
  };
  for (const Case& c : cases) {
    int16_t rect[4] = {9, 9, 9, 9};
    EXPECT_EQ(layout(c.kind, c.control, rect), c.answer) << c.kind << " " << c.control;
    EXPECT_EQ(std::memcmp(rect, c.expected, sizeof rect), 0) << c.kind << " " << c.control;
  }
}

TEST_F(TopicViewerTest, ModuleProtocolAnswers) {
  auto info = Export<InfoFn>("ifDL");
  // Starts as "x", so the empty result proves ifDL wrote the text.
  char text[8] = "x";
  EXPECT_EQ(info(17, -1, text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(info(17, 3, text), -1);
  EXPECT_EQ(info(5, -1, text), 0);
  EXPECT_EQ(Export<int32_t (*)(int32_t, int32_t)>("pDLL")(0, 0), 1);
  EXPECT_EQ(Export<int32_t (*)(uint32_t, int32_t, int32_t)>("mDLL")(0, 1, 0), 0);
  // The identification exchange derives both values from the engine's and answers 1.
  auto identify = Export<int32_t (*)(int32_t*, int16_t*)>("VeSi");
  int32_t value = 0x12345678;
  int16_t shortValue = 0x1234;
  EXPECT_EQ(identify(&value, &shortValue), 1);
  EXPECT_NE(value, 0x12345678);
  EXPECT_NE(shortValue, 0x1234);
  // The same inputs must give the same results.
  int32_t again = 0x12345678;
  int16_t shortAgain = 0x1234;
  identify(&again, &shortAgain);
  EXPECT_EQ(again, value);
  EXPECT_EQ(shortAgain, shortValue);
  EXPECT_EQ(identify(nullptr, &shortAgain), 0);
  // The start needs the module's resource file: an unknown resource reference has none.
  auto main = Export<intptr_t (*)(intptr_t)>("LibMainBis");
  auto start = Export<int16_t (*)(int32_t, int32_t, ModuleInitRecord*)>("iDLL");
  ModuleInitRecord record{};
  // An unknown reference: the start cannot locate its resource file and answers 1, yet has already
  // written 32.
  EXPECT_EQ(main(0x1234), 0x1234);
  EXPECT_EQ(start(kEngineVersion, 0, &record), 1);
  EXPECT_EQ(record.answer, 32u);
  EXPECT_EQ(main(engine_standin::kModuleResources), engine_standin::kModuleResources);
  EXPECT_EQ(start(kEngineVersion, 0, &record), 0);
  // Other windows' events are not the viewer's.
  EXPECT_EQ(stdA_(0x7777, 0, 1, 1, 11), 0);
}

}  // namespace
