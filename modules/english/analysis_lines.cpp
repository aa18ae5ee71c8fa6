/*
 * Turns one dictionary's analyses of a word into text lines and returns the line a caller should
 * select; it also packs code texts into selector numbers and finds phrase candidates. BdFLwO
 * lower-cases the word and may swap it for the first phrase candidate. It analyses the word, with
 * fallbacks on its letter run, then writes an optional compound line and one tab-separated line
 * per record. A selector either names a code kind, matched with okFT, or carries a code text in
 * the form SMfFL packs and SelectorCodeText reads back. SRCH_PhraseCandidates keeps the phrase key
 * lines that most words lead to.
 */
#include "modules/english/analysis_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/code_descriptions.h"
#include "modules/english/code_forms.h"
#include "modules/english/engine_calls.h"
#include "modules/english/search_lines.h"
#include "modules/english/word_analysis.h"
#include "modules/english/word_info.h"
#include "modules/english/word_lookup.h"

namespace {

uint8_t U(char c) { return static_cast<uint8_t>(c); }

constexpr uint32_t kLinesAnalysisFlags = 0x10000402;
// Local word buffers; copies made through snprintf keep at most 255 characters.
constexpr int kWordSize = 256;
constexpr int kMaxPhraseWords = 10;
// A last record with this code and mark splits a compound at the offset in its second byte.
constexpr uint8_t kSplitCode = 1;
constexpr uint8_t kSplitMark = 0xFD;

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The optional columns of a line; `extra` are the record's extra entry bytes (or "00" each
// for the compound line).
struct Columns {
  int32_t options;
  int16_t index;
  std::string phrase;
  // The phrase counts as a column even when no option bit is set.
  bool Any() const {
    return (options & (kLinesLetterColumn | kLinesExtraColumn | kLinesDictColumn | kLinesHexColumn |
                       kLinesOneColumn | kLinesGrammarColumn)) != 0 ||
           !phrase.empty();
  }
};

// Columns follow a single tab with no separators, in this order: space, dictionary index with bit
// 0x80, extra hex, 8-digit hex value, 00000001, phrase, then the grammar after its own tab.
std::string OptionalColumns(const Columns& c, DictDescriptor* d, const std::string& extraHex,
                            uint32_t hexValue, const char* grammarForm, const uint8_t* record) {
  if (!c.Any()) return "";
  std::string out = "\t";
  if (c.options & kLinesLetterColumn) out += ' ';
  if (c.options & kLinesDictColumn) out += static_cast<char>(c.index | 0x80);
  if (c.options & kLinesExtraColumn) out += extraHex;
  if (c.options & kLinesHexColumn) out += Hex32(hexValue);
  if (c.options & kLinesOneColumn) out += Hex32(1);
  out += c.phrase;
  if (c.options & kLinesGrammarColumn) {
    ScratchBuffer grammar;
    const int32_t flags = kGrammarRecordBytes | ((c.options & kLinesFormFlag2) ? kGrammarPlain : 0);
    CODE_DescribeGrammar(d, grammarForm, record, grammar.get(), flags);
    out += '\t' + SRCH_Text(grammar.get());
  }
  return out;
}

int32_t FormFlags(int32_t options) {
  return ((options & kLinesFormFlag1) ? kFormNoForm : 0) |
         ((options & kLinesFormFlag2) ? kFormPlain : 0) |
         ((options & kLinesFormFlag4) ? kFormNoPieces : 0);
}

// The form is described from a bounded local copy, so the caller's word is not passed on.
std::string Describe(DictDescriptor* d, const char* word, const uint8_t* record, int32_t options) {
  char form[kWordSize];
  std::snprintf(form, sizeof form, "%s", word);
  ScratchBuffer out;
  CODE_DescribeForm(d, form, record, out.get(), FormFlags(options));
  return SRCH_Text(out.get());
}

std::string Lowered(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ENG_CharTables().lowerCase[U(c)]);
  return out;
}

// Clearing first means a failed analysis leaves no earlier records. Only kAnalysisCaseWrong, not
// the second case code, counts as known.
int32_t Analyse(DictDescriptor* d, char* word, uint8_t* list, uint8_t* forms, int32_t* consumed,
                uint32_t flags) {
  std::memset(list, 0, kAnalysisListSize);
  *consumed = 0;
  int32_t r = MORPH_AnalyseInDict(d, word, list, forms, consumed, flags) & kAnalysisCodeMask;
  if (r == kAnalysisCaseWrong) r = kAnalysisKnown;
  return r;
}

// The sub-code of each record whose code is sub-coded (0 for the others and when the same
// analysis made again with sub-codes does not line up with the records).
struct SubCodes {
  uint8_t sub[kAnalysisMaxRecords] = {};
};
// The word is re-analysed with kAnalysisSubCodes only when some record's code is sub-coded. If
// that analysis fails, gives another count, or differs in any code, every sub-code is 0.
SubCodes RecordSubCodes(DictDescriptor* d, const char* word, const uint8_t* list, uint32_t flags) {
  SubCodes out;
  const int records = std::min<int>(list[0], kAnalysisMaxRecords);
  bool any = false;
  for (int i = 0; i < records; ++i)
    any = any || (d->codeFlags[list[1 + i * kAnalysisRecordSize]] & kCodeSubCoded) != 0;
  if (!any) return out;
  char again[kWordSize];
  std::snprintf(again, sizeof again, "%s", word);
  uint8_t coded[kAnalysisListSize], forms[kFormBytesSize];
  int32_t consumed = 0;
  if (Analyse(d, again, coded, forms, &consumed, flags | kAnalysisSubCodes) != kAnalysisKnown ||
      coded[0] != list[0])
    return out;
  for (int i = 0; i < records; ++i) {
    const uint8_t* r = coded + 1 + i * kAnalysisRecordSize;
    if (r[0] != list[1 + i * kAnalysisRecordSize]) return SubCodes{};
    if (d->codeFlags[r[0]] & kCodeSubCoded) out.sub[i] = r[2];
  }
  return out;
}

// The code text to find for a selector with a top byte, and how many characters must agree.
std::string SelectorCodeText(int32_t selector, size_t* compare) {
  // The top byte's low six bits give the hex digits. An odd count is rounded up to whole bytes and
  // compared one character short. Example: top byte 3 prints 0x41 81 but compares only 0x41 8.
  int digits = (selector >> 24) & 0x3F;
  const bool odd = (digits & 1) != 0;
  if (odd) ++digits;
  char text[32];
  int n = std::snprintf(text, sizeof text, "0x%02x", (selector >> 16) & 0xFF);
  if (digits >= 4) n += std::snprintf(text + n, sizeof text - n, " %02x", (selector >> 8) & 0xFF);
  if (digits >= 6) n += std::snprintf(text + n, sizeof text - n, " %02x", selector & 0xFF);
  // Bit 30 stars the code, replacing the space after the first byte, as SRCH_RecordCodeText does.
  if ((selector & 0x40000000) && n >= 5) text[4] = '*';
  std::string out(text);
  *compare = out.size() - (odd ? 1 : 0);
  return out;
}

int32_t FindCodeLine(TextBuffer* output, int32_t selector) {
  // Any missing bound engine function makes the answer 0.
  if (bound::kNL == nullptr || bound::kPDiL == nullptr || bound::kGLOb == nullptr ||
      bound::kGCfL == nullptr || bound::kFL == nullptr)
    return 0;
  size_t compare = 0;
  const std::string wanted = SelectorCodeText(selector, &compare);
  EngineList* list = bound::kNL();
  if (list == nullptr) return 0;
  const std::string text = SRCH_Text(output);
  // The whole output, earlier content included, is parsed into an engine list. The first line
  // whose column 3 starts with the wanted text gives the 1-based answer.
  bound::kPDiL(list, text.c_str(), static_cast<int32_t>(text.size()));
  const int32_t count = bound::kGLOb(list, kEngineListLineCount);
  int32_t answer = 0;
  for (int32_t i = 1; i <= count && answer == 0; ++i) {
    char column[kWordSize] = {};
    if (bound::kGCfL(list, i, 3, column, sizeof column) < 0) continue;
    if (std::strncmp(column, wanted.c_str(), compare) == 0) answer = i;
  }
  bound::kFL(list);
  return answer;
}

// Apostrophe, hyphen, class 64, space and full stop all mark where a phrase may continue.
bool IsBreak(uint8_t c) {
  const int8_t k = ENG_Class(c);
  return k == kClassApostrophe || k == kClassHyphen || k == 64 || k == kClassSpace ||
         k == kClassFullStop;
}

}  // namespace

std::string SRCH_RecordCodeText(const uint8_t* record, bool starred) {
  // Codes 4 to 7 print a third value rebuilt from the fourth byte: its top bit is kept and bits
  // 2-4 move to bits 4-6. Example: 0x84 gives 0x90.
  uint8_t third = record[2];
  if (record[0] >= 4 && record[0] <= 7)
    third = static_cast<uint8_t>((record[3] & 0x80) | (((record[3] >> 2) & 7) << 4));
  char text[32];
  std::snprintf(text, sizeof text, "0x%02x %02x %02x", record[0], third, record[1]);
  // The star is set for codes 0x40-0x7F whose third value has bits 4-5 equal to 1.
  if (starred && (record[0] >> 6) == 1 && ((third >> 4) & 3) == 1) text[4] = '*';
  return text;
}

// Without options, errors are not reported and come back as 0.
int32_t BdFL(int16_t index, char* word, int32_t selector, TextBuffer* output) {
  return BdFLwO(index, word, selector, output, 0, 0);
}

int32_t BdFLwO(int16_t index, char* word, int32_t selector, TextBuffer* output, int32_t options,
               int32_t) {
  // Errors come back as codes only with kLinesReportErrors; an empty word always gives 0.
  const bool report = (options & kLinesReportErrors) != 0;
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr) return report ? kLinesBadIndex : 0;
  const int kind = DICT_Kind(d);
  if (kind > 4 && kind != 255) return report ? kLinesBadKind : 0;
  if (d->openCount == 0 || d->mainList == nullptr) return report ? kLinesNotOpen : 0;
  if (word == nullptr) return report ? kLinesNoWord : 0;
  if (word[0] == 0) return 0;

  // The lower-cased work copy, up to the first character the dictionary cannot code.
  const CharTableSet& t = ENG_CharTables();
  char work[kWordSize] = {};
  size_t n = 0;
  bool joker = false;
  // Copying stops at 255 characters, or at the first character whose lower-case form the
  // dictionary cannot code, with hyphens and '?' exempt. A '?' turns off the letter-run retry
  // below.
  for (const char* p = word; *p != 0 && n + 1 < sizeof work; ++p) {
    const uint8_t c = t.lowerCase[U(*p)];
    const bool kept = ENG_Class(U(*p)) == kClassHyphen || *p == '?';
    if (!kept && d->charToCode[c] == 0) break;
    joker |= *p == '?';
    work[n++] = static_cast<char>(c);
  }
  work[n] = 0;
  Columns columns{options, index, ""};
  // A phrase is sought only when a break character comes before the work word's last character.
  // The first candidate is split at its first underscore: the part before becomes the work word,
  // and the part after it, up to a tab, fills the phrase column.
  if ((options & kLinesPhrases) && d->list0x2000 != nullptr) {
    int breaks = 0;
    for (size_t i = 0; i + 1 < n; ++i) breaks += IsBreak(U(work[i])) ? 1 : 0;
    if (breaks > 0) {
      ScratchBuffer phrases;
      if (SRCH_PhraseCandidates(index, work, phrases.get()) == kPhraseFound) {
        std::string first = SRCH_Text(phrases.get());
        first = first.substr(first[0] == '\n' ? 1 : 0);
        first.resize(first.find('\n') == std::string::npos ? first.size() : first.find('\n'));
        const size_t underscore = first.find('_');
        if (underscore != std::string::npos) {
          std::string phrase = first.substr(underscore + 1);
          phrase.resize(phrase.find('\t') == std::string::npos ? phrase.size() : phrase.find('\t'));
          columns.phrase = phrase;
          std::snprintf(work, sizeof work, "%s", first.substr(0, underscore).c_str());
          n = std::strlen(work);
        }
      }
    }
  }

  uint32_t flags = kLinesAnalysisFlags;
  // Whole-word-only adds 0x1000 and blocks the retry below.
  if (options & kLinesWholeWordOnly) flags |= 0x1000;
  if (options & kLinesPrefixSearch) flags |= kAnalysisNoCallback;
  uint8_t list[kAnalysisListSize], forms[kFormBytesSize];
  int32_t consumed = 0;
  int32_t r = Analyse(d, work, list, forms, &consumed, flags);
  const uint8_t firstFlag = list[0] > 0 ? list[4] : 0;
  // The answer is not main when the first record has group bits, or when it has code 0 and bits
  // 2-4 of its fourth byte equal 2.
  const bool main = r == kAnalysisKnown && (firstFlag & kRecordGroupMask) == 0 &&
                    !(list[1] == 0 && ((firstFlag >> 2) & 7) == 2);
  // The letter run skips leading characters of class 0 or below and keeps characters of class
  // kClassLower or above.
  if (!main && !joker && !(options & kLinesWholeWordOnly)) {
    size_t start = 0;
    while (work[start] != 0 && ENG_Class(U(work[start])) <= 0) ++start;
    size_t end = start;
    while (work[end] != 0 && ENG_Class(U(work[end])) >= kClassLower) ++end;
    // A run that ends in hyphens is tried without them: they join nothing.
    size_t trimmed = end;
    while (trimmed > start && ENG_Class(U(work[trimmed - 1])) == kClassHyphen) --trimmed;
    // When the trimmed run is known, one trailing hyphen is also cut from the caller's word.
    if (trimmed > start && trimmed < end) {
      const size_t m = trimmed - start;
      std::memmove(work, work + start, m);
      work[m] = 0;
      r = Analyse(d, work, list, forms, &consumed, flags);
      const size_t w = std::strlen(word);
      if (r == kAnalysisKnown && w > 0 && ENG_Class(U(word[w - 1])) == kClassHyphen)
        word[w - 1] = 0;
    } else if (end > start) {
      const char after = work[end];
      std::memmove(work, work + start, end - start);
      work[end - start] = 0;
      r = Analyse(d, work, list, forms, &consumed, flags);
      // An unknown run followed by a full stop is tried with the stop, which stays only if that
      // makes it known.
      if (r != kAnalysisKnown && after == '.') {
        const size_t m = end - start;
        work[m] = '.';
        work[m + 1] = 0;
        r = Analyse(d, work, list, forms, &consumed, flags);
        if (r != kAnalysisKnown) work[m] = 0;
      }
    }
  }
  // When the last consumed character is a hyphen, it is cut from the work word, and one trailing
  // hyphen is cut from the caller's word.
  const int32_t count = consumed & kConsumedCountMask;
  if (count > 0 && static_cast<size_t>(count) <= std::strlen(work) &&
      ENG_Class(U(work[count - 1])) == kClassHyphen) {
    work[count - 1] = 0;
    const size_t w = std::strlen(word);
    if (w > 0 && ENG_Class(U(word[w - 1])) == kClassHyphen) word[w - 1] = 0;
  }

  int32_t answer = 0;
  if (r == kAnalysisKnown && output != nullptr) {
    std::string text;
    int32_t lineNumber = 0;
    std::string analysed = work;
    uint8_t second[kAnalysisListSize], secondForms[kFormBytesSize];
    int32_t secondConsumed = 0;
    char again[kWordSize];
    std::snprintf(again, sizeof again, "%s", work);
    // A fresh analysis of a copy is checked for a split record at its end, with an offset inside
    // the word and below 128. The compound line then comes first, with 00 per extra byte, and the
    // records are described against the second part.
    if (Analyse(d, again, second, secondForms, &secondConsumed, flags) == kAnalysisKnown &&
        second[0] > 0 && second[0] <= kAnalysisMaxRecords) {
      const uint8_t* last = second + 1 + (second[0] - 1) * kAnalysisRecordSize;
      const size_t length = std::strlen(work);
      if (last[0] == kSplitCode && last[2] == kSplitMark && last[1] < 128 && last[1] > 0 &&
          last[1] < length) {
        const std::string firstPart(work, last[1]), secondPart(work + last[1]);
        const uint8_t split[4] = {kSplitCode, last[1], kSplitMark, last[3]};
        text += Describe(d, work, split, options) + "\xAB " + firstPart + " + " + secondPart +
                " \xBB\t" + firstPart + "\t" + SRCH_RecordCodeText(split, false);
        std::string zeros;
        for (int i = 0; i < d->extraLength; ++i) zeros += "00";
        text += OptionalColumns(columns, d, zeros, 0, work, split);
        ++lineNumber;
        analysed = secondPart;
      }
    }
    const int records = std::min<int>(list[0], kAnalysisMaxRecords);
    const SubCodes subCodes = RecordSubCodes(d, work, list, flags);
    for (int i = 0; i < records; ++i) {
      const uint8_t* record = list + 1 + i * kAnalysisRecordSize;
      if (lineNumber > 0) text += '\n';
      ++lineNumber;
      char base[kMorphFormSize];
      // A sub-coded code finds its endings and its stem's missing letter by its sub-code,
      // which the record itself does not carry.
      const uint8_t baseCodes[3] = {record[0], subCodes.sub[i], record[2]};
      MORPH_BaseFormForCode(d, analysed.c_str(), subCodes.sub[i] != 0 ? baseCodes : record,
                            kBaseFormWithTermination, base);
      std::string extra;
      // Extra bytes are taken by record position, for the first extraCount records only.
      if (d->extraData != nullptr && i < d->extraCount)
        for (int k = 0; k < d->extraLength; ++k) {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02x", d->extraData[i * d->extraLength + k]);
          extra += hex;
        }
      text += Describe(d, analysed.c_str(), record, options) + "\t" + Lowered(base) + "\t" +
              SRCH_RecordCodeText(record, (options & kLinesStarred) != 0) +
              OptionalColumns(columns, d, extra, 32, analysed.c_str(), record);
      // The line number counts the compound line, so it still points at the right line.
      const int group = record[3] & kRecordGroupMask;
      if (answer == 0 && (group == 0 || group == kRecordGroupMask)) answer = lineNumber;
    }
    // A zero top byte leaves a code kind in the low byte. The answer is then the position of the
    // first record okFT accepts, counted among records only.
    if (selector != 0 && ((selector >> 24) & 0xFF) == 0) {
      const int16_t kind16 = static_cast<int16_t>(selector & 0xFF);
      for (int i = 0; i < records; ++i)
        if (okFT(0, list + 1 + i * kAnalysisRecordSize, &kind16, 0)) {
          answer = i + 1;
          break;
        }
    }
    SRCH_Append(output, text);
  }
  // A selector with a top byte is found in the written text even when the word was not known.
  if (((selector >> 24) & 0xFF) != 0 && output != nullptr) answer = FindCodeLine(output, selector);
  if (answer == 1 && output != nullptr && output->data != nullptr && output->data[0] == 1)
    answer = 2;
  return answer;
}

// The top byte is the digit count read by SelectorCodeText, plus 0x40 when starred, and the lower
// bytes are the code. Byte input must have its first byte at 0x80 or above.
int32_t SMfFL(const char* code, int32_t mode) {
  if (code == nullptr) return kCodeNumberUnsupported;
  const int32_t m = mode & 3;
  if (m == kCodeNumberFromBytes) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(code);
    if (!(b[0] & 0x80)) return kCodeNumberUnsupported;
    // Example: bytes 81, any, 02 give 0x04810200.
    return (b[0] << 16) + (b[2] << 8) + 0x04000000;
  }
  if (m != kCodeNumberFromText) return kCodeNumberUnsupported;
  const CodeTextNumbers n = CODE_ReadCodeText(code);
  const size_t length = strnlen(code, 64);
  // Class 2 prints one byte, 3 adds one digit of the second, 4 two whole bytes. For codes
  // 0x40-0x7F, an '8' as sixth character compares only that digit.
  uint32_t cls = 2;
  if (n.n1 & 0x80) {
    cls = 4;
  } else if ((n.n1 >> 6) == 1) {
    cls = length >= 6 && code[5] == '8' ? 3 : 4;
  } else if (n.n1 >= 4 && n.n1 <= 7) {
    cls = 3;
  } else if (n.n1 == 3) {
    cls = 4;
  }
  if (n.starred) cls += 0x40;
  // For codes 4-7, the text's third number takes the second byte and the third byte stays 0.
  const bool proper = n.n1 >= 4 && n.n1 <= 7;
  const uint32_t second = proper ? n.n3 : n.n2;
  const uint32_t third = proper ? 0 : n.n3;
  return static_cast<int32_t>((cls << 24) | (n.n1 << 16) | (second << 8) | third);
}

// Each line of text, after any '|', becomes a query for the key word_ in list. Empty lines and
// lines too long for the key buffer are skipped. The count passed to RdLi accumulates across all
// lines.
int32_t SRCH_KeyLookup(DictDescriptor* d, const char* text, const WordList* list,
                       TextBuffer* output) {
  if (d == nullptr || text == nullptr || list == nullptr) return 0;
  int32_t count = 0;
  std::string all(text);
  size_t at = !all.empty() && all[0] == '\n' ? 1 : 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    at = end + 1;
    const size_t bar = line.find('|');
    if (bar != std::string::npos) line = line.substr(bar + 1);
    if (line.empty() || line.size() > kWQWordBufferSize - 8) continue;
    char query[kMorphQuerySize];
    MORPH_QueryEscape(query, "-B%s_@", line.c_str());
    char key[kWQWordBufferSize] = {};
    std::snprintf(key, sizeof key, "%s_", line.c_str());
    if (WordQuery* q = SRCH_NewQuery(d, query, output)) {
      RdLi(q, list, nullptr, key, &count, nullptr, 0);
      EnWLS(q);
    }
  }
  return count;
}

int16_t SRCH_PhraseCandidates(int16_t index, const char* text, TextBuffer* output) {
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr) return kPhraseBadIndex;
  if (d->list0x2000 == nullptr) return kPhraseNoList;
  std::vector<std::string> words;
  std::string current;
  // Null text reads as empty, at most 255 characters are read, and only the first 10 words are
  // kept.
  const size_t n = strnlen(text != nullptr ? text : "", 255);
  for (size_t i = 0; i <= n; ++i) {
    const int8_t k = i < n ? ENG_Class(U(text[i])) : static_cast<int8_t>(kClassSpace);
    const bool split = i == n || k == kClassOther || k == kClassApostrophe || k == kClassHyphen ||
                       k == 64 || k == kClassFullStop || k == kClassSpace;
    if (!split) {
      current += text[i];
    } else if (!current.empty()) {
      if (static_cast<int>(words.size()) < kMaxPhraseWords) words.push_back(current);
      current.clear();
    }
  }
  std::map<std::string, int> counts;
  int highest = 0;
  // Each word's forms and first associations are looked up as keys in list0x4. The part after '|'
  // in each second-association line is added directly.
  for (const std::string& w : words) {
    ScratchBuffer forms, forms2, assoc0, assoc1;
    FormsRequest request{};
    request.version = kLookupAssociationVersion;
    request.forms = forms.get();
    FAWs(index, w.c_str(), &request, 0, kLookupIntoRequest);
    FormsRequest second{};
    second.version = kLookupAssociationVersion;
    second.forms = forms2.get();
    second.association0 = assoc0.get();
    second.association1 = assoc1.get();
    FAWs(index, w.c_str(), &second, 0,
         kLookupIntoRequest | kLookupPhraseList | kLookupAssociations);
    ScratchBuffer found;
    SRCH_KeyLookup(d, SRCH_Text(forms.get()).c_str(), d->list0x4, found.get());
    SRCH_KeyLookup(d, SRCH_Text(assoc0.get()).c_str(), d->list0x4, found.get());
    std::string lines = SRCH_Text(found.get());
    const std::string code1 = SRCH_Text(assoc1.get());
    for (size_t at = 0; at < code1.size();) {
      size_t end = code1.find('\n', at);
      if (end == std::string::npos) end = code1.size();
      const std::string line = code1.substr(at, end - at);
      at = end + 1;
      const size_t bar = line.find('|');
      if (bar != std::string::npos) lines += "\n" + line.substr(bar + 1);
    }
    // Each distinct line counts once per word, so a line reached from both words of a two-word
    // text counts 2.
    std::set<std::string> seen;
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      const std::string line = lines.substr(at, end - at);
      at = end + 1;
      if (line.empty() || !seen.insert(line).second) continue;
      highest = std::max(highest, ++counts[line]);
    }
  }
  // Only the lines with the highest count are written, sorted. Each is cut at its first tab and
  // followed by a tab, a slash and the count in two hex digits.
  if (highest <= 0) return kPhraseNone;
  std::string out;
  for (const auto& [line, count] : counts) {
    if (count != highest) continue;
    char code[16];
    std::snprintf(code, sizeof code, "\t/%02x", count);
    out += line.substr(0, line.find('\t')) + code + "\n";
  }
  SRCH_Append(output, out);
  return out.empty() ? kPhraseNone : kPhraseFound;
}
