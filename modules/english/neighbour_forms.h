// Neighbour forms: the forms of the words that stand next to a given word in a dictionary's
// neighbour index, used to propose alternative forms when no proper-name module answers.
// The index is the dictionary's tagged-record block (kept by the dictionary, or read on
// demand from its file); its words are looked up in the main list through the word-list
// query language and their forms appended to an engine text buffer. Engine thread only.
//
// Index block: int16 version, int32 data size (both big-endian), then the data: one byte per
// character, its low six bits a node code, kNeighbourEntryStart on the first character of an
// entry, kNeighbourWordEnd on the last character of a word; a 0 byte after a word separates
// it from the next word of the entry; a digit is the digit escape's code followed by the code
// of the letter 49 places above the digit. Version 1 numbers codes differently (see
// kNeighbourV1...).
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/english/dict_descriptor.h"

constexpr int kNeighbourHeadSize = 6;
constexpr uint8_t kNeighbourEntryStart = 0x40;
constexpr uint8_t kNeighbourWordEnd = 0x80;
constexpr uint8_t kNeighbourCodeMask = 0x3F;
constexpr uint8_t kNeighbourSeparator = 0;
// Version 1: index code 54 is list code 1, index codes 1 to 53 list codes 2 to 54.
constexpr int16_t kNeighbourV1 = 1;
constexpr uint8_t kNeighbourV1FirstCode = 54;
constexpr uint8_t kNeighbourV1LastShifted = 53;
// The walk ends once this many lines per requested one were written (and enough steps made).
constexpr int32_t kNeighbourLinesPerCount = 3;
constexpr int32_t kNeighbourMinSteps = 3;

// Modes of MORPH_NeighbourForms.
enum : int16_t { kNeighbourSpecialForms = 0x1 };

// Number of form lines written into out: the forms of the index words nearest to the word,
// about kNeighbourLinesPerCount × count of them. 0 without an index, for a word without
// letters, or when the index cannot be read.
int32_t MORPH_NeighbourForms(DictDescriptor* d, const char* word, int32_t count, TextBuffer* out,
                             int16_t mode);
// Offset in data (dataSize bytes of an index of the given version) of the first entry whose
// leading codes agree longest with the word's (codes of '-' and '+' agreeing); -1 when the word
// holds no letter (or is over 100 characters) or the index has no entry.
int32_t MORPH_NeighbourPosition(const DictDescriptor* d, const char* word, int16_t version,
                                const uint8_t* data, int32_t dataSize, const uint8_t* codeToChar,
                                const uint8_t* charToCode);
