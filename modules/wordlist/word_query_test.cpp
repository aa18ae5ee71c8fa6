// Tests of the word-list queries: parsing, line forms, the default filter, callbacks and RdLi.
#include "modules/wordlist/word_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/wordlist/word_list_nodes.h"
#include "modules/wordlist/word_list_test_support.h"

namespace {

// Lines handed to the collecting callback, and what it answers.
struct Collected {
  // Text of each line that the default filter accepted, in the order the enumeration handed it on.
  std::vector<std::string> lines;
  // The flag argument that came with each accepted line. The 0xFD test compares this with {0, 1}.
  std::vector<int> flags;
  // Collect copies a record for every accepted line, but only the -HP test reads these records.
  std::vector<WordQueryEntryRecord> records;
  std::string stopAfter;  // answer `answer` when this line comes
  // Returned in place of the filter's result for the stopAfter line. Every run starts at 0 because
  // All, Lookup and run replace the whole struct.
  int32_t answer = 0;
};
// Collect is a plain function-pointer callback, so it reaches the fixture's state only through
// this pointer. SetUp sets it and TearDown clears it, so Collect must not run outside a fixture
// test.
Collected* g_collected = nullptr;

// Keeps the lines the default filter accepts.
int32_t Collect(char* line, int16_t flag, WordQuery* q) {
  // The library's own filter decides first. A zero answer drops the line unrecorded, so the tests
  // see exactly what the default filter passes on.
  int32_t accepted = WL_DefaultLineFilter(line, flag, q);
  if (!accepted) return 0;
  g_collected->lines.push_back(line);
  g_collected->flags.push_back(flag);
  WordQueryEntryRecord rec;
  // Assumes a WordQueryEntryRecord follows the line's terminator in the same buffer. The bytes are
  // copied in every query mode, not only in record mode.
  std::memcpy(&rec, line + std::strlen(line) + 1, sizeof rec);
  g_collected->records.push_back(rec);
  // The whole line text is compared, TAB and code text included, for example "wa\t/14 06 ". An
  // empty stopAfter never matches.
  if (!g_collected->stopAfter.empty() && g_collected->stopAfter == line) return g_collected->answer;
  return accepted;
}

// The list holds nine entries over eight words, and "walk" has two. The expected listings come
// back in word order (talk, wa, walk, ...), not in the order of the Add calls.
struct QueryFixture : ::testing::Test {
  void SetUp() override {
    wltest::InstallServices();
    g_collected = &collected;
    list = wltest::NewList(kWLTailText, 2, 1, 0x80, 31);
    Add("walk", {0x10, 0x01});
    Add("walk", {0x90, 0x01, 0xFF});
    Add("walks", {0x11, 0x02});
    Add("wall", {0x12, 0x03});
    Add("walker", {0x13, 0x04});
    Add("talk", {0x10, 0x05});
    Add("wa", {0x14, 0x06});
    Add("x1", {0x15, 0x07});
    Add("x2", {0x16, 0x08});
  }
  void TearDown() override {
    DiFr(list);
    DiFr(second);
    g_collected = nullptr;
  }
  // ASSERT_GT inside a void helper returns only from Add, so the test goes on running after a
  // failed add. The streamed word names the failing entry.
  void Add(const char* word, std::vector<uint8_t> entry, WordList* to = nullptr) {
    ASSERT_GT(WdAd(to ? to : list, word, entry.data(), nullptr, 0), 0) << word;
  }
  // Enumerates the whole list with the query; answers the lines.
  std::vector<std::string> All(const char* query, WordQueryCallback cb = Collect,
                               std::string* listing = nullptr, int32_t* hits = nullptr) {
    // The query takes the fixture's terminations and prefixText, so a test must set those before
    // calling All.
    WordQuery* q = InWLS(query, terminations, prefixText, nullptr, listing);
    EXPECT_NE(q, nullptr);
    // Reset after InWLS and before the walk, so lines from an earlier call never mix into this
    // result.
    collected = Collected{};
    char word[kWQWordBufferSize] = {};
    int32_t localHits = 0;
    // Walks all node data from its start to dataSize. The result is kept in last, which the tests
    // expect to be 1 when a walk finishes normally.
    last = WL_EnumerateEntries(q, list, second, word, list->data, list->data + list->dataSize,
                               hits ? hits : &localHits, cb);
    EnWLS(q);
    // When cb is nullptr, Collect never runs and this vector is empty. The text then reaches only
    // listing, as the listing tests use it.
    return collected.lines;
  }
  // RdLi takes a writable word buffer, so the word is copied into one of kWQWordBufferSize. strcpy
  // requires the word to be shorter than that buffer.
  std::vector<std::string> Lookup(const char* query, const char* word, int16_t options) {
    WordQuery* q = InWLS(query, terminations, prefixText, nullptr, nullptr);
    collected = Collected{};
    char buffer[kWQWordBufferSize];
    std::strcpy(buffer, word);
    int32_t hits = 0;
    RdLi(q, list, second, buffer, &hits, Collect, options);
    // Every line handed to Collect must count as exactly one hit.
    EXPECT_EQ(hits, static_cast<int32_t>(collected.lines.size()));
    EnWLS(q);
    return collected.lines;
  }
  // Freed by TearDown. A test that replaces list must free its replacement or restore the saved
  // pointer.
  WordList* list = nullptr;
  // Stays null unless a test builds a second list for code-1 entries. TearDown hands it to DiFr
  // either way.
  WordList* second = nullptr;
  const uint8_t* terminations = nullptr;
  const char* prefixText = nullptr;
  Collected collected;
  // Return value of the latest WL_EnumerateEntries call made by All.
  int16_t last = 0;
};

using Lines = std::vector<std::string>;

// Each row gives the fields InWLS derives from one query. A null query and an empty query both
// give codeLevel 2 with every other checked field 0.
TEST(WordQueryParse, EveryFormTheModuleUses) {
  wltest::InstallServices();
  // A non-null, all-zero table. With it, -T sets withTerminations; with a null table (the
  // "-C-I-L-P-J1f-T" query below) it stays 0.
  static const uint8_t terms[7 * 256] = {};
  struct Case {
    const char* query;
    int32_t mode;
    const char* pattern;
    char anchor;
    int32_t wordFirst, codesFirst, otherList, all;
    int16_t codeLevel, hexMode;
    int32_t withTerminations, skipMarked, extraOnly, fold;
  };
  // For example, "-X9" gives codeLevel 10, the same '9' - 0x2F rule as "-Xx", while "-XX" gives 3
  // and a bare "-X" gives 1. In "-Ba\\-b\\tc@" the escaped dash is kept and "\\t" becomes a TAB.
  // "-K" folds "\xC9t\xE9" to "ete", while without -K the upper-case first letter is only lowered.
  const Case cases[] = {
      {nullptr, 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"", 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-GE-X0-V-BWalk@-T-H/", 1, "walk", 0, 1, 0, 0, 1, 1, 0x40, 1, 1, 0, 0},
      {"-GE-X0-B\xC9t\xE9\t@-T", 1, "\xE9t\xE9\t", 0, 1, 0, 0, 1, 1, 2, 1, 0, 0, 0},
      {"-GE-X0-B.\t/4a@", 1, ".\t/4a", 0, 1, 0, 0, 1, 1, 2, 0, 0, 0, 0},
      {"-GE-X0-HH", 0, "", 0, 1, 0, 0, 1, 1, 0x10, 0, 0, 0, 0},
      {"-GE-X0-T-ZM", 0, "", 0, 1, 0, 0, 1, 1, 2, 1, 0, 2, 0},
      {"-GE", 0, "", 0, 1, 0, 0, 1, 0, 2, 0, 0, 0, 0},
      {"-B\xC9t\xE9@-K-T-D", 1, "ete", 0, 0, 0, 0, 1, 0, 2, 1, 0, 0, 1},
      {"-Bwalk_@", 1, "walk_", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-B.walk_@-GE-X0", 1, ".walk_", 0, 1, 0, 0, 1, 1, 2, 0, 0, 0, 0},
      {"-M/4a@-GE-X0", 2, "/4a", 0, 1, 0, 0, 1, 1, 2, 0, 0, 0, 0},
      {"-U1", 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-Bx+abc", 1, "abc", 'x', 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-Mx*abc-D", 2, "abc", 'x', 0, 0, 0, 1, 0, 2, 0, 0, 0, 0},
      {"-Ba\\-b\\tc@", 1, "a-b\tc", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-Ba-b@", 1, "a-b", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-Bab-GB", 1, "ab", 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0},
      {"-B@-GD", 0, "", 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0},
      {"-Eabc", 3, "abc", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"-X9", 0, "", 0, 0, 0, 0, 0, 10, 2, 0, 0, 0, 0},
      {"-XX", 0, "", 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0},
      {"-X-D", 0, "", 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0},
      {"-X", 0, "", 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0},
      {"-H", 0, "", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {"-H0", 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"-HP", 0, "", 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0},
      {"-Z", 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0},
      {"-Q-D", 0, "", 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0},
      {"--D", 0, "", 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0},
      {"-G", 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      // The arguments of -H, -X and -Z are taken as written; only option letters and the
      // letter after -G are upper-cased.
      {"-ge-gd", 0, "", 0, 1, 0, 1, 1, 0, 2, 0, 0, 0, 0},
      {"-Hh", 0, "", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {"-hH", 0, "", 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0},
      {"-Hp", 0, "", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {"-Xx", 0, "", 0, 0, 0, 0, 0, 'x' - 0x2F, 2, 0, 0, 0, 0},
      {"-xX", 0, "", 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0},
      {"-Zm", 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0},
      {"-zM", 0, "", 0, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0},
  };
  // Every row also expects descend to be 1.
  for (const Case& c : cases) {
    WordQuery* q = InWLS(c.query, terms, "prefix", nullptr, nullptr);
    ASSERT_NE(q, nullptr);
    const std::string name = c.query ? c.query : "(null)";
    EXPECT_EQ(q->mode, c.mode) << name;
    EXPECT_STREQ(q->patternText, c.pattern) << name;
    EXPECT_EQ(q->anchor[0], c.anchor) << name;
    EXPECT_EQ(q->formatWordFirst, c.wordFirst) << name;
    EXPECT_EQ(q->formatCodesFirst, c.codesFirst) << name;
    EXPECT_EQ(q->formatOtherList, c.otherList) << name;
    EXPECT_EQ(q->allEntries, c.all) << name;
    EXPECT_EQ(q->codeLevel, c.codeLevel) << name;
    EXPECT_EQ(q->hexMode, c.hexMode) << name;
    EXPECT_EQ(q->withTerminations, c.withTerminations) << name;
    EXPECT_EQ(q->skipMarked, c.skipMarked) << name;
    EXPECT_EQ(q->extraOnly, c.extraOnly) << name;
    EXPECT_EQ(q->foldPattern, c.fold) << name;
    EXPECT_EQ(q->descend, 1) << name;
    EnWLS(q);
  }
  // None of these options is given a terminations table, so -T leaves withTerminations at 0 here.
  // This query is released with fcPr rather than EnWLS.
  WordQuery* q = InWLS("-C-I-L-P-J1f-T", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(q->skipLeading, 1);
  EXPECT_EQ(q->reversed, 1);
  EXPECT_EQ(q->ignorePunctuation, 1);
  EXPECT_EQ(q->parenthesize, 1);
  EXPECT_EQ(q->specialForms, 0x1F01);
  EXPECT_EQ(q->withTerminations, 0);
  fcPr(q);
  // A pattern longer than its buffer is cut, never overrun.
  std::string longQuery = "-B" + std::string(600, 'a') + "@";
  // The 600-letter pattern must come back cut to exactly kWQMaxPattern characters.
  q = InWLS(longQuery.c_str(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::strlen(q->pattern), static_cast<size_t>(kWQMaxPattern));
  EnWLS(q);
}

// WL_FormatCodes on {4A, 01, FF}: level 2 gives "\t/4a 01 ff ", level 1 "\t/4a01:ff" and level 0
// "\t/4a01ff". Adding 0x1000 | 0x2000 replaces the leading "\t/" with "+". Under level 0x40, a
// code flagged kCodeExtraByte moves its next byte to the end after '_'. An output size of 6 keeps
// "\t/4a " and drops the later bytes whole.
TEST(WordQueryCodes, TextFormsAndLevels) {
  const uint8_t e[] = {0x4A, 0x01, 0xFF};
  char out[64];
  WL_FormatCodes(e, 3, nullptr, out, 2, sizeof out);
  EXPECT_STREQ(out, "\t/4a 01 ff ");
  WL_FormatCodes(e, 3, nullptr, out, 1, sizeof out);
  EXPECT_STREQ(out, "\t/4a01:ff");
  WL_FormatCodes(e, 3, nullptr, out, 0, sizeof out);
  EXPECT_STREQ(out, "\t/4a01ff");
  WL_FormatCodes(e, 3, nullptr, out, 0x1000 | 0x2000 | 2, sizeof out);
  EXPECT_STREQ(out, "+4a 01 ff ");
  uint8_t flags[256] = {};
  flags[0x4A] = kCodeExtraByte;
  const uint8_t four[] = {0x4A, 0x01, 0x02, 0x03};
  WL_FormatCodes(four, 4, flags, out, 0x40, sizeof out);
  EXPECT_STREQ(out, "\t/4a 02 03_01 ");
  WL_FormatCodes(four, 4, nullptr, out, 0x40, sizeof out);
  EXPECT_STREQ(out, "\t/4a 01 02 03 ");
  WL_FormatCodes(e, 3, nullptr, out, 2, 6);
  EXPECT_STREQ(out, "\t/4a ");

  struct Level {
    int16_t length, level, count;
  };
  // Each row is {length, level, expected count}. At level 2 only the code itself counts. In every
  // row the count stays within the length, for example {1, 10, 1} and {2, 8, 1}.
  const Level levels[] = {{6, 0, 6}, {6, 1, 6},  {6, 2, 1},  {6, 5, 4}, {6, 6, 6}, {6, 8, 3},
                          {6, 9, 4}, {6, 10, 5}, {1, 10, 1}, {2, 8, 1}, {3, 3, 2}};
  for (const Level& l : levels)
    EXPECT_EQ(WL_CodeCountForLevel(l.length, l.level), l.count) << l.length << " " << l.level;
}

// A TAB ending the pattern matches only at the word's end, so walker and walks are left out. Both
// walk entries come back with their codes, giving 2 hits and a normal result of 1.
TEST_F(QueryFixture, PatternWithTabAcceptsExactlyTheWordsLines) {
  std::string listing;
  int32_t hits = 0;
  Lines lines = All("-Bwalk\t@-GE-X0", nullptr, &listing, &hits);
  EXPECT_EQ(listing, "walk\t/10 01 \nwalk\t/90 01 ff \n");
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(last, 1);
  // Without the TAB every word starting with walk.
  listing.clear();
  All("-Bwalk@", nullptr, &listing);
  EXPECT_EQ(listing, "walk\nwalker\nwalks\n");
}

TEST_F(QueryFixture, LinesFollowTheQueryForm) {
  struct Case {
    const char* query;
    Lines lines;
  };
  // -X sets how many code bytes are shown: -X1 gives one byte, -X0 all of them. -GB puts the codes
  // before the word, so only "-M\twalks" finds walks there. -I reverses each word and -C drops its
  // first letter. -E matches nothing here, and an anchor before '+' or '*' narrows a -B or -M
  // pattern.
  const Case cases[] = {
      // Without -D, -GB or -GE only a word's first entry gives a line.
      {"", {"talk", "wa", "walk", "walker", "walks", "wall", "x1", "x2"}},
      {"-D-Bwalk@", {"walk", "walk", "walker", "walks"}},
      {"-GE-X9-Bwalk@", {"walk\t/10 ", "walk\t/90 01 ", "walker\t/13 ", "walks\t/11 "}},
      {"-GE-X1-Bwalk\t@", {"walk\t/10 ", "walk\t/90 "}},
      {"-GE-X0-Bwalk\t@", {"walk\t/10 01 ", "walk\t/90 01 ff "}},
      {"-GE-Bwalk\t@", {}},
      {"-GE-Bwalk@", {"walk", "walk", "walker", "walks"}},
      {"-GB-X0-Bwalks@", {}},
      {"-GB-X0-M\twalks@", {"/11 02 \twalks"}},
      {"-GE-X0-H-Mwalks@", {"walks\t/1102:"}},
      {"-GE-X0-H0-Bx@", {"x1\t/1507", "x2\t/1608"}},
      {"-GE-X0-I-Mklaw\t@",
       {"klaw\t/10 01 ", "klaw\t/90 01 ff ", "reklaw\t/13 04 ", "sklaw\t/11 02 "}},
      {"-C-Malk@", {"alk", "alk", "alker", "alks"}},
      {"-Mlk@", {"talk", "walk", "walker", "walks"}},
      {"-El@", {}},
      {"-Bl+k@", {"talk", "walk", "walker", "walks"}},
      {"-Ma*l@", {"talk", "walk", "walker", "walks", "wall"}},
      {"-Bq+z@", {}},
      {"-Bx1@", {"x1"}},
  };
  // Each query runs over the fixture list with Collect. The query text is printed on a mismatch.
  for (const Case& c : cases) EXPECT_EQ(All(c.query), c.lines) << c.query;
}

// Under -K, a pattern without the word's '-' fails until -L also ignores punctuation. A one-byte
// letter in a word matches both the two-letter pattern "coe" and itself. An upper-case pattern
// matches a lower-case word even without -K.
TEST_F(QueryFixture, PunctuationAndFolding) {
  Add("tr\xE9-sor", {0x17, 0x01});
  Add("c\x9Cur", {0x17, 0x02});
  EXPECT_EQ(All("-Btreso@-K"), Lines{});
  EXPECT_EQ(All("-Btre-so@-K"), Lines{"tr\xE9-sor"});
  EXPECT_EQ(All("-Btreso@-K-L"), Lines{"tr\xE9-sor"});
  EXPECT_EQ(All("-Bcoe@-K"), Lines{"c\x9Cur"});
  EXPECT_EQ(All("-Bc\x9C@-K"), Lines{"c\x9Cur"});
  EXPECT_EQ(All("-BTR\xC9@"), Lines{"tr\xE9-sor"});
}

// The table has 7 bytes per code. Code 0x10 appends "ing" directly, code 0x11 uses a sub-table at
// offset 4 of the prefix text, and code 0x12 points outside that text, so wall gets no
// termination.
TEST_F(QueryFixture, TerminationsFromTextAndPrefixSubTable) {
  static uint8_t terms[7 * 256] = {};
  std::memcpy(terms + 7 * 0x10, "ing", 4);
  std::memcpy(terms + 7 * 0x11, "\0_4", 4);     // sub-table at offset 4 of the prefix text
  std::memcpy(terms + 7 * 0x12, "\0_FFFF", 7);  // offset outside the prefix text
  terminations = terms;
  prefixText = "xxx/02es//01ed/02s/";
  EXPECT_EQ(All("-GE-X0-Bwal@-T"), (Lines{"walking\t/10 01 ", "walk\t/90 01 ff ", "walker\t/13 04 ",
                                          "walkss\t/11 02 ", "wall\t/12 03 "}));
  // -P puts each termination in parentheses. Without -GE or -D only each word's first entry gives
  // a line, so walk appears once.
  EXPECT_EQ(All("-Bwal@-T-P"), (Lines{"walk(ing)", "walker", "walks(s)", "wall"}));
  // Without a table -T turns terminations off.
  terminations = nullptr;
  EXPECT_EQ(All("-Bwalks@-T"), (Lines{"walks"}));
}

TEST_F(QueryFixture, CodeModesRawRecordExtraAndOtherList) {
  Lines raw = All("-GE-X0-HH-Bwalks@");
  ASSERT_EQ(raw.size(), 1u);
  // -HH writes the code bytes themselves after "\t/" instead of hex text.
  EXPECT_EQ(raw[0], std::string("walks\t/\x11\x02"));
  // Record mode: one line per node, with the count of entries from this one on.
  Lines rec = All("-GE-X0-HP-Bwalk@");
  EXPECT_EQ(rec, (Lines{"walk", "walker", "walks"}));
  // walk's first node reports two entries from here on and an entry length of -1. walker reports
  // one entry, two bytes long, starting with 0x13.
  EXPECT_EQ(collected.records[0].entryCount, 2);
  EXPECT_EQ(collected.records[0].entryLength, -1);
  EXPECT_EQ(collected.records[1].entryCount, 1);
  EXPECT_EQ(collected.records[1].entryLength, 2);
  EXPECT_EQ(collected.records[1].entry[0], 0x13);

  // Extra bytes: the last extraEntryLength bytes of each entry.
  WordList* saved = list;
  // A temporary list with one-byte entries. It is freed below and the fixture list restored, so
  // TearDown frees the original.
  list = wltest::NewList(0, 1, 0, 0, 31);
  list->ext.extraEntryLength = 1;
  Add("ab", {0x20, 0x41});
  // -Z shows only the extra byte as hex; -ZM shows it as the character "A".
  EXPECT_EQ(All("-GE-X0-Z"), Lines{"ab\t/41"});
  EXPECT_EQ(All("-GE-X0-ZM"), Lines{"ab\t/A"});
  DiFr(list);
  list = saved;

  // Entries of code 1 take their codes from the second list.
  second = wltest::NewList(0, 2, 0, 0, 31);
  // Two entries of code 1. walk has no match in the second list and gives "walk\t/00". wall gives
  // one line per entry it has in the second list, each with that entry's codes after "+".
  Add("wall", {0x01, 0x09});
  Add("walk", {0x01, 0x0A});
  Add("wall", {0x30, 0x31}, second);
  Add("wall", {0x32, 0x33}, second);
  EXPECT_EQ(
      All("-GE-X0-GD-Bwal@"),
      (Lines{"walk\t/00", "walk\t/10 01 ", "walk\t/90 01 ff ", "walker\t/13 04 ", "walks\t/11 02 ",
             "wall\t/01 09 +30 31 ", "wall\t/01 09 +32 33 ", "wall\t/12 03 "}));
}

TEST_F(QueryFixture, MarkedCodesSpecialFormsAndSkipMarked) {
  uint8_t flags[256] = {};
  flags[0x12] = kCodeMarked;
  list->codeFlags = flags;
  // Marking code 0x12 capitalizes wall's line, and the recorder sees the lower-case form once,
  // tagged "3:".
  EXPECT_EQ(All("-GE-X0-Bwall@"), Lines{"Wall\t/12 03 "});
  ASSERT_EQ(wltest::TheRecorder().recapitalized.size(), 1u);
  EXPECT_EQ(wltest::TheRecorder().recapitalized[0], "3:wall\t/12 03 ");
  EXPECT_EQ(All("-GB-X0-M\twall@"), Lines{"/12 03 \tWall"});
  // Before version 29 marks are not honoured.
  list->version = 28;
  // At version 28 the same query gives the unmarked, lower-case line.
  EXPECT_EQ(All("-GE-X0-Bwall@"), Lines{"wall\t/12 03 "});
  list->version = 31;

  // Every formatted entry is offered to the special-form test first.
  auto& modes = wltest::TheRecorder().specialFormModes;
  modes.clear();
  // -J asks with mode 0 for every entry, -J1 asks with mode 4, and without -J the test is never
  // asked.
  EXPECT_EQ(All("-GE-X0-J-Bwalks@"), Lines{"walks\t/11 02 "});
  EXPECT_FALSE(modes.empty());
  EXPECT_EQ(std::count(modes.begin(), modes.end(), 0), static_cast<long>(modes.size()));
  modes.clear();
  EXPECT_EQ(All("-GE-X0-J1-Bwalks@"), Lines{"walks\t/11 02 "});
  EXPECT_FALSE(modes.empty());
  EXPECT_EQ(std::count(modes.begin(), modes.end(), 4), static_cast<long>(modes.size()));
  modes.clear();
  EXPECT_EQ(All("-GE-X0-Bwalks@"), Lines{"walks\t/11 02 "});
  EXPECT_TRUE(modes.empty());

  // Entries from 0xFD with a non-zero second byte carry the callback flag.
  Add("zz", {0xFD, 0x01, 0x00});
  Add("zy", {0xFD, 0x00, 0x00});
  All("-Bz@");
  // zy comes first in word order. Only zz, whose entry has a non-zero second byte, carries flag 1.
  EXPECT_EQ(collected.lines, (Lines{"zy", "zz"}));
  EXPECT_EQ(collected.flags, (std::vector<int>{0, 1}));
  std::string listing;
  // -V leaves the flagged zz out of the listing.
  All("-Bz@-V", nullptr, &listing);
  EXPECT_EQ(listing, "zy\n");
}

TEST_F(QueryFixture, CallbackAnswersCloseLevels) {
  // Stop everything.
  collected = Collected{};
  WordQuery* q = InWLS("-GE-X0", nullptr, nullptr, nullptr, nullptr);
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  auto run = [&](const std::string& at, int32_t answer) {
    collected = Collected{};
    collected.stopAfter = at;
    collected.answer = answer;
    hits = 0;
    // Each run starts from an empty word, because the same query and word buffer are reused across
    // runs.
    q->wordLength = 0;
    return WL_EnumerateEntries(q, list, nullptr, word, list->data, list->data + list->dataSize,
                               &hits, Collect);
  };
  // kWQStopAll at wa ends the walk after two lines (talk, then wa), and the call returns
  // kWQStopped.
  EXPECT_EQ(run("wa\t/14 06 ", kWQStopAll), kWQStopped);
  EXPECT_EQ(collected.lines.back(), "wa\t/14 06 ");
  EXPECT_EQ(collected.lines.size(), 2u);
  // High half 3 at walker: the walk over walk's children (started at length 4) returns at
  // once; the walk that started at length 1 goes on with wall.
  EXPECT_EQ(run("walker\t/13 04 ", 3 << 16), 1);
  EXPECT_EQ(collected.lines,
            (Lines{"talk\t/10 05 ", "wa\t/14 06 ", "walk\t/10 01 ", "walk\t/90 01 ff ",
                   "walker\t/13 04 ", "wall\t/12 03 ", "x1\t/15 07 ", "x2\t/16 08 "}));
  EXPECT_EQ(hits, 7);  // the answer's low half 0 adds nothing
  // Below this call's depth: only the node's other entries are skipped.
  EXPECT_EQ(run("walk\t/10 01 ", 200 << 16), 1);
  // Eight of the nine lines come back: only walk's second entry is skipped.
  EXPECT_EQ(collected.lines.size(), 8u);
  EXPECT_EQ(q->callCount > 0, true);
  // The word length is back at 0 once the walk finishes.
  EXPECT_EQ(q->wordLength, 0);
  EnWLS(q);
}

TEST_F(QueryFixture, LookUpWithRdLi) {
  // With options 0, "Walks" finds itself and the words that are its prefixes (walk, wa), matched
  // regardless of case. For "walk" the longer words follow as well. Option 1 drops the longer
  // words, 1 | 4 also drops the shorter prefixes, and 2 keeps only the shorter prefixes.
  EXPECT_EQ(Lookup("-GE-X0", "Walks", 0),
            (Lines{"walks\t/11 02 ", "walk\t/10 01 ", "walk\t/90 01 ff ", "wa\t/14 06 "}));
  EXPECT_EQ(Lookup("-GE-X0", "walk", 0),
            (Lines{"walk\t/10 01 ", "walk\t/90 01 ff ", "walker\t/13 04 ", "walks\t/11 02 ",
                   "wa\t/14 06 "}));
  EXPECT_EQ(Lookup("-GE-X0", "walk", 1),
            (Lines{"walk\t/10 01 ", "walk\t/90 01 ff ", "wa\t/14 06 "}));
  EXPECT_EQ(Lookup("-GE-X0", "walk", 1 | 4), (Lines{"walk\t/10 01 ", "walk\t/90 01 ff "}));
  EXPECT_EQ(Lookup("-GE-X0", "walk", 2), (Lines{"wa\t/14 06 "}));
  // wal is not a word itself, so option 1 gives only its listed prefix wa.
  EXPECT_EQ(Lookup("-GE-X0", "wal", 1), (Lines{"wa\t/14 06 "}));
  EXPECT_EQ(Lookup("-GE-X0", "wal", 0),
            (Lines{"walk\t/10 01 ", "walk\t/90 01 ff ", "walker\t/13 04 ", "walks\t/11 02 ",
                   "wall\t/12 03 ", "wa\t/14 06 "}));
  EXPECT_EQ(Lookup("-GE-X0", "x1", 1), (Lines{"x1\t/15 07 ", "x2\t/16 08 "}));
  EXPECT_EQ(Lookup("-GE-X0", "zebra", 0), Lines{});
  // The query's own entry setting comes back.
  WordQuery* q = InWLS("", nullptr, nullptr, nullptr, nullptr);
  char w[kWQWordBufferSize] = "walk";
  // A null hit counter is accepted here.
  RdLi(q, list, nullptr, w, nullptr, Collect, 0);
  EXPECT_EQ(q->allEntries, 0);
  // The caller's word buffer comes back unchanged.
  EXPECT_STREQ(w, "walk");
  // An over-long word is refused without touching memory past the buffer.
  char big[kWQWordBufferSize];
  // No terminator anywhere in the buffer.
  std::memset(big, 'a', sizeof big);
  collected = Collected{};
  RdLi(q, list, nullptr, big, nullptr, Collect, 0);
  EXPECT_TRUE(collected.lines.empty());
  EnWLS(q);
}

TEST_F(QueryFixture, WordsLongerThanTheBufferAreNotListed) {
  // Node data written by hand: a chain of 300 letters with an entry, then a short word.
  std::vector<uint8_t> d;
  // A hand-built node chain of 300 letters ending in an entry, followed by a sibling word; the
  // skip field is made with WL_EncodeSkip.
  d.push_back(0x40 | 5);
  uint8_t field[5];
  int len = WL_EncodeSkip(300 - 1 + 2, field);
  d.insert(d.end(), field, field + len);
  for (int i = 0; i < 298; ++i) d.push_back(5);
  d.push_back(0x80 | 5);
  d.push_back(0x10);
  d.push_back(0x01);
  d.push_back(0x80 | 6);
  d.push_back(0x10);
  d.push_back(0x02);
  // The list's data is swapped with free and malloc, and size and capacity are both set to the new
  // byte count.
  free(list->data);
  list->data = static_cast<uint8_t*>(malloc(d.size()));
  std::copy(d.begin(), d.end(), list->data);
  list->dataSize = list->dataCapacity = static_cast<int32_t>(d.size());
  // Only the short word is listed, and the walk still finishes with result 1.
  EXPECT_EQ(All(""), Lines{"b"});
  EXPECT_EQ(last, 1);
}

TEST_F(QueryFixture, LinesLongerThanTheirBufferAreNotHandedOn) {
  // 85 code bytes make 257 characters of code text: with a one-letter word the line fits its
  // 271 characters, with a 20-letter word it would not.
  DiFr(list);
  // A list whose entries are 85 bytes long.
  list = wltest::NewList(0, 85, 0, 0, 31);
  std::vector<uint8_t> entry(85, 0x11);
  Add("abcdefghijklmnopqrst", entry);
  Add("b", entry);
  Lines lines = All("-GE-X0");
  ASSERT_EQ(lines.size(), 1u);
  // One letter plus 257 characters of code text.
  EXPECT_EQ(lines[0].size(), 258u);
  EXPECT_EQ(lines[0].substr(0, 7), "b\t/11 1");
  // With -X1 only one code byte is shown, so both lines fit.
  EXPECT_EQ(All("-GE-X1"), (Lines{"abcdefghijklmnopqrst\t/11 ", "b\t/11 "}));
}

}  // namespace

namespace {

TEST_F(QueryFixture, FirstLetterPruningLeavesTheLastSiblingsWordsAlone) {
  // x is the last top-level node: its children are walked in the same call, and b (with a
  // sibling after it) must not be taken for a first letter.
  Add("xb", {0x17, 0x01});
  Add("xbc", {0x17, 0x02});
  Add("xc", {0x17, 0x03});
  // The pattern xb gives xb and its child xbc, but not xc.
  EXPECT_EQ(All("-Bxb@"), (Lines{"xb", "xbc"}));
  EXPECT_EQ(All("-Bxbc@"), (Lines{"xbc"}));
  // Pruning under x leaves the earlier top-level words unchanged.
  EXPECT_EQ(All("-Bwal@"), (Lines{"walk", "walker", "walks", "wall"}));
}

TEST_F(QueryFixture, OtherListCodesComeBeforeTheExtraPart) {
  DiFr(list);
  list = wltest::NewList(0, 2, 0, 0, 31);
  list->ext.extraEntryLength = 1;
  // Code 1 with extra byte 0x41; "ac" has code 5.
  Add("ab", {0x01, 0x02, 0x41});
  Add("ac", {0x05, 0x06, 0x42});
  second = wltest::NewList(0, 2, 0, 0, 31);
  Add("ab", {0x30, 0x31}, second);
  // For ab, the extra byte 41 appears with ab's own codes, ahead of the "+30 31 " taken from the
  // second list. ac shows only its extra byte.
  EXPECT_EQ(All("-GE-GD-X0-Z"), (Lines{"ab\t/01 02 41 +30 31 ", "ac\t/42"}));
}

}  // namespace
