// The state of one call of the text check and the steps its parts share: the token rules
// and word tests (text_check.cpp) and the grammar mode's analysis buffer and sentence word
// table (text_check_grammar.cpp). Internal to the check; one call on one thread at a time.
#pragma once

#include <cstdint>

#include "modules/english/char_tables.h"
#include "modules/english/engine_calls.h"
#include "modules/english/module_protocol.h"
#include "modules/english/sentence_words.h"
#include "modules/english/word_analysis.h"
#include "modules/english/word_tests.h"

namespace english_check {

constexpr int8_t kClassHyphenPseudo = 63;
constexpr int16_t kFieldType = 2;
constexpr int16_t kFieldFlags = 3;
constexpr int16_t kFieldOptions = 5;
constexpr int32_t kEngineQueryCheck = 42;
constexpr int32_t kAlertList = 20004;
constexpr int32_t kAlertGrammarRefused = 7;
constexpr int32_t kMELStart = 4;
constexpr int32_t kMELSentence = 1;
// Flags of the word analyses the check asks for.
constexpr uint32_t kGrammarAnalysis = 0x8002;
constexpr uint32_t kSentenceFirstWord = 0x20000;
constexpr uint32_t kJoinedAnalysis = 0x1000;
constexpr uint32_t kRelaxedAnalysis = 0x40000002;
// The longest text the check copies for a report or a look-up (the zero included).
constexpr int kCopySize = 256;
constexpr int kCapitalWordSignature = 0x10;
constexpr int kMovedSpanSignature = 2;
constexpr uint8_t kMovedBackMark[2] = {0x03, 0x8E};
constexpr uint8_t kOpeningGuillemet = 0xAB;
// The left single quote: punctuation (class 0) that opens a quotation its right quote closes.
constexpr uint8_t kLeftSingleQuote = 0x91;
constexpr uint32_t kCapitalAnalysis = 0xC0008002;
// The record a capitalised word that no dictionary knows as such receives in grammar mode.
constexpr uint8_t kProperNameRecord[4] = {5, 0xFF, 0, 4};

inline int8_t Cls(const char* p) { return ENG_Class(static_cast<uint8_t>(*p)); }
inline bool IsUpper(const char* p) { return Cls(p) == kClassUpper; }
inline bool IsLower(const char* p) { return Cls(p) == kClassLower; }
inline bool IsWordChar(const char* p) { return Cls(p) > 0; }
inline bool IsHyphen(const char* p) {
  return Cls(p) == kClassHyphen || Cls(p) == kClassHyphenPseudo;
}

// Two hyphens or more in a row are the typewriter's dash of plain-text prose ("well--and",
// "--I", "Elizabeth--"): punctuation between words, never part of one. A single hyphen still
// joins the parts of a word, or opens one ("-5").
inline bool IsDash(const char* p, const char* end) {
  return IsHyphen(p) && p + 1 < end && IsHyphen(p + 1);
}

// A hyphen that a word character follows and that is no dash opens the next word.
inline bool HyphenOpensWord(const char* p, const char* end, const char** after) {
  return CHK_SkipHyphenRun(p, end, after) != 0 && *after == p + 1;
}
// Underscores mark emphasis in plain-text prose ('_She_ a beauty'): a quotation mark before
// them still opens the quotation.
inline const char* SkipEmphasis(const char* p, const char* end) {
  while (p < end && *p == '_') ++p;
  return p;
}

inline uint8_t LowerOf(char c) { return ENG_CharTables().lowerCase[static_cast<uint8_t>(c)]; }

// The last apostrophe of a zero-terminated word, or null: every character of class 3 is one
// (the straight apostrophe, the right quote, the acute accent).
inline char* LastApostrophe(char* word) {
  char* last = nullptr;
  for (char* p = word; *p != 0; ++p)
    if (Cls(p) == kClassApostrophe) last = p;
  return last;
}

struct Token {
  char* start = nullptr;
  char* end = nullptr;
  int hyphens = 0, digits = 0, pseudo = 0;
  int8_t firstClass = 0;
  int laterLower = 0, laterUpper = 0, upperVowels = 0;
  bool capFirst = false, capLater = false, capWord = false;
  char* elision = nullptr;  // the first character after the last elision apostrophe
  char* openQuote = nullptr;
  bool address = false, initial = false, abbreviation = false, ellipsis = false;
  // Written with full stops between its letters and after them: a run of single letters
  // (T.S., e.g., B.C.) or a dotted abbreviation the dictionaries know (Ph.D.). Accepted.
  bool dotted = false;
  // The token ends at a slash (and/or) or a hyphen (U.S.-led) that joins it to the next word,
  // or begins after one.
  bool joined = false;
  bool afterJoin = false;
  bool pendingEnd = false;
  bool analysed = false;
};

struct Call {
  CheckRecord* record = nullptr;
  char* text = nullptr;
  char* textEnd = nullptr;
  const char* origin = nullptr;
  const char* checkFrom = nullptr;
  uint32_t options = 0;
  bool grammar = false;
  bool spelling = true;
  bool tableFailed = false;
  bool stopAtPoll = false;
  bool stop = false;
  int16_t result = kCheckNothing;
  int32_t words = 0, errors = 0, second = 0, withdrawn = 0;
  const char* prevStart = nullptr;
  int32_t prevLength = 0;
  int16_t prevCode = 0;
  int16_t state = kStateParagraph;
  char brackets = 0;
  char* sentenceStart = nullptr;
  const char* sentenceEnd = nullptr;
  char* typoPosition = nullptr;
  char* anchor = nullptr;
  bool typoSpans = false;
  bool typoPlain = false;
  bool firstWord = true;
  bool lineBreakEnded = false;
  bool validated = false;     // a typography validation accepted the word
  char afterChar = 0;         // the character after the token under test (0 at the text end)
  const char* cut = nullptr;  // where the token under test is zero-terminated in place
  // The closing apostrophe of the quotation in progress: the words up to it are tokens of
  // their own, and it belongs to none ('very good': good, not good').
  const char* quoteClosing = nullptr;
  bool afterJoin = false;  // the last token ended at a slash or hyphen that joins the next
  // Phrase grouping: the word's phrase bits, the output's length before its report, and the
  // records added for it that wait for the state after its separators.
  uint8_t phraseBits = 0;
  uint8_t marker = 0;  // the user-list marker of a code-127 word
  int32_t outputBefore = 0;
  int32_t pendingRecords = 0;
  uint8_t block[kAnalysisListSize] = {};
  uint8_t formBytes[kFormBytesSize] = {};
};

DictDescriptor* Main();

// The flags of the look-ups the token rules make: the grammar module's in grammar mode.
uint32_t AnalysisFlags(const Call& c);

ErrorLineFunction ErrorLine();

void Bracket(int32_t mode, intptr_t value);

// Typography validation of a word: > 0 accepts it; < 0 leaves it reported and stops the
// check at its next poll.
bool TypoAccepts(Call& c, const char* start, const char* end);

// The reporting step: the engine writes the error line, the check appends it.
void Report(Call& c, int16_t code, const char* word, const char* spanStart, int32_t spanLength,
            uint8_t orByte1 = 0, int lowerByte2 = 0, uint8_t orByte2 = 0);

// The character after a token while it is tested: its own where the token is cut by a zero.
char After(const Call& c, const char* end);

int8_t ClassAfter(const Call& c, const char* end);

// A bounded, zero-terminated copy of [start, end).
void CopyText(char* out, const char* start, const char* end);

// ---- Grammar mode: the analysis buffer and the sentence word table ----

void TableFailure(Call& c);

void AppendSeparator(Call& c, char ch);

// Separators of classes -4 to -2 (TAB), 0 and 4 whose code is 3 or more go to the buffer.
void CopySeparator(Call& c, const char* p);

void ParagraphMark(Call& c);

void RewindTable(Call& c, bool paragraph);

// One record of the table for [start, end) with a block of `size` bytes (the empty block
// when size is 0; its flag byte `emptyFlag`). False after a table failure.
bool AddRecord(Call& c, const char* start, const char* end, uint16_t flags, const uint8_t* block,
               int32_t size, uint8_t emptyFlag);

// The size of the block at `block` (a count and its records), bounded by `limit`.
int32_t BlockBytes(const uint8_t* block, int32_t limit);

// A word of a prefix code (50 to 56) is analysed again into its block for the grammar module;
// a capitalised one whose block stays open gains the proper-name record.
void ReanalysePrefixed(Call& c, const Token& t, const char* word);

// Adds the records of a word (its analysis block is in c.block; code is the word's code).
void AddWordRecords(Call& c, const Token& t, const char* word, int16_t code, bool validated);

// Groups the records the last word added into phrases, now that the state after its
// separators is known (only the word's last record sees it).
void GroupPending(Call& c);

// Before a sentence is handed over: a phrase candidate still open (the sentence ended without
// a mark after its last word) is tried.
void ClosePhrase(Call& c);

// Hands the sentence over (states 2, 4 and 5).
void SentenceEnd(Call& c, const char* end, bool lineBreak);

}  // namespace english_check
