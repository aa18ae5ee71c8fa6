// Code forms: small services over a dictionary's code tables and word-list queries that the
// word-information, inflection-list, suggestion and alternative-form exports share: the base
// form of an inflected word from its analysis codes, the replacement code of a sub-coded
// entry, the text of a sub-code, and the escape of a word put into a query. Everything read
// from the dictionary (offsets into its code text, list lines) is bounded by what the
// dictionary holds. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/english/dict_descriptor.h"

// Output buffers of MORPH_BaseFormForCode and MORPH_CodeSubText hold this many bytes.
constexpr int kMorphFormSize = 256;
// Query texts made by MORPH_QueryEscape.
constexpr size_t kMorphQuerySize = 600;

// Modes of MORPH_BaseFormForCode.
enum : int16_t {
  kBaseFormWithTermination = 0x1,  // append the code's termination text
  kBaseFormThreeLetterKey = 0x2,   // look the endings up under the first three key letters
};

// Code bytes 0 above this are complete irregular forms: the reference list holds the form.
constexpr uint8_t kCodeLastInflected = 252;

// The code key of two code bytes: four letters, 'a' plus each hexadecimal digit (c1 counts as
// 0 for c0 above kCodeLastInflected); `letters` (3 or 4) of them, zero-terminated, into key.
void MORPH_CodeKey(uint8_t c0, uint8_t c1, int letters, char key[5]);

// Writes into output (kMorphFormSize bytes) the word stripped of the ending that belongs to
// its code bytes (codes: 3 bytes), then, with kBaseFormWithTermination, the code's
// termination text. Without a matching ending the output is the word.
void MORPH_BaseFormForCode(DictDescriptor* d, const char* word, const uint8_t* codes, int16_t mode,
                           char* output);
// For a sub-coded code, the replacement code the main list records for this word ("_xx" of
// its one entry with this code); 0 when the code is not sub-coded or none is recorded.
uint8_t MORPH_RemapCode(DictDescriptor* d, const char* word, uint8_t code);
// 1 when the code text has an item for the sub-code of the code (its text, up to the next
// '/', copied to output: kMorphFormSize bytes); else 0 and output untouched.
int16_t MORPH_CodeSubText(const DictDescriptor* d, uint8_t code, uint8_t subCode, char* output);
// Formats word into a query by format (one "%s"), every '-' of the word preceded by a
// backslash; the result is cut to outputSize bytes with its zero.
void MORPH_QueryEscape(char* output, const char* format, const char* word,
                       size_t outputSize = kMorphQuerySize);
