// Node helpers of the word-list library: parsing one node within a region, measuring its
// entries, encoding skip fields, character codes, and the services installed by the module.
// Used only inside the library (list, queries, file) and by its tests; the modules call the
// API of word_list.h, word_list_file.h and word_query.h.
#pragma once
#include <cstdint>

#include "modules/wordlist/word_list.h"

// One node parsed within a region; the walkers never step outside the region they were given.
struct WordListNodeView {
  const uint8_t* node;
  uint8_t code;
  bool hasSkip;
  bool hasEntries;
  const uint8_t* afterSkip;   // where the entries (or the children) start
  uint32_t skip;              // skip value (0 without a skip field)
  const uint8_t* subtreeEnd;  // next sibling, or the region end for the last sibling
};
// False when the node or its skip field does not fit the region.
bool WL_ParseNode(const uint8_t* p, const uint8_t* end, WordListNodeView& v);
// Where a node's children start, after its entries; null when its entries overrun the node.
const uint8_t* WL_EntriesEnd(const WordList* list, const WordListNodeView& v);
// Length of the entry at p within [p, end): 0 when it does not fit.
int32_t WL_FittingEntryLength(const WordList* list, const uint8_t* p, const uint8_t* end);
// Skip field of value v: writes 1, 3 or 5 bytes to out (when not null), answers the length.
int WL_EncodeSkip(uint32_t v, uint8_t* out);
// Code of a character in the list (digits give the backslash's code).
uint8_t WL_CodeOf(const WordList* list, uint8_t c);
uint8_t WL_CharOf(const WordList* list, uint8_t code);
bool WL_IsDigit(uint8_t c);

// Whether the list's search index is built and matches its data (for the tests).
bool WL_SearchIndexReady(const WordList* list);

// The services installed by WL_SetServices.
const WordListServices& WL_Services();
// Appends text to an engine text buffer through the services; nothing for a null buffer.
void WL_AppendText(void* buffer, const char* text);
uint8_t WL_Lower(uint8_t c);
uint8_t WL_Fold(uint8_t c);
