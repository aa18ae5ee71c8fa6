// The lexicon source compiler: turns a text of source lines ("word /code") into entries of a
// word list. Each line is coded by the installed source-line callback (the English coder),
// which may derive a further line; the ending that belongs to the code (termination table)
// is stripped so that the stem is stored. Options select the kind of list and the checks and
// listings made; reports go, in French, to up to five engine text buffers. Engine thread.
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/english/terminations.h"
#include "modules/wordlist/word_list.h"

// Report buffers, each may be null.
struct LexiconReports {
  TextBuffer* errors;            // 1
  TextBuffer* capitalClass64;    // 2: words given class 64 under -U
  TextBuffer* derivedKind1;      // 3: lines whose rule answered the derived kind 1
  TextBuffer* codeListing;       // 4: the listing of -£
  TextBuffer* separatorListing;  // 5: the listing of -L
};

// Mode bits.
enum : int32_t {
  kCompileMainLexicon = 0x1,  // own terminations file, "BUILD:" line, entry cleaning
  kCompileUtf8 = 0x2,         // source and terminations are UTF-8
};

// Results of LEXC_Compile (besides the text-file reader's codes).
enum LexCompileResult : int16_t {
  kCompileDone = 0,
  kCompileNoMemory = 1,
  kCompileUserOnCodeFlags = 5,
  kCompileBadBuild = 6,
  kCompileNoTableMemory = 11,
  kCompileNoCallback = 12,
};

// -O and -N entries: 4 bytes big-endian with this bit set, since a word list cannot hold an
// entry whose first byte is 0.
constexpr uint32_t kCompileNumberEntryMark = 0x80000000u;

// Derived lines are compiled in turn up to this depth.
constexpr int kCompileMaxDerivedDepth = 8;

void LEXC_SetSuffixRuleCallback(SuffixRuleCallback callback, SuffixRuleCallback second);
SuffixRuleCallback LEXC_SuffixRuleCallback();

// source: a UTF-8 path, or the text itself with -M; terminations: a UTF-8 path, "\x01" for
// an empty table, or null/empty for none.
int16_t LEXC_Compile(const char* source, const char* terminations, WordList* list,
                     const char* options, int32_t mode, const LexiconReports* reports);

// Capitalisation profile of a word (up to a TAB).
enum : uint8_t {
  kCaseCapitalStart = 1,
  kCaseSeparator = 2,
  kCaseDigit = 4,
  kCaseHyphen = 8,
  kCaseMixed = 64,
  kCaseInitialOnly = 128,
  kCaseAllCapitals = 192,
  kCaseClassMask = 0xC0,
};
uint8_t LEXC_CaseProfile(const char* word);
