// The English text check (TeVe): cuts the engine's span into tokens and sentences, tests each
// word against the open dictionaries, reports errors through the engine's error lines and, by
// option, runs the typography module over the text and hands each sentence to the grammar
// module in the sentence word table. The per-call state below is shared by the check's
// pieces (the loop, the token rules, the word tests); it lives for one call. Not re-entrant:
// a call made while one runs answers 2 at once. Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/english_check.h"
#include "platform/system/export.h"

// OptionWord bits.
enum : uint32_t {
  kOptCapitalsInside = 0x1,
  kOptGrammar = 0x2,
  kOptUpperVowels = 0x4,
  kOptMixedCase = 0x8,
  kOptRepeated = 0x10,
  kOptTypoSpans = 0x20,
  kOptSingleLetter = 0x40,
  kOptSentenceCapital = 0x80,
  kOptNumbers = 0x100,
  kOptTypoPlain = 0x200,
  kOptAnalysisPass = 0x400,
  kOptAllCapitals = 0x800,
  kOptInsideSentence = 0x400000,
  kOptNoPolling = 0x1000000,
  kOptNoLeadingMark = 0x2000000,
  kOptNoTrailingMark = 0x4000000,
  kOptNoBrackets = 0x8000000,
  kOptLowerUnknown = 0x10000000,
  kOptNoSpelling = 0x20000000,
  kOptRecordByFlags = 0x80000000,
};
// Flags argument of TeVe.
enum : int32_t {
  kCheckFlagKeepRecord = 0x1,
  kCheckFlagStart = 0x10000,
  kCheckFlagRefresh = 0x20000,
  kCheckFlagSessionOptions = 0x40000,
};
// Results of TeVe.
enum : int16_t {
  kCheckInterrupted = -1,
  kCheckFailed = 0,
  kCheckReported = 1,
  kCheckNothing = 2,
};
// SentenceState.
enum : int16_t {
  kStateInside = 0,
  kStateClause = 1,
  kStateSemicolon = 2,
  kStateMark = 3,
  kStateFullStop = 4,
  kStateParagraph = 5,
};
// Error codes the check itself gives.
enum : int16_t {
  kCodeAccepted = 6,
  kCodeLowest = 7,
  kCodeJoinedPair = 16,
  kCodeSingleLetter = 24,
  kCodeOrdinal = 25,
  kCodeLookAlikes = 26,
  kCodeMissingSpace = 27,
  kCodeMixedOne = 30,
  kCodeMixedUpper = 31,
  kCodeMixedSeveral = 32,
  kCodeMixedMany = 33,
  kCodeCapitalMarked = 34,
  kCodeNeedsCapitals = 35,
  kCodeCapitalAfterStop = 36,
  kCodeCapitalAfterMark = 37,
  kCodeRepeated = 41,
  kCodeMarker = 127,
};
// Tokens this long or longer are not tested.
constexpr int kLongestTestedToken = 50;

// Appends one line of the check to the engine's output buffer with A2BP (format null: the
// text as it is). The engine answers 0 when it appended the text: true then.
bool CHK_AppendLine(TextBuffer* output, const char* format, const char* text);

// The lengths in [start, end) of the words of a text-mode analysis, given in plain-text
// characters (count entries, a 0 ends them early): with pseudo-characters in the span, out
// (count + 1 entries) receives each word's length in the span itself, closed by 0, and the
// answer is the number of entries mapped; without any, 0 and nothing written.
int CHK_SpanLengths(const char* start, const char* end, const uint8_t* plainLengths, int count,
                    uint8_t* out);

// TeVe(check from, text, length, record, option cell, flags).
BREV_EXPORT int16_t TeVe(const char* checkFrom, char* text, int32_t length, CheckRecord* record,
                         uint32_t* optionCell, int32_t flags);
