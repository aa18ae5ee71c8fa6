/*
 * Drives ADAPT_StyledFind against a fake story and a fake engine. Story answers the styled-find
 * services for reads, position mapping and style runs. Engine answers the find-engine slots for
 * conversion, report freeing, cursor, pending calls and global counters, and the validator records
 * the lines that line mode hands it. Both fakes reach the test's data through a static Current
 * pointer that Install sets, so SetUp installs them before any find runs and TearDown empties
 * every slot and service. Each test sets story bytes and a FindRecord, then checks the returned
 * position, the match length and which services were called.
 */
#include "adapters/framework/styled_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "adapters/framework/find_test_support.h"

namespace {

using find_testing::Record;
using find_testing::SetSlot;
using find_testing::Validator;

// ---- the adapter's services over one story ----

struct Read {
  // One call of Reader, with the offset and count that were asked for, kept even when the story is
  // shorter, so tests can check the windows the find reads.
  uint32_t start;
  uint32_t count;
};

// The static members are plain function pointers with no context of their own, so each one reaches
// the live Story through Current().
struct Story {
  std::string bytes;
  std::vector<Read> reads;
  // Mapper adds this to every position, so a test can tell mapped positions from raw ones: 8 maps
  // to 108 at a shift of 100.
  int32_t mapperShift = 0;
  std::vector<DocumentStyleRun> runs;
  int32_t runsAnswer = 0;  // the style service's answer to a fetch (-1: failure)
  // Counted apart so tests can check that a release follows each fetch only when the service
  // answered without failure.
  int fetches = 0;
  int releases = 0;

  static Story*& Current() {
    static Story* current = nullptr;
    return current;
  }
  // Copies whatever exists of [start, start+count) and reports the copied size. A start past the
  // end is clamped, so asking 100 bytes at 29950 of a 30000-byte story copies and reports 50, a
  // short read.
  static int16_t Reader(intptr_t, uint32_t start, uint32_t count, char* buffer, uint32_t* read) {
    Story* s = Current();
    s->reads.push_back({start, count});
    const size_t from = std::min<size_t>(start, s->bytes.size());
    const size_t n = std::min<size_t>(count, s->bytes.size() - from);
    std::memcpy(buffer, s->bytes.data() + from, n);
    *read = static_cast<uint32_t>(n);
    return 0;
  }
  static int32_t Mapper(int32_t*, int32_t position) { return position + Current()->mapperShift; }
  // A release is only counted. Any other code is a fetch: it checks the request's limit, hands
  // over the runs and returns runsAnswer as the run count, so an answer of 3 with no runs models a
  // service that announces runs it does not hand over.
  static int32_t Styles(int32_t code, void* request) {
    Story* s = Current();
    auto* r = static_cast<StyleRunRequest*>(request);
    if (code == kStyleRunsRelease) {
      ++s->releases;
      return 0;
    }
    ++s->fetches;
    EXPECT_EQ(r->limit, kStyleRunLimit);
    // An empty list is handed as null, not as data() of an empty vector.
    r->runs = s->runs.empty() ? nullptr : s->runs.data();
    return s->runsAnswer;
  }
  // Must run before any find, because the services table holds the static functions and they read
  // Current().
  void Install() {
    Current() = this;
    ADAPT_SetStyledFindServices({&Reader, &Mapper, &Styles});
  }
};

// ---- the engine's conversion and report ----

struct Engine {
  int32_t answer = 0;  // SSTTR's: negative fails, else the report's run count
  std::vector<ReportStyleRun> report;
  int reportsFreed = 0;
  int cursors = 0;
  int pendingCalls = 0;
  // Keyed by global index. Global returns the address of the stored value, so the find reads
  // through it, and a missing index yields 0.
  std::map<int32_t, int32_t> counters;

  static Engine*& Current() {
    static Engine* current = nullptr;
    return current;
  }
  // "oe" becomes the ligature (0x9C).
  static int32_t Convert(char* text, ReportStyleRun** report) {
    std::string s = text;
    // "coeur" becomes "c", the ligature byte and "ur", four bytes, which is the length the
    // conversion test expects.
    for (size_t at; (at = s.find("oe")) != std::string::npos;) s.replace(at, 2, "\x9C");
    std::memcpy(text, s.c_str(), s.size() + 1);
    Engine* e = Current();
    if (report != nullptr && !e->report.empty()) {
      auto* copy = new ReportStyleRun[e->report.size()];
      std::copy(e->report.begin(), e->report.end(), copy);
      *report = copy;
    }
    return e->answer;
  }
  // Counted so tests see one free for each conversion that produced a report.
  static void FreeReport(ReportStyleRun* report) {
    ++Current()->reportsFreed;
    delete[] report;
  }
  static void Cursor(int32_t cursor) {
    EXPECT_EQ(cursor, kBusyCursor);
    ++Current()->cursors;
  }
  // Every argument must be zero. The count shows how many times ADAPT_EngineHasPending asked.
  static int32_t Pending(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e2, intptr_t f) {
    EXPECT_EQ(a | b | c | d | e2 | f, 0);
    ++Current()->pendingCalls;
    return 0;
  }
  static intptr_t Global(int32_t index) {
    auto& counters = Current()->counters;
    auto it = counters.find(index);
    return it == counters.end() ? 0 : reinterpret_cast<intptr_t>(&it->second);
  }
  // The slots take the address of a pointer that holds the function, so those pointers live in
  // statics that outlast this call. A test can still clear a slot to model an absent engine entry.
  void Install() {
    static void* convert = reinterpret_cast<void*>(&Convert);
    static void* freeReport = reinterpret_cast<void*>(&FreeReport);
    static void* cursor = reinterpret_cast<void*>(&Cursor);
    static void* pending = reinterpret_cast<void*>(&Pending);
    static void* global = reinterpret_cast<void*>(&Global);
    Current() = this;
    SetSlot(&FindEngineSlots::SSTTR, &convert);
    SetSlot(&FindEngineSlots::frRp, &freeReport);
    SetSlot(&FindEngineSlots::mySetCursor, &cursor);
    SetSlot(&FindEngineSlots::veXR, &pending);
    SetSlot(&FindEngineSlots::glXR, &global);
  }
};

class StyledFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    story_.Install();
    engine_.Install();
    validator_.Install();
  }
  // Empties the slots and services so the next test starts with none.
  void TearDown() override {
    Validator::Uninstall();
    ADAPT_SetFindEngineSlots({});
    ADAPT_SetStyledFindServices(ADAPT_EmptyStyledFindServices());
  }
  // A story of filler words with `word` at `at`.
  static std::string StoryWith(size_t size, const std::string& word, size_t at) {
    std::string s;
    while (s.size() < size) s += "la vie ";
    s.resize(size);
    s.replace(at, word.size(), word);
    return s;
  }
  Story story_;
  Engine engine_;
  Validator validator_;
};

// The word lies at 8, so the first read covers it plus one byte on each side: 6 bytes from 7. A
// direct hit shows no busy cursor.
TEST_F(StyledFindTest, FoundAtTheExpectedPlace) {
  story_.bytes = "Je suis all\xE9 au march\xE9.";
  FindRecord record = Record("all\xE9", 0);
  uint16_t length = 0;
  EXPECT_EQ(ADAPT_StyledFind(&record, 8, 0, 7, &length), 8);
  EXPECT_EQ(length, 4);
  ASSERT_FALSE(story_.reads.empty());
  EXPECT_EQ(story_.reads[0].start, 7u);  // the margin before it
  EXPECT_EQ(story_.reads[0].count, 6u);  // and after it
  EXPECT_EQ(engine_.cursors, 0);
}

// The record looks at 101, but the word starts moved bytes later, at 101 + moved. With the third
// argument 0 the find fails; with 1 it scans and finds the word. Each of the three scans shows the
// busy cursor once.
TEST_F(StyledFindTest, MovedTextIsFoundOnlyByTheScan) {
  const struct {
    const char* label;
    size_t storySize;
    size_t moved;
  } cases[] = {
      {"3 bytes", 40000, 3},
      {"5000 bytes: the second scan", 40000, 5000},
      {"20000 bytes: the whole story", 40000, 20000},
  };
  for (const auto& c : cases) {
    story_.bytes = StoryWith(c.storySize, " march\xE9 ", 100 + c.moved);
    FindRecord record = Record("march\xE9", 0);
    uint16_t length = 0;
    EXPECT_EQ(ADAPT_StyledFind(&record, 101, 0, 0, &length), -1) << c.label;
    EXPECT_EQ(ADAPT_StyledFind(&record, 101, 1, 0, &length), static_cast<int32_t>(101 + c.moved))
        << c.label;
    EXPECT_EQ(length, 6) << c.label;
  }
  EXPECT_EQ(engine_.cursors, 3);
}

// The story ends at 30000 bytes. Once a read comes back short, every later read must stay inside
// the end it revealed.
TEST_F(StyledFindTest, AShortReadFixesTheEndBound) {
  story_.bytes = StoryWith(30000, " fin ", 29000);
  FindRecord record = Record("absent", 0);
  EXPECT_EQ(ADAPT_StyledFind(&record, 100, 1, 0, nullptr), -1);
  // After the first short read no read asks beyond the story's end.
  bool shortSeen = false;
  for (const Read& r : story_.reads) {
    if (shortSeen) {
      EXPECT_LE(int64_t{r.start} + r.count, 30000) << r.start << "+" << r.count;
    }
    if (int64_t{r.start} + r.count > 30000) shortSeen = true;
  }
  EXPECT_TRUE(shortSeen);
}

// " poule " placed at 0x80000-3 puts the word at 0x80000-2, so it crosses the first chunk's end.
// No read asks for more than one chunk.
TEST_F(StyledFindTest, WideWindowsAreReadInChunksAndACandidateAcrossChunksIsFound) {
  // The word spans the end of the first 0x80000-byte chunk of the whole-story scan.
  story_.bytes = StoryWith(0x90000, " poule ", 0x80000 - 3);
  FindRecord record = Record("poule", 0);
  EXPECT_EQ(ADAPT_StyledFind(&record, 10, 1, 0, nullptr), 0x80000 - 2);
  for (const Read& r : story_.reads) {
    EXPECT_LE(r.count, 0x80000u);
  }
}

// The story is all "x" except " mot " at 0x88000, so there is no separator for a chunk to break
// at. The word at 0x88001 is found only if the scan still moves past whole chunks.
TEST_F(StyledFindTest, ChunksWithoutLineEndOrSpaceStillMoveOn) {
  std::string s(0x90000, 'x');
  s.replace(0x88000, 5, " mot ");
  story_.bytes = s;
  FindRecord record = Record("mot", 0);
  EXPECT_EQ(ADAPT_StyledFind(&record, 10, 1, 0, nullptr), 0x88001);
}

// The zero bytes at 14000 and 14990 lie before the word at 15001 and must not end the scan.
TEST_F(StyledFindTest, ZeroBytesBeforeTheMatchAreSearchedPast) {
  std::string s = StoryWith(20000, " chat ", 15000);
  s[14000] = '\0';
  s[14990] = '\0';
  story_.bytes = s;
  FindRecord record = Record("chat", 0);
  EXPECT_EQ(ADAPT_StyledFind(&record, 10, 1, 0, nullptr), 15001);
  // A text holding 0x01 is not found where the story holds a zero byte.
  s.replace(16000, 5, std::string(" a\0b ", 5));
  story_.bytes = s;
  FindRecord one = Record(
      "a\x01"
      "b",
      kFindNoBoundary);
  EXPECT_EQ(ADAPT_StyledFind(&one, 10, 1, 0, nullptr), -1);
}

// At 4, "chat" is a prefix of "chats": with boundaries it is refused there, and the scan reaches
// the whole word at 16. kFindNoBoundary accepts it at 4. With kFindInverse, "hat" inside "chats"
// matches at 5, while "hat" standing alone at 3 does not.
TEST_F(StyledFindTest, BoundariesAndFlags) {
  story_.bytes = "les chats et le chat";
  FindRecord inside = Record("chat", 0);
  EXPECT_EQ(ADAPT_StyledFind(&inside, 4, 0, 0, nullptr), -1);  // inside "chats"
  EXPECT_EQ(ADAPT_StyledFind(&inside, 4, 1, 0, nullptr), 16);
  FindRecord loose = Record("chat", kFindNoBoundary);
  EXPECT_EQ(ADAPT_StyledFind(&loose, 4, 0, 0, nullptr), 4);
  FindRecord inverse = Record("hat", kFindInverse);
  EXPECT_EQ(ADAPT_StyledFind(&inverse, 5, 0, 0, nullptr), 5);  // inside "chats"
  story_.bytes = "le hat et";
  EXPECT_EQ(ADAPT_StyledFind(&inverse, 3, 0, 0, nullptr), -1);
}

// The line around 8 runs from after one line feed to the next, "deux mot ici". The validator gets
// position 8 mapped to 108, while the record keeps the unmapped 8 and the story index. A validator
// answer of 0 turns the same hit into -1.
TEST_F(StyledFindTest, LineModeValidatesTheLineCutAtItsLineFeed) {
  story_.bytes = "un\ndeux mot ici\ntrois\r";
  story_.mapperShift = 100;
  int32_t storyIndex = 4;
  int32_t position = 0;
  FindRecord record = Record("mot", kFindLineMode);
  record.story = &storyIndex;
  record.position = &position;
  EXPECT_EQ(ADAPT_StyledFind(&record, 8, 0, 0, nullptr), 8);
  ASSERT_EQ(validator_.lines.size(), 1u);
  EXPECT_EQ(validator_.lines[0], "deux mot ici");
  EXPECT_EQ(validator_.positions[0], 108);  // after the position mapper
  EXPECT_EQ(record.matchPosition, 8);
  EXPECT_EQ(record.matchStory, 4);

  validator_.answer = 0;
  EXPECT_EQ(ADAPT_StyledFind(&record, 8, 0, 0, nullptr), -1);
}

TEST_F(StyledFindTest, ALineBeyondTheWindowIsReadBeforeTheEngineSeesIt) {
  // The line around the word is longer than the first window of +-1000: the window widens
  // until both of its ends are read.
  std::string s = "debut\r" + std::string(1500, 'a') + " mot " + std::string(1500, 'b') + "\rfin";
  story_.bytes = s;
  FindRecord record = Record("mot", kFindLineMode);
  // 6 for "debut" and its CR, 1500 for the a's and 1 for the space: the "m" of the word. The line
  // is 1500 + 5 + 1500 = 3005 bytes.
  const int32_t at = 6 + 1500 + 1;
  EXPECT_EQ(ADAPT_StyledFind(&record, at, 0, 0, nullptr), at);
  ASSERT_EQ(validator_.lines.size(), 1u);
  EXPECT_EQ(validator_.lines[0].size(), 3005u);
}

TEST_F(StyledFindTest, ConvertedTextIsSearched) {
  story_.bytes = "mon c\x9Cur bat";
  FindRecord record = Record("coeur", kFindConvert);
  uint16_t length = 0;
  EXPECT_EQ(ADAPT_StyledFind(&record, 4, 0, 0, &length), 4);
  EXPECT_EQ(length, 4);  // the converted text's

  // A 512-byte text fails under kFindConvert. An engine answer of -1, or a cleared converter slot,
  // also makes a valid text fail.
  const std::string longText(512, 'a');
  FindRecord tooLong = Record(longText.c_str(), kFindConvert);
  EXPECT_EQ(ADAPT_StyledFind(&tooLong, 4, 1, 0, &length), -1);
  engine_.answer = -1;
  EXPECT_EQ(ADAPT_StyledFind(&record, 4, 0, 0, &length), -1);
  SetSlot(&FindEngineSlots::SSTTR, nullptr);
  engine_.answer = 0;
  EXPECT_EQ(ADAPT_StyledFind(&record, 4, 0, 0, &length), -1);
}

// The report gives style 0x1 to bytes 0 to 4 of the converted text, and each case varies the
// document runs and the service's answer. Every case expects one fetch, a release only for a
// non-negative answer, and one freed report.
TEST_F(StyledFindTest, StyleRunsOfTheReportAgainstTheDocument) {
  story_.bytes = "mon c\x9Cur bat";
  engine_.report = {{0, 4, 0x1}};
  engine_.answer = 1;
  auto docRun = [](int32_t start, int32_t length, int32_t style) {
    DocumentStyleRun r{};
    r.start = start;
    r.length = length;
    r.style = style;
    return r;
  };
  const struct {
    const char* label;
    std::vector<DocumentStyleRun> runs;
    int32_t answer;
    int32_t expected;
  } cases[] = {
      {"same style", {docRun(4, 4, 0x1)}, 1, 4},
      {"same style, high bits ignored", {docRun(4, 4, 0x10001)}, 1, 4},
      {"another style", {docRun(4, 4, 0x2)}, 1, -1},
      {"another style only outside the candidate", {docRun(0, 4, 0x2), docRun(4, 4, 0x1)}, 2, 4},
      {"no document runs", {}, 0, -1},
      {"the service fails", {docRun(4, 4, 0x1)}, -1, -1},
      {"runs announced, none handed", {}, 3, -1},
  };
  for (const auto& c : cases) {
    story_.runs = c.runs;
    story_.runsAnswer = c.answer;
    story_.fetches = story_.releases = 0;
    const int freed = engine_.reportsFreed;
    FindRecord record = Record("coeur", kFindConvert);
    EXPECT_EQ(ADAPT_StyledFind(&record, 4, 0, 0, nullptr), c.expected) << c.label;
    EXPECT_EQ(story_.fetches, 1) << c.label;
    EXPECT_EQ(story_.releases, c.answer >= 0 ? 1 : 0) << c.label;
    EXPECT_EQ(engine_.reportsFreed, freed + 1) << c.label;
  }
  // Without a report (asked for none) the styles are not compared.
  story_.runs = {docRun(4, 4, 0x2)};
  story_.runsAnswer = 1;
  story_.fetches = 0;
  FindRecord noReport = Record("coeur", static_cast<int16_t>(kFindConvert | kFindNoStyleReport));
  EXPECT_EQ(ADAPT_StyledFind(&noReport, 4, 0, 0, nullptr), 4);
  EXPECT_EQ(story_.fetches, 0);
}

// A negative position, a null record or a null text fails before any read. With empty services,
// the otherwise valid record fails too.
TEST_F(StyledFindTest, RefusedAtOnce) {
  story_.bytes = "un mot";
  FindRecord record = Record("mot", 0);
  EXPECT_EQ(ADAPT_StyledFind(&record, -1, 1, 0, nullptr), -1);
  EXPECT_EQ(ADAPT_StyledFind(nullptr, 3, 1, 0, nullptr), -1);
  FindRecord noText = record;
  noText.text = nullptr;
  EXPECT_EQ(ADAPT_StyledFind(&noText, 3, 1, 0, nullptr), -1);
  EXPECT_TRUE(story_.reads.empty());
  ADAPT_SetStyledFindServices(ADAPT_EmptyStyledFindServices());
  EXPECT_EQ(ADAPT_StyledFind(&record, 3, 1, 0, nullptr), -1);
}

// The cases expect 1 when counter 2 exceeds counter 3 or counter 27 is set alongside balanced
// counters. They expect 0 when the counters are balanced or missing, or when counter 3 exceeds
// counter 2 even with counter 27 at 2. Each query calls the engine's pending entry once.
TEST_F(StyledFindTest, EngineHasPending) {
  const struct {
    const char* label;
    std::map<int32_t, int32_t> counters;
    int32_t expected;
  } cases[] = {
      {"balanced", {{2, 5}, {3, 5}}, 0},
      {"one more begun than ended", {{2, 5}, {3, 4}}, 1},
      {"counter 27 counts", {{2, 5}, {3, 5}, {27, 1}}, 1},
      {"no counters", {}, 0},
      {"more ended than begun", {{2, 1}, {3, 5}, {27, 2}}, 0},
  };
  for (const auto& c : cases) {
    engine_.counters = c.counters;
    engine_.pendingCalls = 0;
    EXPECT_EQ(ADAPT_EngineHasPending(), c.expected) << c.label;
    EXPECT_EQ(engine_.pendingCalls, 1) << c.label;
  }
}

}  // namespace
