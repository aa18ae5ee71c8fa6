// The French spelling module ('Orth', dialect "FR") as the dictionary module and the games
// module call it: one call form per export, and the line formats of what it writes. The
// spelling module lies outside the system; the sample installation carries a stand-in
// (standins/engine/sibling_orth.cpp) over a readable store. Calls come from any thread; the
// dictionary module serialises them (one call at a time).
//
// Entry line (written by BdFLwO and BdAL, read back by the caller by columns; the same
// columns as the dictionary data module's index lines):
//   <head word> TAB <category letter><nature> TAB <code text> TAB <key>
// The code text is "0x" and hexadecimal digits (SMfFL reads it); the key names the entry's
// records in the dictionary data module. Lines end with a line feed.
//
// The stand-in's store: the lines of section "[orth]" of the file handed to DiSv's open
// (the data path), each an entry line, optionally followed by TAB and the keys of its
// synonym entries separated by ','; '#' starts a comment line. Lines "<form> TAB <head>" of
// section "[orth forms]" make a word a form of a head: BdFLwO, FAWs, gSfA and WDaF answer
// for it with the head's entries. Session 0 (gSfA: a null dictionary) is the main
// dictionary: the first one open.
//
// Forwarding: when the engine's script names a library in its "[orth forward]" section (one
// line: the library, beside the engine when it has no folder), the stand-in forwards the
// functions that library also exports (DiSv, BdFLwO, BdAL, FAWs, SpFd, SMfFL, gSfG, gSfC,
// gSfA, okFT) to it, converting to its call forms (interfaces/english_exports.h); the others
// stay the stand-in's. The script's "[dico siblings]"/"[siblings]" lines name which library
// answers 'Orth' in which dialect.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "interfaces/english_search.h"

struct TextBuffer;
struct EngineList;

namespace orth {

// Sizes of the out texts the callers provide.
inline constexpr int32_t kLabelSize = 256;  // BTSwO's term, nature and scratch
inline constexpr int32_t kKeySize = 256;    // SyEE's key

// Entry lines of the word (with a positive code: only entries of that code) appended to the
// buffer: the number of lines written, 0 when none, negative for a session not open. The
// word is writable, as the spelling modules take it: a final hyphen that the analysis drops
// is cut off in the caller's text too.
using BdFLwOFn = int32_t (*)(int16_t session, char* word, int32_t code, TextBuffer* out,
                             int32_t options, int32_t zero);
// The alphabetical neighbours of the word into the second list (entry lines); *outLine the
// line of the word or of the first head after it. 0 done, negative on failure.
using BdALFn = int32_t (*)(int16_t session, const char* word, EngineList* heads,
                           EngineList* neighbours, int32_t options, int32_t selected,
                           int32_t* outLine);
// The label of an entry line: its term (column 1) and nature (column 2 without its category
// letter), each at most kLabelSize bytes with the zero; scratch is left empty.
using BTSwOFn = void (*)(char* term, char* nature, char* scratch, const char* entryLine,
                         uint8_t letter, int32_t mode);
// The index-th (from 1) synonym key of the entry at line `line` of the list text: the key and
// a letter ('a' + index - 1); 0 when there is no such synonym.
using SyEEFn = int16_t (*)(int16_t session, intptr_t word, const char* listText, int16_t line,
                           char* outKey, char* outLetter, int16_t index);
// Masks of the synonym letters to keep: bit i keeps letter i.
using SyFEFn = int16_t (*)(const char* listText, int16_t line, const char* letters, int16_t mode,
                           uint16_t* mask1, uint16_t* mask2, int32_t zero);
// Forms of the word: each requested buffer receives a line feed and the head words of the
// word's entries, one a line. 0 done; -1 bad session; -3 session not open.
using FAWsFn = int16_t (*)(int16_t session, const char* word, FormsRequest* request, int32_t unused,
                           int32_t options);
// The category letter of line `line` (from 1) of the list text: the first byte of its
// column 2, 0 when there is no such line.
using AlGcFn = char (*)(const char* listText, int16_t line);
// The analyses of a word, in the English module's call form (the record passed by value):
// flags 0x2 or 0x8 only empty the output; 0x40 analyses: the output's first byte counts the
// 4-byte analyses that follow (at most 15), those of the kind only when the kind is not 0,
// and the result is 1 when there is one; otherwise the word is copied into the output (at
// most 255 bytes and the zero) and the result is 0. Answers the output. An analysis's first
// byte is what okFT tests: 0x40 noun, 0x10 adjective, 0x80 verb, 0x08 adverb (the category
// letters n, a, v, r), else 0; its last three bytes the entry's code, high byte first.
using gSfAFn = uint8_t* (*)(AnalysisRequest request);
// Whether an analysis's first byte is of a code kind (1 noun 0x40-0x7F, 2 adjective
// 0x10-0x1F, 3 verb 0x80-0xFF, 5 reference exactly 1, 6 adverb 0x08-0x0F): 1 or 0.
using okFTFn = int16_t (*)(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                           int32_t flags);
// Grammatical information of a word: "/"-separated fields in out (256 bytes) and its kind
// (1 noun, 2 adjective, 3 verb, 0 other, from the category letter n, a, v). 0 done, 1 unknown.
using gSfGFn = int16_t (*)(const void* session, const char* word, const char* codeText, char* out,
                           int32_t* outKind, int16_t mode);
// The dictionary service (interfaces/english_records.h): 1 add, 2 open, 3 close.
using DiSvFn = int16_t (*)(int16_t session, int16_t selector, DictServiceRecord* record);
// The grammatical code of a code text ("0x" and hexadecimal digits); negative when none.
using SMfFLFn = int32_t (*)(const char* codeText, int32_t zero);
// The forms of a word's head (the head itself first): "<stem>+<ending>,<ending>...", each
// form being the stem and one ending, into out (size bytes with the zero). 1 written; 0 (out
// empty) for a word the session does not know or forms that do not fit.
using WDaFFn = int32_t (*)(const void* session, const char* word, uint8_t a, uint8_t c, uint8_t b,
                           char* out, int32_t size, int32_t mode);
// Inflection flags of a code text: 0 (none known).
using dcFIFn = int32_t (*)(const char* codeText, int32_t mode);
// One tense of a verb: bit 15 set (none known).
using gSfCFn = int32_t (*)(const void* session, const char* word, const char* codeText,
                           int16_t tense, int16_t flags, char* scratch, TextBuffer* out);
// Pattern search: "/:" then a mode digit and a pattern: the heads that contain the pattern,
// one a line; "/::/1" draws one head in turn. 0 found, 1 nothing found. The pattern is
// writable, as the English module's export takes it (the search may rewrite it).
using SpFdFn = int16_t (*)(int16_t session, char* pattern, TextBuffer* out, int32_t mode);
// Case conversion of a text in place: leaves the text and its pointer as they are; 0.
using CoCaFn = int32_t (*)(int16_t zero, char** text, char** out, int16_t mode);
// ifDL of the spelling module: 52 answers its dialect number.
using InfoFn = intptr_t (*)(int16_t code, int32_t kind, intptr_t buffer);
inline constexpr int16_t kInfoDialect = 52;

// Grammatical kinds answered by gSfG.
enum WordKind : int32_t { kKindOther = 0, kKindNoun = 1, kKindAdjective = 2, kKindVerb = 3 };
// The answer of gSfC for a tense it does not know.
inline constexpr int32_t kTenseUnknown = 0x8000;

}  // namespace orth
