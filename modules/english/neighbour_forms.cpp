/*
 * Finds the entry in a dictionary's neighbour index that agrees longest with a word, then reads
 * the entries around it and queries the main list for each word they hold. IndexBlock supplies the
 * index data: the dictionary's own block, or one it reads from the dictionary file and frees
 * itself. MORPH_NeighbourPosition picks the starting entry. NeighbourWalk decodes entries outward
 * from it, sends each word to a query bound to the output buffer, and counts the hits until enough
 * are written.
 */
#include "modules/english/neighbour_forms.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/english/char_tables.h"
#include "modules/english/code_forms.h"
#include "modules/english/dict_naming.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/lexicon_io.h"
#include "modules/english/search_lines.h"
#include "modules/wordlist/word_query.h"
#include "platform/system/sys_path.h"

namespace {

constexpr int kMaxWordChars = 100;
// Worked numbers: '0' (48) pairs with 'a' (97) and '9' (57) with 'j' (106).
constexpr uint8_t kDigitLetterGap = 49;  // a digit's letter stands this far above it
constexpr int16_t kDialectUK = 2;
constexpr int16_t kDialectUS = 3;
constexpr uint8_t kListNeighbourFlag = 0x80;  // the main list's flag asking for "-U2"

// The list code of an index byte.
uint8_t ListCode(int16_t version, uint8_t byte) {
  uint8_t code = byte & kNeighbourCodeMask;
  // Worked number for version 1: byte 0xF6 masks to code 54, which becomes list code 1, and code
  // 10 becomes 11. Code 0, and any code of other versions, passes unchanged.
  if (version == kNeighbourV1) {
    if (code == kNeighbourV1FirstCode) return 1;
    if (code >= 1 && code <= kNeighbourV1LastShifted) return static_cast<uint8_t>(code + 1);
  }
  return code;
}

bool IsLetter(uint8_t c) {
  const int8_t k = ENG_Class(c);
  return k == kClassLower || k == kClassUpper;
}

// The index block of a dictionary: its own, or its file's tagged record (owned here).
class IndexBlock {
 public:
  // The dictionary's own block is preferred. The file is read only when its load flag says a chain
  // was loaded. On any failed check data() stays null, which the caller treats as having no index.
  explicit IndexBlock(DictDescriptor* d) {
    if (d->taggedChain != nullptr) {
      block_ = d->taggedChain;
    } else if (d->loadFlags & kLexLoadedChain) {
      ReadFromFile(d);
    }
    if (block_ == nullptr) return;
    // length_ of -1 marks the dictionary's own block, whose head is not checked here. A file block
    // must hold at least the 6-byte head.
    if (length_ >= 0 && length_ < kNeighbourHeadSize) return;
    version_ = static_cast<int16_t>(LEX_LoadBE16(block_));
    const uint32_t size = LEX_LoadBE32(block_ + 2);
    // A block read here is bounded by what the file gave; the dictionary's own block was
    // checked when the dictionary was read.
    if (length_ >= 0 && size > static_cast<uint32_t>(length_ - kNeighbourHeadSize)) return;
    // Keeps the size from turning negative once it is stored as int32.
    if (size > INT32_MAX) return;
    data_ = block_ + kNeighbourHeadSize;
    size_ = static_cast<int32_t>(size);
  }
  // Frees only what ReadFromFile allocated, never the dictionary's block. Copying is deleted so
  // that this pointer is freed once.
  ~IndexBlock() { std::free(owned_); }
  IndexBlock(const IndexBlock&) = delete;
  IndexBlock& operator=(const IndexBlock&) = delete;

  const uint8_t* data() const { return data_; }
  int32_t size() const { return size_; }
  int16_t version() const { return version_; }

 private:
  void ReadFromFile(DictDescriptor* d) {
    // The file the dictionary's open reads.
    std::string path;
    if (!LEX_GetDictFilePaths(d, &path, nullptr) || path.empty()) return;
    SysPath* p = PATH_FromUtf8(path.c_str());
    if (p == nullptr) return;
    int32_t length = 0;
    // The returned record is taken only when it is found and non-null. Otherwise block_ stays
    // null.
    if (LEX_ReadTaggedRecord(p, kSecTaggedChain, &owned_, &length) == kLexTaggedFound &&
        owned_ != nullptr) {
      block_ = owned_;
      length_ = length;
    }
    PATH_Free(p);
  }

  uint8_t* owned_ = nullptr;
  const uint8_t* block_ = nullptr;
  int32_t length_ = -1;  // bytes of a block read from the file
  const uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  int16_t version_ = 0;
};

// The walk over the entries of an index, querying the main list for each word.
class NeighbourWalk {
 public:
  NeighbourWalk(DictDescriptor* d, const IndexBlock& index, TextBuffer* out, int16_t mode)
      : d_(d), data_(index.data()), size_(index.size()), version_(index.version()), out_(out) {
    // Both forms differ only in the TAB after the word. Words followed by a separator use the TAB
    // form, the others the prefix form.
    if (d->dialect == kDialectUK || d->dialect == kDialectUS) {
      exact_ = "-GE-X0-B%s\t@-T";
      prefix_ = "-GE-X0-B%s@-T";
    } else {
      // -U2 comes only with the main list's 0x80 flag, -J always, and "1" after it in
      // special-forms mode.
      std::string head = (d->mainList->flags & kListNeighbourFlag) ? "-U2" : "";
      head += "-J";
      if (mode & kNeighbourSpecialForms) head += "1";
      exact_ = head + "-GE-X0-V-B%s\t@-T-H/";
      prefix_ = head + "-GE-X0-V-B%s@-T-H/";
    }
  }

  // From the best entry outwards, each entry read once: odd steps go back, even ones forwards,
  // either taking the other direction once its own is spent.
  int32_t Run(int32_t best, int32_t count) {
    // Trace: after best, step 1 reads back, step 2 forwards, and so on. For count 2 the walk stops
    // once at least 6 lines were written and 3 entries read, or when both ends are reached.
    int32_t back = best, forward = best;
    ReadEntry(best);
    int32_t steps = 1;
    for (;;) {
      // With count 0 or less the threshold is 0, so the walk ends after three entries.
      if (written_ >= kNeighbourLinesPerCount * count && steps >= kNeighbourMinSteps) break;
      const int32_t previous = PreviousEntry(back);
      const int32_t next = EntryEnd(forward) < size_ ? EntryEnd(forward) : -1;
      if (previous < 0 && next < 0) break;
      const bool goBack = (steps % 2 == 1) ? previous >= 0 : next < 0;
      if (goBack) {
        back = previous;
        ReadEntry(previous);
      } else {
        forward = next;
        ReadEntry(next);
      }
      ++steps;
    }
    return written_;
  }

 private:
  // Gives the next entry-start offset after start, or size_ when start's entry runs to the end.
  // The start byte's own flag is skipped.
  int32_t EntryEnd(int32_t start) const {
    int32_t q = start + 1;
    while (q < size_ && !(data_[q] & kNeighbourEntryStart)) ++q;
    return q;
  }
  int32_t PreviousEntry(int32_t start) const {
    for (int32_t q = start - 1; q >= 0; --q)
      if (data_[q] & kNeighbourEntryStart) return q;
    return -1;
  }

  // Rebuilds the words of the entry at start and queries each.
  void ReadEntry(int32_t start) {
    const int32_t end = EntryEnd(start);
    const uint8_t* codeToChar = d_->mainList->codeToChar;
    // An escape code of 0 means the list has no escape, so byte pairs are read as plain
    // characters.
    const uint8_t escape = d_->mainList->charToCode[kDigitEscape];
    char word[kMaxWordChars + 1];
    int n = 0;
    bool bad = false;
    for (int32_t q = start; q < end;) {
      const uint8_t b = data_[q];
      if (b == kNeighbourSeparator) {
        ++q;
        n = 0;
        bad = false;
        continue;
      }
      const uint8_t code = ListCode(version_, b);
      uint8_t c;
      bool last;
      // The pair needs two bytes inside the entry. A letter outside 'a'..'j' yields 0 and spoils
      // the word. A word-end flag on either byte ends the word.
      if (escape != 0 && code == escape && q + 1 < end) {
        const uint8_t letter = codeToChar[ListCode(version_, data_[q + 1])];
        c = letter >= '0' + kDigitLetterGap && letter <= '9' + kDigitLetterGap
                ? static_cast<uint8_t>(letter - kDigitLetterGap)
                : 0;
        last = ((b | data_[q + 1]) & kNeighbourWordEnd) != 0;
        q += 2;
      } else {
        c = codeToChar[code];
        last = (b & kNeighbourWordEnd) != 0;
        ++q;
      }
      // A bad word is still read to its end, so the next word starts on its first byte.
      if (c == 0 || n >= kMaxWordChars)
        bad = true;
      else
        word[n++] = static_cast<char>(c);
      if (!last) continue;
      word[n] = 0;
      // The separator after a word is consumed here. A separator that follows no word end is
      // handled at the loop's top and resets the word.
      const bool separated = q < end && data_[q] == kNeighbourSeparator;
      if (separated) ++q;
      if (!bad && n > 0) Query(word, separated);
      n = 0;
      bad = false;
    }
  }

  void Query(const char* word, bool separated) {
    char query[kMorphQuerySize];
    MORPH_QueryEscape(query, separated ? exact_.c_str() : prefix_.c_str(), word);
    // Without a query the word is skipped and nothing is counted.
    WordQuery* q = SRCH_NewQuery(d_, query, out_);
    if (q == nullptr) return;
    char buffer[kWQWordBufferSize] = {};
    // The buffer is zero-filled and the copy stops one byte short, so the word stays terminated.
    std::strncpy(buffer, word, kWQWordBufferSize - 1);
    int32_t hits = 0;
    RdLi(q, d_->mainList, nullptr, buffer, &hits, nullptr, 0);
    EnWLS(q);
    written_ += hits;
  }

  DictDescriptor* d_;
  const uint8_t* data_;
  int32_t size_;
  int16_t version_;
  TextBuffer* out_;
  std::string exact_, prefix_;
  int32_t written_ = 0;
};

}  // namespace

int32_t MORPH_NeighbourPosition(const DictDescriptor* d, const char* word, int16_t version,
                                const uint8_t* data, int32_t dataSize, const uint8_t* codeToChar,
                                const uint8_t* charToCode) {
  (void)d;
  (void)codeToChar;
  if (word == nullptr || data == nullptr || dataSize <= 0 || charToCode == nullptr) return -1;
  const auto* w = reinterpret_cast<const uint8_t*>(word);
  size_t first = 0;
  while (w[first] != 0 && !IsLetter(w[first])) ++first;
  if (w[first] == 0) return -1;
  // Trace: "3.hi" first finds 'h' at 2. The '.' before it is kept, so the codes come from ".hi".
  if (first > 0 && w[first - 1] == '.' && ENG_CharTables().lowerCase[w[first]] == 'h') --first;
  uint8_t codes[2 * kMaxWordChars];
  int n = 0;
  for (size_t i = first; w[i] != 0; ++i) {
    // codes holds 200 bytes because each digit takes two codes.
    if (i - first >= static_cast<size_t>(kMaxWordChars)) return -1;
    if (w[i] >= '0' && w[i] <= '9') {
      codes[n++] = charToCode[kDigitEscape];
      // Example: '3' becomes the escape code followed by the code of 'd' (51 + 49 = 100).
      codes[n++] = charToCode[static_cast<uint8_t>(w[i] + kDigitLetterGap)];
    } else {
      codes[n++] = charToCode[w[i]];
    }
  }
  const uint8_t hyphen = charToCode[static_cast<uint8_t>('-')];
  const uint8_t plus = charToCode[static_cast<uint8_t>('+')];
  // A code of 0 is never a joint, so a list without '-' or '+' matches neither.
  auto joint = [&](uint8_t code) { return code != 0 && (code == hyphen || code == plus); };
  int32_t best = -1;
  int bestCount = -1;
  // Per entry, codes are counted until a separator, the next entry start, a mismatch, or a word
  // end (that last code counted). Only a strictly greater count wins, so ties keep the earliest
  // entry. Since bestCount starts at -1, the first entry is always taken.
  for (int32_t start = 0; start < dataSize; ++start) {
    if (!(data[start] & kNeighbourEntryStart)) continue;
    int agree = 0;
    for (int32_t q = start; q < dataSize && agree < n; ++q) {
      const uint8_t b = data[q];
      if (b == kNeighbourSeparator || (q > start && (b & kNeighbourEntryStart))) break;
      const uint8_t code = ListCode(version, b);
      if (code != codes[agree] && !(joint(code) && joint(codes[agree]))) break;
      ++agree;
      if (b & kNeighbourWordEnd) break;
    }
    if (agree > bestCount) {
      bestCount = agree;
      best = start;
    }
  }
  return best;
}

int32_t MORPH_NeighbourForms(DictDescriptor* d, const char* word, int32_t count, TextBuffer* out,
                             int16_t mode) {
  if (d == nullptr || word == nullptr || d->mainList == nullptr ||
      d->mainList->codeToChar == nullptr || d->mainList->charToCode == nullptr)
    return 0;
  IndexBlock index(d);
  // The IndexBlock frees any block it read from the file when this function returns.
  if (index.data() == nullptr || index.size() <= 0) return 0;
  const int32_t best = MORPH_NeighbourPosition(d, word, index.version(), index.data(), index.size(),
                                               d->mainList->codeToChar, d->mainList->charToCode);
  if (best < 0) return 0;
  NeighbourWalk walk(d, index, out, mode);
  return walk.Run(best, count);
}
