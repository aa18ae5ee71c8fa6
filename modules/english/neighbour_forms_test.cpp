/*
 * Tests MORPH_NeighbourPosition and MORPH_NeighbourForms against a neighbour index built by hand.
 * IndexData encodes entries of words through the dictionary's charToCode table. It marks the first
 * byte of each entry and the last byte of each word, and puts a separator after separated words.
 * Block puts a two-byte version and a four-byte big-endian size in front of that data. The fixture
 * fills the main list, and SetIndex installs a block as the descriptor's taggedChain; Position and
 * Offset express a found entry as a byte offset. The derived fixture writes a lexicon file into a
 * temporary folder and answers the naming callback, so the index comes from that file.
 */
#include "modules/english/neighbour_forms.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "modules/english/dict_naming.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/morph_forms_test_support.h"

namespace {

using mftest::Dict;
namespace fs = std::filesystem;

// One word of an index entry, and whether a separator follows it.
struct IndexWord {
  // Plain text; IndexData turns each character into one code and each digit into two.
  std::string word;
  // When true a kNeighbourSeparator byte follows the word's codes, also between words of one
  // entry; the fixture's 'wal' is written without one as the last word of its entry.
  bool separated;
};
using IndexEntry = std::vector<IndexWord>;

// List code of an index byte in version 1.
uint8_t Version1Code(uint8_t code) {
  // Code 1 moves to kNeighbourV1FirstCode, and codes 2 to kNeighbourV1LastShifted + 1 each move
  // down by one (code 2 becomes 1); every other code passes unchanged, so one byte always maps to
  // one byte.
  if (code == 1) return kNeighbourV1FirstCode;
  if (code >= 2 && code <= kNeighbourV1LastShifted + 1) return static_cast<uint8_t>(code - 1);
  return code;
}

// Entries are written back to back, with no byte between them; only the start flag on an entry's
// first byte marks where it begins, which is what lets Offset measure an entry's position as the
// length of the entries before it.
std::vector<uint8_t> IndexData(const DictDescriptor* d, const std::vector<IndexEntry>& entries,
                               int16_t version) {
  std::vector<uint8_t> data;
  for (const IndexEntry& entry : entries) {
    bool first = true;
    for (const IndexWord& w : entry) {
      std::vector<uint8_t> codes;
      for (unsigned char c : w.word) {
        if (c >= '0' && c <= '9') {
          // A digit takes two codes: the escape's code, then the code of the character 49 above
          // the digit, so '3' (51) is written as the escape code and then the code of 'd' (100).
          codes.push_back(d->charToCode[kDigitEscape]);
          codes.push_back(d->charToCode[static_cast<uint8_t>(c + 49)]);
        } else {
          codes.push_back(d->charToCode[c]);
        }
      }
      for (size_t i = 0; i < codes.size(); ++i) {
        // The version-1 mapping is applied before the flag bits are ORed in, so the flags sit on
        // the shifted code.
        uint8_t b = version == kNeighbourV1 ? Version1Code(codes[i]) : codes[i];
        // first is cleared after the entry's first byte, so later words of the same entry carry no
        // start flag.
        if (first) b |= kNeighbourEntryStart;
        // A one-code word gets the start and end flags on the same byte.
        if (i + 1 == codes.size()) b |= kNeighbourWordEnd;
        data.push_back(b);
        first = false;
      }
      if (w.separated) data.push_back(kNeighbourSeparator);
    }
  }
  return data;
}

// Six head bytes (the version's high and low byte, then the size from the highest byte down),
// followed by the data unchanged.
std::vector<uint8_t> Block(int16_t version, const std::vector<uint8_t>& data, uint32_t size) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version),
                            static_cast<uint8_t>(size >> 24),   static_cast<uint8_t>(size >> 16),
                            static_cast<uint8_t>(size >> 8),    static_cast<uint8_t>(size)};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

class NeighbourFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mftest::InstallTextBuffers();
    d_ = dict_.d();
    // The dialect test changes this to 0 before it builds its index.
    d_->dialect = 3;
    WordList* m = dict_.List(&DictDescriptor::mainList);
    // All words get the same code bytes {0x41, 0}; 'walker' and '.hat' have no default entry,
    // 'walker' being reached only through the entry that ends with 'wal'.
    for (const char* w :
         {"apple", "apply", "apricot", "banana", "walk", "walker", "well-known", "mp3", ".hat"})
      Dict::Add(m, w, {0x41, 0});
    // Seven entries, numbered 0 to 6 by the tests; entry 4 holds 'walk' and then the unseparated
    // 'wal'.
    entries_ = {{{"apple", true}},
                {{"apply", true}},
                {{"apricot", true}},
                {{"banana", true}},
                {{"walk", true}, {"wal", false}},
                {{"well-known", true}},
                {{"mp3", true}}};
  }
  void TearDown() override { DICT_FreeTable(); }

  // Any earlier chain is freed first, so calling this twice (as the version loop does) leaves one
  // block; malloc matches the free used here on replacement.
  void SetIndex(int16_t version) {
    std::vector<uint8_t> data = IndexData(d_, entries_, version);
    std::vector<uint8_t> block = Block(version, data, static_cast<uint32_t>(data.size()));
    std::free(d_->taggedChain);
    d_->taggedChain = static_cast<uint8_t*>(std::malloc(block.size()));
    std::memcpy(d_->taggedChain, block.data(), block.size());
  }
  // Passes the bare index data, without Block's head, and the descriptor's own code tables; the
  // version defaults to 2.
  int32_t Position(const char* word, int16_t version = 2) {
    std::vector<uint8_t> data = IndexData(d_, entries_, version);
    return MORPH_NeighbourPosition(d_, word, version, data.data(),
                                   static_cast<int32_t>(data.size()), d_->codeToChar,
                                   d_->charToCode);
  }
  // The byte offset of an entry is the encoded length of all entries before it; version 2 serves
  // for both versions because Version1Code never changes a length.
  int32_t Offset(size_t entry) {
    std::vector<IndexEntry> before(entries_.begin(), entries_.begin() + entry);
    return static_cast<int32_t>(IndexData(d_, before, 2).size());
  }
  // The words of the lines written, and their number as answered.
  std::pair<int32_t, std::vector<std::string>> Forms(const char* word, int32_t count,
                                                     int16_t mode = 0) {
    // The returned count must equal the number of words read back from the written text; both are
    // returned.
    entest::Buffer out;
    int32_t n = MORPH_NeighbourForms(d_, word, count, &out.tb, mode);
    std::vector<std::string> words = mftest::Words(out.Text());
    EXPECT_EQ(n, static_cast<int32_t>(words.size())) << out.Text();
    return {n, words};
  }

  Dict dict_;
  DictDescriptor* d_ = nullptr;
  std::vector<IndexEntry> entries_;
};

TEST_F(NeighbourFormsTest, TheBestEntrySharesTheLongestStart) {
  // Appended as entry 7, after the seven defaults, in this test only.
  entries_.push_back({{".hat", true}});
  const struct {
    const char* word;
    int entry;
  } cases[] = {
      {"applz", 0},  // apple and apply agree on four codes: the first wins
      {"apr", 2},        {"banana", 3}, {"zzz", 0},  // nothing agrees: the first entry
      {"well+known", 5},                             // '+' and '-' agree
      {"'walker", 4},                                // from the first letter
      {"x.hat", 0},                   // '.' counts only right before a first letter h
      {".hat", 7},       {"mp3", 6},  // digits through the escape code
  };
  // Both sides are byte offsets, so a case that picks a different entry shows a different offset.
  for (const auto& c : cases) EXPECT_EQ(Position(c.word), Offset(c.entry)) << c.word;
  const std::string tooLong(101, 'a');
  // An empty word, one of digits only, one of hyphens only and one of 101 letters each give -1.
  for (const char* none : {"", "123", "--", tooLong.c_str()}) EXPECT_EQ(Position(none), -1) << none;
  // Version-1 data has the same entry lengths, so the version-2 Offset still locates apricot's
  // entry.
  EXPECT_EQ(Position("apr", kNeighbourV1), Offset(2));
}

TEST_F(NeighbourFormsTest, TheWalkGoesBackAndForthFromTheBestEntry) {
  SetIndex(2);
  // A count of 1 is expected to give three lines: apricot's entry, then the entry just before it,
  // then the one just after it.
  auto [n, words] = Forms("apr", 1);
  EXPECT_EQ(words, (std::vector<std::string>{"apricot", "apply", "banana"}));
}

// Each entry is read once, and the walk ends when both directions are spent.
TEST_F(NeighbourFormsTest, EveryEntryIsReadOnceWhenMoreFormsAreAskedThanTheIndexHolds) {
  // The same words are expected from both index versions, each installed in turn over the previous
  // block.
  for (int16_t version : {int16_t{2}, kNeighbourV1}) {
    SetIndex(version);
    auto [n, words] = Forms("apr", 100);
    // walk is separated: only its own lines; wal ends its entry: every word it begins.
    EXPECT_EQ(words, (std::vector<std::string>{"apricot", "apply", "banana", "apple", "walk",
                                               "walk", "walker", "well-known", "mp3"}))
        << "version " << version;
  }
}

TEST_F(NeighbourFormsTest, OtherDialectsAskForTheirFormsToo) {
  d_->dialect = 0;
  SetIndex(2);
  for (int16_t mode : {int16_t{0}, int16_t{kNeighbourSpecialForms}}) {
    // Count 1 gives well-known's entry, then the entry before it, whose 'walk' and 'wal' give
    // walk, walk and walker, then the entry after it.
    auto [n, words] = Forms("well-known", 1, mode);
    EXPECT_EQ(words, (std::vector<std::string>{"well-known", "walk", "walk", "walker", "mp3"}));
  }
}

TEST_F(NeighbourFormsTest, NoIndexOrNoLetterGivesNoLines) {
  // No chain has been installed yet, so no lines come back.
  EXPECT_EQ(Forms("apple", 3).first, 0);
  SetIndex(2);
  EXPECT_EQ(Forms("123", 3).first, 0);
  // A null descriptor or a null word gives 0 before any output is touched, which is why the output
  // may be null here.
  EXPECT_EQ(MORPH_NeighbourForms(nullptr, "apple", 3, nullptr, 0), 0);
  EXPECT_EQ(MORPH_NeighbourForms(d_, nullptr, 3, nullptr, 0), 0);
}

// A dictionary that keeps no index reads it from its file, named by its owner.
class NeighbourFormsFromFileTest : public NeighbourFormsTest {
 protected:
  // Length of the engine header that ReadHeader reports and that WriteFile fills with 'H' bytes.
  static constexpr int kHeader = 16;
  static int32_t ReadHeader(const SysPath*) { return kHeader; }
  // A plain function serves as the host callback, so the folder and name it answers live in static
  // members. Any code other than kDictNamingCallbackCode, and any other selector, gives 0, as does
  // kNameLexicon while name_ is empty; that is how a test has the naming service name no file.
  static intptr_t Names(int32_t code, int32_t selector, void* argument) {
    char* buffer = static_cast<char*>(argument);
    if (code != kDictNamingCallbackCode) return 0;
    if (selector == kNameFolder) {
      std::snprintf(buffer, kDictNameBufferSize, "%s/", folder_.c_str());
      return 1;
    }
    if (selector == kNameLexicon && !name_.empty()) {
      std::snprintf(buffer, kDictNameBufferSize, "%s", name_.c_str());
      return 1;
    }
    return 0;
  }
  void SetUp() override {
    NeighbourFormsTest::SetUp();
    // mkdtemp replaces the XXXXXX in place, so after the check pattern holds the created folder's
    // path.
    std::string pattern = (fs::temp_directory_path() / "neighbours-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    name_ = "lexicon";
    // The header reader stays installed for the whole test; TearDown resets it to null before the
    // folder is removed.
    LEX_SetHeaderReader(ReadHeader);
    d_->hostCallback = Names;
    // Marks the dictionary's file as holding tagged records; one test clears it to show that
    // nothing is then read.
    d_->loadFlags = kLexLoadedChain;
  }
  void TearDown() override {
    LEX_SetHeaderReader(nullptr);
    fs::remove_all(folder_);
    NeighbourFormsTest::TearDown();
  }
  // A file of an engine header, a version-3 block with the chain section, and a chain of one
  // record holding the index block.
  void WriteFile(const std::vector<uint8_t>& record) {
    // The header bytes have the same length ReadHeader reports.
    std::vector<uint8_t> bytes(kHeader, 'H');
    // 40: the chain starts right after the 16-byte header and the 24-byte block.
    const uint32_t chain = kHeader + 24;
    // The first four bytes hold 3 in big-endian order and bytes 8 to 11 hold the chain's offset;
    // byte 6 holds 0x10 and the rest up to 24 bytes is zero after the resize.
    std::vector<uint8_t> block = {0,
                                  0,
                                  0,
                                  3,
                                  0,
                                  0,
                                  0x10,
                                  0,
                                  static_cast<uint8_t>(chain >> 24),
                                  static_cast<uint8_t>(chain >> 16),
                                  static_cast<uint8_t>(chain >> 8),
                                  static_cast<uint8_t>(chain)};
    block.resize(24, 0);
    bytes.insert(bytes.end(), block.begin(), block.end());
    const uint32_t n = static_cast<uint32_t>(record.size());
    // The record is preceded by two big-endian 32-bit words: 0x1000 and the record's length in
    // bytes.
    for (uint32_t v : {uint32_t{0x1000}, n})
      for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(v >> shift));
    bytes.insert(bytes.end(), record.begin(), record.end());
    // Four zero bytes follow the record.
    bytes.insert(bytes.end(), 4, 0);
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before Forms reads it.
    std::ofstream(fs::path(folder_) / "lexicon", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> IndexBlock() {
    // Always version 2, with a size that agrees with the data; tests change single bytes
    // afterwards.
    std::vector<uint8_t> data = IndexData(d_, entries_, 2);
    return Block(2, data, static_cast<uint32_t>(data.size()));
  }

  static std::string folder_;
  static std::string name_;
};
std::string NeighbourFormsFromFileTest::folder_;
std::string NeighbourFormsFromFileTest::name_;

TEST_F(NeighbourFormsFromFileTest, TheTaggedRecordOfTheFileIsTheIndex) {
  WriteFile(IndexBlock());
  auto [n, words] = Forms("apr", 1);
  EXPECT_EQ(words, (std::vector<std::string>{"apricot", "apply", "banana"}));
  EXPECT_EQ(d_->taggedChain, nullptr);  // read for the call, freed after it
}

TEST_F(NeighbourFormsFromFileTest, AnUnreadableOrOversizedIndexGivesNoLines) {
  // Nothing has been written to the folder yet, so the read fails.
  EXPECT_EQ(Forms("apr", 1).first, 0);  // no file
  std::vector<uint8_t> block = IndexBlock();
  block[5] = static_cast<uint8_t>(block[5] + 1);  // one byte more than the record holds
  WriteFile(block);
  EXPECT_EQ(Forms("apr", 1).first, 0);
  WriteFile({0, 2, 0});  // shorter than the block's head
  EXPECT_EQ(Forms("apr", 1).first, 0);
  WriteFile(IndexBlock());
  name_.clear();  // the naming service names no file
  EXPECT_EQ(Forms("apr", 1).first, 0);
  name_ = "lexicon";
  d_->loadFlags = 0;  // the dictionary's file has no tagged records
  EXPECT_EQ(Forms("apr", 1).first, 0);
  d_->loadFlags = kLexLoadedChain;
  // With the name and loadFlags restored, the same file gives three lines, so each earlier 0 came
  // from the one condition changed.
  EXPECT_EQ(Forms("apr", 1).first, 3);
}

}  // namespace
