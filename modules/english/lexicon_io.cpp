/*
 * Wraps the platform file calls so each outcome becomes a small result code, and adds byte-order
 * and text helpers. LEX_ReadChunk reads at an offset, either from the caller's open file or from
 * one it opens and closes itself. LEX_AppendToFile writes at the file's current size.
 * LEX_ReadTextFile loads a whole file into a malloc'd buffer and rewrites CR as LF; it can also
 * re-encode UTF-8 into Windows-1252, going through a UTF-16 buffer and writing back into the same
 * storage. The functions share no state, and each closes any file it opened before returning.
 */
#include "modules/english/lexicon_io.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/text_convert.h"
#include "platform/text/text_macroman.h"

int16_t LEX_ReadChunk(const LexChunkRequest& r) {
  SysFile* file = r.file;
  // Records whether this call owns the file, so a file the caller passed in is never closed at the
  // end.
  bool opened = false;
  int16_t result = kChunkDone;
  if (file == nullptr) {
    if (FILE_Open(&file, r.path, kSysFileRead) != 0) file = nullptr;
    opened = file != nullptr;
  }
  if (file == nullptr) {
    result = kChunkOpen;
  } else if (r.offset < 0 || FILE_Seek(file, r.offset) != 0) {
    result = kChunkSeek;
  } else if (r.length < 0 || (r.length > 0 && r.buffer == nullptr)) {
    result = kChunkRead;
  } else if (r.length > 0) {
    int64_t count = r.length;
    if (FILE_Read(file, r.buffer, &count) != 0)
      result = kChunkRead;
    else if (count == 0)
      result = kChunkNothingRead;
    else if (count < r.length)
      result = kChunkRead;  // a short read leaves the chunk partial
  }
  if (opened) FILE_Close(file);
  if (r.error != nullptr) *r.error = result;
  return result;
}

int16_t LEX_AppendToFile(const SysPath* path, const void* data, int32_t length) {
  SysFile* file = nullptr;
  // Opening with create makes a missing file, but a missing folder still fails the open and gives
  // kAppendOpen.
  if (length < 0 || FILE_Open(&file, path, kSysFileWrite | kSysFileCreate) != 0) return kAppendOpen;
  int64_t size = 0;
  int16_t result = kAppendDone;
  // Seeking to the size places every write at the end, so "ab" then "cd" leaves "abcd".
  if (FILE_GetSize(file, &size) != 0 || FILE_Seek(file, size) != 0) {
    result = kAppendOpen;
  } else if (length > 0) {
    int64_t count = length;
    if (FILE_Write(file, data, &count) != 0 || count != length) result = kAppendWrite;
  }
  FILE_Close(file);
  return result;
}

int16_t LEX_ReadTextFile(const SysPath* path, char** text, int32_t* length, int32_t extra,
                         int16_t flags) {
  *text = nullptr;
  if (length != nullptr) *length = 0;
  if (extra < 0) return kTextFileNoMemory;
  SysFile* file = nullptr;
  if (FILE_Open(&file, path, kSysFileRead) != 0) return kTextFileOpen;
  int64_t size = 0;
  if (FILE_GetSize(file, &size) != 0 || size < 0 || FILE_Seek(file, 0) != 0) {
    FILE_Close(file);
    return kTextFileOpen;
  }
  // Keeps size + extra + 1 within int32, so both the allocation size and the returned length can
  // be represented.
  if (size > INT32_MAX - 1 - extra) {
    FILE_Close(file);
    return kTextFileNoMemory;
  }
  // The last byte holds the terminator. The extra bytes are spare room for the caller, and the
  // UTF-8 pass uses them as output room.
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size + extra + 1)));
  if (buffer == nullptr) {
    FILE_Close(file);
    return kTextFileNoMemory;
  }
  int64_t count = size;
  // An empty file skips the read and keeps count at 0, so an empty zero-terminated text is
  // returned.
  if (size > 0 && (FILE_Read(file, buffer, &count) != 0 || count == 0)) {
    FILE_Close(file);
    std::free(buffer);
    return kTextFileRead;
  }
  FILE_Close(file);
  int32_t n = static_cast<int32_t>(count);
  buffer[n] = 0;
  // The scan stops at the first zero byte. The length does not change: "a\r\nb" becomes "a\n\nb".
  for (char* p = buffer; *p != 0; ++p)
    if (*p == '\r') *p = '\n';
  if (flags & kTextFileUtf8) {
    std::vector<char16_t> wide;
    try {
      // UTF-8 never yields more UTF-16 units than it has bytes, so n + 1 units are enough. An
      // allocation failure maps to kTextFileConvertMemory.
      wide.resize(static_cast<size_t>(n) + 1);
    } catch (...) {
      std::free(buffer);
      return kTextFileConvertMemory;
    }
    int32_t src = n, dst = n;
    int32_t r = TXT_Utf8ToUtf16(buffer, &src, wide.data(), &dst);
    if (r != kTxtDone) {
      std::free(buffer);
      // The converter's code is cut to its low ten bits and added to a base, so decoder failures
      // start at 2000 and encoder failures at 3000.
      return static_cast<int16_t>(kTextFileDecodeBase + (r & 0x3FF));
    }
    // dst now holds the number of UTF-16 units and becomes the encoder's input count. The encoder
    // writes into the original buffer, which has n + extra bytes before the terminator slot.
    int32_t wsrc = dst, out = n + extra;
    r = TXT_Utf16ToCp1252(wide.data(), &wsrc, buffer, &out);
    if (r != kTxtDone) {
      std::free(buffer);
      return static_cast<int16_t>(kTextFileEncodeBase + (r & 0x3FF));
    }
    n = out;
    buffer[n] = 0;
  }
  *text = buffer;
  if (length != nullptr) *length = n;
  return kTextFileDone;
}

// Reverses the four bytes in place through memcpy, so the pointer needs no alignment: {12 34 56
// 78} becomes {78 56 34 12}.
void LEX_Swap32(void* value) {
  uint8_t* p = static_cast<uint8_t*>(value);
  uint32_t v;
  std::memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// Builds the value from explicit byte positions, so the result is the same whatever the host's
// byte order.
uint32_t LEX_LoadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t LEX_LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void LEX_StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void LEX_StoreBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void LEX_TranslateFirstColumn(char* text, int32_t length, int32_t direction) {
  if (text == nullptr) return;
  const uint8_t* table =
      direction == kFirstColumnMacToWin ? TXT_MacToWinTable() : TXT_WinToMacTable();
  // The first column runs from a line start to the first TAB; a CR or LF opens it again.
  bool firstColumn = true;
  for (int32_t i = 0; i < length && text[i] != 0; ++i) {
    char c = text[i];
    if (c == '\t') {
      firstColumn = false;
    } else if (c == '\r' || c == '\n') {
      firstColumn = true;
    } else if (firstColumn) {
      uint8_t t = table[static_cast<uint8_t>(c)];
      // A table entry of 0 means the character has no counterpart. Writing '_' instead keeps a new
      // zero from cutting the text short.
      text[i] = t == 0 ? '_' : static_cast<char>(t);
    }
  }
}
