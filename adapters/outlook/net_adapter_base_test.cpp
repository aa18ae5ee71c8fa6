// The adapter object's document requests, module information, scan, scan errors, reports
// and worker, through the e-exports, on a document in memory and engine functions of the
// test's own in the adapter's bound slots.
#include "adapters/outlook/net_adapter_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "adapters/framework/styled_find.h"
#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_exports.h"

namespace {

// A one-story document in memory; GetText can be made to throw.
class MemoryDocument : public AdTextDocument {
 public:
  // The single story's content, which GetLength, GetText and ReplaceText all work on.
  std::string text;
  int32_t selStart = 0, selEnd = 0;
  // When false, GetSelection answers false, which the scan and find tests use as "the document has
  // no selection".
  bool hasSelection = true;
  // Nonzero makes GetText throw AdInternetErr with this code, to drive the adapter's failure
  // reports.
  int32_t throwCode = 0;
  // Logs each EditScope call as "scope <phase> <token>", so a test can check the order and the
  // tokens passed.
  std::vector<std::string> calls;

  bool GetSelection(DocHandle, int32_t* story, int32_t* start, int32_t* end) override {
    *story = 0;
    *start = selStart;
    *end = selEnd;
    return hasSelection;
  }
  void SetSelection(DocHandle, int32_t, int32_t start, int32_t end) override {
    selStart = start;
    selEnd = end;
  }
  void GetStories(DocHandle, StoryList* list) override { *list = {0}; }
  int32_t GetLength(DocHandle, int32_t) override { return static_cast<int32_t>(text.size()); }
  // Answers 41 for every phase; the scan test expects the closing call (phase 1) to receive this
  // 41, so the token the opening call answered is passed back into the close.
  int32_t EditScope(DocHandle, uint8_t phase, uint8_t, int32_t token) override {
    calls.push_back("scope " + std::to_string(phase) + " " + std::to_string(token));
    return 41;
  }
  intptr_t GetWindow(DocHandle) override { return 0; }
  // Copies the bytes from start up to min(end, size) and writes no terminator. For example,
  // "Bonjour tout le monde" with 8..12 gives 4 bytes, "tout". A reversed range gives n <= 0, so it
  // answers 0.
  int32_t GetText(DocHandle, int32_t, int32_t start, int32_t end, char* buffer) override {
    if (throwCode != 0) throw AdInternetErr(throwCode);
    const int32_t n = std::min<int32_t>(end, static_cast<int32_t>(text.size())) - start;
    if (n <= 0) return 0;
    std::memcpy(buffer, text.data() + start, static_cast<size_t>(n));
    return n;
  }
  bool ReplaceText(DocHandle, int32_t, int32_t start, int32_t end, const char* t, int32_t length,
                   int32_t) override {
    // Any '!' in the replacement refuses it, so the tests use "!!" to provoke a refusal.
    if (std::memchr(t, '!', static_cast<size_t>(length)) != nullptr) return false;
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), t,
                 static_cast<size_t>(length));
    return true;
  }
};

// ---- the engine of the test ----

struct Engine {
  // Strings keyed by (list, item) for GetIndString; a missing pair reads as an empty string.
  std::map<std::pair<int, int>, std::string> strings;
  std::vector<std::string> alerts;
  // Returned by AlXR; setting it to 0 makes a question report answer false.
  int32_t alertAnswer = 1;
  std::vector<std::string> verified;
  std::vector<int32_t> verifyFlags;
  // Returned by VeXR for each verified story; the scan-result table maps its values to eScB
  // answers.
  int16_t verdict = 1;
  intptr_t context = 0x5150;
  int32_t progress = 0;
};
// The bound engine functions are plain function pointers, so they reach the fixture's Engine
// through this global, which is set in SetUp and cleared in TearDown.
Engine* g_engine = nullptr;

// Only index 8 gives anything: the address of the engine's context.
intptr_t GlXR(int32_t index) {
  return index == 8 ? reinterpret_cast<intptr_t>(&g_engine->context) : 0;
}
intptr_t IfXR(int32_t selector, int32_t, int32_t) { return selector == 1 ? g_engine->progress : 0; }
// Records "kind:text"; in these tests kind 1 is a message and 3 a question.
int32_t AlXR(intptr_t, int32_t kind, int32_t, int32_t, const char* text) {
  g_engine->alerts.push_back(std::to_string(kind) + ":" + text);
  return g_engine->alertAnswer;
}
// Expects module 77, the only nonzero value SystemInfo gives (for selector 11), so strings must be
// read through the handle obtained from it.
int32_t GetIndString(intptr_t module, char* buffer, int32_t list, int32_t item) {
  EXPECT_EQ(module, 77);
  auto it = g_engine->strings.find({list, item});
  std::strcpy(buffer, it != g_engine->strings.end() ? it->second.c_str() : "");
  return 0;
}
intptr_t SystemInfo(int32_t selector, int32_t) { return selector == 11 ? 77 : 0; }
// Answers 1000 + flags; VeXR subtracts 1000 again, so verifyFlags records the flags the scan
// opened with (for example 12 for a selection scan).
intptr_t OpXR(int32_t, int32_t flags) { return 1000 + flags; }
// Checks that the text lies 0x800 bytes into the block and is NUL-terminated at count, then
// records the text and returns the configured verdict.
int16_t VeXR(intptr_t, int32_t, char* block, char* text, int32_t count, intptr_t* handle) {
  EXPECT_EQ(text - block, 0x800);
  EXPECT_EQ(text[count], '\0');
  g_engine->verified.emplace_back(text, static_cast<size_t>(count));
  g_engine->verifyFlags.push_back(static_cast<int32_t>(*handle - 1000));
  return g_engine->verdict;
}

// Casts a test function to the generic slot type, for the slots that are not declared with the
// function's own signature.
template <typename T>
BoundFunction Fn(T* f) {
  return reinterpret_cast<BoundFunction>(f);
}

class AdapterBase : public ::testing::Test {
 protected:
  // The slots and strings are set before the adapter is built. Built with coroutines, the adapter
  // becomes the global one the exports reach, so RunOnWorker has a worker.
  void SetUp() override {
    g_engine = &engine_;
    bound::glXR = &GlXR;
    bound::ifXR = &IfXR;
    bound::alXR = &AlXR;
    bound::myGetIndString = &GetIndString;
    bound::myGetSystemInfo = Fn(&SystemInfo);
    bound::opXR = Fn(&OpXR);
    bound::veXR = Fn(&VeXR);
    engine_.strings[{256, 2}] = "Erreur %d : %s";
    engine_.strings[{256, 3}] = "Erreur %d";
    engine_.strings[{256, 1}] = "Erreur interne %d";
    engine_.strings[{256, 5}] = "Memoire";
    engine_.strings[{256, 9}] = "Mauvais document %d";
    engine_.strings[{512, 1}] = "Code %d";
    engine_.strings[{512, 7}] = "Presse-papiers inchange";
    engine_.strings[{512, 9}] = "COM %x";
    engine_.strings[{257, 1}] = "Document";
    engine_.strings[{257, 3}] = "Selection";
    adapter_ = std::make_unique<AdaptHost::Adapter>(AdaptHost::kAdapterWithCoroutines);
    // Installed as not owned, so the adapter does not delete the fixture's member document.
    adapter_->SetDocumentObject(&doc_);
  }
  // The adapter goes first, while the engine slots are still bound; the slots are then cleared so
  // no later test reaches this fixture's Engine.
  void TearDown() override {
    adapter_.reset();
    bound::glXR = nullptr;
    bound::ifXR = nullptr;
    bound::alXR = nullptr;
    bound::myGetIndString = nullptr;
    bound::myGetSystemInfo = nullptr;
    bound::opXR = nullptr;
    bound::veXR = nullptr;
    g_engine = nullptr;
  }
  Engine engine_;
  MemoryDocument doc_;
  std::unique_ptr<AdaptHost::Adapter> adapter_;
  const DocHandle kDoc = 0x1234;
};

TEST_F(AdapterBase, TextRangeEdgesAndFailures) {
  doc_.text = "Bonjour tout le monde";
  int32_t length = 99;
  // A reversed range (start 5, end 3) answers NULL and resets length to 0.
  EXPECT_EQ(egTR(kDoc, 0, 5, 3, 0, &length), nullptr);
  EXPECT_EQ(length, 0);
  // Equal bounds still answer an allocated empty string, which must be released with eFrP.
  char* empty = egTR(kDoc, 0, 4, 4, 0, &length);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(length, 0);
  eFrP(empty);
  char* word = egTR(kDoc, 0, 8, 12, 0, &length);
  ASSERT_NE(word, nullptr);
  EXPECT_STREQ(word, "tout");
  EXPECT_EQ(length, 4);
  eFrP(word);
  // 0x70001 puts 7 in the high word, so the report uses "Code %d" with 7, not item 7 of list 512.
  doc_.throwCode = 0x70001;
  length = 5;
  EXPECT_EQ(egTR(kDoc, 0, 0, 3, 0, &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(engine_.alerts, (std::vector<std::string>{"1:Code 7"}));
}

TEST_F(AdapterBase, SelectedTextAnswersNothingForAnEmptySelection) {
  doc_.text = "abcdef";
  // An empty selection (2..2) answers 0; widening it to 2..5 of "abcdef" gives "cde" with length
  // 3.
  doc_.selStart = doc_.selEnd = 2;
  char* text = nullptr;
  int32_t length = -1;
  EXPECT_EQ(eGeT(kDoc, &text, &length), 0);
  doc_.selEnd = 5;
  EXPECT_EQ(eGeT(kDoc, &text, &length), 1);
  EXPECT_STREQ(text, "cde");
  EXPECT_EQ(length, 3);
  eFrP(text);
}

TEST_F(AdapterBase, ReplacementMarksModifiedAndRefusalAnswersTheContextBit) {
  doc_.text = "le chat dort";
  // Replacing 3..7 ("chat") with "chien" succeeds and marks the current document modified.
  EXPECT_EQ(eChT(kDoc, 0, 3, 7, "chien", 5), 1);
  EXPECT_EQ(doc_.text, "le chien dort");
  EXPECT_EQ(adapter_->current().modified, 1);
  EXPECT_EQ(eChT(kDoc, 0, 0, 2, "!!", 2), 0);
  // Context value 3 has bit 0 set, and a refusal then answers 1; after selector 67 a refusal
  // answers 0 again.
  EXPECT_EQ(InfosModule(66, 3, 0), 0);
  EXPECT_EQ(eChT(kDoc, 0, 0, 2, "!!", 2), 1) << "bit 0 of the context value";
  EXPECT_EQ(InfosModule(67, 0, 0), 0);
  EXPECT_EQ(eChT(kDoc, 0, 0, 2, "!!", 2), 0);
}

TEST_F(AdapterBase, ScanHandsEachStoryToTheEngine) {
  doc_.text = "Une phrase.";
  // Mode 1 scans the whole document: one story is verified with flags 0, inside EditScope phases 0
  // and 1.
  EXPECT_EQ(eScB(kDoc, 1, 0), 0);
  EXPECT_EQ(engine_.verified, (std::vector<std::string>{"Une phrase."}));
  EXPECT_EQ(engine_.verifyFlags, (std::vector<int32_t>{0}));
  EXPECT_EQ(doc_.calls, (std::vector<std::string>{"scope 0 0", "scope 1 41"}));
}

TEST_F(AdapterBase, ScanOfASelectionOffsetsPositions) {
  doc_.text = "aaa bbb ccc";
  doc_.selStart = 4;
  doc_.selEnd = 7;
  // Mode 2 scans only the selection 4..7, "bbb", and opens the verification with flags 12.
  EXPECT_EQ(eScB(kDoc, 2, 0), 0);
  EXPECT_EQ(engine_.verified, (std::vector<std::string>{"bbb"}));
  EXPECT_EQ(engine_.verifyFlags, (std::vector<int32_t>{12}));
  // A replacement at position 0 of the scanned text lands at the selection's start.
  EXPECT_EQ(eChT(kDoc, 0, 0, 3, "BBB", 3), 1);
  EXPECT_EQ(doc_.text, "aaa BBB ccc");
  // Mode 3 scans the whole story that holds the selection; kind 1 forces every story.
  engine_.verified.clear();
  EXPECT_EQ(eScB(kDoc, 3, 0), 0);
  EXPECT_EQ(engine_.verified, (std::vector<std::string>{"aaa BBB ccc"}));
  engine_.verified.clear();
  doc_.hasSelection = false;
  // 2 | (1 << 8) is 258: kind 1 sits in the second byte, so the one story is scanned even without
  // a selection.
  EXPECT_EQ(eScB(kDoc, 2 | (1 << 8), 0), 0);
  EXPECT_EQ(engine_.verified.size(), 1u);
  engine_.verified.clear();
  EXPECT_EQ(eScB(kDoc, 2, 0), 0) << "no selection: nothing scanned";
  EXPECT_TRUE(engine_.verified.empty());
}

TEST_F(AdapterBase, ScanResultsForEngineRefusalsAndFailures) {
  struct Case {
    const char* label;
    const char* text;
    int16_t verdict;
    int32_t throwCode;
    int16_t expected;
  };
  // Expected answers: 0 when nothing fails, 1 and 3 for engine verdicts 0 and -2, and from 256
  // upward a scan error number for a document failure. A repeated code reuses its number; a new
  // code takes the next.
  const Case cases[] = {
      {"empty story is not verified", "", 0, 0, 0},
      {"verdict 0", "x", 0, 0, 1},
      {"verdict -2", "x", -2, 0, 3},
      {"document failure gets a scan number", "x", 1, 0x70001, 256},
      {"the same code again gets the same number", "x", 1, 0x70001, 256},
      {"another code the next number", "x", 1, 0x90001, 257},
  };
  for (const Case& c : cases) {
    doc_.text = c.text;
    engine_.verdict = c.verdict;
    doc_.throwCode = c.throwCode;
    engine_.verified.clear();
    EXPECT_EQ(eScB(kDoc, 1, 0), c.expected) << c.label;
    // The empty story never reaches VeXR.
    if (std::strlen(c.text) == 0) {
      EXPECT_TRUE(engine_.verified.empty()) << c.label;
    }
  }
  EXPECT_TRUE(engine_.alerts.empty()) << "scan failures are shown later";
  // 257 was registered for code 0x90001, so it shows "Code 9"; 300 was never registered and falls
  // back to internal error 1.
  EXPECT_EQ(eScE(257), 1);
  EXPECT_EQ(eScE(300), 1);
  EXPECT_EQ(engine_.alerts, (std::vector<std::string>{"1:Code 9", "1:Erreur interne 1"}));
}

TEST_F(AdapterBase, ScanErrorNumbersRunOutAtTheEndOfTheirRange) {
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(adapter_->RegisterScanError(AdaptLib::AdaptLibErr(1000 + i), false), 256 + i);
  // With the range full, a new error gets 1, while an already known code (1003) keeps its number
  // 256 + 3.
  EXPECT_EQ(adapter_->RegisterScanError(AdaptLib::AdaptLibErr(5000), false), 1);
  EXPECT_EQ(adapter_->RegisterScanError(AdaptLib::AdaptLibErr(1003), false), 259);
  // An empty-list error registered with emptyList true gets 512 even after the range is full.
  EXPECT_EQ(adapter_->RegisterScanError(AdaptLib::ScanBoxesEmptyListErr(6000), true), 512);
}

// An adapter whose documents open with a token of their own and log their closes.
class LoggingAdapter : public AdaptHost::Adapter {
 public:
  // Flags 0 build no coroutines.
  LoggingAdapter() : Adapter(0) {}
  void* OpenDocument(DocHandle* document) override {
    // Records the answer of a nested InfosModule call; the test expects 0.
    reentrant = InfosModule(9, -1, 0);
    if (*document == 0) return nullptr;
    // The token is the handle plus 1, so the close log shows pairs such as "200 paste 201".
    return reinterpret_cast<void*>(*document + 1);
  }
  void CloseDocument(DocHandle document, bool pasteBack, void* token) override {
    log.push_back(std::to_string(document) + (pasteBack ? " paste " : " keep ") +
                  std::to_string(reinterpret_cast<intptr_t>(token)));
  }
  std::vector<std::string> log;
  int32_t reentrant = -1;
};

TEST_F(AdapterBase, DocumentSwitchesKeepThePreviousDocument) {
  // The fixture's adapter is destroyed first, so the exports reach the logging adapter.
  adapter_.reset();
  LoggingAdapter adapter;
  adapter.SetDocumentObject(&doc_);
  DocHandle first = 100, second = 200;
  // Selector 14 opens the document the pointer names; the second open keeps the first as previous.
  EXPECT_EQ(InfosModule(14, reinterpret_cast<intptr_t>(&first), 0), 0);
  EXPECT_EQ(adapter.reentrant, 0) << "InfosModule inside InfosModule answers 0 at once";
  EXPECT_EQ(adapter.current().document, 100);
  EXPECT_EQ(InfosModule(14, reinterpret_cast<intptr_t>(&second), 0), 0);
  EXPECT_EQ(adapter.current().document, 200);
  EXPECT_EQ(adapter.previous().document, 100);
  ExternalRegister(7, 1, 1);  // marks the current document modified
  // Closing the current document (200) makes the previous one (100) current again and empties
  // previous. 200 was modified, so it closes with paste.
  EXPECT_EQ(InfosModule(15, 200, 0), 0);
  EXPECT_EQ(adapter.current().document, 100) << "the previous document is current again";
  EXPECT_EQ(adapter.previous().document, 0);
  // A handle that is neither current nor previous: error 9 first, then the current one.
  EXPECT_EQ(InfosModule(15, 999, 0), 0);
  EXPECT_EQ(engine_.alerts, (std::vector<std::string>{"1:Mauvais document 9"}));
  EXPECT_EQ(adapter.log, (std::vector<std::string>{"200 paste 201", "100 keep 101"}));
  EXPECT_EQ(adapter.current().document, 0);
}

TEST_F(AdapterBase, ReportsFollowTheFormatRules) {
  struct Case {
    const char* label;
    std::unique_ptr<AdaptHost::AdapterErr> error;
    const char* expected;
  };
  std::vector<Case> cases;
  // AdInternetErr codes use list 512; an empty item falls back to item 1 with the low word, and a
  // nonzero high word is shown as the number.
  cases.push_back(
      {"item of list 512", std::make_unique<AdInternetErr>(7), "1:Presse-papiers inchange"});
  cases.push_back(
      {"empty item: item 1 with the low word", std::make_unique<AdInternetErr>(44), "1:Code 44"});
  cases.push_back(
      {"number in the high word", std::make_unique<AdInternetErr>(0xA0001), "1:Code 10"});
  // The third argument is shown in hexadecimal through "COM %x".
  cases.push_back({"COM failure shows the value",
                   std::make_unique<AdInternetErr>(9, nullptr, 0x80004002), "1:COM 80004002"});
  // Library errors use list 256: item 2 when there is a message, otherwise the item of the code
  // itself (5 is "Memoire").
  cases.push_back({"library error with message", std::make_unique<AdaptLib::AdaptLibErr>(10, "bad"),
                   "1:Erreur 10 : bad"});
  cases.push_back(
      {"library error without message", std::make_unique<AdaptLib::AdaptLibErr>(5), "1:Memoire"});
  for (const Case& c : cases) {
    engine_.alerts.clear();
    EXPECT_TRUE(c.error->Report(kReportMessage)) << c.label;
    EXPECT_EQ(engine_.alerts, (std::vector<std::string>{c.expected})) << c.label;
  }
  engine_.alerts.clear();
  engine_.alertAnswer = 0;
  // A question is shown with kind 3, and an alert answer of 0 makes Report answer false.
  EXPECT_FALSE(AdInternetErr(15).Report(kReportQuestion));
  EXPECT_EQ(engine_.alerts, (std::vector<std::string>{"3:Code 15"}));
  // Code 0 shows no alert, yet Report still answers true.
  EXPECT_TRUE(AdaptLib::AdaptLibErr(0).Report(kReportMessage)) << "code 0 shows nothing";
  EXPECT_EQ(engine_.alerts.size(), 1u);
}

TEST(MessageFormatTest, OnlyTheFedValuesAreSubstituted) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // Only %d, %ld and %x take the number and %s the string. A width is dropped ("%5d|" gives
  // "42|"), %% gives %, and other conversions stay literal; 42 in hex is "2a".
  const Case cases[] = {
      {"%d et %s", "42 et abc"}, {"100%% sur", "100% sur"}, {"%n %p %", "%n %p %"},
      {"x%ldy", "x42y"},         {"%5d|", "42|"},           {"%x", "2a"},
  };
  for (const Case& c : cases) EXPECT_EQ(OL_FormatMessage(c.format, 42, "abc"), c.expected);
  // The output is capped at 511 characters.
  EXPECT_EQ(OL_FormatMessage("%s", 0, std::string(2000, 'a')).size(), 511u);
}

TEST_F(AdapterBase, FindSelectsTheWordAndAnswersItsPosition) {
  // The styled find reads the document through OL_GuardedTextReader.
  ADAPT_SetStyledFindServices(StyledFindServices{&OL_GuardedTextReader, nullptr, nullptr});
  doc_.text = "le chien dort, le chat mange";
  int32_t story = 0, position = 15;
  FindRecord request{};
  request.story = &story;
  request.position = &position;
  request.text = "chat";
  request.length = 4;
  request.flags = kFindScan | kFindSelect;
  request.reserved38 = -1;  // not relative to a scan
  // Searching from 15 finds "chat" at 18 and selects 18..22.
  EXPECT_EQ(eFiT(&request), 18);
  EXPECT_EQ(doc_.selStart, 18);
  EXPECT_EQ(doc_.selEnd, 22);
  // During a scan of a selection positions are relative to the selection's start.
  doc_.selStart = 3;
  doc_.selEnd = 8;
  EXPECT_EQ(eScB(kDoc, 2, 0), 0);
  request.text = "chien";
  request.length = 5;
  request.reserved38 = 0;
  position = 0;
  // During the selection scan (3..8, "chien"), the match is answered at relative position 0, and
  // selecting it gives back absolute 3..8.
  EXPECT_EQ(eFiT(&request), 0);
  EXPECT_EQ(doc_.selStart, 3);
  EXPECT_EQ(doc_.selEnd, 8);
  // A document that fails to read reports its error.
  doc_.throwCode = 0x70001;
  uint32_t read = 9;
  char buffer[8];
  // On a failing read the reader answers 1, sets read to 0 and reports the error.
  EXPECT_EQ(OL_GuardedTextReader(kDoc, 0, 4, buffer, &read), 1);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(engine_.alerts, (std::vector<std::string>{"1:Code 7"}));
  // The empty services are restored so later tests do not use this reader.
  ADAPT_SetStyledFindServices(ADAPT_EmptyStyledFindServices());
}

TEST_F(AdapterBase, ScanNamesByType) {
  char buffer[256];
  // Type n reads item n of list 257; an empty or missing item answers 0.
  EXPECT_EQ(eScN(1, buffer), 1);
  EXPECT_STREQ(buffer, "Document");
  EXPECT_EQ(eScN(2, buffer), 1);
  EXPECT_STREQ(buffer, "Selection");
  EXPECT_EQ(eScN(3, buffer), 0) << "item 2 is empty";
  EXPECT_EQ(eScN(4, buffer), 0);
}

// ---- worker ----

int32_t g_resumed = -5;
// Adds 1 to the private copy and then yields; the resume value is kept in g_resumed. Its answer,
// 7, is not observed here, because the resuming call answers 1.
int32_t Waits(void* data) {
  int32_t* value = static_cast<int32_t*>(data);
  *value += 1;
  g_resumed = AdaptHost::GlobalAdapter()->YieldToMain();
  return 7;
}
// Code 7 reports as item 7 of list 512.
int32_t Throws(void*) { throw AdInternetErr(7); }
int32_t Doubles(void* data) {
  *static_cast<int32_t*>(data) *= 2;
  return 3;
}

TEST_F(AdapterBase, WorkerRunsRequestsWaitsAndResumes) {
  int32_t value = 20;
  // The function works on a copy of 4 bytes, which is copied back: 20 becomes 40.
  EXPECT_EQ(adapter_->RunOnWorker(&Doubles, &value, sizeof value), 3);
  EXPECT_EQ(value, 40) << "the copy comes back";
  EXPECT_FALSE(adapter_->WorkerBusy());

  // The request answers 1 while waiting, yet value already shows the increment made before the
  // yield.
  EXPECT_EQ(adapter_->RunOnWorker(&Waits, &value, sizeof value), 1) << "waiting";
  EXPECT_EQ(value, 41);
  EXPECT_TRUE(adapter_->WorkerBusy());
  // While the worker waits, a request runs directly.
  int32_t other = 1;
  // With the worker waiting, a new request still runs and answers its own result.
  EXPECT_EQ(adapter_->RunOnWorker(&Doubles, &other, sizeof other), 3);
  EXPECT_EQ(other, 2);
  // Without a function, length (9) becomes the resume value, and the call answers 1.
  EXPECT_EQ(adapter_->RunOnWorker(nullptr, nullptr, 9), 1);
  EXPECT_EQ(g_resumed, 9);
  EXPECT_FALSE(adapter_->WorkerBusy());
  EXPECT_EQ(adapter_->RunOnWorker(nullptr, nullptr, 9), 0) << "nothing waits";
}

TEST_F(AdapterBase, WorkerFailuresAreReportedAndAnswerZero) {
  // A throwing function answers 0 and is reported; the next request still runs on the worker.
  EXPECT_EQ(adapter_->RunOnWorker(&Throws, nullptr, 0), 0);
  EXPECT_EQ(engine_.alerts, (std::vector<std::string>{"1:Presse-papiers inchange"}));
  int32_t value = 2;
  EXPECT_EQ(adapter_->RunOnWorker(&Doubles, &value, sizeof value), 3) << "the worker goes on";
}

}  // namespace
