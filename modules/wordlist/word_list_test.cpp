// Tests of the compressed word list: node coding, search, add, entry order, sizes.
#include "modules/wordlist/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "modules/wordlist/word_list_nodes.h"
#include "modules/wordlist/word_list_test_support.h"

using wltest::Data;
using wltest::NewList;

namespace {

// Checks the compressed word list through its public calls, comparing the exact data bytes after
// WdAd and the answers of RxFd, WL_StepChar and the node helpers. In the expected bytes a node is
// a character code, with 0x80 set when entries follow and 0x40 when a skip field follows; the skip
// counts the bytes of the node's entries and children, so it leads to the next sibling.
// ListFixture installs the test services before each test and frees every list in lists
// afterwards, so lists made without Make must be pushed there. A, B, C, X, Z and SLASH are the
// codes of a, b, c, x, z and the backslash.
constexpr uint8_t A = 5, B = 6, C = 7, X = 28, Z = 30, SLASH = 4;

struct ListFixture : ::testing::Test {
  void SetUp() override { wltest::InstallServices(); }
  void TearDown() override {
    for (WordList* l : lists) DiFr(l);
  }
  WordList* Make(uint8_t flags = 0, int8_t base = 1, int8_t increment = 0, uint8_t mask = 0,
                 int16_t version = 31) {
    WordList* l = NewList(flags, base, increment, mask, version);
    lists.push_back(l);
    return l;
  }
  std::vector<WordList*> lists;
};

// Reads the skip of the node at nodeOffset and fails the test when that node does not parse within
// the list's data.
uint32_t SkipAt(const WordList* l, size_t nodeOffset) {
  WordListNodeView v;
  EXPECT_TRUE(WL_ParseNode(l->data + nodeOffset, l->data + l->dataSize, v));
  return v.skip;
}

TEST_F(ListFixture, CreateSetsHeaderTablesAndTailText) {
  int16_t error = -1;
  auto& a = wltest::TestAlphabet();
  // In the table 3 acts as the base and 2 as the increment: masked bytes hold 3 + 2 = 5, the
  // others 3.
  WordList* l = DiCr(a.codeToChar, a.charToCode, 2, 3, 0x05, kWLTailText, 30, &error);
  lists.push_back(l);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(l->version, 30);
  EXPECT_EQ(l->dataSize, 0);
  EXPECT_EQ(l->dataCapacity, 0);
  EXPECT_EQ(l->wordCount, 0);
  // With kWLTailText the tail text starts as a single newline, and no code flags exist until
  // given.
  EXPECT_STREQ(l->tailText, "\n");
  EXPECT_EQ(l->codeFlags, nullptr);
  // Mask bits 1 and 4: bytes 1 and 4..7 get the increment; byte 0 keeps the base.
  EXPECT_EQ(l->entryLengthTable[0], 3);
  EXPECT_EQ(l->entryLengthTable[1], 5);
  EXPECT_EQ(l->entryLengthTable[2], 3);
  EXPECT_EQ(l->entryLengthTable[3], 3);
  for (int b = 4; b < 8; ++b) EXPECT_EQ(l->entryLengthTable[b], 5) << b;
  EXPECT_EQ(l->entryLengthTable[8], 3);
  EXPECT_EQ(WL_CodeBitLength(l, 0), 0);
  EXPECT_EQ(WL_CodeBitLength(l, 4), 2);
  EXPECT_EQ(WL_CodeBitLength(l, 2), 0);
  // Without tables (a lexicon gives them later) searches simply find nothing.
  WordList* bare = DiCr(nullptr, nullptr, 0, 1, 0, 0, 31, nullptr);
  lists.push_back(bare);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(RxFd(bare, "ab", nullptr, nullptr, nullptr, 0), kWLLevelEnded);
}

TEST_F(ListFixture, EntryLengthsFromCodeFlagsAndExtraBytes) {
  WordList* l = Make(kWLUseCodeFlags, 2);
  uint8_t flags[256] = {};
  flags[0x10] = kCodeTwoByte;
  flags[0x11] = kCodeMarked;
  l->codeFlags = flags;
  const uint8_t plain[] = {0x20, 1};
  const uint8_t twoByte[] = {0x10, 4, 0, 0, 0};
  // Code 0x10 is flagged two-byte, so its entry measures 5; without a flags table it falls back to
  // the base length 2.
  EXPECT_EQ(WL_EntryLength(l, plain, l->entryLengthTable, flags), 2);
  EXPECT_EQ(WL_EntryLength(l, twoByte, l->entryLengthTable, flags), 5);
  EXPECT_EQ(WL_EntryLength(l, twoByte, l->entryLengthTable, nullptr), 2);
  l->ext.extraEntryLength = 3;
  // extraEntryLength adds to the plain entry's length: 2 + 3 = 5.
  EXPECT_EQ(WL_EntryLength(l, plain, l->entryLengthTable, flags), 5);
  // Marks count from version 29 on.
  EXPECT_EQ(WL_CodeIsMarked(l, 0x11), kCodeMarked);
  EXPECT_EQ(WL_CodeIsMarked(l, 0x10), 0);
  l->version = 28;
  EXPECT_EQ(WL_CodeIsMarked(l, 0x11), 0);
}

TEST(WordListSkip, FieldFormsAtTheirBoundaries) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  // Up to 255 takes one byte; 256 to 65535 a 0 then two big-endian bytes; 65536 to 16777215 two 0s
  // then three big-endian bytes, so 256 becomes 0, 0x01, 0x00.
  const Case cases[] = {
      {1, {1}},
      {255, {255}},
      {256, {0, 1, 0}},
      {65535, {0, 0xFF, 0xFF}},
      {65536, {0, 0, 1, 0, 0}},
      {16777215, {0, 0, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    uint8_t out[5];
    int len = WL_EncodeSkip(c.value, out);
    ASSERT_EQ(static_cast<size_t>(len), c.bytes.size()) << c.value;
    EXPECT_TRUE(std::equal(out, out + len, c.bytes.begin())) << c.value;
    // Parse it back behind a node byte, with room for the skipped bytes.
    std::vector<uint8_t> node(1 + len + c.value + 1, 0);
    node[0] = 0x40 | A;
    std::copy(out, out + len, node.begin() + 1);
    WordListNodeView v;
    ASSERT_TRUE(WL_ParseNode(node.data(), node.data() + node.size(), v)) << c.value;
    EXPECT_EQ(v.skip, c.value);
    EXPECT_EQ(v.afterSkip, node.data() + 1 + len);
    EXPECT_EQ(v.subtreeEnd, node.data() + 1 + len + c.value);
    // One byte too short: the skip points past the region.
    EXPECT_FALSE(WL_ParseNode(node.data(), node.data() + 1 + len + c.value - 1, v)) << c.value;
  }
  // A field cut by the region end.
  const uint8_t cut[] = {0x40 | A, 0, 1};
  WordListNodeView v;
  EXPECT_FALSE(WL_ParseNode(cut, cut + 3, v));
}

TEST_F(ListFixture, EmptyListAndFirstWordsProduceTheDocumentedBytes) {
  WordList* l = Make();
  const uint8_t e[] = {9};
  EXPECT_EQ(RxFd(l, "ab", nullptr, nullptr, nullptr, 0), kWLLevelEnded);
  EXPECT_EQ(WdAd(l, "ab", e, nullptr, 0), 1);
  // a has no entries and is alone at its level, so it takes no flags; b's entry 9 follows its byte
  // directly.
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{A, 0x80 | B, 9}));
  // After ab, ac goes after the last sibling: b gains a skip field.
  EXPECT_EQ(WdAd(l, "ac", e, nullptr, 0), 5);
  // b's skip of 1 covers its one-byte entry and leads to c.
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{A, 0xC0 | B, 1, 9, 0x80 | C, 9}));
  EXPECT_EQ(l->wordCount, 2);
}

TEST_F(ListFixture, WordSortingBeforeASiblingComesFirst) {
  WordList* l = Make();
  const uint8_t e[] = {9};
  ASSERT_EQ(WdAd(l, "ab", e, nullptr, 0), 1);
  EXPECT_EQ(WdAd(l, "aa", e, nullptr, 0), 4);
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{A, 0xC0 | A, 1, 9, 0x80 | B, 9}));
  // A longer chain before a sibling: only its first node has a skip field.
  EXPECT_EQ(WdAd(l, "a", e, nullptr, 0), 3);
  EXPECT_EQ(WdAd(l, "\x61\x27x", e, nullptr, 0), 4);  // a'x: apostrophe sorts first
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{0x80 | A, 9, 0x40 | 2, 2, 0x80 | X, 9, 0xC0 | A, 1, 9,
                                           0x80 | B, 9}));
  for (const char* w : {"a", "aa", "ab", "a'x"})
    EXPECT_EQ(RxFd(l, w, nullptr, nullptr, nullptr, 0), 6) << w;
  // a' exists only as a path: the apostrophe node holds no entries.
  EXPECT_EQ(RxFd(l, "a'", nullptr, nullptr, nullptr, 0), kWLPathNoEntries);
  // c would come after b, the last sibling under a.
  EXPECT_EQ(RxFd(l, "ac", nullptr, nullptr, nullptr, 0), kWLAfter);
  // At the level under the apostrophe, a (code 5) would come before x (code 28).
  EXPECT_EQ(RxFd(l, "a\x27\x61", nullptr, nullptr, nullptr, 0), kWLBefore);
  // aa has no children, so the walk runs out of levels.
  EXPECT_EQ(RxFd(l, "aab", nullptr, nullptr, nullptr, 0), kWLLevelEnded);
}

TEST_F(ListFixture, DuplicatesAndValidation) {
  WordList* l = Make();
  const uint8_t e[] = {9};
  ASSERT_EQ(WdAd(l, "ab", e, nullptr, 0), 1);
  // The refused add leaves the data at its 3 bytes.
  EXPECT_EQ(WdAd(l, "ab", e, nullptr, kWdAdNoDuplicates), -5);
  EXPECT_EQ(l->dataSize, 3);
  // Without kWdAdNoDuplicates the entry is stored again after a 0 separator, answering 2.
  EXPECT_EQ(WdAd(l, "ab", e, nullptr, 0), 2);
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{A, 0x80 | B, 9, 0, 9}));
  EXPECT_EQ(l->wordCount, 2);

  // 99 characters are accepted and 100 are refused with -8.
  std::string w99(99, 'a'), w100(100, 'a');
  EXPECT_GT(WdAd(l, w99.c_str(), e, nullptr, 0), 0);
  EXPECT_EQ(RxFd(l, w99.c_str(), nullptr, nullptr, nullptr, 0), 6);
  EXPECT_EQ(WdAd(l, w100.c_str(), e, nullptr, 0), -8);
  // An empty word answers -4, a null entry -3 and an unknown character under kWdAdCheckChars -7.
  EXPECT_EQ(WdAd(l, "", e, nullptr, 0), -4);
  EXPECT_EQ(WdAd(l, "abc", nullptr, nullptr, 0), -3);
  EXPECT_EQ(WdAd(l, "a#b", e, nullptr, kWdAdCheckChars), -7);
  // Without the check an unknown character is stored as the space.
  EXPECT_GT(WdAd(l, "a#b", e, nullptr, 0), 0);
  EXPECT_EQ(RxFd(l, "a b", nullptr, nullptr, nullptr, 0), 6);
}

TEST_F(ListFixture, DigitsAreStoredAsBackslashAndLetter) {
  WordList* l = Make();
  const uint8_t e[] = {9};
  ASSERT_EQ(WdAd(l, "x1", e, nullptr, 0), 1);
  // Digit 1 is stored as the backslash node followed by the node of b.
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{X, SLASH, 0x80 | B, 9}));
  const uint8_t* node = nullptr;
  // Flags 0 answer the node of b, the digit's letter; flag 0x100 answers the backslash node before
  // it.
  EXPECT_EQ(RxFd(l, "x1", &node, nullptr, nullptr, 0), 6);
  EXPECT_EQ(node, l->data + 2);
  EXPECT_EQ(RxFd(l, "x1", &node, nullptr, nullptr, 0x100), 6);
  EXPECT_EQ(node, l->data + 1);
  // x2 falls after the only digit stored under x.
  EXPECT_EQ(RxFd(l, "x2", nullptr, nullptr, nullptr, 0), kWLAfter);
  ASSERT_EQ(WdAd(l, "x10", e, nullptr, 0), 1);
  EXPECT_EQ(RxFd(l, "x10", nullptr, nullptr, nullptr, 0), 6);
  // Through the backslash directly.
  const uint8_t* pos = l->data + 1;
  const uint8_t* end = l->data + l->dataSize;
  // Stepping for '1' from the backslash node with flag 1 answers 0 and leaves pos on the
  // backslash.
  EXPECT_EQ(WL_StepChar('1', l->charToCode, &pos, &end, 1), 0);
  EXPECT_EQ(pos, l->data + 1);

  // With flag 1 the position stays at the backslash node whether the digit is there or not;
  // without it the search goes on in the digit level.
  WordList* m = Make();
  // Digits 1 and 3 sit under one backslash among the apostrophe and a, so digit 2 falls before 3
  // and digit 5 after it.
  for (const char* w : {"'a", "1", "3", "a"}) ASSERT_GT(WdAd(m, w, e, nullptr, 0), 0) << w;
  const uint8_t* slash = nullptr;
  ASSERT_EQ(RxFd(m, "1", &slash, nullptr, nullptr, 0x100), 6);
  struct Step {
    uint8_t digit;
    int16_t flags, result;
    bool atSlash;
  };
  const Step steps[] = {{'1', 1, 0, true},
                        {'2', 1, kWLBefore, true},
                        {'5', 1, kWLAfter, true},
                        {'2', 0, kWLBefore, false},
                        {'5', 0, kWLAfter, false}};
  for (const Step& s : steps) {
    const uint8_t* p = m->data;
    const uint8_t* e2 = m->data + m->dataSize;
    EXPECT_EQ(WL_StepChar(s.digit, m->charToCode, &p, &e2, s.flags), s.result)
        << s.digit << s.flags;
    EXPECT_EQ(p == slash, s.atSlash) << s.digit << s.flags;
  }
}

TEST_F(ListFixture, EntriesKeepTheirOrder) {
  WordList* l = Make(0, 2);
  const std::vector<std::vector<uint8_t>> entries = {
      {0x30, 2}, {0x05, 9}, {0x30, 1}, {0xFF, 0}, {0x06, 1}};
  for (auto& e : entries) ASSERT_GE(WdAd(l, "ab", e.data(), nullptr, 0), 1);
  // Whatever the insertion order, entries sort by WL_CompareEntries: 05 09, 06 01, 30 01, 30 02,
  // FF 00, each after the first preceded by a 0.
  EXPECT_EQ(Data(l), (std::vector<uint8_t>{A, 0x80 | B, 0x05, 9, 0, 0x06, 1, 0, 0x30, 1, 0, 0x30, 2,
                                           0, 0xFF, 0}));
  // Comparison goes byte by byte, and a shorter entry that is a prefix of the other sorts first.
  EXPECT_EQ(WL_CompareEntries(entries[0].data(), 2, entries[2].data(), 2), 1);
  const uint8_t shortE[] = {0x30};
  EXPECT_EQ(WL_CompareEntries(shortE, 1, entries[2].data(), 2), -1);
  EXPECT_EQ(WL_CompareEntries(shortE, 1, shortE, 1), 0);

  // First byte only: an equal first byte goes after.
  WordList* f = Make(0, 2);
  const uint8_t e1[] = {0x30, 9}, e2[] = {0x30, 1}, e3[] = {0x20, 5};
  WdAd(f, "a", e1, nullptr, kWdAdFirstByteOnly);
  WdAd(f, "a", e2, nullptr, kWdAdFirstByteOnly);
  WdAd(f, "a", e3, nullptr, kWdAdFirstByteOnly);
  // e2 goes after e1 although its second byte is smaller, and e3 (0x20) goes before both.
  EXPECT_EQ(Data(f), (std::vector<uint8_t>{0x80 | A, 0x20, 5, 0, 0x30, 9, 0, 0x30, 1}));

  // Forms (first byte 4 to 7) after all others; append puts entries last unsorted.
  WordList* g = Make(0, 2);
  const uint8_t form[] = {0x05, 1}, other[] = {0x40, 1};
  WdAd(g, "a", form, nullptr, kWdAdFormsLast);
  WdAd(g, "a", other, nullptr, kWdAdFormsLast);
  // With kWdAdFormsLast the form 05 01 stays after 40 01 although 0x05 < 0x40.
  EXPECT_EQ(Data(g), (std::vector<uint8_t>{0x80 | A, 0x40, 1, 0, 0x05, 1}));
  WdAd(g, "a", form, nullptr, kWdAdAppend);
  EXPECT_EQ(Data(g), (std::vector<uint8_t>{0x80 | A, 0x40, 1, 0, 0x05, 1, 0, 0x05, 1}));
}

TEST_F(ListFixture, SkipFieldGrowsFromOneToThreeBytes) {
  WordList* l = Make();
  const uint8_t e[] = {9};
  // Both chains are 99 characters, the longest word WdAd accepts.
  const std::string chainB = "a" + std::string(98, 'b');
  const std::string chainC = "a" + std::string(98, 'c');
  ASSERT_EQ(WdAd(l, chainB.c_str(), e, nullptr, 0), 1);
  // z goes after a, the last sibling, so a gains a one-byte skip field.
  ASSERT_EQ(WdAd(l, "z", e, nullptr, 0), 5);
  ASSERT_EQ(WdAd(l, chainC.c_str(), e, nullptr, 0), 5);
  ASSERT_EQ(l->data[0], 0x40 | A);
  // Entries on the b chain's prefixes add one byte each to a's subtree.
  size_t k = 2;
  while (SkipAt(l, 0) < 255) ASSERT_EQ(WdAd(l, chainB.substr(0, k++).c_str(), e, nullptr, 0), 3);
  // At 255 the one-byte field is full; data[1] holds the skip itself.
  ASSERT_EQ(SkipAt(l, 0), 255u);
  ASSERT_NE(l->data[1], 0);
  const std::vector<uint8_t> before = Data(l);
  std::string trace;
  // One more entry brings the skip to 256, which needs the three-byte form 0, 1, 0.
  ASSERT_EQ(WdAd(l, chainB.substr(0, k).c_str(), e, &trace, kWdAdReportTrace), 3);
  EXPECT_EQ(SkipAt(l, 0), 256u);
  EXPECT_EQ(l->data[1], 0);
  EXPECT_EQ(l->data[2], 1);
  EXPECT_EQ(l->data[3], 0);
  // Growth is the one-byte entry plus the two added field bytes: 1 + 2 = 3.
  EXPECT_EQ(l->dataSize, static_cast<int32_t>(before.size()) + 3);
  // The rest of the data moved by the two bytes of the field (plus the new entry further on).
  EXPECT_TRUE(std::equal(before.begin() + 4, before.begin() + 40, l->data + 6));
  EXPECT_NE(trace.find("type:2 "), std::string::npos) << trace;
  EXPECT_NE(trace.find("L0 +2 "), std::string::npos) << trace;
  for (const std::string& w : {chainB, chainC, std::string("z"), chainB.substr(0, k)})
    EXPECT_EQ(RxFd(l, w.c_str(), nullptr, nullptr, nullptr, 0), 6) << w;
}

// A node whose subtree already holds 65,535 bytes (written by hand: a long chain).
std::vector<uint8_t> BigSubtree(uint32_t skip) {
  // skip - 2 plain c nodes plus the last c node and its entry make exactly skip bytes of children,
  // then z follows as a's sibling; for 65535 the vector holds 1 + 3 + 65535 + 2 bytes.
  std::vector<uint8_t> d;
  d.push_back(0x40 | A);
  uint8_t field[5];
  int len = WL_EncodeSkip(skip, field);
  d.insert(d.end(), field, field + len);
  // Children: a chain of c nodes, the last with an entry, filling the subtree exactly.
  for (uint32_t i = 0; i + 2 < skip; ++i) d.push_back(C);
  d.push_back(0x80 | C);
  d.push_back(9);
  d.push_back(0x80 | Z);
  d.push_back(9);
  return d;
}

// Replaces the list's data with a malloc'd copy of bytes and sets capacity equal to size;
// wordCount and the other fields keep their values.
void Adopt(WordList* l, const std::vector<uint8_t>& bytes) {
  std::free(l->data);
  l->data = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), l->data);
  l->dataSize = l->dataCapacity = static_cast<int32_t>(bytes.size());
}

TEST_F(ListFixture, SkipFieldGrowsFromThreeToFiveBytes) {
  WordList* l = Make();
  Adopt(l, BigSubtree(65535));
  ASSERT_EQ(RxFd(l, "z", nullptr, nullptr, nullptr, 0), 6);
  const uint8_t e[] = {9};
  // b sorts before c, so it goes in as a sibling with its own skip field: 0xC0|B, 1, 9 adds 3
  // bytes.
  ASSERT_EQ(WdAd(l, "ab", e, nullptr, 0), 4);
  // 65535 + 3 = 65538 no longer fits the three-byte form, so the field widens to 0, 0, 1, 0, 2,
  // which reads 65536 + 2.
  EXPECT_EQ(SkipAt(l, 0), 65538u);
  EXPECT_EQ((std::vector<uint8_t>(l->data, l->data + 6)),
            (std::vector<uint8_t>{0x40 | A, 0, 0, 1, 0, 2}));
  EXPECT_EQ(RxFd(l, "ab", nullptr, nullptr, nullptr, 0), 6);
  EXPECT_EQ(RxFd(l, "z", nullptr, nullptr, nullptr, 0), 6);
}

TEST_F(ListFixture, SkipBeyondTheLargestFormIsRefusedUnchanged) {
  WordList* l = Make();
  Adopt(l, BigSubtree(16777214));
  const std::vector<uint8_t> head(l->data, l->data + 8);
  const int32_t size = l->dataSize;
  const uint8_t e[] = {9};
  // The three new bytes would bring the skip to 16777217, past 16777215, the largest five-byte
  // value; the strict flag answers -6, otherwise -2.
  EXPECT_EQ(WdAd(l, "ab", e, nullptr, kWdAdStrictLimit), -6);
  EXPECT_EQ(WdAd(l, "ab", e, nullptr, 0), -2);
  EXPECT_EQ(l->dataSize, size);
  EXPECT_EQ(head, (std::vector<uint8_t>(l->data, l->data + 8)));
  // Adopted data counts no words, and the refused adds add none.
  EXPECT_EQ(l->wordCount, 0);
}

TEST_F(ListFixture, ManyWordsRoundTripInAnyOrder) {
  std::mt19937 rng(7);
  std::set<std::string> words;
  // Besides a to z, words use the apostrophe, the hyphen, digits and one byte above 127.
  const char letters[] = "abcdefghijklmnopqrstuvwxyz'-0123456789\xE9";
  while (words.size() < 3000) {
    std::string w;
    int len = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) w += letters[rng() % (sizeof letters - 1)];
    words.insert(w);
  }
  std::vector<std::string> order(words.begin(), words.end());
  std::shuffle(order.begin(), order.end(), rng);
  // stored keeps only the bytes WL_EntryLength counts for each entry, the bytes RxFd's entries
  // pointer must show.
  WordList* l = Make(0, 1, 1, 0x80);
  std::map<std::string, std::vector<uint8_t>> stored;
  for (const std::string& w : order) {
    uint8_t e[2] = {static_cast<uint8_t>(1 + rng() % 200), static_cast<uint8_t>(rng())};
    ASSERT_GT(WdAd(l, w.c_str(), e, nullptr, 0), 0) << w;
    stored[w].assign(e, e + WL_EntryLength(l, e, l->entryLengthTable, nullptr));
  }
  EXPECT_EQ(l->wordCount, 3000);
  for (const std::string& w : order) {
    const uint8_t* entries = nullptr;
    ASSERT_EQ(RxFd(l, w.c_str(), nullptr, nullptr, &entries, 0), 6) << w;
    const auto& e = stored[w];
    EXPECT_TRUE(std::equal(e.begin(), e.end(), entries)) << w;
  }
  int missing = 0;
  for (int i = 0; i < 2000; ++i) {
    // A word with q appended that is not itself a word must not be found; missing counts those
    // found anyway.
    std::string w = order[i] + "q";
    if (!words.count(w) && RxFd(l, w.c_str(), nullptr, nullptr, nullptr, 0) == 6) ++missing;
  }
  EXPECT_EQ(missing, 0);
  int visited = 0;
  WL_ForEachEntry(l, l->data, l->data + l->dataSize, &visited,
                  [](int32_t, const uint8_t*, void* arg) { ++*static_cast<int*>(arg); });
  // Each word got one entry, so the walk visits exactly 3000.
  EXPECT_EQ(visited, 3000);
}

// A walk's first two steps through the search index land where the sibling scan does, with
// the same answers, for words present, absent, and starting with a digit.
TEST_F(ListFixture, StepsThroughTheIndexMatchTheSiblingScan) {
  std::mt19937 rng(5);
  std::set<std::string> words;
  const char letters[] = "abcdefghijklmnopqrstuvwxyz'0123";
  while (words.size() < 9000) {
    std::string w;
    const int len = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < len; ++i) w += letters[rng() % (sizeof letters - 1)];
    words.insert(w);
  }
  WordList* l = Make();
  const uint8_t e[] = {9};
  for (const std::string& w : words) ASSERT_GT(WdAd(l, w.c_str(), e, nullptr, 0), 0);
  // Repeated searches build the search index, which the comparison below needs.
  for (int i = 0; i < 100; ++i) RxFd(l, "walk", nullptr, nullptr, nullptr, 0);
  ASSERT_TRUE(WL_SearchIndexReady(l));
  std::vector<std::string> probes(words.begin(), words.end());
  for (const char* p : {"zq", "~a", "a~", "0a", "a0", "'", "zzzzzz"}) probes.push_back(p);
  for (const std::string& p : probes) {
    const uint8_t *scan = l->data, *scanEnd = l->data + l->dataSize;
    const uint8_t *step = scan, *stepEnd = scanEnd, *parent = nullptr;
    for (size_t k = 0; k < 2 && k < p.size(); ++k) {
      if (k > 0) {
        // After the first character both walks move past the found node's entries to its children.
        scan += WL_NodeQuery(l, scan, scanEnd, kNodeQueryEntriesEnd);
        step += WL_NodeQuery(l, step, stepEnd, kNodeQueryEntriesEnd);
      }
      const uint8_t c = static_cast<uint8_t>(p[k]);
      // The sibling scan narrows the region to the found node's subtree; WL_StepInList through the
      // index must answer the same and end at the same place.
      const int16_t r = WL_StepChar(c, l->charToCode, &scan, &scanEnd, kWLStepNarrowRegion);
      EXPECT_EQ(WL_StepInList(l, parent, c, &step, &stepEnd), r) << p << " " << k;
      EXPECT_EQ(step, scan) << p << " " << k;
      EXPECT_EQ(stepEnd, scanEnd) << p << " " << k;
      // Stop at the first miss or mismatch, since later steps would start from different places.
      if (r != kWLFound || step != scan) break;
      parent = step;
    }
  }
}

// Large lists get a search index after a run of searches; answers must not change with it.
TEST_F(ListFixture, SearchIndexGivesTheSameAnswers) {
  std::mt19937 rng(11);
  std::set<std::string> words;
  const char letters[] = "abcdefghijklmnopqrstuvwxyz'0123";
  while (words.size() < 9000) {
    std::string w;
    int len = 1 + static_cast<int>(rng() % 10);
    for (int i = 0; i < len; ++i) w += letters[rng() % (sizeof letters - 1)];
    words.insert(w);
  }
  WordList* l = Make();
  const uint8_t e[] = {9};
  for (const std::string& w : words) ASSERT_GT(WdAd(l, w.c_str(), e, nullptr, 0), 0);
  ASSERT_GE(l->dataSize, 32768);
  std::vector<std::string> probes(words.begin(), words.end());
  // Each word adds three probes that may or may not be words: with z appended, its first half, and
  // with z prepended.
  for (const std::string& w : words) {
    probes.push_back(w + "z");
    probes.push_back(w.substr(0, w.size() / 2));
    probes.push_back("z" + w);
  }
  // Answers and outputs before the index exists...
  struct Answer {
    int16_t r;
    const uint8_t* node;
    const uint8_t* end;
    const uint8_t* entries;
  };
  auto ask = [&](const std::string& w) {
    Answer a{};
    a.r = RxFd(l, w.c_str(), &a.node, &a.end, &a.entries, 0);
    return a;
  };
  std::vector<Answer> before;
  for (const std::string& p : probes) {
    // Dropping the index before every ask keeps these searches from building it.
    WL_DropSearchIndex(l);
    before.push_back(ask(p));
  }
  EXPECT_FALSE(WL_SearchIndexReady(l));
  // A hundred searches of walk build the index.
  for (int i = 0; i < 100; ++i) ask("walk");
  ASSERT_TRUE(WL_SearchIndexReady(l));
  for (size_t i = 0; i < probes.size(); ++i) {
    Answer a = ask(probes[i]);
    EXPECT_EQ(a.r, before[i].r) << probes[i];
    EXPECT_EQ(a.node, before[i].node) << probes[i];
    EXPECT_EQ(a.end, before[i].end) << probes[i];
    // Entries are compared only for found words.
    if (a.r == 6) {
      EXPECT_EQ(a.entries, before[i].entries) << probes[i];
    }
    EXPECT_EQ(a.r == 6, words.count(probes[i]) == 1) << probes[i];
  }
  // Entry lengths changed by the dictionary after the index was built: still the same answers.
  l->ext.extraEntryLength = 1;
  // Changing the entry length leaves the index reported ready; its answers must equal those of
  // fresh searches without it.
  ASSERT_TRUE(WL_SearchIndexReady(l));
  std::vector<Answer> withIndex;
  for (size_t i = 0; i < 3000; ++i) withIndex.push_back(ask(probes[i]));
  for (size_t i = 0; i < 3000; ++i) {
    WL_DropSearchIndex(l);
    Answer a = ask(probes[i]);
    EXPECT_EQ(a.r, withIndex[i].r) << probes[i];
    EXPECT_EQ(a.node, withIndex[i].node) << probes[i];
  }
  l->ext.extraEntryLength = 0;

  // A change drops the index; the new word is found at once.
  ASSERT_GT(WdAd(l, "zzzzqq", e, nullptr, 0), 0);
  EXPECT_FALSE(WL_SearchIndexReady(l));
  EXPECT_EQ(RxFd(l, "zzzzqq", nullptr, nullptr, nullptr, 0), 6);
  // WL_Reset with 0 empties the list, so even the new word is gone.
  WL_Reset(l, 0);
  EXPECT_EQ(RxFd(l, "zzzzqq", nullptr, nullptr, nullptr, 0), kWLLevelEnded);
}

TEST_F(ListFixture, PerCharacterResults) {
  WordList* l = Make();
  const uint8_t e[] = {9};
  WdAd(l, "a", e, nullptr, 0);
  WdAd(l, "abc", e, nullptr, 0);
  WdAd(l, "abd", e, nullptr, 0);
  uint8_t marks[8];
  // With flag 1, marks gets one value per character of abc and then a 0: a and c, which hold
  // entries, get 2, and b gets 1.
  EXPECT_EQ(RxFd(l, "abc", nullptr, nullptr, marks, 1), 2);
  EXPECT_EQ((std::vector<uint8_t>(marks, marks + 4)), (std::vector<uint8_t>{2, 1, 2, 0}));
  const uint8_t* pairs[6] = {};
  EXPECT_EQ(RxFd(l, "abc", nullptr, nullptr, pairs, 2), 2);
  EXPECT_EQ(pairs[0], l->data + 1);  // a's entries
  EXPECT_EQ(pairs[2], nullptr);      // b has none
  EXPECT_EQ(*pairs[3], 9);           // c's entries
  const uint8_t* node = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* entries = nullptr;
  ASSERT_EQ(RxFd(l, "ab", &node, &end, &entries, 0), 2);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 2), 0);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 3), 0);
  ASSERT_EQ(RxFd(l, "abc", &node, &end, &entries, 0), 6);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 1), 1);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 2), 1);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 3), 1);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 4), 2);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 5), 3);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 6), 3);
  EXPECT_EQ(WL_NodeQuery(l, entries, end, 7), 1);
  EXPECT_EQ(WL_NodeQuery(l, entries, end, 8), 2);
  EXPECT_EQ(WL_NodeQuery(l, node, end, 99), -1);
  // node + 3 is where d starts: past c's byte, its skip of 1 and its entry 9.
  EXPECT_EQ(WL_SkipNodeHeader(l, node, end), node + 3);

  // The level under b: c (with a sibling) then d.
  const uint8_t* level = l->data + 1 + 1 + 1;  // a, its entry, b
  char letters[65], has[65];
  int32_t lengths[64];
  // Decodes the sibling run c, d and answers its count; lengths are node sizes, 3 for c with its
  // skip field and 2 for d.
  EXPECT_EQ(WL_DecodeNodeRun(level, l->data + l->dataSize, l->codeToChar, l->charToCode, letters,
                             lengths, has),
            2);
  EXPECT_STREQ(letters, "cd");
  EXPECT_STREQ(has, "11");
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(lengths[1], 2);
}

TEST_F(ListFixture, ResetEmptiesListsAndReportsErrors) {
  WordList* l = Make(kWLTailText);
  WordList* attached = Make(kWLTailText);
  l->attachedList = attached;
  const uint8_t e[] = {9};
  WdAd(l, "ab", e, nullptr, 0);
  WdAd(attached, "ab", e, nullptr, 0);
  free(l->tailText);
  l->tailText = strdup("Paris\nLondon\n");
  // Reset with 1 also empties the attached list and puts the tail text back to a single newline.
  WL_Reset(l, 1);
  EXPECT_EQ(l->dataSize, 0);
  EXPECT_EQ(l->wordCount, 0);
  EXPECT_EQ(l->dataCapacity, 0);
  EXPECT_STREQ(l->tailText, "\n");
  EXPECT_EQ(attached->dataSize, 0);
  EXPECT_EQ(RxFd(l, "ab", nullptr, nullptr, nullptr, 0), kWLLevelEnded);
  EXPECT_EQ(WdAd(l, "ab", e, nullptr, 0), 1);
  l->attachedList = nullptr;

  std::string text;
  WL_ReportAddError(&text, "zz", -8);
  WL_ReportAddError(&text, "zz", -5);
  // A non-negative result and a null buffer add nothing to the text.
  WL_ReportAddError(&text, "zz", 2);
  WL_ReportAddError(nullptr, "zz", -8);
  EXPECT_EQ(text, "Mot trop long : 'zz'\nDoublon grammatical 'zz'\n");
  std::string report;
  EXPECT_EQ(WdAd(l, "", e, &report, kWdAdReportErrors), -4);
  // With kWdAdReportErrors the empty word reports 30 spaces and then the error code.
  EXPECT_EQ(report, std::string("") + std::string(30, ' ') + " Erreur -4\n");
}

TEST_F(ListFixture, DamagedNodeDataIsNeverReadOutside) {
  WordList* l = Make();
  // Skip fields pointing past the end, entries running past it, a cut field.
  const std::vector<std::vector<uint8_t>> damaged = {
      {0x40 | A, 200, 0x80 | B, 9}, {0x80 | A, 0},          {0x40 | A, 0, 0xFF},
      {A, 0xC0 | B, 3, 9},          {0x40 | A, 0, 0, 0, 0},
  };
  const uint8_t e[] = {9};
  for (const auto& d : damaged) {
    Adopt(l, d);
    // Answers are ignored: searches, enumeration and adds must only stay inside each damaged
    // region.
    for (const char* w : {"a", "ab", "b", "a1", "abc"}) {
      RxFd(l, w, nullptr, nullptr, nullptr, 0);
      RxFd(l, w, nullptr, nullptr, nullptr, 0x100);
    }
    int count = 0;
    WL_ForEachEntry(l, l->data, l->data + l->dataSize, &count,
                    [](int32_t, const uint8_t*, void* a) { ++*static_cast<int*>(a); });
    WdAd(l, "abc", e, nullptr, 0);
    WdAd(l, "b", e, nullptr, 0);
  }
}

}  // namespace
