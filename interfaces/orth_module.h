// The French spelling module ('Orth', dialect "FR") as the dictionary module and the games
// module call it: one call form per export, and the line formats of what it writes. The
// spelling module lies outside the system; the sample installation carries a stand-in
// (standins/engine/sibling_orth.cpp) over a readable store. Calls come from any thread; the
// dictionary module serialises them (one call at a time).
//
// Analysis line (written by BdFLwO), the columns the dictionary module reads:
//   <description> TAB <base form, lower case> TAB <code text> [TAB <category letter>]
// the last column only with option 0x20. Entry line (written by BdAL, read back by the caller
// by columns):
//   <head word> TAB <nature> TAB <code text> TAB <key>
// The code text is "0x" and hexadecimal digits (SMfFL reads it); the key names the entry's
// records in the dictionary data module, whose index lines carry the entry's category letter
// (AlGc gives it for an entry line). Lines end with a line feed.
//
// The stand-in's store: the spelling lines of the store file handed to DiSv's open (the data
// path): lines "<head> TAB <category letter><nature> TAB <code text> TAB <key>" of section
// "[orth]", optionally followed by TAB and the keys of its synonym entries separated by ',';
// lines "<form> TAB <head> [TAB <category letters>]" of section "[orth forms]" make a word a
// form of a head (of its entries of those categories): BdFLwO, FAWs, gSfA and WDaF answer for
// it with the head's entries. Session 0 (gSfA: a null dictionary) is the main dictionary: the
// first one open. The stand-in describes an analysis by its head.
//
// Forwarding: when the engine's script names a library in its "[orth forward]" section (one
// line: the library, beside the engine when it has no folder), the functions that library also
// exports (DiSv, BdFLwO, BdAL, FAWs, SpFd, SMfFL, gSfG, gSfC, gSfA, okFT) are its own, in its
// call forms (interfaces/english_exports.h), on every session whose dictionary the stand-in
// does not hold. The stand-in holds the dictionaries opened on a store (the library adds them,
// the stand-in opens them) and answers for them from the store; the library analyses in its
// main dictionary the words the store does not know, and the store's entries of the base forms
// it gives answer for them (BdFLwO). SMfFL and okFT, which name no session, are the stand-in's
// while it holds a dictionary. The script's "[dico siblings]"/"[siblings]" lines name which
// library answers 'Orth' in which dialect.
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

// Analysis lines of the word (with a positive code: only entries of that code) appended to
// the buffer: the number of the answer line (from 1), 0 when none, negative for a session not
// open. The word is writable, as the spelling modules take it: a final hyphen that the
// analysis drops is cut off in the caller's text too.
using BdFLwOFn = int32_t (*)(int16_t session, char* word, int32_t code, TextBuffer* out,
                             int32_t options, int32_t zero);
// The alphabetical neighbours of a word into the second list (entry lines): the word is
// column 2 (the base form) of line `selected` of the first list with option 0x100 (then
// *outLine receives the answer line), else of its line 1; some 40 entries before it and as
// many after (50 with option 0x1). The answer line: the word's first entry, or among it and
// the nine after it the first of the same word whose code fits the chosen line's; 1 when the
// word has no entry. The number of lines written, negative on failure (-2 session not open,
// -5 or -6 no list, -7 an empty first list, -8 no word, -9 option 0x100 without a line or an
// answer pointer). `word` is not read (the caller's context).
using BdALFn = int32_t (*)(int16_t session, const char* word, EngineList* heads,
                           EngineList* neighbours, int32_t options, int32_t selected,
                           int32_t* outLine);
// The label of an entry of the letter's category for an entry line: its term (column 1) and
// the nature of the head's entry of that category (column 2 of the line when the store has
// none), each at most kLabelSize bytes with the zero; scratch is left empty.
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
// The category letter of line `line` (from 1) of the list text: that of the entry the line
// names (by its key and code, else its head), else the first byte of its column 2; 0 when
// there is no such line.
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
// Grammatical information of a word (the entry of that code text, or its first one):
// "/"-separated fields in out (256 bytes) and its kind (1 noun, 2 adjective, 3 verb, 0 other,
// from the category letter n, a, v). The fields: the nature; for a noun then an empty gender,
// the head, an empty field and its plurals (", "-separated); for the others four empty
// fields. 0 done, 1 unknown.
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
