// The sound key of a run of words: each word folded and reduced to how it sounds (liaisons,
// silent endings, doubled letters), the words joined without separators. The lexicon compiler
// builds the phrase-list keys with it (-G) and the text check looks phrases up with it, so the
// two must agree byte for byte. Engine thread; reads the character tables only.
#pragma once
#include <cstdint>

#include "modules/english/char_tables.h"

// The key buffer: at most 199 characters and the closing zero.
constexpr int kSoundKeySize = 200;

enum SoundKeyResult : int16_t {
  kSoundKeyFull = 0,  // the key filled up before the text ended; it is closed there
  kSoundKeyDone = 1,  // the whole text was reduced
};

// tables: the class and folding tables (null: the module's). key: kSoundKeySize bytes.
// wordOffsets (or null): the 1-based offset of each word in the text, closed by 0; the first
// entry (the first word) is not read. keyPositions (with wordOffsets): receives, for each word
// after the first, the key length where it begins, then the final key length.
int16_t MORPH_SoundKey(const CharTableSet* tables, const char* text, char* key,
                       const uint8_t* wordOffsets, uint8_t* keyPositions);
