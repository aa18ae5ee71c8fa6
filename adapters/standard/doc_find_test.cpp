// The standard adapter's find in the host's document, served by the in-process document
// server: the phases from the expected place to the whole story, the boundary and line tests,
// chunked scans with a buffer granted smaller, and the buffered window reads.
#include "adapters/standard/doc_find.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "adapters/framework/find_test_support.h"
#include "adapters/standard/doc_requests.h"
#include "adapters/standard/testdata/request_server.h"

using std_testing::CurrentServer;
using std_testing::LoggedRequest;
using std_testing::RequestServer;
using std_testing::ServerCallback;

namespace {

// Grants no block above this many bytes (0: no limit).
size_t g_allocationLimit = 0;
// Installed as the find's allocator by SetUp. A size above the limit answers NULL as a failed
// realloc would, leaving the block as it was, so a test can make DOC_GrowFindBuffer halve its
// count or give up; with the limit 1100, a 1101-byte block is refused.
void* LimitedRealloc(void* block, size_t size) {
  if (g_allocationLimit != 0 && size > g_allocationLimit) return nullptr;
  return realloc(block, size);
}

// Each test speaks to server_ through ServerCallback; the callback, line-end kind and allocator
// are process-global, so TearDown resets each of them, freeing the work buffer first so that no
// test starts with a buffer or buffered range kept from the one before.
class DocFind : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentServer() = &server_;
    DOC_SetCallback(&ServerCallback);
    DOC_SetLineEndKind(kLineEndsNone);
    g_allocationLimit = 0;
    DOC_SetFindRealloc(&LimitedRealloc);
  }
  void TearDown() override {
    DOC_FreeFindBuffer();
    DOC_SetFindRealloc(nullptr);
    find_testing::Validator::Uninstall();
    DOC_SetLineEndKind(kLineEndsNone);
    DOC_SetCallback(nullptr);
    CurrentServer() = nullptr;
  }
  // Runs eFiT on document 7 with the story and position fields pointing at the fixture's members,
  // and checks that the answer was also written through the position field; the selection test
  // reads document 7 back from the log.
  int32_t Find(const char* text, int32_t expected, int16_t flags, int32_t story = 0) {
    story_ = story;
    position_ = expected;
    FindRecord record = find_testing::Record(text, flags);
    record.document = 7;
    record.story = &story_;
    record.position = &position_;
    const int32_t result = eFiT(&record);
    EXPECT_EQ(position_, result);
    return result;
  }
  // Only the range reads of the log, in the order sent; length and selection requests are left
  // out.
  std::vector<LoggedRequest> Reads() const {
    std::vector<LoggedRequest> reads;
    for (const auto& e : server_.log) {
      if (e.opcode == kDocReadRange) reads.push_back(e);
    }
    return reads;
  }
  // A story of separators ('.') holding text at `at`.
  static std::string Story(size_t size, size_t at, const std::string& text) {
    std::string story(size, '.');
    // The text overwrites as many separators as it has bytes; "alé" is 4 bytes in UTF-8, so placed
    // at 40000 - 4 it ends at the story's last byte.
    story.replace(at, text.size(), text);
    return story;
  }
  RequestServer server_;
  int32_t story_ = 0;
  int32_t position_ = 0;
};

// Without kFindScan only the expected position is tried, so a text moved by 3 is not found.
// wholeStoryRead tells whether some single read asked [0, storySize): a text 5000 away is reached
// by widened windows alone, one 20000 away or absent only by the whole story, and a position
// expected at 9000 in a 3000-byte story reads its tail instead.
TEST_F(DocFind, FindsThePlacedTextFromTheExpectedPlace) {
  struct Case {
    const char* label;
    size_t storySize;
    int32_t expected;
    int32_t placed;  // -1: nowhere
    int16_t flags;
    int32_t want;
    bool wholeStoryRead;
  };
  const Case cases[] = {
      {"still in place", 40000, 20000, 20000, 0, 20000, false},
      {"moved by 3 without scan", 40000, 20000, 20003, 0, -1, false},
      {"moved by 3 with scan", 40000, 20000, 20003, kFindScan, 20003, false},
      {"moved back by 900", 40000, 20000, 19100, kFindScan, 19100, false},
      {"5000 away: the window widened by 8000", 40000, 20000, 25000, kFindScan, 25000, false},
      {"20000 away: the whole story", 40000, 20000, 0, kFindScan, 0, true},
      {"at the story's very end", 40000, 20000, 40000 - 4, kFindScan, 40000 - 4, true},
      {"absent", 40000, 20000, -1, kFindScan, -1, true},
      {"expected beyond the story: the tail read once", 3000, 9000, 10, kFindScan, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_.log.clear();
    server_.document =
        c.placed >= 0 ? Story(c.storySize, size_t(c.placed), "alé") : std::string(c.storySize, '.');
    EXPECT_EQ(Find("alé", c.expected, c.flags), c.want);
    bool wholeRead = false;
    for (const auto& read : Reads()) {
      wholeRead |= read.start == 0 && size_t(read.length) == c.storySize;
    }
    EXPECT_EQ(wholeRead, c.wholeStoryRead);
  }
}

TEST_F(DocFind, InPlaceMatchTakesOneLengthRequestAndOneRead) {
  server_.document = "Je suis alé au marché.";
  EXPECT_EQ(Find("alé", 8, kFindScan), 8);
  ASSERT_EQ(server_.Opcodes(), (std::vector<int16_t>{kDocStoryLength, kDocReadRange}));
  EXPECT_EQ(server_.log[1].start, 7);  // the text's 4 bytes and a one-byte margin each side
  EXPECT_EQ(server_.log[1].length, 6);
}

TEST_F(DocFind, BoundaryFlagsDecideACandidateInsideAWord) {
  server_.document = "Je suis allé au marché.";
  struct Case {
    const char* label;
    int16_t flags;
    int32_t want;
  };
  // "arch" at 18 lies inside "marché": the default boundary test rejects it, kFindInverse turns
  // the test around so a candidate inside a word passes, and kFindNoBoundary skips the test.
  const Case cases[] = {
      {"inside a word: rejected", 0, -1},
      {"inverse test: accepted", kFindInverse, 18},
      {"no boundary test: accepted", kFindNoBoundary, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Find("arch", 18, c.flags), c.want);
  }
  // The inverse test rejects a word standing alone.
  EXPECT_EQ(Find("au", 14, kFindInverse), -1);
}

TEST_F(DocFind, ZeroBytesBeforeTheMatchDoNotEndTheScan) {
  // The length 22 keeps the three zero bytes in the string; "abc", three zeros and " le mot " take
  // 14 bytes, so the scan from 2 must pass the zeros to reach "alé" at 14.
  server_.document = std::string("abc\0\0\0 le mot alé ici", 22);
  EXPECT_EQ(Find("alé", 2, kFindScan), 14);
}

TEST_F(DocFind, SelectsTheMatchWithItsLength) {
  server_.document = "Je suis alé au marché.";
  // In story 3 the match is at 16, and the selection's length is the text's byte count, 7, since
  // "é" takes two bytes.
  EXPECT_EQ(Find("marché", 12, kFindScan | kFindSelect, 3), 16);
  const LoggedRequest& last = server_.log.back();
  EXPECT_EQ(last.opcode, kDocSetSelection);
  EXPECT_EQ(last.subCode, 2);
  EXPECT_EQ(last.document, 7);
  EXPECT_EQ(last.start, 16);
  EXPECT_EQ(last.length, 7);
  // Not found: nothing selected.
  server_.log.clear();
  EXPECT_EQ(Find("absent", 3, kFindScan | kFindSelect), -1);
  EXPECT_NE(server_.log.back().opcode, kDocSetSelection);
}

TEST_F(DocFind, NoStoryLengthAnswersTheExpectedPosition) {
  server_.document = "";
  // An empty story has length 0: no read is made and 42 comes back as it was asked.
  EXPECT_EQ(Find("alé", 42, kFindScan), 42);
  server_.document = "Je suis alé";
  server_.refused = {kDocStoryLength};
  EXPECT_EQ(Find("alé", 5, kFindScan), 5);
  // The log is not cleared between the two finds: each of them sent only its length request.
  EXPECT_EQ(server_.Opcodes(), (std::vector<int16_t>{kDocStoryLength, kDocStoryLength}));
}

TEST_F(DocFind, UnservedReadsEndTheFind) {
  server_.document = "Je suis alé au marché.";
  server_.refused = {kDocReadRange};
  // With every read refused even the text in place at 8 cannot be seen, so the answer is -1.
  EXPECT_EQ(Find("alé", 8, kFindScan), -1);
}

TEST_F(DocFind, ChunkedScanFindsTextsAcrossChunkEnds) {
  // Blocks above 1100 bytes are refused: the scan windows are read in chunks of ~1000 bytes
  // overlapping by the text and its margin (the story has neither CR nor space).
  g_allocationLimit = 1100;
  const int32_t expected = 3000;
  // Offsets 900 to 1100 put the text before, across and after the end of the first chunk, so a
  // text split between two chunks must be found through their overlap.
  for (int32_t offset = 900; offset <= 1100; ++offset) {
    SCOPED_TRACE(offset);
    server_.log.clear();
    server_.document = Story(12000, size_t(expected + offset), "alé");
    ASSERT_EQ(Find("alé", expected, kFindScan), expected + offset);
    for (const auto& read : Reads()) ASSERT_LE(read.length, 1100);
  }
  // Far away: chunked up to the whole story.
  server_.document = Story(12000, 11000, "alé");
  EXPECT_EQ(Find("alé", expected, kFindScan), 11000);
}

TEST_F(DocFind, NoBufferOfEvenOneKilobyteEndsTheFind) {
  g_allocationLimit = 100;
  server_.document = Story(4000, 3000, "alé");
  // The limit is under the 1024 bytes the halving stops at, so no buffer is granted and the find
  // answers -1 although the text is in the story.
  EXPECT_EQ(Find("alé", 2000, kFindScan), -1);
}

TEST_F(DocFind, LineModeValidatesTheCandidatesLine) {
  find_testing::Validator validator;
  validator.Install();
  server_.document = "ligne un\rJe suis alé au marché.\rfin\r";
  // The validator is shown the candidate's line without its CR, the story from the candidate to
  // the line end, and the position.
  EXPECT_EQ(Find("alé", 17, kFindLineMode), 17);
  ASSERT_EQ(validator.lines.size(), 1u);
  EXPECT_EQ(validator.lines[0], "Je suis alé au marché.");
  EXPECT_EQ(validator.matches[0], "alé au marché.");
  EXPECT_EQ(validator.positions[0], 17);

  validator.answer = 0;  // the engine refuses the line
  EXPECT_EQ(Find("alé", 17, kFindLineMode), -1);
}

TEST_F(DocFind, LineModeOnLfDocumentsSeesCrLines) {
  find_testing::Validator validator;
  validator.Install();
  DOC_SetLineEndKind(kLineEndsLf);
  server_.document = "ligne un\nJe suis alé au marché.\nfin\n";
  // While the kind is LF each read turns LF into CR, so the validator sees the same line as in the
  // CR test.
  EXPECT_EQ(Find("alé", 17, kFindLineMode), 17);
  ASSERT_EQ(validator.lines.size(), 1u);
  EXPECT_EQ(validator.lines[0], "Je suis alé au marché.");
}

TEST_F(DocFind, LineModeWidensUntilTheLineStartIsRead) {
  find_testing::Validator validator;
  validator.Install();
  // A line of 1500 bytes before the word: the first window (1000 around it) misses its start.
  const std::string line = std::string(1500, 'x') + " alé fin";
  server_.document = "avant\r" + line + "\rapres\r";
  // "avant\r" takes 6 bytes and the 1500 x's with the space another 1501, so "alé" starts at 1507.
  const int32_t at = int32_t(6 + 1501);
  EXPECT_EQ(Find("alé", at, kFindLineMode), at);
  ASSERT_EQ(validator.lines.size(), 1u);
  EXPECT_EQ(validator.lines[0], line);
}

// The engine refuses the first line it is shown and accepts the second.
int32_t g_validations = 0;
// Answers 0 (refused) on the first call and 1 on each later one; g_validations counts the calls.
int32_t RefuseFirst(FindRecord*) { return g_validations++ > 0 ? 1 : 0; }

TEST_F(DocFind, ScanDetoursForALineAndResumesAfterItsCandidate) {
  static void* validate = reinterpret_cast<void*>(&RefuseFirst);
  find_testing::SetSlot(&FindEngineSlots::vaXR, &validate);
  g_validations = 0;
  // Line mode scans [9000, 11000]; the line of both candidates ends at 11500, past the window.
  std::string story(30000, '.');
  story[10400] = '\r';
  story[11500] = '\r';
  story.replace(10500, 3, "mot");
  story.replace(10800, 3, "mot");
  server_.document = story;
  // Both candidates lie in the line between the CRs at 10400 and 11500. The first, 10500, is
  // refused; the scan resumes after it and the second, 10800, is accepted, so 10800 is answered
  // after exactly two validations.
  EXPECT_EQ(Find("mot", 10000, kFindScan | kFindLineMode), 10800);
  EXPECT_EQ(g_validations, 2);
}

TEST_F(DocFind, GrowFindBufferHalvesDownToOneKilobyte) {
  struct Case {
    const char* label;
    size_t limit;
    int64_t asked;
    int64_t granted;  // -1: none
  };
  // The block asked is count + 1 bytes. With the limit 1300, 5001 and 2501 are refused and 1251 is
  // granted, leaving 1250. With 600, no halved count fits before the count falls below 1024. A
  // count of 100 is already under 1024, so its one refused try ends the growth.
  const Case cases[] = {
      {"granted whole", 0, 5000, 5000},
      {"halved twice", 1300, 5000, 1250},
      {"below one kilobyte", 600, 5000, -1},
      {"small asks are tried once", 10, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DOC_FreeFindBuffer();
    g_allocationLimit = c.limit;
    int64_t count = c.asked;
    char* buffer = DOC_GrowFindBuffer(&count);
    EXPECT_EQ(buffer != nullptr, c.granted >= 0);
    if (buffer != nullptr) {
      EXPECT_EQ(count, c.granted);
    }
  }
  // A buffer large enough is kept.
  DOC_FreeFindBuffer();
  g_allocationLimit = 0;
  int64_t count = 4000;
  char* first = DOC_GrowFindBuffer(&count);
  count = 100;
  EXPECT_EQ(DOC_GrowFindBuffer(&count), first);
  EXPECT_EQ(count, 100);
}

TEST_F(DocFind, ReadWindowReadsOnlyWhatTheBufferLacks) {
  server_.document = "0123456789abcdefghijklmnopqrstuvwxyz";
  struct Case {
    const char* label;
    int64_t heldStart, heldCount;  // the first read
    int64_t start, count;          // the second
    int32_t readStart, readCount;  // the second's request (count 0: none)
  };
  // Held [10, 20) and asked [6, 16): only [6, 10), 4 bytes, is read, the rest coming from the held
  // bytes. Held [5, 15) and asked [10, 22): the tail [15, 22), 7 bytes, is read. An asked range
  // reaching past both held ends, or missing the held range, is read whole.
  const Case cases[] = {
      {"inside: moved only", 5, 20, 10, 10, 0, 0},
      {"before: the front read", 10, 10, 6, 10, 6, 4},
      {"after: the tail read", 5, 10, 10, 12, 15, 7},
      {"around: the whole read", 10, 5, 5, 20, 5, 20},
      {"apart: the whole read", 0, 5, 20, 5, 20, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DOC_FreeFindBuffer();
    // 40 bytes hold every range of the 36-byte story used here.
    int64_t size = 40;
    char* buffer = DOC_GrowFindBuffer(&size);
    ASSERT_EQ(DOC_ReadWindow(7, 0, buffer, c.heldStart, c.heldCount), kDocServed);
    server_.log.clear();
    ASSERT_EQ(DOC_ReadWindow(7, 0, buffer, c.start, c.count), kDocServed);
    const auto reads = Reads();
    if (c.readCount == 0) {
      EXPECT_TRUE(reads.empty());
    } else {
      ASSERT_EQ(reads.size(), 1u);
      EXPECT_EQ(reads[0].start, c.readStart);
      EXPECT_EQ(reads[0].length, c.readCount);
    }
    EXPECT_EQ(std::string(buffer, size_t(c.count)),
              server_.document.substr(size_t(c.start), size_t(c.count)));
    int64_t bs, be;
    DOC_BufferedRange(&bs, &be);
    // After each read the buffered range is the one just asked, starting at the buffer's first
    // byte.
    EXPECT_EQ(bs, c.start);
    EXPECT_EQ(be, c.start + c.count);
  }
}

TEST_F(DocFind, ReadWindowKeepsTheByteAfterAndForgetsUnservedRanges) {
  server_.document = "0123456789";
  int64_t size = 20;
  char* buffer = DOC_GrowFindBuffer(&size);
  buffer[4] = 'Z';
  // This caller writes a zero just past the count it was asked for; reading [2, 6) puts it at
  // buffer[4], which must still hold 'Z' afterwards.
  server_.onServe = [](DocAccessRequest* r) {
    if (r->opcode == kDocReadRange) r->buffer[r->length] = '\0';  // a caller ending with a zero
  };
  ASSERT_EQ(DOC_ReadWindow(7, 0, buffer, 2, 4), kDocServed);
  EXPECT_EQ(buffer[4], 'Z');
  server_.onServe = nullptr;
  server_.refused = {kDocReadRange};
  EXPECT_NE(DOC_ReadWindow(7, 0, buffer, 0, 4), kDocServed);
  int64_t bs, be;
  // The refused read forgets the buffered range, leaving [0, 0).
  DOC_BufferedRange(&bs, &be);
  EXPECT_EQ(bs, 0);
  EXPECT_EQ(be, 0);
}

}  // namespace
