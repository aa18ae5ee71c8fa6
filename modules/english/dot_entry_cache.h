// The text check's cache of a phrase list's '.' branch (the variable words of phrases): found
// on the first look-up after a reset and kept until the next reset, which every dictionary
// close makes, so that no cached bound outlives the list it points into. Engine thread.
#pragma once
#include <cstdint>

struct WordList;

struct DotEntryCache {
  bool searched = false;           // a look-up has run since the last reset
  const WordList* list = nullptr;  // the list the bounds belong to
  const uint8_t* start = nullptr;  // first node after the '.' node (null: no branch)
  const uint8_t* end = nullptr;    // end of the '.' node's subtree
};

// The process's cache, read and filled by the dot-entry look-up.
DotEntryCache& CHK_DotEntryCache();
// Forgets the cached bounds.
void CHK_ResetDotEntryCache();
