// Phrases of the text check: the '.' branch of a phrase list (the variable words of phrases,
// found through the dot-entry cache), and how many of a found phrase's listed forms the text is
// written in, marking each form's analysis record. Engine thread; reads the character tables.
#pragma once
#include <cstdint>

struct WordList;

// The longest text of a dot entry (the zero included).
constexpr int kDotEntryTextSize = 64;
// The entry node that ends a key in a phrase list.
constexpr uint8_t kPhraseEntryCode = 1;

// 1 when the key has an entry in the list's '.' branch: its text (at most kDotEntryTextSize
// bytes with the zero) and its 4 value bytes, as they stand, are written; else 0.
int16_t CHK_FindDotEntry(const WordList* list, const char* key, uint8_t* value, char* text);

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
