// Word-list file reader and writer.
#include "modules/wordlist/word_list_file.h"

#include "platform/text/text_macroman.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

// Reads until count bytes have arrived, and restarts each time a read is cut short. A return of 0
// from read() is end of file, so a result below count means the file ended. Any other read() error
// returns kWLStreamFailed, even after some bytes were already copied; ReadExact then reports
// kShort.
int32_t WordListFdStream::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t r =
        ::read(fd_, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (r < 0) {
      // A signal interrupted the call before any data moved, so the same request is issued again
      // rather than treated as a failure.
      if (errno == EINTR) continue;
      return kWLStreamFailed;
    }
    if (r == 0) break;
    done += static_cast<int32_t>(r);
  }
  return done;
}

// Partial writes are continued from the byte where the previous write() stopped. The call returns
// either count or kWLStreamFailed.
int32_t WordListFdStream::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t r =
        ::write(fd_, static_cast<const uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return kWLStreamFailed;
    }
    done += static_cast<int32_t>(r);
  }
  return done;
}

// lseek() accepts offsets past the end of a file, so this returns true there as well. WL_ReadFile
// compares the offset with Size() before it calls Seek for that reason.
bool WordListFdStream::Seek(int64_t offset) {
  if (offset < 0) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// lseek() gives -1 on failure, and Remaining treats that as an unknown position.
int64_t WordListFdStream::Position() { return ::lseek(fd_, 0, SEEK_CUR); }

// Only regular files report a size. Pipes and other descriptors answer kWLStreamSizeUnknown, so
// Remaining cannot bound the sizes read from them.
int64_t WordListFdStream::Size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return kWLStreamSizeUnknown;
  return st.st_size;
}

// Copies at most the bytes left after pos_. Seek and Write keep pos_ within bytes_.size(), so the
// subtraction cannot wrap. Example: with 10 bytes, pos_ 8 and count 5, two bytes are copied and 2
// is returned; the next read returns 0, which ReadExact takes as kNothing.
int32_t WordListMemoryStream::Read(void* buffer, int32_t count) {
  if (count < 0) return kWLStreamFailed;
  size_t n = std::min(static_cast<size_t>(count), bytes_.size() - pos_);
  // The n check avoids passing data() of an empty vector to memcpy.
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return static_cast<int32_t>(n);
}

// The vector grows only when the write runs past its end. Bytes before the end are overwritten in
// place, so writing after a Seek replaces the bytes already there.
int32_t WordListMemoryStream::Write(const void* buffer, int32_t count) {
  if (count < 0) return kWLStreamFailed;
  size_t n = static_cast<size_t>(count);
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
  if (n) std::memcpy(bytes_.data() + pos_, buffer, n);
  pos_ += n;
  return count;
}

// Seeking to exactly bytes_.size() is allowed, because that is where the next append goes. Any
// offset beyond it is refused.
bool WordListMemoryStream::Seek(int64_t offset) {
  if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

namespace {

// The result takes its sign from the int16_t cast; bytes FF FD give -3.
int16_t GetBE16(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }
// The bytes are assembled as uint32_t so that no shift goes into a signed sign bit. The cast then
// gives negatives: FF FF FF FB gives -5.
int32_t GetBE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                              static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
                              p[3]);
}
// Shifting the value as uint16_t gives the two's-complement bytes of a negative number; -3 is
// stored as FF FD.
void PutBE16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBE32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

// Bytes left from the current position, or kWLStreamSizeUnknown when the stream cannot tell.
int64_t Remaining(WordListStream* f) {
  int64_t size = f->Size();
  int64_t pos = f->Position();
  if (size < 0 || pos < 0) return kWLStreamSizeUnknown;
  // A position past the end leaves 0 bytes rather than a negative count.
  return size > pos ? size - pos : 0;
}

enum class ReadOutcome { kDone, kShort, kNothing };

// Reads exactly count bytes: kShort when the read failed or stopped short, kNothing when
// there was nothing to read.
ReadOutcome ReadExact(WordListStream* f, void* buffer, int32_t count, int32_t& consumed) {
  // The zero case is answered without calling Read. A Read of 0 bytes would return 0 and be
  // mistaken for kNothing, and then an empty data block or an empty tail text would fail.
  if (count == 0) return ReadOutcome::kDone;
  int32_t r = f->Read(buffer, count);
  // Partial reads are counted as well, so bytesRead shows how far a failed read got.
  if (r > 0) consumed += r;
  // A failed Read (negative result) is neither 0 nor count, so it ends up as kShort.
  if (r == 0) return ReadOutcome::kNothing;
  if (r != count) return ReadOutcome::kShort;
  return ReadOutcome::kDone;
}

// Bytes without a counterpart in the other character set become '?'.
constexpr int32_t kMacToWin = kTxtMacToWin | ('?' << 8);
constexpr int32_t kWinToMac = kTxtWinToMac | ('?' << 8);

// Frees a single list and never follows chainedList. charToCode is freed only while kWLOwnTables
// is set, because otherwise the tables belong elsewhere. codeToChar lies inside the same block and
// is not freed on its own.
void FreeOne(WordList* list) {
  if (!list) return;
  WL_CountFreedList();
  std::free(list->data);
  if (list->flags & kWLOwnTables) std::free(list->charToCode);
  std::free(list->tailText);
  WL_DropSearchIndex(list);
  std::free(list);
}

// Reads one list (its chained list is left to the caller). The stream is positioned.
WordList* ReadOne(WordListStream* f, int16_t minVersion, int32_t& consumed, int16_t& error) {
  // calloc leaves every pointer null, so FreeOne can run at any early return. The unique_ptr frees
  // the partly read list on every error path, and release() hands it to the caller only on
  // success.
  std::unique_ptr<WordList, void (*)(WordList*)> list(
      static_cast<WordList*>(std::calloc(1, sizeof(WordList))), FreeOne);
  if (!list) {
    error = kWLReadNoRecord;
    return nullptr;
  }
  uint8_t header[kWLFileHeaderSize];
  switch (ReadExact(f, header, kWLFileHeaderSize, consumed)) {
    case ReadOutcome::kDone: break;
    case ReadOutcome::kShort: error = kWLReadHeader; return nullptr;
    // Distinguishes a clean end of stream from a truncated header. Reading several lists one after
    // another ends on this code.
    case ReadOutcome::kNothing: error = kWLReadHeaderEmpty; return nullptr;
  }
  WordList* l = list.get();
  l->version = GetBE16(header + kWLFileVersion);
  l->lengthIncrement = static_cast<int8_t>(header[kWLFileLengthIncrement]);
  l->baseEntryLength = static_cast<int8_t>(header[kWLFileBaseEntryLength]);
  l->lengthMask = header[kWLFileLengthMask];
  l->flags = header[kWLFileFlags];
  l->wordCount = GetBE32(header + kWLFileWordCount);
  l->dataSize = GetBE32(header + kWLFileDataSize);
  // The flags as stored in the file decide which optional sections follow. l->flags is adjusted as
  // each section is actually loaded.
  const uint8_t fileFlags = l->flags;
  // Until each part is in memory, the flags must not claim it.
  l->flags &= static_cast<uint8_t>(~(kWLOwnTables | kWLTailText | kWLChained));
  // The version is checked before anything beyond the header is read. Example: a version 27 list
  // with minVersion 28 fails with kWLReadTooOld.
  if (l->version < minVersion) {
    error = kWLReadTooOld;
    return nullptr;
  }
  if (fileFlags & kWLExtHeader) {
    uint8_t ext[kWLFileExtHeaderSize];
    if (ReadExact(f, ext, kWLFileExtHeaderSize, consumed) != ReadOutcome::kDone) {
      error = kWLReadExtHeader;
      return nullptr;
    }
    l->ext.extraEntryLength = ext[kWLFileExtraEntryLength];
    l->ext.extByte = ext[kWLFileExtByte];
    l->ext.extWord = GetBE16(ext + kWLFileExtWord);
    l->ext.buildNumber = GetBE32(ext + kWLFileBuildNumber);
    l->ext.extLong1 = GetBE32(ext + kWLFileExtLong1);
    l->ext.extLong2 = GetBE32(ext + kWLFileExtLong2);
  }
  const int32_t n = l->dataSize;
  // The size comes from the file: it must fit the bytes actually there.
  const int64_t left = Remaining(f);
  // The sizes are rejected before anything is allocated. Example: 0x7FFFFFFF against a few hundred
  // bytes left gives kWLReadData. When the size cannot be known, only negative sizes are caught
  // here, and a stream that ends early shows up as a short read.
  if (n < 0 || (left >= 0 && n > left)) {
    l->dataSize = 0;
    error = kWLReadData;
    return nullptr;
  }
  // The buffer is exactly as large as the data, so the first word added has to grow it.
  l->dataCapacity = n;
  // At least one byte is allocated, so an empty list still gets a non-null data pointer; that byte
  // is set to 0 below.
  l->data = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
  if (!l->data) {
    error = kWLReadNoDataMemory;
    return nullptr;
  }
  if (n == 0) l->data[0] = 0;
  switch (ReadExact(f, l->data, n, consumed)) {
    case ReadOutcome::kDone: break;
    case ReadOutcome::kShort: error = kWLReadData; return nullptr;
    case ReadOutcome::kNothing: error = kWLReadDataEmpty; return nullptr;
  }
  // A block of kWLTableBlockSize (640) bytes is allocated. The first 320 bytes hold the working
  // charToCode (256) and codeToChar (64) tables, and the second 320 keep the file bytes. The flag
  // is set before the read, so FreeOne frees the block if the read fails.
  if (fileFlags & kWLOwnTables) {
    auto* block = static_cast<uint8_t*>(std::malloc(kWLTableBlockSize));
    if (!block) {
      error = kWLReadNoTableMemory;
      return nullptr;
    }
    l->charToCode = block;
    l->codeToChar = block + kCharToCodeSize;
    l->flags |= kWLOwnTables;
    switch (ReadExact(f, block, kWLFileTablesSize, consumed)) {
      case ReadOutcome::kDone: break;
      case ReadOutcome::kShort: error = kWLReadTables; return nullptr;
      case ReadOutcome::kNothing: error = kWLReadTablesEmpty; return nullptr;
    }
    // The untranslated file bytes are kept in the second half. WriteOne writes that copy, so the
    // tables go back to the file unchanged.
    std::memcpy(block + kWLFileTablesSize, block, kWLFileTablesSize);
    // The working tables in Windows-1252: characters translated, the map re-indexed.
    TXT_ConvertMacTables(l->codeToChar, kCodeToCharSize, l->charToCode);
    // Marks the kept copy as valid. WL_WriteFile refuses a chain in which any list has
    // kWLOwnTables without this flag.
    l->flags |= kWLTablesRead;
  }
  WL_BuildEntryLengthTable(l);
  // The tail text is a 4-byte big-endian length followed by the text. The length is bounded by the
  // bytes left, just as the data size was.
  if (fileFlags & kWLTailText) {
    uint8_t lenBytes[kWLFileTailLengthSize];
    if (ReadExact(f, lenBytes, kWLFileTailLengthSize, consumed) != ReadOutcome::kDone) {
      error = kWLReadTailLength;
      return nullptr;
    }
    const int32_t tailLen = GetBE32(lenBytes);
    const int64_t tailLeft = Remaining(f);
    // Example: a length field of 80 00 00 00 decodes as negative, and 7F 00 00 00 is beyond the
    // file; both give kWLReadTail.
    if (tailLen < 0 || (tailLeft >= 0 && tailLen > tailLeft)) {
      error = kWLReadTail;
      return nullptr;
    }
    // One extra byte is allocated for the terminator written after the text.
    l->tailText = static_cast<char*>(std::malloc(static_cast<size_t>(tailLen) + 1));
    if (!l->tailText) {
      error = kWLReadNoTailMemory;
      return nullptr;
    }
    l->flags |= kWLTailText;
    if (ReadExact(f, l->tailText, tailLen, consumed) != ReadOutcome::kDone) {
      error = kWLReadTail;
      return nullptr;
    }
    // The text is converted in place from Mac OS Roman to Windows-1252; Mac 0x8E becomes 0xE9.
    l->tailText[tailLen] = 0;
    TXT_TranslateBytes(l->tailText, tailLen, nullptr, kMacToWin);
  }
  // The chained flag is restored by the caller once the chained list is read.
  l->flags |= fileFlags & kWLChained;
  error = kWLReadOk;
  return list.release();
}

// A zero length skips the call, and success means every byte was accepted.
bool WriteAll(WordListStream* f, const void* p, int32_t n) { return n == 0 || f->Write(p, n) == n; }

// Writes one image in the order ReadOne reads it. The flags byte goes out as held in memory,
// including kWLTablesRead and kWLOldFormat.
int16_t WriteOne(WordListStream* f, WordList* l) {
  // The header must not promise a further image that will not follow. This changes the caller's
  // list, and WL_WriteFile's loop relies on that to stop.
  if (l->flags & kWLChained && !l->chainedList) l->flags &= static_cast<uint8_t>(~kWLChained);
  uint8_t header[kWLFileHeaderSize];
  PutBE16(header + kWLFileVersion, l->version);
  header[kWLFileLengthIncrement] = static_cast<uint8_t>(l->lengthIncrement);
  header[kWLFileBaseEntryLength] = static_cast<uint8_t>(l->baseEntryLength);
  header[kWLFileLengthMask] = l->lengthMask;
  header[kWLFileFlags] = l->flags;
  PutBE32(header + kWLFileWordCount, l->wordCount);
  PutBE32(header + kWLFileDataSize, l->dataSize);
  if (!WriteAll(f, header, kWLFileHeaderSize)) return kWLWriteHeader;
  if (l->flags & kWLExtHeader) {
    uint8_t ext[kWLFileExtHeaderSize];
    ext[kWLFileExtraEntryLength] = l->ext.extraEntryLength;
    ext[kWLFileExtByte] = l->ext.extByte;
    PutBE16(ext + kWLFileExtWord, l->ext.extWord);
    PutBE32(ext + kWLFileBuildNumber, l->ext.buildNumber);
    PutBE32(ext + kWLFileExtLong1, l->ext.extLong1);
    PutBE32(ext + kWLFileExtLong2, l->ext.extLong2);
    if (!WriteAll(f, ext, kWLFileExtHeaderSize)) return kWLWriteExtHeader;
  }
  // dataSize is written, not dataCapacity, so spare capacity never reaches the file.
  if (!WriteAll(f, l->data, l->dataSize)) return kWLWriteData;
  if (l->flags & kWLOwnTables) {
    // Writes the second half of the block, which is the bytes as read, not the converted working
    // tables.
    if (!WriteAll(f, l->charToCode + kWLFileTablesSize, kWLFileTablesSize)) return kWLWriteTables;
  }
  if (l->flags & kWLTailText) {
    // A null tailText is written as an empty text with a length of 0.
    const char* text = l->tailText ? l->tailText : "";
    const size_t len = std::strlen(text);
    uint8_t lenBytes[kWLFileTailLengthSize];
    PutBE32(lenBytes, static_cast<int32_t>(len));
    if (!WriteAll(f, lenBytes, kWLFileTailLengthSize)) return kWLWriteTailLength;
    // The text is translated in a copy, so the list's text stays in Windows-1252. A failed
    // allocation reports kWLWriteTail.
    std::unique_ptr<char[]> mac(new (std::nothrow) char[len + 1]);
    if (!mac) return kWLWriteTail;
    std::memcpy(mac.get(), text, len);
    TXT_TranslateBytes(mac.get(), static_cast<int32_t>(len), nullptr, kWinToMac);
    if (!WriteAll(f, mac.get(), static_cast<int32_t>(len))) return kWLWriteTail;
  }
  return kWLWriteOk;
}

// A file opened here, closed when done.
struct OwnedFd {
  // Only a descriptor opened from a path is closed; a stream passed in by the caller is left open.
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

WordList* WL_ReadFile(WordListReadArgs args) {
  int16_t dummy;
  // error always refers to something that can be assigned, so the code below never checks
  // args.error for null.
  int16_t& error = args.error ? *args.error : dummy;
  error = kWLReadOk;
  if (args.bytesRead) *args.bytesRead = 0;
  OwnedFd owned;
  // A placeholder that is replaced once the path has been opened. It and owned live until the
  // function returns.
  WordListFdStream fdStream(-1);
  WordListStream* f = args.file;
  if (!f) {
    if (!args.path) {
      error = kWLReadOpen;
      return nullptr;
    }
    owned.fd = ::open(args.path, O_RDONLY | O_CLOEXEC);
    if (owned.fd < 0) {
      error = kWLReadOpen;
      return nullptr;
    }
    fdStream = WordListFdStream(owned.fd);
    f = &fdStream;
  }
  // A negative offset reads at the current position. The size check is needed because a descriptor
  // Seek succeeds past the end; an offset past a known size gives kWLReadSeek.
  if (args.offset >= 0) {
    int64_t size = f->Size();
    if ((size >= 0 && args.offset > size) || !f->Seek(args.offset)) {
      error = kWLReadSeek;
      return nullptr;
    }
  }
  // A chain is read in a loop: a file may chain many lists.
  int32_t consumed = 0;
  WordList* first = nullptr;
  WordList* tail = nullptr;
  for (;;) {
    int16_t code = kWLReadOk;
    // consumed accumulates across every list of the chain.
    WordList* list = ReadOne(f, args.minVersion, consumed, code);
    if (!list) {
      // DiFr is given the lists linked so far; first is null when the first list itself failed.
      DiFr(first);
      // A failure in any list after the first is reported as kWLReadChained, whatever part of that
      // list failed.
      error = first ? static_cast<int16_t>(kWLReadChained) : code;
      if (args.bytesRead) *args.bytesRead = consumed;
      return nullptr;
    }
    if (tail)
      tail->chainedList = list;
    else
      first = list;
    tail = list;
    // ReadOne restores kWLChained only from the file's flags, so the loop stops at the first list
    // that does not chain further.
    if (!(list->flags & kWLChained)) break;
  }
  // Runs over the whole chain after reading. Example: version 28, base length 2, increment 1 and
  // mask 0x80 is marked old format. Mask 0x20 is not, since it has no bit of 0xC0, and version 31
  // is not below kWLVersionOldFormatBelow. extraEntryLength stays 0 unless an extended header was
  // read.
  for (WordList* l = first; l; l = l->chainedList) {
    if (!(l->flags & kWLOldFormat) && l->version < kWLVersionOldFormatBelow &&
        l->baseEntryLength == kOldFormatBaseLength && l->lengthIncrement == kOldFormatIncrement &&
        (l->lengthMask & kOldFormatMaskBits) && l->ext.extraEntryLength == 0)
      l->flags |= kWLOldFormat;
  }
  if (args.bytesRead) *args.bytesRead = consumed;
  return first;
}

int16_t WL_WriteFile(WordListWriteArgs args) {
  WordList* list = args.list;
  if (!list) return kWLWriteOpen;
  // The whole chain is checked before anything is written, so a refused list leaves the stream
  // untouched.
  for (WordList* l = list; l; l = (l->flags & kWLChained) ? l->chainedList : nullptr)
    if ((l->flags & kWLOwnTables) && !(l->flags & kWLTablesRead)) return kWLWriteTablesNotRead;
  OwnedFd owned;
  WordListFdStream fdStream(-1);
  WordListStream* f = args.file;
  if (!f) {
    if (!args.path) return kWLWriteOpen;
    // Without O_TRUNC, bytes of an existing file beyond what is written here are kept.
    owned.fd = ::open(args.path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (owned.fd < 0) return kWLWriteOpen;
    fdStream = WordListFdStream(owned.fd);
    f = &fdStream;
    // For a path with a negative offset, writing starts at the file's end, which appends. For a
    // caller's stream, a negative offset writes at the current position.
    if (args.offset < 0) {
      int64_t size = f->Size();
      if (size < 0 || !f->Seek(size)) return kWLWriteOpen;
    }
  }
  if (args.offset >= 0 && !f->Seek(args.offset)) return kWLWriteSeek;
  for (WordList* l = list; l;) {
    int16_t r = WriteOne(f, l);
    // Writing stops at the first failing list, and the lists already written stay in the stream.
    if (r != kWLWriteOk) return r;
    // The flag is read after WriteOne, which may have cleared it for a list with no chainedList.
    l = (l->flags & kWLChained) ? l->chainedList : nullptr;
  }
  return kWLWriteOk;
}
