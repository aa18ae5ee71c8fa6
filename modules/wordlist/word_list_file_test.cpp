// Tests of the word-list file image: round trips, tables and tail text in Mac OS Roman,
// chained and old-format lists, damaged files.
#include "modules/wordlist/word_list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/wordlist/word_list_test_support.h"

namespace {

namespace fs = std::filesystem;

// Each test gets fresh services and its own temporary directory. Lists passed to Keep, or returned
// by Read, are freed in TearDown.
struct FileFixture : ::testing::Test {
  void SetUp() override {
    wltest::InstallServices();
    // mkdtemp() replaces the trailing XXXXXX in place and returns null on failure.
    char tmpl[] = "/tmp/wlfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // Lists reachable only through chainedList are not kept separately; the chain test notes they
    // are freed with their first list.
    for (WordList* l : lists) DiFr(l);
    fs::remove_all(dir);
  }
  WordList* Keep(WordList* l) {
    lists.push_back(l);
    return l;
  }
  // Builds a version 31 list with base length 2, increment 1 and mask 0x80, so it is not marked
  // old format when read back. It holds three words with entries beginning 0x10 and 0x90.
  WordList* Sample(uint8_t flags = 0) {
    WordList* l = Keep(wltest::NewList(flags, 2, 1, 0x80, 31));
    const uint8_t e1[] = {0x10, 1}, e2[] = {0x90, 2, 3};
    EXPECT_GT(WdAd(l, "walk", e1, nullptr, 0), 0);
    EXPECT_GT(WdAd(l, "walks", e2, nullptr, 0), 0);
    EXPECT_GT(WdAd(l, "wall", e1, nullptr, 0), 0);
    return l;
  }
  std::vector<uint8_t> Write(WordList* l) {
    WordListMemoryStream m;
    // The argument order is file, list, path, offset; offset 0 writes at the start of the empty
    // memory stream.
    EXPECT_EQ(WL_WriteFile({&m, l, nullptr, 0}), 0);
    return m.bytes();
  }
  WordList* Read(const std::vector<uint8_t>& bytes, int16_t& error, int16_t minVersion = 28,
                 int32_t* consumed = nullptr) {
    WordListMemoryStream m(bytes.data(), bytes.size());
    WordList* l = WL_ReadFile({&m, nullptr, 0, minVersion, consumed, &error});
    if (l) lists.push_back(l);
    return l;
  }
  std::string dir;
  std::vector<WordList*> lists;
};

TEST_F(FileFixture, PlainListIsHeaderAndNodeDataBigEndian) {
  WordList* l = Sample();
  std::vector<uint8_t> bytes = Write(l);
  ASSERT_EQ(bytes.size(), 14u + static_cast<size_t>(l->dataSize));
  // The header bytes are version 0 31, increment 1, base 2, mask 0x80, flags 0, word count 3, then
  // the data size. The size fits the last byte only while it is below 256.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14)),
            (std::vector<uint8_t>{0, 31, 1, 2, 0x80, 0, 0, 0, 0, 3, 0, 0, 0,
                                  static_cast<uint8_t>(l->dataSize)}));
  EXPECT_TRUE(std::equal(l->data, l->data + l->dataSize, bytes.begin() + 14));
  int16_t error = -1;
  int32_t consumed = 0;
  WordList* r = Read(bytes, error, 28, &consumed);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(error, 0);
  // consumed covers the whole image: 14 header bytes plus the data.
  EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(r->wordCount, 3);
  EXPECT_EQ(r->dataCapacity, r->dataSize);
  EXPECT_EQ(r->entryLengthTable[0x90], 3);
  // The lexicon gives a read list its tables.
  r->charToCode = wltest::TestAlphabet().charToCode;
  r->codeToChar = wltest::TestAlphabet().codeToChar;
  EXPECT_EQ(RxFd(r, "walks", nullptr, nullptr, nullptr, 0), 6);
  // The first add reallocates.
  const uint8_t e[] = {0x10, 1};
  EXPECT_GT(WdAd(r, "wallet", e, nullptr, 0), 0);
  EXPECT_EQ(RxFd(r, "wallet", nullptr, nullptr, nullptr, 0), 6);
}

// An empty list with an extended header is 14 + 16 = 30 bytes and has no node data.
TEST_F(FileFixture, EmptyListAndExtendedHeader) {
  WordList* l = Keep(wltest::NewList(kWLExtHeader, 1));
  l->ext = {2, 0xAB, -3, 1234567, -5, 0x01020304};
  std::vector<uint8_t> bytes = Write(l);
  ASSERT_EQ(bytes.size(), 30u);
  // Traced: 2, 0xAB, then -3 as FF FD, 1234567 as 00 12 D6 87, -5 as FF FF FF FB, and 0x01020304
  // as 01 02 03 04.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 14, bytes.end())),
            (std::vector<uint8_t>{2, 0xAB, 0xFF, 0xFD, 0, 0x12, 0xD6, 0x87, 0xFF, 0xFF, 0xFF, 0xFB,
                                  1, 2, 3, 4}));
  int16_t error = -1;
  WordList* r = Read(bytes, error);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->dataSize, 0);
  // Even with a data size of 0, the reader allocates one byte, so data is not null.
  ASSERT_NE(r->data, nullptr);
  EXPECT_EQ(r->ext.extraEntryLength, 2);
  EXPECT_EQ(r->ext.extWord, -3);
  EXPECT_EQ(r->ext.buildNumber, 1234567);
  EXPECT_EQ(r->ext.extLong1, -5);
  EXPECT_EQ(r->ext.extLong2, 0x01020304);
  EXPECT_EQ(r->entryLengthTable[1], 1);
  EXPECT_EQ(WL_EntryLength(r, bytes.data() + 14, r->entryLengthTable, nullptr), 3);
}

TEST_F(FileFixture, OwnTablesAreConvertedAndWrittenBackAsRead) {
  // A created list with own tables has none read from a file: refused.
  uint8_t* block = static_cast<uint8_t*>(std::calloc(640, 1));
  WordList* created = Keep(DiCr(block + 256, block, 0, 1, 0, kWLOwnTables, 31, nullptr));
  WordListMemoryStream m;
  EXPECT_EQ(WL_WriteFile({&m, created, nullptr, 0}), kWLWriteTablesNotRead);
  EXPECT_EQ(m.bytes().size(), 0u);

  // A file whose tables hold e-acute at its Mac OS Roman byte 0x8E.
  std::vector<uint8_t> bytes = {0, 31, 0, 1, 0, kWLOwnTables, 0, 0, 0, 1, 0, 0, 0, 2, 0x80 | 7, 9};
  std::vector<uint8_t> tables(320, 0);
  // These are the raw Mac tables: 'a' has code 5 and Mac byte 0x8E has code 7, with the reverse
  // entries at 256 + code.
  tables['a'] = 5;
  tables[0x8E] = 7;
  tables[256 + 5] = 'a';
  tables[256 + 7] = 0x8E;
  tables[0xE9] = 6;  // Mac E-grave, whose code has no character: dropped
  bytes.insert(bytes.end(), tables.begin(), tables.end());
  int16_t error = -1;
  WordList* r = Read(bytes, error);
  ASSERT_NE(r, nullptr) << error;
  EXPECT_EQ(r->flags, kWLOwnTables | kWLTablesRead);
  // After conversion, code 7 sits at Windows byte 0xE9, and the Mac slot 0x8E is cleared.
  EXPECT_EQ(r->charToCode[0xE9], 7);
  EXPECT_EQ(r->charToCode[0x8E], 0);
  EXPECT_EQ(r->charToCode[0xC8], 0);
  EXPECT_EQ(r->charToCode[static_cast<uint8_t>('a')], 5);
  EXPECT_EQ(r->codeToChar[7], 0xE9);
  EXPECT_EQ(r->codeToChar[5], 'a');
  EXPECT_EQ(RxFd(r, "\xE9", nullptr, nullptr, nullptr, 0), 6);
  // Written back: the bytes as read, not the working tables.
  std::vector<uint8_t> again = Write(r);
  std::vector<uint8_t> expected = bytes;
  expected[5] = kWLOwnTables | kWLTablesRead;
  EXPECT_EQ(again, expected);
}

TEST_F(FileFixture, TailTextIsMacRomanOnDiskAndWindowsInMemory) {
  WordList* l = Sample(kWLTailText);
  free(l->tailText);
  // Eleven bytes of Windows-1252 text, with é and è.
  l->tailText = strdup("Caf\xE9\nEl\xE8ve\n");
  std::vector<uint8_t> bytes = Write(l);
  const size_t tailAt = 14 + static_cast<size_t>(l->dataSize);
  ASSERT_EQ(bytes.size(), tailAt + 4 + 11);
  // On disk: the length 00 00 00 0B, then the text with é and è stored as Mac bytes 0x8E and 0x8F.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + static_cast<long>(tailAt), bytes.end())),
            (std::vector<uint8_t>{0, 0, 0, 11, 'C', 'a', 'f', 0x8E, '\n', 'E', 'l', 0x8F, 'v', 'e',
                                  '\n'}));
  // The writer translated a copy, so the list's own text is unchanged.
  EXPECT_STREQ(l->tailText, "Caf\xE9\nEl\xE8ve\n");
  int16_t error = -1;
  WordList* r = Read(bytes, error);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->tailText, "Caf\xE9\nEl\xE8ve\n");
}

TEST_F(FileFixture, ChainedListsAndReadingAtTheCurrentPosition) {
  WordList* first = Sample(kWLChained);
  WordList* second = wltest::NewList(kWLTailText, 1);
  const uint8_t e[] = {7};
  WdAd(second, "zebra", e, nullptr, 0);
  first->chainedList = second;  // freed with first
  // A chain flag without a list is dropped before writing.
  WordList* lone = Keep(wltest::NewList(kWLChained, 1));

  const std::string path = dir + "/lists.bin";
  // Offset -1 with a path appends at the file's end; the first call creates the file empty.
  ASSERT_EQ(WL_WriteFile({nullptr, first, path.c_str(), -1}), 0);
  ASSERT_EQ(WL_WriteFile({nullptr, lone, path.c_str(), -1}), 0);
  EXPECT_EQ(lone->flags & kWLChained, 0);
  const auto fileSize = fs::file_size(path);
  // The file holds the first image, then the second with its 4-byte tail length and one text byte,
  // then lone's 14 bytes with no data.
  EXPECT_EQ(fileSize, (14u + first->dataSize) + (14u + second->dataSize + 4 + 1) + 14u);

  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  WordListFdStream f(fd);
  int16_t error = -1;
  int32_t consumed = 0;
  // Reading from offset 0 takes the chain and stops after the second list, so lone's 14 bytes are
  // left.
  WordList* r = Keep(WL_ReadFile({&f, nullptr, 0, 28, &consumed, &error}));
  ASSERT_NE(r, nullptr) << error;
  ASSERT_NE(r->chainedList, nullptr);
  r->chainedList->charToCode = wltest::TestAlphabet().charToCode;
  EXPECT_EQ(RxFd(r->chainedList, "zebra", nullptr, nullptr, nullptr, 0), 6);
  EXPECT_STREQ(r->chainedList->tailText, "\n");
  EXPECT_EQ(consumed, static_cast<int32_t>(fileSize - 14));
  // The next list follows at the current position.
  WordList* next = Keep(WL_ReadFile({&f, nullptr, -1, 28, &consumed, &error}));
  ASSERT_NE(next, nullptr) << error;
  // WL_ReadFile zeroes bytesRead on entry, so only lone's 14 bytes are counted here.
  EXPECT_EQ(consumed, 14);
  EXPECT_EQ(WL_ReadFile({&f, nullptr, -1, 28, &consumed, &error}), nullptr);
  // At the end of the file the header read gets no bytes, which gives kWLReadHeaderEmpty rather
  // than kWLReadHeader.
  EXPECT_EQ(error, kWLReadHeaderEmpty);
  ::close(fd);

  // By path at an offset.
  WordList* byPath = Keep(WL_ReadFile(
      {nullptr, path.c_str(), static_cast<int32_t>(fileSize - 14), 28, nullptr, &error}));
  ASSERT_NE(byPath, nullptr);
  EXPECT_EQ(byPath->dataSize, 0);
}

TEST_F(FileFixture, OldFormatListsAndMinimumVersion) {
  struct Case {
    int16_t version;
    int8_t base, increment;
    uint8_t mask, flags;
    bool old;
  };
  // Case by case: 28 with mask 0x80 and 30 with mask 0x40 are old format. Version 31, base 1, mask
  // 0x20, increment 0 and an extended header each break one condition.
  const Case cases[] = {
      {28, 2, 1, 0x80, 0, true},
      {30, 2, 1, 0x40, 0, true},
      {31, 2, 1, 0x80, 0, false},
      {28, 1, 1, 0x80, 0, false},
      {28, 2, 1, 0x20, 0, false},
      {28, 2, 0, 0x80, 0, false},
      {28, 2, 1, 0x80, kWLExtHeader, false},
  };
  for (const Case& c : cases) {
    WordList* l = Keep(wltest::NewList(c.flags, c.base, c.increment, c.mask, c.version));
    // The value is set on every list, but it reaches the file only in the case with kWLExtHeader,
    // so the other cases read it back as 0.
    l->ext.extraEntryLength = 1;
    int16_t error = -1;
    WordList* r = Read(Write(l), error);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((r->flags & kWLOldFormat) != 0, c.old) << c.version << " " << int(c.mask);
  }
  // Version 27 is below the default minVersion of 28.
  WordList* l = Keep(wltest::NewList(0, 1, 0, 0, 27));
  int16_t error = -1;
  EXPECT_EQ(Read(Write(l), error), nullptr);
  EXPECT_EQ(error, kWLReadTooOld);
}

TEST_F(FileFixture, DamagedFilesGiveTheirCodes) {
  WordList* l = Sample(kWLExtHeader | kWLTailText | kWLChained);
  WordList* second = wltest::NewList(0, 1);
  const uint8_t e[] = {7};
  WdAd(second, "zebra", e, nullptr, 0);
  l->chainedList = second;
  std::vector<uint8_t> full = Write(l);
  // The ext header ends the fixed part at 30 bytes. The tail field starts after the data, and the
  // chained image starts after the 4-byte length and one text byte.
  const size_t data = 30, tail = data + static_cast<size_t>(l->dataSize), chain = tail + 4 + 1;
  ASSERT_EQ(full.size(), chain + 14 + static_cast<size_t>(second->dataSize));

  // Every cut of the file fails with the code of the part it cuts.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(cut));
    int16_t expected;
    // A cut inside the data, or anywhere after it, leaves the header's size larger than the bytes
    // left, so it fails at that size check. Every cut inside the chained image is reported as
    // kWLReadChained.
    if (cut == 0)
      expected = kWLReadHeaderEmpty;
    else if (cut < 14)
      expected = kWLReadHeader;
    else if (cut < data)
      expected = kWLReadExtHeader;
    else if (cut < tail)
      expected = kWLReadData;  // the size in the header exceeds the bytes left
    else if (cut < tail + 4)
      expected = kWLReadTailLength;
    else if (cut < chain)
      expected = kWLReadTail;
    else
      expected = kWLReadChained;
    int16_t error = -1;
    EXPECT_EQ(Read(bytes, error), nullptr) << cut;
    EXPECT_EQ(error, expected) << cut;
  }

  struct Patch {
    size_t at;
    std::vector<uint8_t> bytes;
    int16_t expected;
  };
  // Offset 10 is the first list's data size, tail is its tail length, and chain + 10 is the second
  // list's data size.
  const Patch patches[] = {
      {10, {0x7F, 0xFF, 0xFF, 0xFF}, kWLReadData},    // data size far beyond the file
      {10, {0xFF, 0xFF, 0xFF, 0xF0}, kWLReadData},    // negative data size
      {tail, {0x7F, 0, 0, 0}, kWLReadTail},           // tail length beyond the file
      {tail, {0x80, 0, 0, 0}, kWLReadTail},           // negative tail length
      {chain + 10, {0x10, 0, 0, 0}, kWLReadChained},  // chained list's data size
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bytes = full;
    std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + static_cast<long>(p.at));
    int16_t error = -1;
    EXPECT_EQ(Read(bytes, error), nullptr) << p.at;
    EXPECT_EQ(error, p.expected) << p.at;
  }

  // Tables cut short, or absent.
  std::vector<uint8_t> tables = {0, 31, 0, 1, 0, kWLOwnTables, 0, 0, 0, 0, 0, 0, 0, 0};
  int16_t error = -1;
  EXPECT_EQ(Read(tables, error), nullptr);
  EXPECT_EQ(error, kWLReadTablesEmpty);
  tables.resize(14 + 100);
  EXPECT_EQ(Read(tables, error), nullptr);
  EXPECT_EQ(error, kWLReadTables);

  // An offset past the end, a missing file, a file that cannot be created.
  EXPECT_EQ(WL_ReadFile({nullptr, (dir + "/none").c_str(), 0, 28, nullptr, &error}), nullptr);
  EXPECT_EQ(error, kWLReadOpen);
  WordListMemoryStream m(full.data(), full.size());
  // One byte past a memory stream's size is refused by the reader's size check.
  EXPECT_EQ(WL_ReadFile({&m, nullptr, static_cast<int32_t>(full.size() + 1), 28, nullptr, &error}),
            nullptr);
  EXPECT_EQ(error, kWLReadSeek);
  // A path inside a directory that does not exist cannot be opened, which gives kWLWriteOpen.
  EXPECT_EQ(WL_WriteFile({nullptr, l, (dir + "/no/such/dir").c_str(), 0}), kWLWriteOpen);
}

// A file whose node data is damaged still reads (its sizes fit); using it stays in bounds.
TEST_F(FileFixture, DamagedNodeDataFixtureIsSafeToUse) {
  // BREV_TESTDATA names the directory holding the fixture file, and the test fails when it is
  // unset.
  const char* root = std::getenv("BREV_TESTDATA");
  ASSERT_NE(root, nullptr);
  int16_t error = -1;
  WordList* l = Keep(WL_ReadFile(
      {nullptr, (std::string(root) + "/damaged_skip.wl").c_str(), 0, 28, nullptr, &error}));
  ASSERT_NE(l, nullptr) << error;
  l->charToCode = wltest::TestAlphabet().charToCode;
  l->codeToChar = wltest::TestAlphabet().codeToChar;
  // The lookups run only to exercise the damaged data; their results are not checked.
  for (const char* w : {"a", "ab", "abc", "b", "b1"}) RxFd(l, w, nullptr, nullptr, nullptr, 0);
  const uint8_t e[] = {1};
  EXPECT_EQ(WdAd(l, "abc", e, nullptr, 0), -2);
  int count = 0;
  // The callback counts the entries visited, and the count must not exceed the data size.
  WL_ForEachEntry(l, l->data, l->data + l->dataSize, &count,
                  [](int32_t, const uint8_t*, void* a) { ++*static_cast<int*>(a); });
  EXPECT_LE(count, l->dataSize);
}

}  // namespace
