// Records between the proper-name module (Typopress, kind 'Xprs'), the grammar module that
// hands it the words of a phrase and the engine that asks it for explanations: the full word
// record of the grammar's sentence table (the leading fields of english_check.h and the
// grammar area), the correction item, the grammar's error record, the interface size record
// of CsmTC, and the call forms of the module's check exports. Handed by pointer inside one
// process, native pointers, fields in the order the grammar module lays them out; each record
// belongs to its caller for the duration of one call. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/english_check.h"
#include "interfaces/english_records.h"
#include "interfaces/english_search.h"

// One word of a phrase as the grammar module lays it out: the leading fields the spelling
// module fills, then the grammar area. The proper-name module writes the owner mark and the
// item number of the word's correction item (both only while the mark is 0).
struct GrammarWordRecord {
  SentenceWordRecord word;
  uint8_t ownerMark;   // the registration answer + 1 of the module that owns the item
  uint8_t itemNumber;  // 1-based number of the word's correction item
  uint8_t grammarArea[22];
};
static_assert(offsetof(GrammarWordRecord, ownerMark) == sizeof(SentenceWordRecord));
static_assert(sizeof(GrammarWordRecord) == 64);

// Word flags the proper-name module reads besides those of english_check.h.
inline constexpr uint16_t kWordJoinedFlag40 = 0x40;  // joined to the next record as well

// One name group found in a phrase: 20 bytes, handed out by address (CsmGCI).
struct CorrectionItem {
  uint8_t firstWord;  // index from 0 of the group's first word
  uint8_t wordCount;
  uint8_t one2;   // 1
  uint8_t kind;   // 1 or 2 from the list's kind character "2" or "3", else 0
  uint8_t one4;   // 1
  uint8_t way;    // 0 first name among the surname's forms, 1 found by the associations
  int16_t zero6;  // 0
  uint8_t unwritten[12];
};
static_assert(sizeof(CorrectionItem) == 20);

// The grammar module's error record as the proper-name module reads it (CsmCELD): the
// phrase's first word record and the error word's number in the phrase (from 1).
struct GrammarErrorRecord {
  uint8_t grammarLead[48];
  GrammarWordRecord* words;
  uint8_t grammarMiddle[58];
  uint8_t wordNumber;
  uint8_t grammarRest[33];
};
static_assert(offsetof(GrammarErrorRecord, words) == 48);

// The interface sizes the grammar module sends to CsmTC: a count, then (kind, size) pairs.
struct InterfaceSizeRecord {
  int16_t count;
  int16_t pairs[4][2];
};
inline constexpr int16_t kSizeKindItem = 1;
inline constexpr int16_t kSizeKindWord = 2;
inline constexpr int16_t kSizeKindError = 5;
inline constexpr int16_t kSizeKindItemNumber = 1;
inline constexpr int16_t kSizeItemNumber = 4;

// The texts of CsmAAL's name and of CsmCELD's text and key hold kCsmAALLineSize bytes
// (english_search.h); the explanation is ErrorItem's (english_records.h).

// Typopress's answer to VeSi in mode 2, known to the engine.
inline constexpr int32_t kTypopressAuthentication = 0x58707273;
inline constexpr int16_t kTypopressAuthenticationNumber = 1;

// The module's check exports as the grammar module and the engine call them.
using CsmISFunction = int16_t (*)();
using CsmESFunction = int16_t (*)();
using CsmPVFunction = int16_t (*)(int32_t unused, GrammarWordRecord* words, int16_t count);
using CsmGCIFunction = int16_t (*)(uint8_t number, CorrectionItem** out);
using CsmTCFunction = int16_t (*)(const InterfaceSizeRecord* sizes);
// CsmCELD(error record, text out, key out, out start in the phrase, out length).
using CsmCELDFunction = int16_t (*)(const GrammarErrorRecord* error, char* text, char* key,
                                    const char** start, int32_t* length);
using GeDiFunction = int16_t (*)(ErrorItem* item, int16_t flags);
// The grammar module's fEiC and TeVe as Typopress forwards to them.
using FEiCFunction = int16_t (*)(ErrorItem* item);
using GrammarTeVeFunction = int16_t (*)(const char* checkFrom, char* text, int32_t length,
                                        CheckRecord* record, uint32_t* optionCell, int32_t flags);
