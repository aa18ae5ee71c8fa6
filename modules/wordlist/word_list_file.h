// Word-list file image: a big-endian header, the node data as held in memory, optionally the
// list's own character tables (Mac OS Roman on disk), its tail text and a chained list.
// Read and written at a given offset or at the current position, so that callers can chain
// lists and other sections in one file.
#pragma once
#include <cstdint>
#include <vector>

#include "modules/wordlist/word_list.h"

// File layout constants.
constexpr int kWLFileHeaderSize = 14;
constexpr int kWLFileExtHeaderSize = 16;
constexpr int kWLFileTablesSize = 320;
constexpr int kWLTableBlockSize = 640;  // working tables, then the 320 bytes as read
// Offsets in the header.
constexpr int kWLFileVersion = 0;
constexpr int kWLFileLengthIncrement = 2;
constexpr int kWLFileBaseEntryLength = 3;
constexpr int kWLFileLengthMask = 4;
constexpr int kWLFileFlags = 5;
constexpr int kWLFileWordCount = 6;
constexpr int kWLFileDataSize = 10;
static_assert(kWLFileDataSize + 4 == kWLFileHeaderSize);
// Offsets in the extended header.
constexpr int kWLFileExtraEntryLength = 0;
constexpr int kWLFileExtByte = 1;
constexpr int kWLFileExtWord = 2;
constexpr int kWLFileBuildNumber = 4;
constexpr int kWLFileExtLong1 = 8;
constexpr int kWLFileExtLong2 = 12;
static_assert(kWLFileExtLong2 + 4 == kWLFileExtHeaderSize);
static_assert(kWLFileTablesSize == 256 + 64);
static_assert(sizeof(WordListExtHeader) == kWLFileExtHeaderSize);

// An open file the reader and writer work on: a file descriptor, or bytes in memory.
// Reads and writes answer the bytes moved, -1 on failure.
class WordListStream {
 public:
  virtual ~WordListStream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual bool Seek(int64_t offset) = 0;  // absolute; false beyond the end or on failure
  virtual int64_t Position() = 0;
  virtual int64_t Size() = 0;  // -1 when unknown
};

class WordListFdStream : public WordListStream {
 public:
  explicit WordListFdStream(int fd) : fd_(fd) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  bool Seek(int64_t offset) override;
  int64_t Position() override;
  int64_t Size() override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class WordListMemoryStream : public WordListStream {
 public:
  WordListMemoryStream() = default;
  WordListMemoryStream(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  bool Seek(int64_t offset) override;
  int64_t Position() override { return pos_; }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

struct WordListReadArgs {
  WordListStream* file;  // or null: open `path`
  const char* path;      // UTF-8 path, used when file is null
  int32_t offset;        // negative: the current position
  int16_t minVersion;
  int32_t* bytesRead;  // optional
  int16_t* error;
};

struct WordListWriteArgs {
  WordListStream* file;  // or null: open `path`
  WordList* list;
  const char* path;
  int32_t offset;  // negative: the current position, or the end of a file opened by path
};

// Reader codes.
enum : int16_t {
  kWLReadNoRecord = 1,
  kWLReadOpen = 2,
  kWLReadSeek = 3,
  kWLReadHeader = 4,
  kWLReadHeaderEmpty = 5,
  kWLReadTooOld = 6,
  kWLReadExtHeader = 7,
  kWLReadNoDataMemory = 8,
  kWLReadData = 9,
  kWLReadDataEmpty = 10,
  kWLReadNoTableMemory = 11,
  kWLReadTables = 12,
  kWLReadTablesEmpty = 13,
  kWLReadTailLength = 14,
  kWLReadNoTailMemory = 15,
  kWLReadTail = 16,
  kWLReadChained = 17,
};

// Writer codes.
enum : int16_t {
  kWLWriteOpen = 1,
  kWLWriteSeek = 2,
  kWLWriteHeader = 3,
  kWLWriteData = 4,
  kWLWriteTables = 5,
  kWLWriteTailLength = 6,
  kWLWriteTail = 7,
  kWLWriteExtHeader = 8,
  kWLWriteTablesNotRead = 9,
};

WordList* WL_ReadFile(WordListReadArgs args);
int16_t WL_WriteFile(WordListWriteArgs args);
