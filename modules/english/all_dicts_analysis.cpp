/*
 * Analyses a word in each open, active dictionary of the table, in table order, and keeps each
 * dictionary's code, hint and analyses in that dictionary's own slots. The caller gets one answer:
 * the first dictionary that knows the word, else the first one whose failure falls in the
 * best-ranked class, else the last one asked. Dictionary 0 writes straight into the caller's
 * buffers, and MORPH_CopyDictResult copies any other answer out of its slot. When dictionary 0 and
 * later dictionaries know the word, the later ones' records are appended after its own. List modes
 * fill the caller's list with a count and dictionary indexes instead.
 */
#include "modules/english/all_dicts_analysis.h"

#include <cstring>

#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/lexicon_format.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_list_format.h"

namespace {

// Bits of a descriptor read here.
constexpr int16_t kStateActive = kDictKind0To3;
constexpr int16_t kHeaderCapitalisedWords = 0x1;  // header options: consulted for capitals

// Failure classes, in order of preference.
constexpr int kClassCount = 5;
// A lower class wins when no dictionary knows the word. Codes outside these ranges give -1 and are
// never chosen by class, so such a failure reaches the caller only as the last dictionary's
// answer.
int FailureClass(int32_t code) {
  if (code == kAnalysisCaseWrong || code == kAnalysisCaseWrong2) return 0;
  if (code >= 50 && code <= 56) return 1;
  if (code >= 10 && code <= 15) return 2;
  if (code >= 19 && code <= 23) return 3;
  if (code >= 96 && code <= 111) return 4;
  return -1;
}

// The 16-bit options are read with memcpy, so the header offset need not be aligned for int16_t.
bool CapitalisedWordsFlag(const DictDescriptor* d) {
  int16_t options = 0;
  std::memcpy(&options, d->header + kLexBlockOptions, sizeof options);
  return (options & kHeaderCapitalisedWords) != 0;
}

// Records of a list before its closing byte, across its groups.
int ListLength(const uint8_t* list, int* records) {
  // A 0 count closes the list, and 255 closes it followed by one byte per group. Example with
  // 4-byte records: counts 1, 2, 0 move p from 0 to 5 to 14, then the 0 gives length 15 and 3
  // records.
  int p = 0, groups = 0, n = 0;
  while (p < kAnalysisListSize) {
    const int c = list[p];
    if (c == 0) return *records = n, p + 1;
    if (c == 255) {
      const int end = p + 1 + groups;
      return *records = n, end <= kAnalysisListSize ? end : kAnalysisListSize;
    }
    // The >= keeps room for at least a closing byte after the group; a group that would reach the
    // end of the buffer ends the walk with records = -1.
    if (p + 1 + c * kAnalysisRecordSize >= kAnalysisListSize) break;
    p += 1 + c * kAnalysisRecordSize;
    n += c;
    ++groups;
  }
  return *records = -1, p;  // runs past the list: cut at p
}

}  // namespace

// One form byte is copied per record, so with no source list nothing reaches the form bytes. A
// destination equal to its source is left as it is, and a missing source or destination skips that
// part.
void MORPH_CopyDictResult(const uint8_t* sourceList, const uint8_t* sourceForms,
                          const int32_t* sourceConsumed, uint8_t* destinationList,
                          uint8_t* destinationForms, int32_t* destinationConsumed) {
  int records = 0;
  if (sourceList != nullptr) {
    int length = ListLength(sourceList, &records);
    if (destinationList != nullptr && destinationList != sourceList) {
      if (records >= 0) {
        std::memcpy(destinationList, sourceList, static_cast<size_t>(length));
      } else {
        // A list that runs past 256 bytes: its first group, cut to what fits, then a 0.
        int n = sourceList[0] < kAnalysisMaxRecords ? sourceList[0] : kAnalysisMaxRecords;
        // Example: a first count of 70 needs 281 bytes, so 63 records (252 bytes) are copied, the
        // count becomes 63 and byte 253 gets the closing 0.
        std::memcpy(destinationList + 1, sourceList + 1,
                    static_cast<size_t>(n * kAnalysisRecordSize));
        destinationList[0] = static_cast<uint8_t>(n);
        destinationList[1 + n * kAnalysisRecordSize] = 0;
        records = n;
      }
    }
    // The form-byte copy below still needs a count when the list was copied in place or not at
    // all.
    if (records < 0)
      records = sourceList[0] < kAnalysisMaxRecords ? sourceList[0] : kAnalysisMaxRecords;
  }
  if (destinationForms != nullptr && sourceForms != nullptr && destinationForms != sourceForms) {
    const int n = records < kFormBytesSize ? records : kFormBytesSize;
    std::memcpy(destinationForms, sourceForms, static_cast<size_t>(n));
  }
  if (destinationConsumed != nullptr && sourceConsumed != nullptr)
    *destinationConsumed = *sourceConsumed;
}

// Form-code records sort after all others. The rest go by first byte, then by the third byte when
// the first is below 0x80, then by the second. The fourth byte is never compared, so records
// differing only there are equal.
int MORPH_CompareAnalyses(const uint8_t* a, const uint8_t* b) {
  auto late = [](uint8_t c) { return c >= kFormCodeFirst && c <= kFormCodeLast; };
  if (late(a[0]) != late(b[0])) return late(a[0]) ? 1 : -1;
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  if (a[0] < 0x80 && a[2] != b[2]) return a[2] < b[2] ? -1 : 1;
  if (a[1] != b[1]) return a[1] < b[1] ? -1 : 1;
  return 0;
}

// Insertion sort in place: a record moves only past strictly greater ones, so equal records keep
// their order. A null pointer or fewer than two records leave the buffer untouched, and every case
// returns 0.
int16_t grSo(uint8_t* entries, int32_t count) {
  if (entries == nullptr || count <= 1) return 0;
  for (int32_t i = 1; i < count; ++i) {
    uint8_t key[kAnalysisRecordSize];
    std::memcpy(key, entries + i * kAnalysisRecordSize, kAnalysisRecordSize);
    int32_t j = i - 1;
    while (j >= 0 && MORPH_CompareAnalyses(entries + j * kAnalysisRecordSize, key) > 0) {
      std::memcpy(entries + (j + 1) * kAnalysisRecordSize, entries + j * kAnalysisRecordSize,
                  kAnalysisRecordSize);
      --j;
    }
    std::memcpy(entries + (j + 1) * kAnalysisRecordSize, key, kAnalysisRecordSize);
  }
  return 0;
}

// The list-mode, every-dictionary and text-retry bits steer the loop here. pass carries the flags
// on to each one-dictionary analysis, always with kAnalysisCollect, minus the text-retry bit and,
// in list modes, the known and phrase bits.
int32_t MORPH_AnalyseWord(char* word, const char* textLimit, uint8_t* analyses, uint8_t* formBytes,
                          int32_t* consumed, uint32_t flags) {
  DictTable& table = DICT_Table();
  DictDescriptor* d0 = DICT_Get(0);
  if (word == nullptr || d0 == nullptr) return kAnalysisRestricted;
  const uint32_t listMode = flags & (kAllListKnown | kAllListPhrase | kAllListHyphenated);
  bool allMode = (flags & (kAllEveryDict | kAllTextRetry)) != 0;
  const bool textRetry = (flags & kAllTextRetry) != 0;
  const bool callerHint = (flags & kAnalysisHint) != 0;
  uint32_t pass = flags & ~kAllTextRetry;
  int listed = 0;
  // A list mode needs the caller's list for the indexes and asks every eligible dictionary. Phrase
  // and hyphenated modes also ask for the hint, which is compared below with a space or a hyphen.
  if (listMode != 0) {
    if (analyses == nullptr) return kAnalysisRestricted;
    analyses[0] = 0;
    allMode = true;
    pass &= ~(kAllListKnown | kAllListPhrase);
    pass |= kAnalysisCollect;
    if (listMode & (kAllListPhrase | kAllListHyphenated)) pass |= kAnalysisHint;
  }
  pass |= kAnalysisCollect;
  const bool capital = ENG_Class(static_cast<uint8_t>(word[0])) == kClassUpper;

  uint32_t knownMask = 0;
  int firstKnowing = -1;
  int classFirst[kClassCount] = {-1, -1, -1, -1, -1};
  int32_t last = kAnalysisRestricted;
  int lastIndex = -1;
  // Reset so that an index from an earlier call does not remain when no dictionary knows the word.
  d0->firstKnowingDict = -1;

  for (int32_t i = 0; i < table.count; ++i) {
    DictDescriptor* d = table.items[i];
    if (d == nullptr || d->openCount == 0 || !(d->stateBits & kStateActive)) continue;
    // Once some dictionary knows the word, later ones are asked only in every-dictionary or list
    // modes. The other exception is a capitalised word, for a dictionary whose header carries the
    // capitalised-words option.
    if (!(firstKnowing < 0 || allMode || (capital && CapitalisedWordsFlag(d)))) continue;
    // List-known mode tests enabled-for-checking only with kAllListChecking; every other mode
    // requires it.
    if (listMode == kAllListKnown) {
      if ((flags & kAllListChecking) && !(d->stateBits & kDictEnabledForChecking)) continue;
    } else if (!(d->stateBits & kDictEnabledForChecking)) {
      continue;
    }
    if ((listMode & (kAllListPhrase | kAllListHyphenated)) &&
        (!(d->kindAndFlags & kDictMultiWord) || d->list0x2000 == nullptr))
      continue;

    // Where this dictionary's answer goes: dictionary 0 into the caller's buffers.
    const bool direct = i == 0 && analyses != nullptr && listMode == 0;
    uint8_t* list = direct ? analyses : d->analyses;
    uint8_t* forms = direct ? formBytes : d->formBytes;
    int32_t* cell = direct ? consumed : &d->consumed;
    if (!direct) d->consumed = 0;
    uint32_t f = pass;
    if (textRetry) f |= kAnalysisHint;
    const int32_t r = MORPH_AnalyseInDict(d, word, list, forms, cell, f);
    // Code and hint share the return value; the hint byte sits above kAnalysisHintShift.
    d->resultCode = static_cast<int16_t>(r & kAnalysisCodeMask);
    d->resultSecond = 0;
    d->resultHint = static_cast<uint8_t>((r >> kAnalysisHintShift) & 0xFF);
    // The first dictionary is asked for its hint only so that the text retry can follow a
    // phrase; its answer is the one it gives without a hint, where a variant counts whatever
    // follows the word ("color of" is a variant as "color." is).
    if (textRetry && i == 0 && !callerHint && d->resultCode != kAnalysisKnown) {
      if (!direct) d->consumed = 0;
      d->resultCode = static_cast<int16_t>(MORPH_AnalyseInDict(d, word, list, forms, cell, pass) &
                                           kAnalysisCodeMask);
    }
    last = d->resultCode;
    lastIndex = i;

    auto markKnown = [&]() {
      // Dictionaries from 31 on share bit 31, which is why the merge below also checks each one's
      // own result code.
      knownMask |= 1u << (i < 31 ? i : 31);
      if (firstKnowing < 0) {
        firstKnowing = i;
        d0->firstKnowingDict = static_cast<int16_t>(i);
      }
    };
    if (d->resultCode == kAnalysisKnown) {
      markKnown();
    } else {
      const int k = FailureClass(d->resultCode);
      if (k >= 0 && classFirst[k] < 0) classFirst[k] = i;
    }

    // A space hint means the word may start a phrase. The dictionary is asked again in text mode,
    // reading up to textLimit. A known or case-mismatch answer there replaces this dictionary's
    // result and answer, and the case code is kept in resultSecond.
    if (textRetry && d->resultHint == ' ') {
      uint8_t localList[kAnalysisListSize];
      uint8_t localForms[kFormBytesSize];
      int32_t localConsumed = 0;
      d->textLimit = textLimit;
      const int32_t t = MORPH_AnalyseInDict(d, word, localList, localForms, &localConsumed,
                                            pass | kAnalysisTextMode) &
                        kAnalysisCodeMask;
      // The limit lives on the descriptor for this one analysis only.
      d->textLimit = nullptr;
      if (t == kAnalysisKnown || t == kAnalysisCaseWrong || t == kAnalysisCaseWrong2) {
        markKnown();
        d->resultCode = kAnalysisKnown;
        d->resultSecond = static_cast<int16_t>(t == kAnalysisKnown ? 0 : t);
        MORPH_CopyDictResult(localList, localForms, &localConsumed, list, forms, cell);
        last = kAnalysisKnown;
      }
    }

    if (listMode != 0) {
      const bool take =
          (listMode == kAllListKnown && d->resultCode == kAnalysisKnown) ||
          ((listMode & kAllListPhrase) && d->list0x2000 != nullptr && d->resultHint == ' ') ||
          ((listMode & kAllListHyphenated) && d->list0x2000 != nullptr && d->resultHint == '-');
      // The index is stored as a byte, and at most kAnalysisListSize - 2 indexes fit after the
      // count.
      if (take && listed < kAnalysisListSize - 2) analyses[1 + listed++] = static_cast<uint8_t>(i);
    } else if (flags & kAllFirstOnly) {
      break;
    }
  }

  if (listMode != 0) {
    analyses[0] = static_cast<uint8_t>(listed);
    return listed > 0 ? kAnalysisKnown : kAnalysisRejected;
  }
  // No dictionary passed the filters.
  if (lastIndex < 0) return kAnalysisRestricted;

  // Example: dictionary 0 answers 97 (class 4) and dictionary 1 answers with a case mismatch
  // (class 0), so dictionary 1 is chosen.
  int chosen = firstKnowing;
  for (int k = 0; chosen < 0 && k < kClassCount; ++k) chosen = classFirst[k];
  const bool case38 = classFirst[0] >= 0;
  int32_t result = last;
  if (chosen >= 0) {
    DictDescriptor* c = table.items[chosen];
    result = c->resultCode;
    // Dictionary 0 with a caller's list has already written its answer in place; any other choice
    // is copied from its slot.
    if (chosen != 0 || analyses == nullptr)
      MORPH_CopyDictResult(c->analyses, c->formBytes, &c->consumed, analyses, formBytes, consumed);
  } else if (lastIndex != 0) {
    DictDescriptor* c = table.items[lastIndex];
    MORPH_CopyDictResult(c->analyses, c->formBytes, &c->consumed, analyses, formBytes, consumed);
  }

  // Form bytes: a case mismatch anywhere, or mixed marks, clear the marks.
  const uint8_t* chosenList =
      analyses != nullptr ? analyses : (chosen >= 0 ? table.items[chosen]->analyses : nullptr);
  // Marks are the top two bits of each form byte. All are cleared when any dictionary gave a case
  // mismatch, or when the first byte is marked and a later one is not. Example: 40 80 00 becomes
  // 00 00 00. Lists of 20 or more records are left as they are.
  if (formBytes != nullptr && chosenList != nullptr && (case38 || result == kAnalysisKnown)) {
    int n = chosenList[0];
    // When the first record's group bits say the length is given, the count is read from the byte
    // after the first group.
    if (n > 0 && n < kAnalysisMaxRecords &&
        (chosenList[4] & kRecordGroupMask) == kRecordLengthGiven)
      n = chosenList[1 + n * kAnalysisRecordSize];
    constexpr uint8_t kMarks = 0xC0;
    if (n > 0 && n < 20) {
      bool clear = case38;
      if (!clear && (formBytes[0] & kMarks)) {
        for (int i = 1; i < n && !clear; ++i) clear = (formBytes[i] & kMarks) == 0;
      }
      if (clear)
        for (int i = 0; i < n; ++i) formBytes[i] = static_cast<uint8_t>(formBytes[i] & ~kMarks);
    }
  }

  // Merge the analyses of the other knowing dictionaries after dictionary 0's.
  if (analyses != nullptr && (knownMask & 1) && (knownMask & ~1u) &&
      !(analyses[0] > 0 && (analyses[4] & kRecordGroupMask))) {
    // The merge runs only when the caller's list is plain, with no group bits on its first record.
    // Records of the other knowing dictionaries are appended in table order up to 63, then the
    // count and closing 0 are rewritten. Form bytes are not merged.
    int count = analyses[0] < kAnalysisMaxRecords ? analyses[0] : kAnalysisMaxRecords;
    for (int32_t i = 1; i < table.count && count < kAnalysisMaxRecords; ++i) {
      if (!(knownMask & (1u << (i < 31 ? i : 31))) || table.items[i]->resultCode != kAnalysisKnown)
        continue;
      const uint8_t* src = table.items[i]->analyses;
      for (int k = 0; k < src[0] && count < kAnalysisMaxRecords; ++k, ++count)
        std::memcpy(analyses + 1 + count * kAnalysisRecordSize, src + 1 + k * kAnalysisRecordSize,
                    kAnalysisRecordSize);
    }
    analyses[0] = static_cast<uint8_t>(count);
    analyses[1 + count * kAnalysisRecordSize] = 0;
  }
  // The chosen dictionary's hint is returned only when the caller asked for a hint.
  if (callerHint && chosen >= 0)
    result |= static_cast<int32_t>(table.items[chosen]->resultHint) << kAnalysisHintShift;
  return result;
}
