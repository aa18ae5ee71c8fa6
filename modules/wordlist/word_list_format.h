// Byte formats of a word list, named once: the node coding of its data block (the same in
// memory and in the file) and the file image around it. The list code (search, add), the
// queries and the file reader and writer all read and write these bytes through the names
// below; no other file spells a mask, a skip form or an offset.
//
// Node data: the letter tree stored depth first. A level (the children of one node, or the
// top level) is a run of sibling nodes in increasing code order; its region's end is known
// from the parent. A node is:
//   node byte     low six bits the character's code (kNodeCodeMask);
//                 kNodeHasSkip: a skip field follows and a next sibling exists;
//                 kNodeHasEntries: the node ends a word, its code entries follow
//   skip field    bytes from the field's own end to the next sibling, big-endian:
//                   1..255        one byte
//                   256..65535    kSkipWideMark, then 16 bits whose first byte is not 0
//                   ..16777215    kSkipWideMark, then 32 bits whose first byte is 0
//   entries       each as long as WL_EntryLength of its first byte (never 0), separated by
//                 one kEntrySeparator byte; the run ends where the next byte is not 0
//   children      up to the next sibling, or to the region end for the last sibling
// A character without a code is stored as the space's code. A digit d is stored as a
// backslash node whose child is the letter d + kDigitLetterOffset ('0' gives 'a').
//
// File image (all numbers big-endian):
//   header        kWLFileHeaderSize bytes, offsets kWLFileVersion ... kWLFileDataSize
//   ext. header   kWLFileExtHeaderSize bytes when kWLExtHeader is set
//   node data     the header's data size
//   tables        kWLFileTablesSize bytes when kWLOwnTables is set: charToCode then codeToChar,
//                 Mac OS Roman
//   tail text     a 32-bit length then the text (Mac OS Roman) when kWLTailText is set
//   chained list  a further image when kWLChained is set
#pragma once
#include <cstdint>

// ---- Node byte
constexpr uint8_t kNodeCodeMask = 0x3F;    // the character's code
constexpr uint8_t kNodeHasSkip = 0x40;     // a skip field follows; a next sibling exists
constexpr uint8_t kNodeHasEntries = 0x80;  // code entries follow: the node ends a word
constexpr int kNodeCodeCount = 64;         // codes a node byte can hold
constexpr uint8_t kEntrySeparator = 0;     // between two entries of one node

// ---- Skip field forms
constexpr uint8_t kSkipWideMark = 0;  // first byte of the 16-bit and 32-bit forms
constexpr int kSkipShortSize = 1;
constexpr uint32_t kSkipShortMax = 255;
constexpr int kSkipMediumSize = 3;
constexpr uint32_t kSkipMediumMax = 65535;
constexpr int kSkipLongSize = 5;
constexpr uint32_t kSkipLongMax = 16777215;  // the largest skip value a list can hold
constexpr int kSkipMaxSize = kSkipLongSize;

// ---- Characters
constexpr uint8_t kDigitEscape = '\\';           // a digit's first node
constexpr uint8_t kDigitLetterOffset = 0x31;     // its second node: '0' + 0x31 = 'a'
constexpr uint8_t kUncodedCharStandIn = ' ';     // a character without code takes the space's
constexpr int kCharToCodeSize = 256;             // charToCode: one code per character
constexpr int kCodeToCharSize = kNodeCodeCount;  // codeToChar: one character per code

// ---- Words and entries
constexpr int kWordMaxChars = 100;          // WdAd refuses words of this length or more
constexpr int kEntryMaxLength = 1000;       // WdAd refuses longer entries
constexpr int kEntryLengthTableSize = 256;  // one length per first byte
constexpr uint8_t kFormCodeFirst = 4;       // entries whose first byte is 4..7 are forms
constexpr uint8_t kFormCodeLast = 7;        // (kept last under WdAd's kWdAdFormsLast)
// Entries whose first byte is from here on, with a second byte not 0, give flagged query lines.
constexpr uint8_t kEntryFlaggedFirst = 0xFD;

// ---- List flags (WordList::flags, the header's flags byte)
enum : uint8_t {
  kWLOwnTables = 0x02,     // the two character tables belong to the list (read from its file)
  kWLUseCodeFlags = 0x04,  // entry lengths consult codeFlags
  kWLTailText = 0x08,      // the list carries tailText
  kWLChained = 0x10,       // the list carries chainedList
  kWLExtHeader = 0x20,     // the extended header is present
  kWLTablesRead = 0x40,    // the tables were read from a file
  kWLOldFormat = 0x80,     // old-format list
};

// ---- Per-code flag bits (codeFlags, indexed by an entry's first byte)
enum : uint8_t {
  kCodeExtraByte = 0x02,  // the entry carries one extra byte
  kCodeTwoByte = 0x04,    // the entry's length is its second byte plus one
  kCodeMarked = 0x08,     // the second byte is a capitalisation mode
};
constexpr int kCodeFlagsSize = 256;

// ---- Versions
constexpr int16_t kWLVersionCodeMarks = 29;  // code marks are honoured from this version on
// Below this version the reader marks an old-format list: base entry length 2, increment 1,
// a length mask with one of the old-format bits and no extra entry length.
constexpr int16_t kWLVersionOldFormatBelow = 31;
constexpr int8_t kOldFormatBaseLength = 2;
constexpr int8_t kOldFormatIncrement = 1;
constexpr uint8_t kOldFormatMaskBits = 0xC0;

// ---- File header
constexpr int kWLFileHeaderSize = 14;
constexpr int kWLFileVersion = 0;  // int16
constexpr int kWLFileLengthIncrement = 2;
constexpr int kWLFileBaseEntryLength = 3;
constexpr int kWLFileLengthMask = 4;
constexpr int kWLFileFlags = 5;
constexpr int kWLFileWordCount = 6;  // int32
constexpr int kWLFileDataSize = 10;  // int32
static_assert(kWLFileDataSize + 4 == kWLFileHeaderSize);

// ---- Extended header (kWLExtHeader): kept and written back unchanged
constexpr int kWLFileExtHeaderSize = 16;
constexpr int kWLFileExtraEntryLength = 0;
constexpr int kWLFileExtByte = 1;
constexpr int kWLFileExtWord = 2;      // int16
constexpr int kWLFileBuildNumber = 4;  // int32
constexpr int kWLFileExtLong1 = 8;     // int32
constexpr int kWLFileExtLong2 = 12;    // int32
static_assert(kWLFileExtLong2 + 4 == kWLFileExtHeaderSize);

// ---- Tables and tail text
constexpr int kWLFileTablesSize = kCharToCodeSize + kCodeToCharSize;
static_assert(kWLFileTablesSize == 320);
// In memory: the working tables (Windows-1252), then the 320 bytes as read, written back.
constexpr int kWLTableBlockSize = 2 * kWLFileTablesSize;
constexpr int kWLFileTailLengthSize = 4;  // int32 before the tail text
