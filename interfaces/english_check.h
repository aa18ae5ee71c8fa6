// Records of the English text check handed by pointer inside one process: the engine's
// CheckRecord given to TeVe, the SentenceWordRecord of the sentence table that the grammar
// module reads and edits during GrVe (FWMy, grWM), the PhraseQuery of phrase look-ups, and the
// call forms of the sibling grammar, typography and exception modules as the check calls
// them. Native field order with native pointers; the records belong to the caller for one
// call, the sentence table to the English module. Engine thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/engine_services.h"

// CheckRecord flags.
enum : int16_t {
  kCheckFromEnclosing = 0x1,  // offsets from enclosingText, not from the span's start
  kCheckAnchorFixed = 0x10,   // typography anchor not moved per sentence; no option 0x400000
  kCheckOneSentence = 0x20,   // one sentence per call (grammar mode)
  kCheckTextRemains = 0x40,   // set by the check: text remains after the sentence handed over
};
// CheckRecord versions.
enum : int16_t {
  kCheckVersionOutput = 3,   // the output buffer is there (the least a check needs)
  kCheckVersionSession = 4,  // the session slot is valid
  kCheckVersionTypo = 5,     // the typography flags are valid
};
constexpr int16_t kCheckStateUpdated = 2;

struct CheckRecord {
  int32_t reserved0;
  int32_t startValue;  // handed to mEL mode 4 at the start of a check
  int16_t state;       // kCheckStateUpdated when the check updated the record
  int32_t wordCount;   // words checked so far
  int32_t errorCount;
  int32_t secondCount;
  int32_t reserved22;
  int16_t version;
  int16_t flags;
  const char* enclosingText;  // with kCheckFromEnclosing
  int16_t sentenceWord;       // word number within the current sentence (grammar mode)
  int16_t sentenceErrors;     // errors reported within the current sentence (grammar mode)
  TextBuffer output;          // the engine's output text buffer
  int16_t sessionSlot;        // 0 or 1 (version 4 or more)
  int32_t typoFlags;          // bit 0 passed on to the typography module (version 5 or more)
};

// SentenceWordRecord flags.
enum : uint16_t {
  kWordCapitalFirst = 0x1,     // the word proper begins with a capital
  kWordAllCapitals = 0x2,      // the word is written in capitals
  kWordJoinedNext = 0x100,     // joined to the next record
  kWordListedForm = 0x1000,    // a phrase written in the text as one of its listed forms
  kWordMergedPhrase = 0x2000,  // a phrase merged from several words into this record
};

// The leading fields of one record of the sentence table. Records lie at the stride the
// grammar module's GrIn answers; the bytes after these fields are the grammar module's and
// are zeroed when a record is added.
struct SentenceWordRecord {
  uint8_t* analysis;  // the record's block in the analysis buffer: count, 4-byte records
  const char* start;  // first character of the word in the text
  const char* end;    // the character after the word
  uint16_t flags;
  uint8_t phraseWords;  // records the phrase of this record spans (1 when merged)
  uint8_t phraseValue;  // the value byte of the phrase entry found
  const char* forms;    // the phrase's forms (lines ended by line feeds, closed by 0)
};
constexpr size_t kSentenceWordLeading = sizeof(SentenceWordRecord);

// The most words a phrase candidate holds, and the query's per-word arrays (closed by 0).
constexpr int kPhraseMaxWords = 10;
constexpr int kPhraseWordSlots = kPhraseMaxWords + 2;

struct PhraseQuery {
  const char* runStart;
  const char* runEnd;                      // its character is set to 0 during a look-up
  int16_t words;                           // number of words less one
  int16_t lastPossibleEnd;                 // last word that may end a phrase
  uint8_t marks[kPhraseWordSlots];         // phrase bits per word, closed by 0
  int16_t endIndex;                        // index of the word that may end the phrase
  uint8_t wordOffsets[kPhraseWordSlots];   // 1-based offset of each word in the run
  uint8_t keyPositions[kPhraseWordSlots];  // filled by the look-up
  int16_t firstFound;
  int16_t lastFound;  // -1 when none
  int16_t mergeFlag;  // 0x20 when the phrase's analyses replace the words'
  int16_t value;
  int32_t outputOffset;     // where the error lines of the run begin in the output buffer
  uint8_t* analysisOutput;  // count byte and records
  char* formsOutput;        // advanced by the look-up
};

// The grammar module's calls as the check makes them.
using GrammarOpenFunction = int32_t (*)(int16_t type, int16_t flags);  // its oDLL
using GrammarSessionFunction = int16_t (*)(int32_t value);             // GrIS
using GrammarEndFunction = int32_t (*)();                              // GrES
// GrVe(0, analysis buffer, records, count, sentence start, sentence end, start offset,
// record): < 0 failure; else low 16 bits errors, bits 16-23 second counter, 24-31 withdrawn.
using GrammarCheckFunction = int32_t (*)(int32_t zero, uint8_t* analyses, void* records,
                                         int16_t count, const char* start, const char* end,
                                         int32_t offset, CheckRecord* record);
// The typography module's calls.
using TypoOpenFunction = int32_t (*)(int16_t type, int16_t flags);  // its oDLL
// TyIn(record, check from, address of the text origin, text end, out cell, oDLL's answer).
using TypoStartFunction = int32_t (*)(CheckRecord* record, const char* checkFrom,
                                      const char** origin, const char* textEnd, int32_t* out,
                                      int32_t opened);
// TyVe(anchor, address of the typography position, address of the length change).
using TypoCheckSpanFunction = int32_t (*)(char* anchor, char** position, int16_t* change);
using TypoEndFunction = int32_t (*)(int16_t* a, int16_t* b, int16_t* c);
// VaEr(text origin, text end, word, word end, 0, 0): > 0 accepted, < 0 stop at the next poll.
using TypoValidateFunction = int32_t (*)(const char* origin, const char* textEnd, const char* word,
                                         const char* wordEnd, int32_t, int32_t);
// The engine's error line: (line buffer, word, signature, span start, span length, span
// offset); with null texts a bracket of the check whose mode is the last argument.
using ErrorLineFunction = int32_t (*)(char* line, const char* word, const uint8_t* signature,
                                      const char* spanStart, int32_t spanLength, intptr_t offset);
constexpr int kErrorLineSize = 260;

// The engine's readers of its own error lines, as the check calls them when it withdraws the
// lines of words that a merged phrase took in. An error line's fields are separated by TABs;
// RC2H reads the second (a position value, its kind in *kind), RC3D the third (the offset from
// the text origin, in *offset; 0 when the field holds none). RNC2H answers, in *value, the
// position's flags (0x40: the line opened its sentence's bracket).
using ErrorPositionFunction = int32_t (*)(const char* field, int32_t zero, int32_t* kind, int32_t,
                                          int32_t);
using ErrorOffsetFunction = int32_t (*)(const char* field, char* scratch, int32_t* offset);
using ErrorPositionFlagsFunction = int32_t (*)(int32_t position, int32_t, int32_t, int32_t, int32_t,
                                               int32_t* value);
constexpr int32_t kErrorPositionOpensBracket = 0x40;
constexpr int kErrorFieldScratchSize = 32;
// SBaI(user-list marker, selector, buffer): with kMarkerTextSelector the engine writes the
// marker's two bytes at the start of the buffer (the word follows them).
using MarkerTextFunction = int32_t (*)(int32_t marker, int32_t selector, char* buffer);
constexpr int32_t kMarkerTextSelector = 11;
// The exception module's (MRLG) ExIN as the check calls it at a '.', ':' or '@' of a token:
// (that character, the token's start) -> the end of the address, or null.
using ExceptionTestFunction = const char* (*)(const char* position, const char* tokenStart);
// The exception module's ExTE, when it has one: the end of the text under check (the span's,
// which need not end in a zero), set before each ExIN and cleared (null) after, so that the test
// reads no character at or after it. Same thread as ExIN.
using ExceptionTextEndFunction = void (*)(const char* end);

// The language module's exports through which the grammar module edits the sentence table
// during GrVe: FWMy(record, data, length, flags) and grWM(index, start, end, flags, mode, out
// records, out count).
using TableBlockEditFunction = int16_t (*)(void* record, const uint8_t* data, int32_t length,
                                           int16_t flags);
using TableRecordEditFunction = int16_t (*)(int16_t index, const char* start, const char* end,
                                            uint16_t flags, int16_t mode, void** outRecords,
                                            int16_t* outCount);
