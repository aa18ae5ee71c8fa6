// Word-list files, the API the modules call: a list's file image (layout in
// word_list_format.h) read and written at a given offset or at the current position, so that
// callers can chain lists and other sections in one file.
#pragma once
#include <cstdint>
#include <vector>

#include "modules/wordlist/word_list.h"

static_assert(sizeof(WordListExtHeader) == kWLFileExtHeaderSize);

// An open file the reader and writer work on: a file descriptor, or bytes in memory.
// Reads and writes answer the bytes moved, kWLStreamFailed on failure.
constexpr int32_t kWLStreamFailed = -1;
constexpr int64_t kWLStreamSizeUnknown = -1;  // Size() of a stream that cannot tell
class WordListStream {
 public:
  virtual ~WordListStream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual bool Seek(int64_t offset) = 0;  // absolute; false beyond the end or on failure
  virtual int64_t Position() = 0;
  virtual int64_t Size() = 0;  // kWLStreamSizeUnknown when unknown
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

// Error codes of WL_ReadFile.
enum WordListReadError : int16_t {
  kWLReadOk = 0,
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

// Error codes of WL_WriteFile.
enum WordListWriteError : int16_t {
  kWLWriteOk = 0,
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

// The list (and its chained lists), or null with *args.error a WordListReadError.
WordList* WL_ReadFile(WordListReadArgs args);
// A WordListWriteError: kWLWriteOk when every list of the chain is written.
int16_t WL_WriteFile(WordListWriteArgs args);
