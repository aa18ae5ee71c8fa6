// The terminations file: one word ending per line with the rule that gives its code. Read
// into a dictionary's 256-record termination table (an ending per first code byte) and, for
// two-byte codes, sub-tables in the prefix text ("/" then items "%02hX<ending>/"). The line
// cleaner also serves the lexicon source compiler. Engine thread; no state.
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/wordlist/word_list.h"

struct SysPath;

// The source-line callback: (list, line, derived-line buffer or null, flags) -> the code
// record inside the line, or null when the rule is refused.
using SuffixRuleCallback = uint8_t* (*)(const WordList* list, char* line, char* derived,
                                        int32_t flags);

// Longest ending of a termination record.
constexpr int kTermMaxEnding = 6;  // MAXTERM
// Flags handed to the callback by the reader.
constexpr int32_t kTermCallbackFlags = 0x1000;

// Options of TERM_ReadFile.
enum : int32_t {
  kTermUtf8 = 0x1,     // the file is UTF-8
  kTermReverse = 0x2,  // endings are reversed before encoding
};
// Line markers and per-code flags.
constexpr char kTermMarkNoFlag = '\x95';  // '•': the line sets no flag 1
constexpr char kTermMarkTwoByte = '$';
constexpr char kTermMarkSection = '\xA7';    // '§'
constexpr char kTermMarkCopyright = '\xA9';  // '©'
enum : uint8_t {
  kTermFlagPlain = 1,
  kTermFlagTwoByte = 2,
  kTermFlagSection = 4,
  kTermFlagCopyright = 8,
};

// Results of TERM_ReadFile (the reader also reports them in the report buffer).
enum TermReadResult : int16_t {
  kTermDone = 0,
  kTermOpen = 2,
  kTermNoMemory = 3,
  kTermRead = 4,
};

// Cleans a line in place (comments, remarks, stem mark, trailing separators, code-list
// suffix, trailing "/U" bytes) and answers it. codeList: the -£ list ("+AB-CD(x)") or null;
// code: out, the code-list code (0 when none); bytes/bytesSize: the entry's extra bytes.
char* TERM_CleanEntryLine(char* line, const char* codeList, int16_t* code, uint8_t* bytes,
                          int32_t bytesSize);

// Reads the terminations file. Failures are reported in the report buffer and answered.
int16_t TERM_ReadFile(SuffixRuleCallback callback, const SysPath* path, const WordList* list,
                      uint8_t* table, TextBuffer* prefixText, uint8_t* codeFlags,
                      TextBuffer* report, int32_t options);

// True when the list stores a second code byte after this first one.
bool TERM_HasSecondCodeByte(const WordList* list, uint8_t code);
