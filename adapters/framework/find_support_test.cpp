/*
 * Checks the find support on small text chunks: the word-boundary table across flag combinations,
 * the line edges with and without LF as a line end, the windows that widening produces, and line
 * mode's path through the validation double. Chunks that reach validation get an extra zero byte,
 * so the cut at the line's end stays inside the string. LineModeTest installs the Validator before
 * each test and removes it afterwards, so the lines it records belong to one test only.
 */
#include "adapters/framework/find_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/framework/find_test_support.h"

namespace {

using find_testing::Classes;
using find_testing::Validator;

// One word-boundary case. The candidate is always three bytes long ("mot"), and expected is a
// FindCandidateResult.
struct BoundaryCase {
  const char* label;
  const char* chunk;
  size_t at;  // the candidate's offset in the chunk
  int16_t flags;
  int32_t expected;
};

TEST(FindSupport, WordBoundaries) {
  const BoundaryCase cases[] = {
      {"separators on both sides", "un mot ici", 3, 0, kCandidateAccepted},
      {"inside a longer word", "unmots ici", 2, 0, kCandidateRejected},
      {"word character after", "un mots ici", 3, 0, kCandidateRejected},
      {"at the chunk's edges", "mot", 0, 0, kCandidateAccepted},
      {"inverse: inside a word", "unmotsici", 2, kFindInverse, kCandidateAccepted},
      {"inverse: separators", "un mot ici", 3, kFindInverse, kCandidateRejected},
      {"inverse: at the edges", "mot", 0, kFindInverse, kCandidateAccepted},
      {"no boundary test", "unmots", 2, kFindNoBoundary, kCandidateAccepted},
      {"no boundary test, inverse", "un mot ici", 3, kFindNoBoundary | kFindInverse,
       kCandidateAccepted},
  };
  for (const BoundaryCase& c : cases) {
    std::string chunk = c.chunk;
    // This is the buffer's extra byte. The chunk size passed below excludes it.
    chunk.push_back('\0');
    FindRecord record = find_testing::Record("mot", c.flags);
    // The window is the whole chunk and storyLength equals window.end. None of these flags sets
    // line mode, so the answer comes from the neighbour test alone.
    const FindWindow window{0, static_cast<int64_t>(chunk.size() - 1)};
    EXPECT_EQ(DOC_FindBoundaryTest(chunk.data(), static_cast<int64_t>(chunk.size() - 1),
                                   chunk.data() + c.at, 3, static_cast<int64_t>(c.at), &record,
                                   window, window.end, 0),
              c.expected)
        << c.label;
  }
}

// With no class table no byte is a word character. The normal test passes even inside "unmots",
// while the inverse test fails on every neighbour.
TEST(FindSupport, WithoutAClassTableEveryByteSeparates) {
  std::string chunk = "unmots";
  FindRecord record = find_testing::Record("mot", 0);
  record.classes = nullptr;
  EXPECT_TRUE(DOC_NeighboursPass(chunk.data(), 6, chunk.data() + 2, 3, &record));
  record.flags = kFindInverse;
  EXPECT_FALSE(DOC_NeighboursPass(chunk.data(), 6, chunk.data() + 2, 3, &record));
}

// Example for "both edges": the left walk meets the CR at 1, so the start is 2. The right walk
// begins at 7, the candidate's end, and meets the CR at 9.
TEST(FindSupport, LineAround) {
  const struct {
    const char* label;
    const char* chunk;
    size_t at;
    bool lf;
    int32_t result;
    int startAt;  // -1: missing
    int endAt;
  } cases[] = {
      {"both edges", "a\rb mot c\rd", 4, false, kCandidateAccepted, 2, 9},
      {"no line start", "b mot c\rd", 2, false, kCandidateNeedsLeft, -1, 7},
      {"no line end", "a\rb mot c", 4, false, kCandidateNeedsRight, 2, -1},
      {"neither", "b mot c", 2, false, kCandidateNeedsLeft, -1, -1},
      {"LF is no line end in CR mode", "a\nb mot\nc", 4, false, kCandidateNeedsLeft, -1, -1},
      {"LF ends lines when asked", "a\nb mot\nc", 4, true, kCandidateAccepted, 2, 7},
      {"line end right after the candidate", "\rmot\r", 1, false, kCandidateAccepted, 1, 4},
  };
  for (const auto& c : cases) {
    // No extra byte is added here, because DOC_LineAround only reads.
    std::string chunk = c.chunk;
    char* start = nullptr;
    char* end = nullptr;
    EXPECT_EQ(DOC_LineAround(chunk.data(), static_cast<int64_t>(chunk.size()), chunk.data() + c.at,
                             3, c.lf, &start, &end),
              c.result)
        << c.label;
    EXPECT_EQ(start == nullptr ? -1 : static_cast<int>(start - chunk.data()), c.startAt) << c.label;
    EXPECT_EQ(end == nullptr ? -1 : static_cast<int>(end - chunk.data()), c.endAt) << c.label;
  }
}

// Around q = 5500, type 2 with a left request keeps start - 1000 = 4000 and sets end to q + 1000 =
// 6500. With a right request it sets start to q - 1000 = 4500.
TEST(FindSupport, WidenWindow) {
  const FindWindow w{5000, 6000};
  const struct {
    const char* label;
    int32_t r;
    int32_t type;
    FindWindow expected;
  } cases[] = {
      {"type 0", 1, 0, {4000, 7000}},       {"type 0 whatever the result", 2, 0, {4000, 7000}},
      {"type 1, left", 1, 1, {4000, 7000}}, {"type 1, right", 2, 1, {5000, 7000}},
      {"type 2, left", 1, 2, {4000, 6500}}, {"type 2, right", 2, 2, {4500, 7000}},
      {"other type", 1, 3, {5000, 6000}},   {"type 1 without a result", -1, 1, {5000, 6000}},
  };
  for (const auto& c : cases) {
    FindWindow got = DOC_WidenWindow(w, c.r, c.type, 5500);
    EXPECT_EQ(got.start, c.expected.start) << c.label;
    EXPECT_EQ(got.end, c.expected.end) << c.label;
  }
  // 64-bit: widening near the 32-bit ends does not wrap.
  FindWindow high = DOC_WidenWindow({0x7FFFFF00, 0x7FFFFFFF}, 1, 0, 0);
  EXPECT_EQ(high.end, int64_t{0x7FFFFFFF} + 1000);
  // Widening does not clamp, so the start may go negative. Clamping is left to
  // DOC_FindBoundaryTest.
  FindWindow low = DOC_WidenWindow({0, 10}, 1, 0, 0);
  EXPECT_EQ(low.start, -1000);
}

class LineModeTest : public ::testing::Test {
 protected:
  void SetUp() override { validator_.Install(); }
  // Uninstall is static and clears the vaXR slot, so later tests see no validator unless they
  // install one.
  void TearDown() override { find_testing::Validator::Uninstall(); }
  Validator validator_;
};

TEST_F(LineModeTest, TheEngineValidatesTheLineCutAtItsEnd) {
  // The candidate at 11 lies in the line from 6 to the CR at 18, so the validator sees "deux mot
  // ici".
  std::string chunk = "avant\rdeux mot ici\rapres";
  chunk.push_back('\0');
  const int64_t size = static_cast<int64_t>(chunk.size() - 1);
  int32_t story = 3;
  int32_t position = 0;
  FindRecord record = find_testing::Record("mot", kFindLineMode);
  record.story = &story;
  record.position = &position;
  const FindWindow whole{0, size};
  EXPECT_EQ(
      DOC_FindBoundaryTest(chunk.data(), size, chunk.data() + 11, 3, 111, &record, whole, size, 0),
      kCandidateAccepted);
  ASSERT_EQ(validator_.lines.size(), 1u);
  EXPECT_EQ(validator_.lines[0], "deux mot ici");
  // The match string runs from the candidate up to the zero put at 18.
  EXPECT_EQ(validator_.matches[0], "mot ici");
  EXPECT_EQ(record.matchStory, 3);
  EXPECT_EQ(record.matchPosition, 111);
  // The record's position field receives the reported position, and DOC_FindBoundaryTest passes
  // the same value there.
  EXPECT_EQ(position, 111);
  EXPECT_EQ(chunk[18], '\r');  // restored

  // A zero verdict from the engine turns the same candidate into a rejection.
  validator_.answer = 0;
  EXPECT_EQ(
      DOC_FindBoundaryTest(chunk.data(), size, chunk.data() + 11, 3, 111, &record, whole, size, 0),
      kCandidateRejected);
}

// "deux mot ici" has no CR, so neither line edge lies inside the chunk.
TEST_F(LineModeTest, ALineEdgeOutsideTheChunk) {
  std::string chunk = "deux mot ici";
  chunk.push_back('\0');
  const int64_t size = static_cast<int64_t>(chunk.size() - 1);
  FindRecord record = find_testing::Record("mot", kFindLineMode);
  // A window inside a longer story: phase 0 asks at once; types 1 and 2 ask while the
  // widened window would differ.
  const FindWindow inner{2000, 2000 + size};
  for (int32_t type : {0, 1, 2}) {
    EXPECT_EQ(DOC_FindBoundaryTest(chunk.data(), size, chunk.data() + 5, 3, 2005, &record, inner,
                                   10000, type),
              kCandidateNeedsLeft)
        << type;
  }
  // A candidate that asks for widening never reaches the engine.
  EXPECT_TRUE(validator_.lines.empty());
  // The window covers the whole story: the chunk's edges are the line's.
  const FindWindow whole{0, size};
  EXPECT_EQ(
      DOC_FindBoundaryTest(chunk.data(), size, chunk.data() + 5, 3, 5, &record, whole, size, 1),
      kCandidateAccepted);
  ASSERT_EQ(validator_.lines.size(), 1u);
  EXPECT_EQ(validator_.lines[0], "deux mot ici");
  // Type 1 with a window that widening cannot change (clamped to the story): the edges too.
  std::string tail = "fin mot\rx";
  tail.push_back('\0');
  const FindWindow clamped{0, 9};
  // The candidate at 4 has no CR before it. Type 2 with kCandidateNeedsLeft gives start 0 and end
  // 4 + 1000, clamped to 20, which differs from 9.
  EXPECT_EQ(DOC_FindBoundaryTest(tail.data(), 9, tail.data() + 4, 3, 4, &record, clamped, 20, 2),
            kCandidateNeedsLeft);  // type 2 widens the end towards the story's 20
  // With storyLength 9, the window {0, 9} covers the whole story. The chunk's start stands in for
  // the line's start, and the CR at 7 ends the line.
  EXPECT_EQ(DOC_FindBoundaryTest(tail.data(), 9, tail.data() + 4, 3, 4, &record, {0, 9}, 9, 1),
            kCandidateAccepted);
}

// Not a fixture test: the slot is cleared explicitly. "\rmot\r" has both edges, so only the
// missing validation rejects the candidate.
TEST(FindSupport, WithoutTheEngineNoLineIsConfirmed) {
  find_testing::Validator::Uninstall();
  std::string chunk = "\rmot\r";
  FindRecord record = find_testing::Record("mot", kFindLineMode);
  EXPECT_EQ(DOC_FindBoundaryTest(chunk.data(), 5, chunk.data() + 1, 3, 1, &record, {0, 5}, 5, 0),
            kCandidateRejected);
}

}  // namespace
