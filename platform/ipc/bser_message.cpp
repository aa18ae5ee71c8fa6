/*
 * Builds and reads BSER messages: a four-byte "BSER" magic, a little-endian 32-bit header length,
 * then entries. Each entry is a kind byte, a 32-bit total length, a name-length byte, the name
 * plus a zero, then the value. Writers start with MSG_Create and add entries through
 * MSG_PutInteger or MSG_Put, which all run CheckPut and then Append, growing the buffer by
 * doubling. Readers wrap a byte range with MSG_OpenReader, and every MSG_GetInfo or MSG_Get call
 * parses again from the header through Find and Walk, so no parse state is kept between calls.
 * Dotted keys descend into BSER_BLOCK entries one name segment at a time.
 */
#include "platform/ipc/bser_message.h"

#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "platform/ipc/ipc_allocator.h"
#include "platform/system/sys_error.h"

namespace {

// Find compares the first four bytes with this.
constexpr uint8_t kMagic[4] = {'B', 'S', 'E', 'R'};

// Entry header offsets.
constexpr int32_t kEntryKind = 0;
// Bytes 1 to 4 hold the total entry length (header, name, terminator and value), so a walker can
// skip an entry it does not want.
constexpr int32_t kEntryLength = 1;
constexpr int32_t kEntryNameLength = 5;
constexpr int32_t kEntryName = 6;
// The overhead is the name offset plus one byte for the name's zero. An entry with an n-byte name
// and a v-byte value takes kBserEntryOverhead + n + v bytes.
static_assert(kEntryName + 1 == kBserEntryOverhead);
static_assert(kBserHeaderLength == sizeof kMagic + sizeof(int32_t));

// Little-endian whatever the host byte order, so writer and reader agree on any platform.
void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void StoreLe64(uint8_t* p, uint64_t v) {
  StoreLe32(p, static_cast<uint32_t>(v));
  StoreLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t LoadLe64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadLe32(p)) | static_cast<uint64_t>(LoadLe32(p + 4)) << 32;
}

// A name usable as a key or an entry name: under 255 bytes. Its length, or -1.
int32_t NameLength(const char* name) {
  if (name == nullptr) return -1;
  // Scans at most kBserMaxNameLength + 1 bytes, so an unterminated name is never read further. A
  // zero at the last scanned byte still passes.
  const void* end = std::memchr(name, 0, kBserMaxNameLength + 1);
  if (end == nullptr) return -1;
  return static_cast<int32_t>(static_cast<const char*>(end) - name);
}

// --- Writer ---

// Appends an entry with a value of valueLength bytes: checks the size, grows the buffer,
// writes the bytes. Nothing changes on failure.
int32_t Append(IpcMessage* m, std::string_view name, int32_t kind, const void* value,
               int64_t valueLength) {
  // Computed in 64 bits, so the name and value sizes cannot overflow before the limit check.
  const int64_t entryLength = kBserEntryOverhead + static_cast<int64_t>(name.size()) + valueLength;
  constexpr int64_t kMaxMessage = std::numeric_limits<int32_t>::max();
  // Rejects message states that MSG_Create never produces.
  if (m->used < kBserHeaderLength || m->capacity < m->used || m->buffer == nullptr)
    return kSysIllegalArgument;
  // Keeps the finished message within INT32_MAX. It is written as a subtraction so the comparison
  // itself cannot overflow.
  if (entryLength > kMaxMessage - m->used) return kSysIllegalArgument;
  const int64_t needed = m->used + entryLength;
  int64_t capacity = m->capacity;
  while (capacity < needed) capacity *= 2;
  // Clamping cannot drop below the needed size, because the check above kept that size within the
  // same maximum.
  if (capacity > kMaxMessage) capacity = kMaxMessage;
  if (capacity != m->capacity) {
    // m is changed only after a successful grow, so a failed grow leaves the message as it was.
    void* grown = IpcHeapReallocate(m->buffer, static_cast<size_t>(capacity));
    if (grown == nullptr) return kSysNoMemory;
    m->buffer = static_cast<uint8_t*>(grown);
    m->capacity = static_cast<int32_t>(capacity);
  }
  uint8_t* p = m->buffer + m->used;
  p[kEntryKind] = static_cast<uint8_t>(kind);
  StoreLe32(p + kEntryLength, static_cast<uint32_t>(entryLength));
  p[kEntryNameLength] = static_cast<uint8_t>(name.size());
  if (!name.empty()) std::memcpy(p + kEntryName, name.data(), name.size());
  // The name's zero is part of kBserEntryOverhead, so it needs no room of its own.
  p[kEntryName + name.size()] = 0;
  if (valueLength > 0) std::memcpy(p + kBserEntryOverhead + name.size(), value, valueLength);
  // used moves only after every byte of the entry is written.
  m->used = static_cast<int32_t>(needed);
  return kSysOk;
}

// Common checks of every MSG_Put form: 0 when the entry may be written, else the result.
int32_t CheckPut(IpcMessage* m, const char* name, int32_t kind, std::string_view* nameOut) {
  if (m == nullptr) return kSysIllegalArgument;
  const int32_t n = NameLength(name);
  if (n < 0) return kSysIllegalArgument;
  // A dotted name could never be found again: readers split keys at the first '.'.
  if (std::memchr(name, '.', n) != nullptr) return kSysIllegalArgument;
  // BSER_BLOCK and any other kind cannot be written through these functions.
  if (kind != BSER_INT32 && kind != BSER_INT64 && kind != BSER_BINARY && kind != BSER_STRING)
    return kBserBadKind;
  *nameOut = std::string_view(name, n);
  return kSysOk;
}

// --- Reader ---

struct Entry {
  int32_t kind;
  // Points into the reader's data without a copy, so it is valid only while that data lives.
  const uint8_t* value;
  int32_t valueLength;
};

// Walks count bytes of entries at p for key (split at its first '.'). 0 found, 4 not found.
// Every length is checked against the bytes that remain, so the walk never leaves them.
int32_t Walk(const uint8_t* p, int64_t count, std::string_view key, Entry* out) {
  // "blk.deep.y" gives the head "blk", and the rest "deep.y" goes to the inner walk. "a." searches
  // inside a for an empty name, and ".a" looks for an entry with an empty name.
  const size_t dot = key.find('.');
  const std::string_view head = key.substr(0, dot);
  while (count >= kBserEntryOverhead) {
    // Read as signed, so a stored length above INT32_MAX turns negative and fails the check below.
    const int64_t length = static_cast<int32_t>(LoadLe32(p + kEntryLength));
    const int32_t n = p[kEntryNameLength];
    // A bad length ends the whole search as not found. Requiring at least kBserEntryOverhead + n
    // bytes also makes every step advance.
    if (length < kBserEntryOverhead + n || length > count) return kBserNotFound;
    // Names are compared by their stored length, so an empty key matches an entry with an empty
    // name.
    if (static_cast<size_t>(n) == head.size() && std::memcmp(p + kEntryName, head.data(), n) == 0) {
      const uint8_t* value = p + kBserEntryOverhead + n;
      const int32_t valueLength = static_cast<int32_t>(length - kBserEntryOverhead - n);
      if (dot == std::string_view::npos) {
        *out = Entry{p[kEntryKind], value, valueLength};
        return kSysOk;
      }
      // A dotted key passing through an entry that is not a block finds nothing.
      if (p[kEntryKind] != BSER_BLOCK) return kBserNotFound;
      // Searches only the block's value bytes. The recursion depth is at most the number of dots
      // in the key.
      return Walk(value, valueLength, key.substr(dot + 1), out);
    }
    p += length;
    count -= length;
  }
  return kBserNotFound;
}

// Finds the entry a key designates. 0, 1 (not a message: no magic, under 8 bytes, or a
// header length below 8 or beyond the size), 4, or -4 for bad arguments.
int32_t Find(const IpcMessageReader* r, const char* name, Entry* out) {
  if (r == nullptr) return kSysIllegalArgument;
  const int32_t n = NameLength(name);
  if (n < 0) return kSysIllegalArgument;
  if (r->data == nullptr || r->size < kBserHeaderLength) return kBserNotMessage;
  if (std::memcmp(r->data, kMagic, sizeof kMagic) != 0) return kBserNotMessage;
  // Read as signed, so an oversized value fails the range check. A header of 8 puts the first
  // entry right after the header.
  const int64_t header = static_cast<int32_t>(LoadLe32(r->data + sizeof kMagic));
  if (header < kBserHeaderLength || header > r->size) return kBserNotMessage;
  return Walk(r->data + header, r->size - header, std::string_view(name, n), out);
}

// Shared part of MSG_Get: finds the entry and checks its kind against the expected one.
int32_t FindOfKind(const IpcMessageReader* r, const char* name, int32_t kind, Entry* e) {
  int32_t result = Find(r, name, e);
  if (result != kSysOk) return result;
  // The kind check comes before the kind validity test, so an unreadable kind such as BSER_BLOCK
  // gives kBserBadKind only when the entry really has that kind; otherwise it gives
  // kBserKindMismatch.
  if (e->kind != kind) return kBserKindMismatch;
  if (kind != BSER_INT32 && kind != BSER_INT64 && kind != BSER_BINARY && kind != BSER_STRING)
    return kBserBadKind;
  return kSysOk;
}

}  // namespace

IpcMessage* MSG_Create(int32_t flags) {
  auto* m = static_cast<IpcMessage*>(IpcHeapAllocate(sizeof(IpcMessage)));
  if (m == nullptr) return nullptr;
  m->buffer = static_cast<uint8_t*>(IpcHeapAllocate(kBserInitialCapacity));
  // On a failed buffer allocation the struct is freed too, so the caller gets nullptr and nothing
  // leaks.
  if (m->buffer == nullptr) {
    IpcHeapFree(m);
    return nullptr;
  }
  // The caller's flags are kept as given. A set kBserBufferHandedOff stops MSG_Free from freeing
  // the buffer.
  m->flags = flags;
  m->capacity = kBserInitialCapacity;
  std::memcpy(m->buffer, kMagic, sizeof kMagic);
  // A fresh message is just the eight-byte header, and entries are appended after it.
  StoreLe32(m->buffer + sizeof kMagic, kBserHeaderLength);
  m->used = kBserHeaderLength;
  return m;
}

int32_t MSG_PutInteger(IpcMessage* message, const char* name, int32_t kind, int64_t value) {
  std::string_view n;
  int32_t result = CheckPut(message, name, kind, &n);
  if (result != kSysOk) return result;
  uint8_t bytes[8];
  if (kind == BSER_INT32) {
    // The value is truncated to its low 32 bits.
    StoreLe32(bytes, static_cast<uint32_t>(value));
    return Append(message, n, kind, bytes, 4);
  }
  if (kind == BSER_INT64) {
    StoreLe64(bytes, static_cast<uint64_t>(value));
    return Append(message, n, kind, bytes, 8);
  }
  return kSysIllegalArgument;  // a writable kind whose value is not an integer
}

int32_t MSG_Put(IpcMessage* message, const char* name, int32_t kind, const void* bytes,
                int32_t count) {
  std::string_view n;
  int32_t result = CheckPut(message, name, kind, &n);
  if (result != kSysOk) return result;
  // A count of 0 with null bytes is allowed and stores an empty value.
  if (kind != BSER_BINARY || count < 0 || (bytes == nullptr && count > 0))
    return kSysIllegalArgument;
  return Append(message, n, kind, bytes, count);
}

int32_t MSG_Put(IpcMessage* message, const char* name, int32_t kind, const char* text) {
  std::string_view n;
  int32_t result = CheckPut(message, name, kind, &n);
  if (result != kSysOk) return result;
  if (kind != BSER_STRING || text == nullptr) return kSysIllegalArgument;
  // The zero is stored as part of the value: "hi" takes 3 value bytes.
  return Append(message, n, kind, text, static_cast<int64_t>(std::strlen(text)) + 1);
}

void MSG_Free(IpcMessage* message) {
  if (message == nullptr) return;
  // A handed-off buffer is left allocated; only the struct is freed.
  if ((message->flags & kBserBufferHandedOff) == 0) IpcHeapFree(message->buffer);
  IpcHeapFree(message);
}

IpcMessage* MSG_SetBufferOwned(IpcMessage* message, int32_t owned) {
  if (message == nullptr) return nullptr;
  // A non-zero owned clears the hand-off flag, so MSG_Free frees the buffer again.
  if (owned != 0)
    message->flags &= ~kBserBufferHandedOff;
  else
    message->flags |= kBserBufferHandedOff;
  return message;
}

int32_t MSG_Size(const IpcMessage* message) { return message == nullptr ? 0 : message->used; }

// Append may move the buffer, so a pointer from here is stale after any later put that grows the
// message.
uint8_t* MSG_Data(const IpcMessage* message) {
  return message == nullptr ? nullptr : message->buffer;
}

// Nothing is checked or copied when the reader opens; Find validates the bytes on every call. The
// data must outlive the reader unless kBserReaderOwnsData is set, in which case MSG_CloseReader
// frees it.
IpcMessageReader* MSG_OpenReader(const void* data, int32_t size, int32_t flags) {
  auto* r = static_cast<IpcMessageReader*>(IpcHeapAllocate(sizeof(IpcMessageReader)));
  if (r == nullptr) return nullptr;
  r->flags = flags;
  r->data = static_cast<const uint8_t*>(data);
  r->size = size;
  return r;
}

void MSG_CloseReader(IpcMessageReader* reader) {
  if (reader == nullptr) return;
  if ((reader->flags & kBserReaderOwnsData) != 0 && reader->data != nullptr)
    IpcHeapFree(const_cast<uint8_t*>(reader->data));
  IpcHeapFree(reader);
}

int32_t MSG_GetInfo(const IpcMessageReader* reader, const char* name, int32_t* kind,
                    int32_t* size) {
  // Both outputs are cleared first, so they read 0 after any failure.
  if (kind != nullptr) *kind = 0;
  if (size != nullptr) *size = 0;
  Entry e{};
  int32_t result = Find(reader, name, &e);
  if (result != kSysOk) return result;
  if (kind != nullptr) *kind = e.kind;
  if (size != nullptr) *size = e.valueLength;
  return kSysOk;
}

// Each MSG_Get form serves the kinds whose outputs it takes, and any kind that cannot be
// read at all (which then gives 3 or 2 without touching the outputs); other kinds give -4.
int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, int32_t* value) {
  if (kind == BSER_INT64 || kind == BSER_BINARY || kind == BSER_STRING) return kSysIllegalArgument;
  // value is cleared only for BSER_INT32. Any other kind that gets past the first check fails in
  // FindOfKind before value is touched.
  if (kind == BSER_INT32) {
    if (value == nullptr) return kSysIllegalArgument;
    *value = 0;
  }
  Entry e{};
  int32_t result = FindOfKind(reader, name, kind, &e);
  if (result != kSysOk) return result;
  // The stored value must be exactly four bytes long.
  if (e.valueLength != 4) return kBserBadKind;
  *value = static_cast<int32_t>(LoadLe32(e.value));
  return kSysOk;
}

int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, int64_t* value) {
  if (kind == BSER_INT32 || kind == BSER_BINARY || kind == BSER_STRING) return kSysIllegalArgument;
  if (kind == BSER_INT64) {
    if (value == nullptr) return kSysIllegalArgument;
    *value = 0;
  }
  Entry e{};
  int32_t result = FindOfKind(reader, name, kind, &e);
  if (result != kSysOk) return result;
  // The stored value must be exactly eight bytes long.
  if (e.valueLength != 8) return kBserBadKind;
  *value = static_cast<int64_t>(LoadLe64(e.value));
  return kSysOk;
}

int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, void* buffer,
                int32_t* inOutSize) {
  if (kind == BSER_INT32 || kind == BSER_INT64 || kind == BSER_STRING) return kSysIllegalArgument;
  if (kind == BSER_BINARY) {
    if (inOutSize == nullptr || *inOutSize < 0 || (buffer == nullptr && *inOutSize > 0))
      return kSysIllegalArgument;
  }
  Entry e{};
  int32_t result = FindOfKind(reader, name, kind, &e);
  // Kinds other than BSER_BINARY come back with FindOfKind's failure, and their outputs are left
  // untouched.
  if (kind != BSER_BINARY) return result;
  if (result != kSysOk) {
    *inOutSize = 0;
    return result;
  }
  // For example, room 4 and a 10-byte value copy the first 4 bytes, set *inOutSize to 10 and
  // report kSysBufferTooSmall, so the caller can retry with 10.
  const int32_t room = *inOutSize;
  *inOutSize = e.valueLength;
  if (e.valueLength > room) {
    if (room > 0) std::memcpy(buffer, e.value, room);
    return kSysBufferTooSmall;
  }
  if (e.valueLength > 0) std::memcpy(buffer, e.value, e.valueLength);
  return kSysOk;
}

int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, char* buffer,
                int32_t bufferSize) {
  if (kind == BSER_INT32 || kind == BSER_INT64 || kind == BSER_BINARY) return kSysIllegalArgument;
  if (kind == BSER_STRING && (bufferSize < 0 || (buffer == nullptr && bufferSize > 0)))
    return kSysIllegalArgument;
  // The buffer starts out empty, so a failed lookup leaves "".
  if (kind == BSER_STRING && bufferSize > 0) buffer[0] = 0;
  Entry e{};
  int32_t result = FindOfKind(reader, name, kind, &e);
  if (kind != BSER_STRING || result != kSysOk) return result;
  // A string that was found cannot fit in a zero-size buffer; nothing is written.
  if (bufferSize == 0) return kSysBufferTooSmall;
  buffer[bufferSize - 1] = 0;
  // Copy up to the terminator, never past the value or the buffer.
  const int32_t limit = e.valueLength < bufferSize ? e.valueLength : bufferSize;
  const void* zero = std::memchr(e.value, 0, limit);
  if (zero != nullptr) {
    std::memcpy(buffer, e.value, static_cast<const uint8_t*>(zero) - e.value + 1);
    return kSysOk;
  }
  if (e.valueLength < bufferSize) {  // a value without its terminator: take all of it
    std::memcpy(buffer, e.value, e.valueLength);
    buffer[e.valueLength] = 0;
    return kSysOk;
  }
  // Keeps bufferSize - 1 bytes plus a zero and reports that the buffer was too small.
  std::memcpy(buffer, e.value, bufferSize - 1);
  buffer[bufferSize - 1] = 0;
  return kSysBufferTooSmall;
}
