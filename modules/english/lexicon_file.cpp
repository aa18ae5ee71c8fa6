/*
 * Reads and writes lexicon files: after the engine header, whose length the installed header
 * reader gives, a block holds the version, section bits and chain offset, then each present
 * section follows in a fixed order as word lists, fixed byte tables, counted prefix texts and a
 * chain of tagged records. Reading fills a DictDescriptor section by section, stops at the first
 * failure, may take list 0x800 from a second file, and converts the Mac-coded tables to in-memory
 * characters only once all sections succeeded. Writing reverses this through LexiconWriter into a
 * private file beside the target, which then takes the target's place in one step.
 */
#include "modules/english/lexicon_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/english/lexicon_io.h"
#include "modules/wordlist/word_list_file.h"
#include "platform/system/sys_output_folder.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_macroman.h"

namespace {

// Set by LEX_SetHeaderReader; while it is null every offset is -1, so reads answer a bad file or a
// bad header.
bound_sig::HdRd* g_headerReader = nullptr;

struct FileCloser {
  void operator()(SysFile* f) const { FILE_Close(f); }
};
using FileHandle = std::unique_ptr<SysFile, FileCloser>;

// Callers treat -1 as a failed read or write; it covers both a failed query and an unknown size.
int64_t FileSize(SysFile* f) {
  int64_t size = -1;
  if (FILE_GetSize(f, &size) != 0) return -1;
  return size;
}

// Reads exactly `length` bytes at `offset` of an open file: the chunk reader's codes.
int16_t ReadAt(SysFile* f, int64_t offset, void* buffer, int32_t length) {
  // The chunk reader takes a 32-bit offset, so negative or larger offsets are refused as a seek
  // error rather than cut down.
  if (offset < 0 || offset > INT32_MAX) return kChunkSeek;
  return LEX_ReadChunk({f, nullptr, static_cast<int32_t>(offset), buffer, length, nullptr});
}

// A length-prefixed section: int32 n, then n bytes into a new zero-terminated block.
int16_t ReadCounted(SysFile* f, int64_t& pos, char** out, int32_t* outLength, int16_t noMemory) {
  uint8_t n[4];
  int16_t r = ReadAt(f, pos, n, 4);
  if (r != kChunkDone) return r;
  int32_t length = static_cast<int32_t>(LEX_LoadBE32(n));
  pos += 4;
  int64_t size = FileSize(f);
  // The count must fit in the bytes left after it, so a corrupt length cannot drive the allocation
  // or read past the file: with 10 bytes left, a count of 12 gives kLexReadBadFile.
  if (length < 0 || size < 0 || length > size - pos) return kLexReadBadFile;
  // One byte more for the terminating zero, so even an empty section yields a block holding just
  // the zero that the caller frees.
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) return noMemory;
  if (length > 0) {
    r = ReadAt(f, pos, text, length);
    if (r != kChunkDone) {
      std::free(text);
      return r;
    }
  }
  text[length] = 0;  // the stored text need not end with its zero
  pos += length;
  *out = text;
  if (outLength != nullptr) *outLength = length;
  return kChunkDone;
}

// Checks that the sections suit the descriptor's kind: kinds 0 and 1 need list 0x2 or
// terminations, or exactly the bits 0x19; kinds 2 and 3 need a read main list and further
// conditions set by the extra-bytes and multi-word flags; kind 4 needs list 0x800 or the tagged
// chain; other kinds accept anything.
bool KindAccepts(const DictDescriptor* d, int32_t sections) {
  const WordList* main = d->mainList;
  switch (DICT_Kind(d)) {
    case 0:
    case 1: return (sections & (kSecList0x2 | kSecTerminations)) != 0 || sections == 0x19;
    case 2:
    case 3:
      if (!(sections & kSecMainList) || main == nullptr) return false;
      // With extra bytes only the main list's version and the absence of lists 0x4 and 0x200
      // count; the checks below are not reached.
      if (d->kindAndFlags & kDictExtraBytes)
        return main->version >= 29 && !(sections & (kSecList0x4 | kSecList0x200));
      if ((sections & kSecList0x2) && (sections & kSecTerminations)) return false;
      if (main->lengthIncrement != 0) return false;
      if ((d->kindAndFlags & kDictMultiWord) && !(sections & kSecList0x400)) return false;
      return true;
    case 4: return (sections & (kSecList0x800 | kSecTaggedChain)) != 0;
    default: return true;
  }
}

// The termination records hold characters in memory and node codes in the file; the
// "_XXXX" references into the prefix text stay as they are.
template <typename Map>
void MapTerminations(uint8_t* t, Map map) {
  for (int r = 0; r < kLexTerminationCount; ++r) {
    uint8_t* rec = t + r * kLexTerminationRecord;
    for (int k = 0; k < kLexTerminationRecord; ++k) {
      // The mark is followed by kLexPrefixRefDigits digits of text that the loop steps over, so
      // the mapping leaves them alone; zero bytes also stay zero.
      if (rec[k] == static_cast<uint8_t>(kLexPrefixRefMark)) {
        k += kLexPrefixRefDigits;
        continue;
      }
      if (rec[k] != 0) rec[k] = map(rec[k]);
    }
  }
}

// Codes beyond the table map to 0, so a stray code from the file becomes an empty byte instead of
// a read outside codeToChar.
uint8_t CodeToCharacter(const DictDescriptor* d, uint8_t code) {
  return code < kLexCodeToCharSize ? d->codeToChar[code] : 0;
}

}  // namespace

void LEX_SetHeaderReader(bound_sig::HdRd* reader) { g_headerReader = reader; }

// The path is opened only when no file is given, and that file is closed on return; a file passed
// in stays open.
WordList* LEX_ReadListSection(SysFile* file, const SysPath* path, DictDescriptor* d, int32_t offset,
                              int32_t* bytesRead, int16_t* error) {
  FileHandle own;
  if (file == nullptr) {
    SysFile* f = nullptr;
    if (FILE_Open(&f, path, kSysFileRead) != 0) {
      if (error != nullptr) *error = kWLReadOpen;
      return nullptr;
    }
    own.reset(f);
    file = f;
  }
  WordListFdStream stream(file->fd);
  int16_t e = 0;
  int32_t consumed = 0;
  WordList* list = WL_ReadFile({&stream, nullptr, offset, kLexMinListVersion, &consumed, &e});
  if (bytesRead != nullptr) *bytesRead = consumed;
  if (error != nullptr) *error = e;
  if (list != nullptr && d != nullptr) {
    // Each list along the chain that has no tables of its own is given the descriptor's conversion
    // tables, so it points into the descriptor.
    for (WordList* l = list; l != nullptr; l = (l->flags & kWLChained) ? l->chainedList : nullptr) {
      if (!(l->flags & kWLOwnTables)) {
        l->charToCode = d->charToCode;
        l->codeToChar = d->codeToChar;
      }
    }
  }
  return list;
}

// Walks records of an int32 tag and an int32 length followed by the data until a zero tag ends the
// chain. A match is copied into a new block one byte longer, which the caller frees; a length
// running past the file answers kChunkRead.
int16_t LEX_FindTaggedRecord(SysFile* file, int32_t chainOffset, int32_t tag, uint8_t** block,
                             int32_t* length) {
  *block = nullptr;
  if (length != nullptr) *length = 0;
  int64_t size = FileSize(file);
  int64_t pos = chainOffset;
  // Offset 0 counts as no chain and is refused along with offsets past the file.
  if (size < 0 || pos <= 0 || pos > size) return kChunkSeek;
  for (;;) {
    uint8_t head[kLexChainRecordHead];
    int16_t r = ReadAt(file, pos, head, 4);
    if (r != kChunkDone) return r;
    int32_t t = static_cast<int32_t>(LEX_LoadBE32(head));
    if (t == 0) return kLexTaggedMissing;
    r = ReadAt(file, pos + 4, head + 4, 4);
    if (r != kChunkDone) return r;
    int32_t n = static_cast<int32_t>(LEX_LoadBE32(head + 4));
    pos += kLexChainRecordHead;
    if (n < 0 || n > size - pos) return kChunkRead;
    if (t == tag) {
      uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
      if (data == nullptr) return kChunkRead;
      if (n > 0 && (r = ReadAt(file, pos, data, n)) != kChunkDone) {
        std::free(data);
        return r;
      }
      *block = data;
      if (length != nullptr) *length = n;
      return kLexTaggedFound;
    }
    pos += n;  // every step moves forward, so the walk ends within the file
  }
}

// Answers kLexTaggedFound with a null block when the file has no block, a version below 2, no such
// section bit or no matching record, so callers tell absence by the block rather than the code.
int16_t LEX_ReadTaggedRecord(const SysPath* path, int32_t tagBit, uint8_t** block,
                             int32_t* length) {
  *block = nullptr;
  if (length != nullptr) *length = 0;
  SysFile* raw = nullptr;
  if (FILE_Open(&raw, path, kSysFileRead) != 0) return kLexTaggedNoFile;
  FileHandle file(raw);
  int32_t offset = g_headerReader != nullptr ? g_headerReader(path) : -1;
  if (offset <= 0) return kLexTaggedBadHeader;
  uint8_t b[kLexBlockSizeV2];
  int16_t r = ReadAt(raw, offset, b, kLexBlockSizeV2);
  if (r != kChunkDone) return r;
  if (LEX_LoadBE16(b) != 0) return kLexTaggedFound;  // no block: no chain
  int16_t version = static_cast<int16_t>(LEX_LoadBE16(b + kLexBlockVersion));
  int32_t sections = static_cast<int32_t>(LEX_LoadBE32(b + kLexBlockSections));
  if (version < 2 || !(sections & tagBit)) return kLexTaggedFound;
  int32_t chain = static_cast<int32_t>(LEX_LoadBE32(b + kLexBlockChainOffset));
  r = LEX_FindTaggedRecord(raw, chain, tagBit, block, length);
  return r == kLexTaggedMissing ? int16_t{kLexTaggedFound} : r;
}

// pos moves past each section as it is read, so the reads must follow the order in which the
// writer appends the sections.
int16_t LEX_ReadFile(DictDescriptor* d, const SysPath* path, const SysPath* secondPath) {
  int32_t dataOffset = g_headerReader != nullptr ? g_headerReader(path) : -1;
  if (dataOffset <= 0) return kLexReadBadFile;
  SysFile* raw = nullptr;
  if (FILE_Open(&raw, path, kSysFileRead) != 0) return kLexReadBadFile;
  FileHandle file(raw);
  int64_t size = FileSize(raw);
  if (size < 0 || dataOffset > size) return kLexReadBadFile;

  uint8_t b[kLexBlockSize] = {};
  // At most one full block is read, less near the end of the file; fewer bytes than the oldest
  // block cannot be a lexicon. b is zeroed so fields beyond got read as zero.
  int32_t got = static_cast<int32_t>(std::min<int64_t>(kLexBlockSize, size - dataOffset));
  if (got < kLexBlockSizeV0) return kLexReadBadFile;
  int16_t r = ReadAt(raw, dataOffset, b, got);
  if (r != kChunkDone) return r;

  int16_t marker = static_cast<int16_t>(LEX_LoadBE16(b));
  int16_t version = 0;
  int32_t sections = kLexNoBlockSections;
  int64_t pos = dataOffset;
  uint8_t* h = d->header;
  std::memset(h, 0, kLexBlockSize);
  // A nonzero first word means no block: the marker and the 16 bytes from the chain offset are
  // kept, the version stays 0, the sections default to kLexNoBlockSections and sections start at
  // the data offset.
  if (marker != 0) {
    std::memcpy(h, &marker, 2);
    std::memcpy(h + kLexBlockChainOffset, b + kLexBlockChainOffset, 16);
  } else {
    version = static_cast<int16_t>(LEX_LoadBE16(b + kLexBlockVersion));
    sections = static_cast<int32_t>(LEX_LoadBE32(b + kLexBlockSections));
    // The block grows with its version: up to 1 the oldest size, 2 adds the chain offset, 3 adds
    // record flags, options and the 6-byte kind tag.
    int blockSize = version <= 1   ? kLexBlockSizeV0
                    : version == 2 ? kLexBlockSizeV2
                                   : kLexBlockSizeV3;
    if (blockSize > got) return kLexReadBadFile;
    pos += blockSize;
    if (version >= 2) {
      int32_t chain = static_cast<int32_t>(LEX_LoadBE32(b + kLexBlockChainOffset));
      // Header fields are kept in native byte order; LEX_WriteFile copies them back out with
      // memcpy before storing them big-endian.
      std::memcpy(h + kLexBlockChainOffset, &chain, 4);
    }
    if (version >= 3) {
      int16_t flags = static_cast<int16_t>(LEX_LoadBE16(b + kLexBlockRecordFlags));
      int16_t options = static_cast<int16_t>(LEX_LoadBE16(b + kLexBlockOptions));
      std::memcpy(h + kLexBlockRecordFlags, &flags, 2);
      std::memcpy(h + kLexBlockOptions, &options, 2);
      std::memcpy(h + kLexBlockKindTag, b + kLexBlockKindTag, 6);
    }
  }
  // The proper-name registration number is the module's own, never the file's.
  std::memset(h + kLexBlockXprsEntry, 0, 2);
  std::memcpy(h + kLexBlockVersion, &version, 2);
  std::memcpy(h + kLexBlockSections, &sections, 4);
  if (sections & kSecTaggedChain) d->loadFlags |= kLexLoadedChain;
  if (sections & kSecPrefixBlock) d->loadFlags |= kLexLoadedPrefixBlock;

  // Reads one list at pos, frees the list in the slot only after the new one is read, and moves
  // pos past it; a null list without an error code becomes kWLReadNoRecord.
  auto readList = [&](WordList** slot) -> int16_t {
    int32_t consumed = 0;
    int16_t e = 0;
    if (pos > INT32_MAX) return kChunkSeek;
    WordList* l = LEX_ReadListSection(raw, path, d, static_cast<int32_t>(pos), &consumed, &e);
    if (l == nullptr) return e != 0 ? e : int16_t{kWLReadNoRecord};
    DiFr(*slot);
    *slot = l;
    pos += consumed;
    return kLexReadDone;
  };

  int16_t result = kLexReadDone;
  // The main list comes first because KindAccepts inspects it; a refused kind stops every later
  // section.
  if (sections & kSecMainList) result = readList(&d->mainList);
  if (result == kLexReadDone && !KindAccepts(d, sections)) result = kLexReadBadFile;
  const std::pair<int32_t, WordList**> lists[] = {
      {kSecList0x200, &d->list0x200}, {kSecList0x2, &d->list0x2},
      {kSecList0x800, &d->list0x800}, {kSecList0x4, &d->list0x4},
      {kSecList0x400, &d->list0x400}, {kSecList0x2000, &d->list0x2000}};
  for (const auto& [bit, slot] : lists)
    if (result == kLexReadDone && (sections & bit)) result = readList(slot);
  auto fixed = [&](int32_t bit, void* to, int32_t length) {
    if (result != kLexReadDone || !(sections & bit)) return;
    result = ReadAt(raw, pos, to, length);
    pos += length;
  };
  fixed(kSecCharToCode, d->charToCode, kLexCharToCodeSize);
  // Version 0 files also get character 0xCA mapped to code 1 after the table is read.
  if (result == kLexReadDone && (sections & kSecCharToCode) && version <= 0)
    d->charToCode[0xCA] = 1;
  fixed(kSecCodeToChar, d->codeToChar, kLexCodeToCharSize);
  fixed(kSecTerminations, d->terminations, kLexTerminationsSize);
  // New terminations drop any earlier prefix text; version 0 files have no bit for it, so a record
  // whose second byte is the reference mark switches the section on.
  if (result == kLexReadDone && (sections & kSecTerminations)) {
    std::free(d->prefixText);
    d->prefixText = nullptr;
    d->prefixTextLength = 0;
    if (version <= 0)
      for (int k = 0; k < kLexTerminationCount; ++k)
        if (d->terminations[k * kLexTerminationRecord + 1] == kLexPrefixRefMark)
          sections |= kSecPrefixText;
  }
  fixed(kSecTable0x40, d->table0x40, kLexTable0x40Size);
  fixed(kSecCodeFlags, d->codeFlags, kLexCodeFlagsSize);
  if (result == kLexReadDone && (sections & kSecCodeFlags)) {
    // Each code flagged with an extra byte lengthens that code's entries by one in the main list
    // and list 0x2; these lists and list 0x200 then share the descriptor's flag table.
    for (int c = 0; c < 256; ++c) {
      if (!(d->codeFlags[c] & kCodeExtraByte)) continue;
      for (WordList* l : {d->mainList, d->list0x2})
        if (l != nullptr) ++l->entryLengthTable[c];
    }
    for (WordList* l : {d->mainList, d->list0x2, d->list0x200})
      if (l != nullptr) l->codeFlags = d->codeFlags;
  }
  if (result == kLexReadDone && (sections & kSecPrefixText)) {
    std::free(d->prefixText);
    d->prefixText = nullptr;
    result =
        ReadCounted(raw, pos, &d->prefixText, &d->prefixTextLength, kLexReadNoPrefixTextMemory);
  }
  if (result == kLexReadDone && (sections & kSecPrefixBlock)) {
    std::free(d->prefixBlock);
    d->prefixBlock = nullptr;
    int32_t length = 0;
    result = ReadCounted(raw, pos, &d->prefixBlock, &length, kLexReadNoPrefixBlockMemory);
    // The block's first column is stored in Mac characters and translated to Windows ones here;
    // the writer translates a copy back.
    if (result == kLexReadDone)
      LEX_TranslateFirstColumn(d->prefixBlock, length, kFirstColumnMacToWin);
  }
  // Only the record tagged kLexChainTag is taken; its own int16 and int32 length head must fit
  // inside it, else the block is freed and the file is bad. A missing record keeps the previous
  // chain block.
  if (result == kLexReadDone && (sections & kSecTaggedChain) && version >= 2) {
    int32_t chain = static_cast<int32_t>(LEX_LoadBE32(b + kLexBlockChainOffset));
    uint8_t* block = nullptr;
    int32_t n = 0;
    int16_t t = LEX_FindTaggedRecord(raw, chain, kLexChainTag, &block, &n);
    if (t == kLexTaggedFound) {
      // The record carries the descriptor's block: int16, int32 L, L bytes.
      if (n < kLexChainBlockHead ||
          static_cast<int64_t>(LEX_LoadBE32(block + 2)) > n - kLexChainBlockHead) {
        std::free(block);
        result = kLexReadBadFile;
      } else {
        std::free(d->taggedChain);
        d->taggedChain = block;
      }
    } else if (t != kLexTaggedMissing) {
      result = t;
    }
  }
  // The main file is closed before a second file is opened.
  file.reset();

  // When the file holds no list 0x800 a second path supplies it; a negative header offset there
  // fails the whole read.
  if (result == kLexReadDone && d->list0x800 == nullptr && secondPath != nullptr) {
    int32_t second = g_headerReader != nullptr ? g_headerReader(secondPath) : -1;
    if (second < 0) {
      result = kLexReadBadFile;
    } else {
      int32_t consumed = 0;
      int16_t e = 0;
      d->list0x800 = LEX_ReadListSection(nullptr, secondPath, d, second, &consumed, &e);
      if (d->list0x800 == nullptr)
        result = e != 0 ? e : int16_t{kWLReadNoRecord};
      else
        d->loadFlags |= kLexLoadedSecondFile;
    }
  }
  // The conversions run only after every section succeeded, so a failed read leaves the tables in
  // file coding; the Mac tables become Windows ones first, then terminations and table 0x40 turn
  // from codes into those characters.
  if (result == kLexReadDone) {
    TXT_ConvertMacTables(d->codeToChar, kLexCodeToCharSize, d->charToCode);
    if (sections & kSecTerminations)
      MapTerminations(d->terminations, [d](uint8_t c) { return CodeToCharacter(d, c); });
    if (sections & kSecTable0x40)
      for (uint8_t& c : d->table0x40)
        if (c != 0) c = CodeToCharacter(d, c);
  }
  return result;
}

// Answers -1 without an installed header writer. A zero kind word writes the header with no
// record; otherwise one HdMY record holds the kind as four big-endian bytes, two bytes from each
// language string and the mode, so each string needs at least two bytes.
int32_t LEX_WriteEngineHeader(const SysPath* path, int16_t version, int32_t reserved,
                              uint32_t kindWord, const char* language1, const char* language2,
                              int16_t mode) {
  if (bound::HdWr == nullptr) return -1;
  if (kindWord == 0) return bound::HdWr(path, version, reserved, 0, nullptr);
  HdMYRecord record{};
  std::memcpy(record.tag, "HdMY", 4);
  LEX_StoreBE16(record.one, 1);
  LEX_StoreBE16(record.size, sizeof(HdMYRecord));
  const char kind[4] = {static_cast<char>(kindWord >> 24), static_cast<char>(kindWord >> 16),
                        static_cast<char>(kindWord >> 8), static_cast<char>(kindWord)};
  std::memcpy(record.kind, kind, 4);
  std::memcpy(record.language1, language1, 2);
  std::memcpy(record.language2, language2, 2);
  LEX_StoreBE16(record.mode, static_cast<uint16_t>(mode));
  return bound::HdWr(path, version, reserved, 1, &record);
}

namespace {

// Appends sections at the end of the open file, so they come out in the order the caller asks for
// them; lists go through a stream on the same descriptor.
class LexiconWriter {
 public:
  LexiconWriter(const DictDescriptor* d, SysFile* file) : d_(d), file_(file), stream_(file->fd) {}

  // Each append seeks to the current end first, whatever position a list write left; a short write
  // counts as a failure.
  int32_t Append(const void* bytes, int32_t length) {
    int64_t size = FileSize(file_);
    if (size < 0 || FILE_Seek(file_, size) != 0) return kAppendOpen;
    int64_t count = length;
    if (length > 0 && (FILE_Write(file_, bytes, &count) != 0 || count != length))
      return kAppendWrite;
    return kAppendDone;
  }
  int32_t AppendBE32(uint32_t v) {
    uint8_t b[4];
    LEX_StoreBE32(b, v);
    return Append(b, 4);
  }
  int32_t List(WordList* list) {
    if (list == nullptr) return kWLWriteOpen;
    return WL_WriteFile({&stream_, list, nullptr, -1});
  }
  int32_t Section(int32_t bit);
  int32_t Chain(int64_t blockStart);

 private:
  const DictDescriptor* d_;
  SysFile* file_;
  WordListFdStream stream_;
};

// Adds a section's base to a nonzero error so the caller can tell which section failed: a list
// failing with 3 at base B answers B + 3, while success stays 0.
int32_t WithBase(int32_t base, int32_t code) { return code == 0 ? 0 : base + code; }

int32_t LexiconWriter::Section(int32_t bit) {
  const DictDescriptor* d = d_;
  const uint8_t* winToMac = TXT_WinToMacTable();
  switch (bit) {
    case kSecMainList: return WithBase(kLexWriteMainList, List(d->mainList));
    case kSecList0x200: return WithBase(kLexWriteList0x200, List(d->list0x200));
    case kSecList0x2: return WithBase(kLexWriteList0x2, List(d->list0x2));
    case kSecList0x800: return WithBase(kLexWriteList0x800, List(d->list0x800));
    case kSecList0x4: return WithBase(kLexWriteList0x4, List(d->list0x4));
    case kSecList0x400: return WithBase(kLexWriteList0x400, List(d->list0x400));
    case kSecList0x2000: return WithBase(kLexWriteCodeFlags, List(d->list0x2000));
    case kSecCharToCode: {
      // In memory the table is indexed by Windows-1252 characters; the file's by Mac ones.
      uint8_t mac[kLexCharToCodeSize] = {};
      // Index 0 is skipped, and characters with no code or no Mac counterpart stay 0 in the file's
      // table.
      for (int c = 1; c < 256; ++c)
        if (d->charToCode[c] != 0 && winToMac[c] != 0) mac[winToMac[c]] = d->charToCode[c];
      return WithBase(kLexWriteCharToCode, Append(mac, kLexCharToCodeSize));
    }
    case kSecCodeToChar: {
      uint8_t mac[kLexCodeToCharSize];
      for (int c = 0; c < kLexCodeToCharSize; ++c) mac[c] = winToMac[d->codeToChar[c]];
      return WithBase(kLexWriteCodeToChar, Append(mac, kLexCodeToCharSize));
    }
    case kSecTerminations: {
      uint8_t t[kLexTerminationsSize];
      std::memcpy(t, d->terminations, sizeof t);
      // Characters go back to codes, the reverse of the mapping after reading, again stepping over
      // prefix references.
      MapTerminations(t, [d](uint8_t c) { return d->charToCode[c]; });
      return WithBase(kLexWriteTerminations, Append(t, sizeof t));
    }
    case kSecTable0x40: {
      uint8_t t[kLexTable0x40Size];
      for (int k = 0; k < kLexTable0x40Size; ++k) t[k] = d->charToCode[d->table0x40[k]];
      return WithBase(kLexWriteTable0x40, Append(t, sizeof t));
    }
    case kSecCodeFlags:
      return WithBase(kLexWriteCodeFlags, Append(d->codeFlags, kLexCodeFlagsSize));
    case kSecPrefixText: {
      // A null text is written as a zero length with no bytes, and a negative length counts as
      // zero.
      int32_t n = d->prefixText != nullptr ? std::max(d->prefixTextLength, 0) : 0;
      int32_t r = AppendBE32(static_cast<uint32_t>(n));
      if (r != 0) return kLexWritePrefixLength + r;
      return WithBase(kLexWritePrefixText, Append(d->prefixText, n));
    }
    case kSecPrefixBlock: {
      // The length counts the terminating zero, and the translation works on a copy so the
      // descriptor keeps its Windows characters.
      std::string text = d->prefixBlock != nullptr ? d->prefixBlock : "";
      int32_t n = static_cast<int32_t>(text.size()) + 1;
      int32_t r = AppendBE32(static_cast<uint32_t>(n));
      if (r != 0) return kLexWriteBlock + r;
      LEX_TranslateFirstColumn(text.data(), n - 1, kFirstColumnWinToMac);
      return WithBase(kLexWriteList0x200, Append(text.c_str(), n));
    }
    default: return 0;
  }
}

// Stores the current end of file as the chain offset in the block at blockStart, then appends the
// tagged record and the zero tag that ends the chain for LEX_FindTaggedRecord.
int32_t LexiconWriter::Chain(int64_t blockStart) {
  int64_t size = FileSize(file_);
  if (size < 0) return kLexWriteChainSize;
  if (size > INT32_MAX) return kLexWriteChainOffset;
  if (FILE_Seek(file_, blockStart + kLexBlockChainOffset) != 0) return kLexWriteChainSeek;
  uint8_t b[4];
  LEX_StoreBE32(b, static_cast<uint32_t>(size));
  int64_t count = 4;
  if (FILE_Write(file_, b, &count) != 0 || count != 4) return kLexWriteChainOffset;
  if (FILE_Seek(file_, size) != 0) return kLexWriteChainEnd;
  int32_t result = 0;
  if (d_->taggedChain != nullptr) {
    uint32_t l = LEX_LoadBE32(d_->taggedChain + 2);
    if (AppendBE32(kLexChainTag) != 0) return kLexWriteChainRecord;
    if (AppendBE32(l + 10) != 0) return kLexWriteChainLength;
    if (Append(d_->taggedChain, static_cast<int32_t>(l) + kLexChainBlockHead) != 0)
      return kLexWriteChainData;
  } else {
    result = kLexWriteChainRecord;
  }
  if (AppendBE32(0) != 0) return kLexWriteChainRecord;
  return result;
}

// Builds "<name>.writing" in the target's folder; null when any path step fails.
SysPath* TemporaryBeside(const SysPath* path) {
  char name[512];
  if (PATH_GetLastComponent(path, name, sizeof name) != 0) return nullptr;
  SysPath* temp = PATH_Clone(path);
  if (temp == nullptr) return nullptr;
  std::string tempName = std::string(name) + ".writing";
  if (PATH_RemoveLast(temp) != 0 || PATH_Append(temp, tempName.c_str()) != 0) {
    PATH_Free(temp);
    return nullptr;
  }
  return temp;
}

// Removes a regular file at the path; false when something else is there or it stays.
bool RemoveRegularFile(const SysPath* path) {
  SysFileInfo info{};
  // No info is taken as nothing there; a folder or other non-file at the name is left in place.
  if (PATH_GetInfo(path, &info) != 0) return true;  // nothing there
  if (info.kind != kSysKindFile) return false;
  return PATH_DeleteFile(path) == 0;
}

// Writes the engine's header at the start of the new lexicon; answers its size, or -1 with
// errno set and, for a temporary folder refused, *problem. The engine's writer takes a path: it
// writes a scratch file in a new folder of this user's alone, made, read and removed through
// the folder's descriptor in a temporary folder no other user can change (so that the path the
// engine is given leads there for as long as the folder lives), whose bytes then go into the
// lexicon through its open file. No path ever leads to the lexicon's new file, so nothing put
// at its name meanwhile is written through, and no view of the process's open files (/proc) is
// needed.
int32_t WriteEngineHeaderInto(SysFile* file, int16_t version, int16_t mode, std::string* problem) {
  using PathHandle = std::unique_ptr<SysPath, void (*)(SysPath*)>;
  PathHandle temporary(PATH_SpecialFolder(kSysFolderTemp), PATH_Free);
  std::string parent;
  if (!temporary || PATH_ToNative(temporary.get(), &parent) != kSysOk) {
    errno = ENOENT;
    return -1;
  }
  OutputFolder folder;
  std::string why;
  if (const OutputFolderOpen opened = folder.OpenNew(parent, "brevoran-scratch-", &why);
      opened != OutputFolderOpen::kOpen) {
    if (problem != nullptr)
      *problem = OutputFolderMessage("the temporary folder", opened, why, parent);
    errno = opened == OutputFolderOpen::kRefused ? EACCES : EIO;
    return -1;
  }
  PathHandle scratch(PATH_FromNative((folder.path() + "/header").c_str()), PATH_Free);
  int32_t size = -1;
  std::string bytes;
  if (scratch) {
    size = LEX_WriteEngineHeader(scratch.get(), version, 0,
                                 mode == kLexWriteGramRecord ? 0x4752414Du : 0u, "FR", "FR", mode);
    // The header counts only if the scratch file holds at least the size the writer reported;
    // exactly that many bytes are copied.
    if (size >= 0 && (!folder.Read("header", &bytes, &why) || bytes.size() < size_t(size)))
      size = -1;
  }
  // errno from the failing step is kept across removing the folder, which may change it.
  const int reason = errno;
  folder.Remove(&why);
  errno = reason;
  if (size < 0) return -1;
  int64_t count = size;
  // The header goes at offset 0 of the new file, ahead of everything else.
  if (FILE_Seek(file, 0) != 0 ||
      (size > 0 && (FILE_Write(file, bytes.data(), &count) != 0 || count != size)))
    return -1;
  return size;
}

}  // namespace

int32_t LEX_WriteFile(DictDescriptor* d, const SysPath* path, int16_t mode, std::string* problem) {
  // Everything is checked before the old file is touched.
  if (mode != kLexWriteNoRecord && mode != kLexWriteGramRecord && mode < kLexWriteFirstPlain)
    return kLexWriteBadMode;
  if (d == nullptr || d->mainList == nullptr) return kLexWriteMainList + int32_t{kWLWriteOpen};
  SysFileInfo info{};
  // A folder or other non-file at the path is never replaced.
  if (PATH_GetInfo(path, &info) == 0 && info.kind != kSysKindFile) return kLexWriteCannotReplace;
  std::unique_ptr<SysPath, void (*)(SysPath*)> temp(TemporaryBeside(path), PATH_Free);
  // A ".writing" file left by a failed save is removed first; anything else at that name stops the
  // save.
  if (!temp || !RemoveRegularFile(temp.get())) return kLexWriteCannotReplace;
  // Made private before the header is written into it, with the old file's owner; every byte
  // goes through this file, the engine's header included, so that nothing put at the name
  // meanwhile is ever written through, and an old file its owner may only read is saved all
  // the same.
  SysFile* raw = nullptr;
  if (PATH_CreateReplacement(temp.get(), path, &raw) != 0) return kLexWriteCannotReplace;
  FileHandle file(raw);
  // Ends a failed save: the new file goes, the failing step's reason stays in errno.
  auto fail = [&](int32_t code) {
    const int reason = errno;
    file.reset();
    RemoveRegularFile(temp.get());
    errno = reason;
    return code;
  };
  // The main list's version is passed on as the header's version.
  const int32_t headerSize = WriteEngineHeaderInto(raw, d->mainList->version, mode, problem);
  if (headerSize < 0) return fail(kLexWriteHeader);
  int32_t result = kLexWriteDone;
  // Cutting the file to the header's size makes the block start exactly at headerSize, the offset
  // Chain later patches.
  if (FILE_SetSize(raw, headerSize) != 0) result = kLexWriteHeader;
  LexiconWriter writer(d, raw);
  int32_t sections = DICT_SectionBits(d);
  if (result == kLexWriteDone) {
    uint8_t b[kLexBlockSize] = {};
    LEX_StoreBE16(b + kLexBlockZeroMarker, 0);
    // The full-size block is written, its version raised to at least kLexWriteMinVersion, with
    // flags, options and kind tag taken from the descriptor's header and stored big-endian.
    LEX_StoreBE16(b + kLexBlockVersion, static_cast<uint16_t>(std::max<int16_t>(
                                            DICT_HeaderVersion(d), kLexWriteMinVersion)));
    LEX_StoreBE32(b + kLexBlockSections, static_cast<uint32_t>(sections));
    int16_t flags, options;
    std::memcpy(&flags, d->header + kLexBlockRecordFlags, 2);
    std::memcpy(&options, d->header + kLexBlockOptions, 2);
    LEX_StoreBE16(b + kLexBlockRecordFlags, static_cast<uint16_t>(flags));
    LEX_StoreBE16(b + kLexBlockOptions, static_cast<uint16_t>(options));
    std::memcpy(b + kLexBlockKindTag, d->header + kLexBlockKindTag, 6);
    int32_t r = writer.Append(b, kLexBlockSize);
    if (r != 0) result = kLexWriteBlock + r;
  }
  // Sections follow kLexSectionOrder, which has to match the reader's order; the first failure
  // stops the rest.
  for (int32_t bit : kLexSectionOrder) {
    if (result != kLexWriteDone) break;
    if (sections & bit) result = writer.Section(bit);
  }
  // The chain comes last since its offset is the end of everything written; headerSize is where
  // the block begins.
  if (result == kLexWriteDone && (sections & kSecTaggedChain)) result = writer.Chain(headerSize);
  if (result != kLexWriteDone) return fail(result);
  // The complete new file gets the old one's rights (its access ACL, else its permissions)
  // and takes its place in one step: whatever fails or stops the process, the old file or the
  // new one is there. A failed replacement keeps both, the old file in place and the new one
  // as "<name>.writing" beside it.
  int32_t notice = kSysReplacementWhole;
  if (PATH_FinishReplacement(file.release(), temp.get(), path, &notice) != 0)
    return kLexWriteCannotReplace;
  // Losing only the ACL still counts as a save; the notice is handed back through problem.
  if (notice == kSysReplacementWithoutAcl && problem != nullptr) *problem = kLexAclNotKept;
  return kLexWriteDone;
}
