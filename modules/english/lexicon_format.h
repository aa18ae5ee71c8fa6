// Byte layout of a lexicon file, shared by its reader and writer: the engine's header, the
// module's block (8, 12 or 24 bytes by version), then the sections selected by the block's
// section bits, in the order of kLexSectionOrder; the tagged-record chain is found through
// the block's chain offset. All numbers are big-endian; word lists are word-list file images.
#pragma once
#include <cstddef>
#include <cstdint>

// Section bits of the block.
enum LexSection : int32_t {
  kSecMainList = 0x1,
  kSecList0x2 = 0x2,
  kSecList0x4 = 0x4,
  kSecCharToCode = 0x8,
  kSecCodeToChar = 0x10,
  kSecTerminations = 0x20,
  kSecTable0x40 = 0x40,
  kSecCodeFlags = 0x80,
  kSecPrefixText = 0x100,
  kSecList0x200 = 0x200,
  kSecList0x400 = 0x400,
  kSecList0x800 = 0x800,
  kSecTaggedChain = 0x1000,
  kSecList0x2000 = 0x2000,
  kSecPrefixBlock = 0x4000,
};
// Files without a block carry these sections.
constexpr int32_t kLexNoBlockSections = 0xFF;

// The block, offsets from its start.
constexpr int kLexBlockZeroMarker = 0;    // int16, 0 when the block is present
constexpr int kLexBlockVersion = 2;       // int16
constexpr int kLexBlockSections = 4;      // int32
constexpr int kLexBlockChainOffset = 8;   // int32, from version 2
constexpr int kLexBlockRecordFlags = 12;  // int16, from version 3
constexpr int kLexBlockOptions = 14;      // int16
constexpr int kLexBlockKindTag = 16;      // 4 characters, as stored
constexpr int kLexBlockLanguage = 20;     // 2 characters, as stored
constexpr int kLexBlockXprsEntry = 22;    // 2 bytes: in memory the module's xprsEntry
constexpr int kLexBlockSize = 24;
// Block sizes by version: 0 and 1, 2, 3 and later.
constexpr int kLexBlockSizeV0 = 8;
constexpr int kLexBlockSizeV2 = 12;
constexpr int kLexBlockSizeV3 = 24;
// The writer always writes 24 bytes, so it writes at least this version.
constexpr int16_t kLexWriteMinVersion = 3;

// Fixed-size sections.
constexpr int kLexCharToCodeSize = 256;
constexpr int kLexCodeToCharSize = 64;
constexpr int kLexTerminationRecord = 7;
constexpr int kLexTerminationCount = 256;
constexpr int kLexTerminationsSize = kLexTerminationRecord * kLexTerminationCount;  // 1792
constexpr int kLexTable0x40Size = 448;  // 64 records of 7 bytes
constexpr int kLexCodeFlagsSize = 256;
static_assert(kLexTerminationsSize == 1792 && kLexTable0x40Size == 64 * kLexTerminationRecord);

// A termination record pointing into the prefix text: 0, '_', four hexadecimal digits, 0.
constexpr char kLexPrefixRefMark = '_';
constexpr int kLexPrefixRefDigits = 4;

// Word lists of a lexicon are read with at least this list version.
constexpr int16_t kLexMinListVersion = 28;

// Tagged-record chain: int32 tag, int32 length n, n bytes; a tag of 0 ends it.
constexpr int32_t kLexChainTag = 0x1000;
constexpr int kLexChainRecordHead = 8;
// The descriptor's chain block: int16, int32 length L, then L bytes.
constexpr int kLexChainBlockHead = 6;

// The record handed to HdWr (20 bytes, big-endian numbers, characters as stored).
struct HdMYRecord {
  char tag[4];        // "HdMY"
  uint8_t one[2];     // int16 1
  uint8_t size[2];    // int16 20
  char kind[4];       // 'GRAM'
  char language1[2];  // "FR"
  char language2[2];  // "FR"
  uint8_t mode[2];    // int16 mode
  uint8_t zero[2];    // int16 0
};
static_assert(sizeof(HdMYRecord) == 20 && offsetof(HdMYRecord, kind) == 8 &&
              offsetof(HdMYRecord, mode) == 16);

// Load flags the reader sets in the descriptor.
enum : int32_t {
  kLexLoadedChain = 0x1,
  kLexLoadedSecondFile = 0x2,
  kLexLoadedPrefixBlock = 0x8,
};

// Order of the sections in the file.
constexpr int32_t kLexSectionOrder[] = {
    kSecMainList,  kSecList0x200,  kSecList0x2,    kSecList0x800,  kSecList0x4,
    kSecList0x400, kSecList0x2000, kSecCharToCode, kSecCodeToChar, kSecTerminations,
    kSecTable0x40, kSecCodeFlags,  kSecPrefixText, kSecPrefixBlock};
