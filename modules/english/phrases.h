// Phrases of the text check: the '.' branch of a phrase list (the variable words of phrases,
// found through the dot-entry cache), and how many of a found phrase's listed forms the text is
// written in, marking each form's analysis record. Engine thread; reads the character tables.
#pragma once
#include <cstdint>

#include "interfaces/english_check.h"

struct DictDescriptor;
struct WordList;

// The longest text of a dot entry (the zero included).
constexpr int kDotEntryTextSize = 64;
// The entry node that ends a key in a phrase list, and the node of a variable word.
constexpr uint8_t kPhraseEntryCode = 1;
constexpr uint8_t kPhraseVariableCode = 2;
// The letter before a variable word's key in the '.' branch is this plus the node's value.
constexpr uint8_t kPhraseVariableLetter = 0x60;
// A phrase's merge flag (bit 5 of an entry's flag byte).
constexpr int16_t kPhraseMerge = 0x20;
// Room the caller gives the outputs of CHK_FindPhrase: the analysis output (count byte, up
// to 63 records, closing byte) and the forms output.
constexpr int kPhraseAnalysisSize = 256;
constexpr int kPhraseFormsSize = 1024;

// 1 when the key has an entry in the list's '.' branch: its text (at most kDotEntryTextSize
// bytes with the zero) and its 4 value bytes, as they stand, are written; else 0.
int16_t CHK_FindDotEntry(const WordList* list, const char* key, uint8_t* value, char* text);
// Looks the query's run of words up in the phrase list (keys by MORPH_SoundKey): 1 when a
// phrase was found (first and last word, merge flag, value, analysis output and forms output
// filled; the forms output pointer moves past the forms), else 0. The run is read from a
// bounded copy: nothing is written into the text.
int16_t CHK_FindPhrase(const DictDescriptor* d, const WordList* list, PhraseQuery* query);

// Bits of a phrase record the comparison writes.
constexpr uint8_t kPhraseApostropheBits = 0xC0;  // byte 1: matched up to an apostrophe
constexpr uint8_t kPhraseFormDiffers = 0x02;     // byte 3: the text is not this form
// Records with byte 0 of 1 and byte 2 from this value on keep their byte 1.
constexpr uint8_t kPhraseKeptByte2 = 250;

// forms: lines ended by line feeds (closed by 0); records: count 4-byte analysis records, one
// per form; text: the phrase as written (zero-terminated); after: the text's character after
// it; capitals: a lower-case form letter matches the folded text letter when the phrase begins
// with a capital. Answers the number of forms that match.
int16_t CHK_MatchPhraseForms(const char* forms, uint8_t* records, int16_t count, const char* text,
                             char after, int16_t capitals);

// Answers of CHK_MatchNamePhrase.
enum : int16_t { kNamePhraseFound = 6, kNamePhraseNotFound = 7 };
// Answers of CHK_FindNamePhrase, and its mode bits.
enum : int16_t { kNoNamePhrase = 0, kNamePhrase = 1, kNamePhraseReported = 2 };
enum : int16_t { kNamePhraseReport = 0x1, kNamePhraseCapitals = 0x2 };
// Error codes of name phrases.
enum : int16_t { kCodeNamePhraseForms = 45, kCodeNamePhraseCapitals = 46 };

// The outputs of a name-phrase look-up, owned by the caller.
struct NamePhraseResult {
  PhraseQuery* query;
  uint8_t analyses[kPhraseAnalysisSize];
  char forms[kPhraseFormsSize];
};

// A name phrase starting with the token [tokenStart, *tokenEnd) in the list: on 6 *tokenEnd
// is the phrase's end. modeCharacter ' ' reads "Le", "La" and "Les" as articles.
int16_t CHK_MatchNamePhrase(const DictDescriptor* d, const WordList* list, const char* tokenStart,
                            const char** tokenEnd, char modeCharacter, const char* textEnd,
                            NamePhraseResult* result);
// Reports a name phrase written with other forms (45) or other capitals (46) through the
// engine's error line; answers A2BP's answer, 0 when nothing was reported.
struct CheckRecord;
int32_t CHK_ReportNamePhrase(CheckRecord* record, const DictDescriptor* d, bool mainLexicon,
                             const char* forms, uint8_t* records, int16_t count, const char* phrase,
                             const char* phraseEnd, const char* origin, const char* textEnd,
                             bool capitals);
// The name-phrase test of a capitalised token followed by a space: 0 none, 1 found, 2 found
// and reported. *tokenEnd moves to the phrase's end.
int16_t CHK_FindNamePhrase(CheckRecord* record, char* word, const char* tokenStart,
                           const char** tokenEnd, const char* origin, const char* textEnd,
                           NamePhraseResult* result, int16_t mode);
