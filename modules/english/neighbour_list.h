// The browse list of the dictionary window (BdAL): the forms that stand around a word in the
// dictionary's alphabetical index, sorted for display, one line per form with a readable
// description of its code, and the line that best matches the word; and the line formatter it
// shares with the dictionary information request (SRCH_DescribeWordCodes). Engine thread only.
#pragma once
#include <cstdint>
#include <string>

#include "interfaces/engine_services.h"
#include "modules/english/dict_descriptor.h"
#include "platform/system/export.h"

// Results of BdAL below 0.
enum NeighbourListError : int32_t {
  kBrowseBadIndex = -1,
  kBrowseNotOpen = -2,
  kBrowseNoContext = -3,
  kBrowseNoSource = -5,
  kBrowseNoDestination = -6,
  kBrowseSourceEmpty = -7,
  kBrowseNoWord = -8,
  kBrowseBadItem = -9,
};
// Options of BdAL (0x4, 0x10 and 0x20 also of the formatter).
enum : int32_t {
  kBrowseWideWindow = 0x1,
  kBrowseMarkColumn = 0x4,  // the description followed by the byte 0x03 and a space
  kBrowseExtraBytes = 0x10,
  kBrowsePlain = 0x20,
  kBrowseSpecialForms = 0x80,
  kBrowseFromItem = 0x100,
};
constexpr int32_t kBrowseWindow = 40;
constexpr int32_t kBrowseWideWindowSize = 50;
constexpr int kBrowseKeySize = 20;

BREV_EXPORT int32_t BdAL(int16_t index, const void* context, EngineList* source,
                         EngineList* destination, int32_t options, int32_t item,
                         int32_t* answerLine);

// One description line per input line ("word\t/codes"): display form, description, code text,
// stored word.
void SRCH_DescribeWordCodes(DictDescriptor* d, const char* text, int32_t count, TextBuffer* output,
                            int32_t options);
// 1-based line of the text that starts with the word (ignoring case; after a line-starting '.'
// too) followed by a TAB or " ("; with retry, each '-' of the word in turn tried as '+'. 0 when
// there is none.
int32_t SRCH_FindWordLine(const char* text, const char* word, int32_t length, bool retry);
// The 20-character sort key of a neighbour line.
std::string SRCH_NeighbourKey(const std::string& line);
