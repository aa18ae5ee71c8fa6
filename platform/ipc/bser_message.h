// BSER records: the flat, self-describing messages of named, typed entries that every
// request and reply carries between processes. IpcMessage writes one, IpcMessageReader
// looks entries up in received bytes. Bytes are little-endian and unaligned:
//   message: "BSER", int32 header length (8), then entries back to back;
//   entry:   uint8 kind, int32 entry length, uint8 name length n, name, 0, value.
// Buffers come from the IPC allocator (ipc_allocator.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

enum BserValueKind : int32_t {
  BSER_INT32 = 3,
  BSER_INT64 = 4,
  BSER_BINARY = 10,
  BSER_STRING = 11,
  BSER_BLOCK = 20,  // nested entries without a header; read only
};

constexpr int32_t kBserHeaderLength = 8;
constexpr int32_t kBserEntryOverhead = 7;  // kind, length, name length, name terminator
constexpr int32_t kBserMaxNameLength = 254;
constexpr int32_t kBserInitialCapacity = 1024;

// Message flag bit 0: the buffer has been handed off and is not freed with the record.
constexpr int32_t kBserBufferHandedOff = 1;
// Reader flag bit 0: the reader owns the bytes and frees them when it is closed.
constexpr int32_t kBserReaderOwnsData = 1;

struct IpcMessage {
  int32_t flags;
  int32_t capacity;  // bytes allocated
  int32_t used;      // bytes written, header included
  uint8_t* buffer;
};

struct IpcMessageReader {
  int32_t flags;
  const uint8_t* data;  // not copied
  int32_t size;
};

// --- Writer ---

// A new message holding only the header, or NULL when out of memory. flags as stored
// in IpcMessage::flags (1: the buffer is handed off from the start).
IpcMessage* MSG_Create(int32_t flags);

// Appends one entry. Results: 0 written; -4 message or name NULL, a name of 255 bytes or
// more or containing '.', a NULL value, a negative byte count or an entry that would take
// the message past 2^31-1 bytes; 2 a kind that cannot be written; -2 out of memory.
// A failed call leaves the message as it was.
//   BSER_INT32 / BSER_INT64: MSG_Put(m, name, kind, integer)
//   BSER_BINARY:             MSG_Put(m, name, kind, bytes, count)
//   BSER_STRING:             MSG_Put(m, name, kind, "zero-terminated text")
int32_t MSG_PutInteger(IpcMessage* message, const char* name, int32_t kind, int64_t value);
int32_t MSG_Put(IpcMessage* message, const char* name, int32_t kind, const void* bytes,
                int32_t count);
int32_t MSG_Put(IpcMessage* message, const char* name, int32_t kind, const char* text);
template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline int32_t MSG_Put(IpcMessage* message, const char* name, int32_t kind, T value) {
  return MSG_PutInteger(message, name, kind, static_cast<int64_t>(value));
}

// Frees the buffer (unless handed off) and the record; NULL allowed.
void MSG_Free(IpcMessage* message);
// owned non-zero: the message frees its buffer; zero: the buffer is handed off.
IpcMessage* MSG_SetBufferOwned(IpcMessage* message, int32_t owned);
int32_t MSG_Size(const IpcMessage* message);
uint8_t* MSG_Data(const IpcMessage* message);

// --- Reader ---

// A view on size bytes at data (not copied, not checked); NULL when out of memory.
IpcMessageReader* MSG_OpenReader(const void* data, int32_t size, int32_t flags);
// Frees owned bytes and the record; NULL allowed.
void MSG_CloseReader(IpcMessageReader* reader);

// Kind and value length of the entry the name designates ("block.inner" looks inside a
// BSER_BLOCK). Outputs optional, set to 0 first. Results: 0 found; 1 not a BSER message;
// 4 no such entry; -4 reader or name NULL or a name of 255 bytes or more.
int32_t MSG_GetInfo(const IpcMessageReader* reader, const char* name, int32_t* kind, int32_t* size);

// Reads an entry into caller storage chosen by the expected kind. Results: 0 read; -4 bad
// arguments; 1 not a BSER message; 4 no such entry; 3 the entry has another kind; 2 the
// expected kind cannot be read (or the entry's value is malformed); -3 buffer too small.
// Outputs are filled in every case (zero or empty without a value).
//   BSER_INT32:  MSG_Get(r, name, kind, &int32)
//   BSER_INT64:  MSG_Get(r, name, kind, &int64)
//   BSER_BINARY: MSG_Get(r, name, kind, buffer, &inOutSize)
//   BSER_STRING: MSG_Get(r, name, kind, buffer, bufferSize)
int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, int32_t* value);
int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, int64_t* value);
int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, void* buffer,
                int32_t* inOutSize);
int32_t MSG_Get(const IpcMessageReader* reader, const char* name, int32_t kind, char* buffer,
                int32_t bufferSize);

// Result codes of the readers and of MSG_Put besides the SysError codes.
constexpr int32_t kBserNotMessage = 1;
constexpr int32_t kBserBadKind = 2;
constexpr int32_t kBserKindMismatch = 3;
constexpr int32_t kBserNotFound = 4;
