/*
 * Checks the BSER writer and reader against exact byte layouts, hand-built and malformed messages,
 * and the allocator hooks. Writer tests build messages with MSG_Create and MSG_Put and compare the
 * bytes one for one. Reader tests wrap bytes in Received, which copies them into an exact-size
 * heap block before MSG_OpenReader. RawEntry, MessageOf and Concat build what the writer refuses
 * to produce: blocks, odd kinds and bad lengths. The allocator fixture installs CountingHeap for
 * each test and restores the C run-time heap afterwards, so that allocations and frees can be
 * counted and compared.
 */
#include "platform/ipc/bser_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/ipc_allocator.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lets unique_ptr release a message through MSG_Free, which frees the buffer unless it was handed
// off, then the record.
struct MessageDeleter {
  void operator()(IpcMessage* m) const { MSG_Free(m); }
};
using MessagePtr = std::unique_ptr<IpcMessage, MessageDeleter>;

// Lets unique_ptr close a reader through MSG_CloseReader, which frees its data only when the
// reader was opened as owner.
struct ReaderDeleter {
  void operator()(IpcMessageReader* r) const { MSG_CloseReader(r); }
};
using ReaderPtr = std::unique_ptr<IpcMessageReader, ReaderDeleter>;

// Copies the bytes written so far, header included, so a test can compare a message before and
// after a refused put.
Bytes Contents(const IpcMessage* m) { return Bytes(MSG_Data(m), MSG_Data(m) + MSG_Size(m)); }

// Writes v low byte first, as the BSER length fields are stored; 13 gives 13, 0, 0, 0.
void Le32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Hand-made entries, for what the writer never produces (blocks, malformed data).
Bytes RawEntry(uint8_t kind, const std::string& name, const Bytes& value) {
  Bytes e;
  e.push_back(kind);
  // The length counts the 7 fixed bytes, the name and the value: name "a" with a 4-byte integer
  // gives 7 + 1 + 4 = 12.
  Le32(&e, static_cast<uint32_t>(7 + name.size() + value.size()));
  e.push_back(static_cast<uint8_t>(name.size()));
  e.insert(e.end(), name.begin(), name.end());
  e.push_back(0);
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

Bytes Int32Value(int32_t v) {
  Bytes b;
  Le32(&b, static_cast<uint32_t>(v));
  return b;
}

// The header length 8 matches kBserHeaderLength; the malformed cases below show the reader
// refusing values below 8, negative values and values past the size.
Bytes MessageOf(const std::vector<Bytes>& entries) {
  Bytes m = {'B', 'S', 'E', 'R'};
  Le32(&m, 8);
  for (const Bytes& e : entries) m.insert(m.end(), e.begin(), e.end());
  return m;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Readers are tested over an exact-size heap copy, so that the sanitizers catch any read
// past the end of the message.
class Received {
 public:
  // new[] gets at least one byte, so empty input still yields a pointer, while the reader is told
  // the size is 0.
  explicit Received(const Bytes& bytes)
      : copy_(new uint8_t[bytes.size() ? bytes.size() : 1]), reader_(nullptr) {
    if (!bytes.empty()) std::memcpy(copy_.get(), bytes.data(), bytes.size());
    // Flags 0: the reader does not own the copy, and copy_ keeps it alive.
    reader_.reset(MSG_OpenReader(copy_.get(), static_cast<int32_t>(bytes.size()), 0));
  }
  const IpcMessageReader* get() const { return reader_.get(); }

 private:
  // Declared before reader_, so it is destroyed after the reader is closed and the view never
  // outlives its bytes.
  std::unique_ptr<uint8_t[]> copy_;
  ReaderPtr reader_;
};

TEST(BserWriter, EmptyMessageIsMagicAndHeaderLength) {
  MessagePtr m(MSG_Create(0));
  ASSERT_NE(m, nullptr);
  // The magic, then the header length 8; the initial capacity is kBserInitialCapacity.
  EXPECT_EQ(Contents(m.get()), (Bytes{'B', 'S', 'E', 'R', 8, 0, 0, 0}));
  EXPECT_EQ(m->capacity, 1024);
  // The accessors take NULL and answer with 0 bytes and no data.
  EXPECT_EQ(MSG_Size(nullptr), 0);
  EXPECT_EQ(MSG_Data(nullptr), nullptr);
}

TEST(BserWriter, EntriesAreLaidOutByteForByte) {
  MessagePtr m(MSG_Create(0));
  ASSERT_EQ(MSG_Put(m.get(), "id", BSER_INT32, 0x01020304), 0);
  ASSERT_EQ(MSG_Put(m.get(), "p", BSER_INT64, int64_t{0x1122334455667788}), 0);
  const uint8_t raw[] = {0xAA, 0xBB};
  ASSERT_EQ(MSG_Put(m.get(), "b", BSER_BINARY, raw, 2), 0);
  ASSERT_EQ(MSG_Put(m.get(), "", BSER_STRING, "hi"), 0);
  // Each entry length is 7 + name + value: "id" with 4 bytes gives 13, "p" with 8 gives 16, "b"
  // with 2 gives 10, "" with "hi" and its terminator gives 10.
  const Bytes expected = {'B', 'S', 'E', 'R', 8, 0, 0, 0,
                          // two-byte name, INT32: entry length 13
                          3, 13, 0, 0, 0, 2, 'i', 'd', 0, 0x04, 0x03, 0x02, 0x01,
                          // INT64: low 32-bit word first
                          4, 16, 0, 0, 0, 1, 'p', 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                          10, 10, 0, 0, 0, 1, 'b', 0, 0xAA, 0xBB,
                          // empty name, string with its terminator
                          11, 10, 0, 0, 0, 0, 0, 'h', 'i', 0};
  EXPECT_EQ(Contents(m.get()), expected);
}

TEST(BserWriter, RefusedPutsLeaveTheMessageUnchanged) {
  MessagePtr m(MSG_Create(0));
  ASSERT_EQ(MSG_Put(m.get(), "keep", BSER_INT32, 1), 0);
  const Bytes before = Contents(m.get());
  const std::string name255(255, 'n');
  const uint8_t raw[4] = {};
  struct Case {
    const char* what;
    int32_t result;
  };
  // Each put runs while the array is built, in order, and each must fail without touching m.
  const Case cases[] = {
      {"null message", MSG_Put(nullptr, "x", BSER_INT32, 1)},
      {"null name", MSG_Put(m.get(), nullptr, BSER_INT32, 1)},
      {"255-byte name", MSG_Put(m.get(), name255.c_str(), BSER_INT32, 1)},
      {"dotted name", MSG_Put(m.get(), "outer.inner", BSER_INT32, 1)},
      {"negative count", MSG_Put(m.get(), "x", BSER_BINARY, raw, -1)},
      {"null bytes", MSG_Put(m.get(), "x", BSER_BINARY, nullptr, 4)},
      {"past 2^31-1 bytes",
       MSG_Put(m.get(), "x", BSER_BINARY, raw, std::numeric_limits<int32_t>::max() - 8)},
      {"null string", MSG_Put(m.get(), "x", BSER_STRING, static_cast<const char*>(nullptr))},
      {"integer for a string kind", MSG_Put(m.get(), "x", BSER_STRING, 5)},
      {"string for an integer kind", MSG_Put(m.get(), "x", BSER_INT32, "5")},
  };
  // A valid kind passed through the wrong overload gives -4, like the other argument errors.
  for (const Case& c : cases) EXPECT_EQ(c.result, -4) << c.what;
  // BSER_BLOCK and the unknown kind 5 give 2 instead: no overload can write them.
  EXPECT_EQ(MSG_Put(m.get(), "x", BSER_BLOCK, 1), 2);
  EXPECT_EQ(MSG_Put(m.get(), "x", 5, 1), 2);
  EXPECT_EQ(Contents(m.get()), before);
}

TEST(BserWriter, BufferGrowsOnlyPastItsCapacity) {
  MessagePtr m(MSG_Create(0));
  // 8 header bytes + an entry of 7 + 1 + 1008 bytes fill exactly 1024.
  std::vector<uint8_t> value(1008, 0x5A);
  ASSERT_EQ(MSG_Put(m.get(), "v", BSER_BINARY, value.data(), 1008), 0);
  EXPECT_EQ(MSG_Size(m.get()), 1024);
  EXPECT_EQ(m->capacity, 1024);
  ASSERT_EQ(MSG_Put(m.get(), "w", BSER_BINARY, value.data(), 0), 0);
  // An empty value still adds the 8-byte entry, 1024 + 8 = 1032, so the capacity doubles once to
  // 2048.
  EXPECT_EQ(MSG_Size(m.get()), 1032);
  EXPECT_EQ(m->capacity, 2048);
  // A large value doubles until it fits, and the earlier entries survive.
  std::vector<uint8_t> big(10000, 1);
  ASSERT_EQ(MSG_Put(m.get(), "big", BSER_BINARY, big.data(), 10000), 0);
  // 1032 + 7 + 3 + 10000 = 11042 bytes: capacity doubles 2048 → 4096 → 8192 → 16384.
  EXPECT_EQ(m->capacity, 16384);
  Received r(Contents(m.get()));
  int32_t kind = 0, size = 0;
  EXPECT_EQ(MSG_GetInfo(r.get(), "v", &kind, &size), 0);
  EXPECT_EQ(size, 1008);
  EXPECT_EQ(MSG_GetInfo(r.get(), "big", &kind, &size), 0);
  EXPECT_EQ(kind, BSER_BINARY);
  EXPECT_EQ(size, 10000);
}

TEST(BserRoundTrip, EveryKindReadsBack) {
  MessagePtr m(MSG_Create(0));
  ASSERT_EQ(MSG_Put(m.get(), "_msgName", BSER_STRING, "getVersion"), 0);
  ASSERT_EQ(MSG_Put(m.get(), "i", BSER_INT32, -7), 0);
  ASSERT_EQ(MSG_Put(m.get(), "pid", BSER_INT64, int64_t{-2}), 0);
  const uint8_t raw[3] = {0, 1, 2};
  ASSERT_EQ(MSG_Put(m.get(), "raw", BSER_BINARY, raw, 3), 0);
  // An empty string is stored with its terminator, so GetInfo below reports size 1.
  ASSERT_EQ(MSG_Put(m.get(), "empty", BSER_STRING, ""), 0);
  const std::string name254(254, 'k');
  // 254 bytes is kBserMaxNameLength, the longest name the writer accepts.
  ASSERT_EQ(MSG_Put(m.get(), name254.c_str(), BSER_INT32, 254), 0);
  Received r(Contents(m.get()));

  char text[32];
  EXPECT_EQ(MSG_Get(r.get(), "_msgName", BSER_STRING, text, 32), 0);
  EXPECT_STREQ(text, "getVersion");
  int32_t i = 0;
  EXPECT_EQ(MSG_Get(r.get(), "i", BSER_INT32, &i), 0);
  EXPECT_EQ(i, -7);
  int64_t pid = 0;
  EXPECT_EQ(MSG_Get(r.get(), "pid", BSER_INT64, &pid), 0);
  EXPECT_EQ(pid, -2);
  uint8_t out[8] = {};
  int32_t outSize = 8;
  EXPECT_EQ(MSG_Get(r.get(), "raw", BSER_BINARY, out, &outSize), 0);
  EXPECT_EQ(outSize, 3);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(raw, raw + 3));
  int32_t kind = -1, size = -1;
  EXPECT_EQ(MSG_GetInfo(r.get(), "empty", &kind, &size), 0);
  EXPECT_EQ(kind, BSER_STRING);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(MSG_Get(r.get(), name254.c_str(), BSER_INT32, &i), 0);
  EXPECT_EQ(i, 254);
  // Names are compared exactly.
  EXPECT_EQ(MSG_GetInfo(r.get(), "_MSGNAME", nullptr, nullptr), 4);
  EXPECT_EQ(MSG_GetInfo(r.get(), "_msgNam", nullptr, nullptr), 4);
}

TEST(BserReader, DuplicateNamesReadTheFirst) {
  MessagePtr m(MSG_Create(0));
  // The writer does not check for repeats; both 12-byte entries are kept, and the reader stops at
  // the first.
  ASSERT_EQ(MSG_Put(m.get(), "a", BSER_INT32, 1), 0);
  ASSERT_EQ(MSG_Put(m.get(), "a", BSER_INT32, 2), 0);
  EXPECT_EQ(MSG_Size(m.get()), 8 + 2 * 12);
  Received r(Contents(m.get()));
  int32_t v = 0;
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_INT32, &v), 0);
  EXPECT_EQ(v, 1);
}

TEST(BserReader, ArgumentErrorsAndOverloadMismatch) {
  Received r(MessageOf({RawEntry(BSER_INT32, "a", Int32Value(9))}));
  const std::string name255(255, 'n');
  int32_t kind = 7, size = 7;
  EXPECT_EQ(MSG_GetInfo(nullptr, "a", &kind, &size), -4);
  // Outputs are zeroed even when the arguments are refused.
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(MSG_GetInfo(r.get(), nullptr, nullptr, nullptr), -4);
  EXPECT_EQ(MSG_GetInfo(r.get(), name255.c_str(), nullptr, nullptr), -4);
  int32_t v = 5;
  EXPECT_EQ(MSG_Get(r.get(), name255.c_str(), BSER_INT32, &v), -4);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_INT32, static_cast<int32_t*>(nullptr)), -4);
  // Storage that does not fit the expected kind is refused, not overrun.
  int64_t wide = 0;
  // The storage type must match the expected kind: int64 storage for BSER_INT32 is refused before
  // any write.
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_INT32, &wide), -4);
  char text[4];
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_INT32, text, 4), -4);
  int32_t inOut = -1;
  // A negative in/out size is refused.
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_BINARY, text, &inOut), -4);
}

TEST(BserReader, KindMismatchAndUnreadableKinds) {
  Received r(MessageOf({RawEntry(BSER_INT32, "a", Int32Value(9)),
                        RawEntry(BSER_BLOCK, "blk", RawEntry(BSER_INT32, "x", Int32Value(1))),
                        RawEntry(99, "odd", Int32Value(1))}));
  int64_t wide = 123;
  // The entry is found but has another kind: result 3, and the output is cleared.
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_INT64, &wide), 3);
  EXPECT_EQ(wide, 0);
  int32_t v = 0;
  // Blocks and unknown kinds are found but cannot be read, giving 2.
  EXPECT_EQ(MSG_Get(r.get(), "blk", BSER_BLOCK, &v), 2);
  EXPECT_EQ(MSG_Get(r.get(), "odd", 99, &v), 2);
  // The kind comparison comes first: an INT32 entry requested as a block gives 3, not 2.
  EXPECT_EQ(MSG_Get(r.get(), "a", BSER_BLOCK, &v), 3);
  int32_t kind = 0, size = 0;
  // GetInfo reports any kind, even one the reader cannot read, with the value length, 4 here.
  EXPECT_EQ(MSG_GetInfo(r.get(), "odd", &kind, &size), 0);
  EXPECT_EQ(kind, 99);
  EXPECT_EQ(size, 4);
}

TEST(BserReader, BinaryAndStringIntoSmallBuffers) {
  MessagePtr m(MSG_Create(0));
  std::vector<uint8_t> hundred(100);
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(MSG_Put(m.get(), "bin", BSER_BINARY, hundred.data(), 100), 0);
  ASSERT_EQ(MSG_Put(m.get(), "six", BSER_STRING, "abcdef"), 0);
  ASSERT_EQ(MSG_Put(m.get(), "four", BSER_STRING, "abcd"), 0);
  Received r(Contents(m.get()));

  std::vector<uint8_t> out(41, 0xEE);
  int32_t size = 40;
  // Too small: the first 40 bytes are copied, out[40] stays untouched, and size reports the full
  // 100 so the caller can retry.
  EXPECT_EQ(MSG_Get(r.get(), "bin", BSER_BINARY, out.data(), &size), -3);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 40), Bytes(hundred.begin(), hundred.begin() + 40));
  EXPECT_EQ(out[40], 0xEE);
  size = 0;  // a size query without a buffer
  // A NULL buffer with size 0 asks only for the length.
  EXPECT_EQ(MSG_Get(r.get(), "bin", BSER_BINARY, nullptr, &size), -3);
  EXPECT_EQ(size, 100);

  char five[6] = "zzzzz";
  // Six characters into 5 bytes: four characters plus a terminator, and -3.
  EXPECT_EQ(MSG_Get(r.get(), "six", BSER_STRING, five, 5), -3);
  EXPECT_STREQ(five, "abcd");
  // "abcd" and its terminator fill 5 bytes exactly, so this one succeeds.
  EXPECT_EQ(MSG_Get(r.get(), "four", BSER_STRING, five, 5), 0);
  EXPECT_STREQ(five, "abcd");
  // A string that fits: the buffer's last byte is cleared too, the bytes between are kept.
  char eight[8];
  std::memset(eight, 'z', sizeof eight);
  // The value bytes "abcd\0" are copied and the last buffer byte is zeroed; bytes 5 and 6 keep
  // their 'z'.
  EXPECT_EQ(MSG_Get(r.get(), "four", BSER_STRING, eight, 8), 0);
  EXPECT_EQ(std::string(eight, 8), std::string("abcd\0zz\0", 8));
  char untouched = 'q';
  // With no room even for a terminator, nothing is written.
  EXPECT_EQ(MSG_Get(r.get(), "four", BSER_STRING, &untouched, 0), -3);
  EXPECT_EQ(untouched, 'q');
}

TEST(BserReader, MissingEntriesFillEmptyOutputs) {
  Received r(MessageOf({}));
  char text[8] = "full";
  // A missing entry still clears the outputs: empty text, zero value, size 0.
  EXPECT_EQ(MSG_Get(r.get(), "none", BSER_STRING, text, 8), 4);
  EXPECT_STREQ(text, "");
  int32_t v = 9;
  EXPECT_EQ(MSG_Get(r.get(), "none", BSER_INT32, &v), 4);
  EXPECT_EQ(v, 0);
  uint8_t bin[4];
  int32_t size = 4;
  EXPECT_EQ(MSG_Get(r.get(), "none", BSER_BINARY, bin, &size), 4);
  EXPECT_EQ(size, 0);
}

TEST(BserReader, DottedKeysLookInsideBlocks) {
  const Bytes inner = Concat(
      {RawEntry(BSER_INT32, "x", Int32Value(1)), RawEntry(BSER_STRING, "name", Bytes{'i', 'n', 0}),
       RawEntry(BSER_BLOCK, "deep", RawEntry(BSER_INT32, "y", Int32Value(3)))});
  Received r(
      MessageOf({RawEntry(BSER_INT32, "top", Int32Value(0)), RawEntry(BSER_BLOCK, "blk", inner)}));
  int32_t v = 0;
  EXPECT_EQ(MSG_Get(r.get(), "blk.x", BSER_INT32, &v), 0);
  EXPECT_EQ(v, 1);
  char text[8];
  EXPECT_EQ(MSG_Get(r.get(), "blk.name", BSER_STRING, text, 8), 0);
  EXPECT_STREQ(text, "in");
  // Each dot steps one block deeper.
  EXPECT_EQ(MSG_Get(r.get(), "blk.deep.y", BSER_INT32, &v), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(MSG_GetInfo(r.get(), "blk.missing", nullptr, nullptr), 4);
  // Inner entries cannot be reached without the block's name.
  EXPECT_EQ(MSG_GetInfo(r.get(), "x", nullptr, nullptr), 4);  // inner names stay inside
  // The first entry of the head's name decides: an integer there ends the search.
  EXPECT_EQ(MSG_GetInfo(r.get(), "top.x", nullptr, nullptr), 4);
  Received shadowed(
      MessageOf({RawEntry(BSER_INT32, "blk", Int32Value(0)), RawEntry(BSER_BLOCK, "blk", inner)}));
  // The first "blk" is an integer, so the block that follows it is never searched.
  EXPECT_EQ(MSG_GetInfo(shadowed.get(), "blk.x", nullptr, nullptr), 4);
}

// Bytes that a peer might send: none of them may make a reader leave the message.
TEST(BserReader, MalformedBytesNeverReadOutside) {
  Bytes ok = RawEntry(BSER_INT32, "a", Int32Value(5));
  Bytes header9 = MessageOf({ok});
  // A header length of 9 is accepted, but scanning starts one byte into the entry, so "a" is not
  // found.
  header9[4] = 9;
  Bytes header7 = MessageOf({ok});
  header7[4] = 7;
  Bytes headerHuge = MessageOf({ok});
  // Bytes 4 and 7 give the length 0x7F0000FF, far past the message size.
  headerHuge[4] = 0xFF;
  headerHuge[7] = 0x7F;
  Bytes headerNegative = MessageOf({ok});
  // Setting the top byte's sign bit makes the header length negative.
  headerNegative[7] = 0x80;
  Bytes shortEntry = ok;
  // 7 is below the 7 + 1 that a one-byte name needs.
  shortEntry[1] = 7 + 1 - 1;  // below 7 + name length
  Bytes longEntry = ok;
  // The entry claims 13 bytes where 12 remain.
  longEntry[1] = 13;  // one byte beyond the message
  Bytes negativeEntry = ok;
  // Byte 4 of an entry is the high byte of its length, so 0x80 makes it negative.
  negativeEntry[4] = 0x80;
  Bytes nameBeyond = RawEntry(BSER_INT32, "a", Int32Value(5));
  nameBeyond[5] = 200;  // name length runs past the entry
  Bytes badBlock = RawEntry(BSER_BLOCK, "blk", RawEntry(BSER_INT32, "x", Int32Value(1)));
  // The block's value starts at 7 + 3 bytes, so index 11 is the low byte of the inner entry's
  // length.
  badBlock[7 + 3 + 1] = 100;  // inner entry longer than the block
  Bytes unterminated = RawEntry(BSER_STRING, "s", Bytes{'a', 'b', 'c'});

  struct Case {
    const char* what;
    Bytes bytes;
    const char* key;
    int32_t infoResult;
  };
  // Results 1 mean the bytes are refused as a message; 4 means bad entries are skipped or end the
  // scan without a match; 0 means the entry is found.
  const std::vector<Case> cases = {
      {"empty", {}, "a", 1},
      {"seven bytes", {'B', 'S', 'E', 'R', 8, 0, 0}, "a", 1},
      {"no magic", Bytes{'B', 'S', 'E', 'X', 8, 0, 0, 0}, "a", 1},
      {"header length 7", header7, "a", 1},
      {"header length beyond size", headerHuge, "a", 1},
      {"negative header length", headerNegative, "a", 1},
      {"header length 9 skips into the entry", header9, "a", 4},
      {"entry shorter than its header", MessageOf({shortEntry}), "a", 4},
      {"entry longer than the bytes left", MessageOf({longEntry}), "a", 4},
      {"negative entry length", MessageOf({negativeEntry}), "a", 4},
      {"name longer than the entry", MessageOf({nameBeyond}), "a", 4},
      {"truncated tail after a good entry", Concat({MessageOf({ok}), Bytes{3, 100, 0}}), "zz", 4},
      {"bad entry inside a block", MessageOf({badBlock}), "blk.x", 4},
      {"unterminated string is found", MessageOf({unterminated}), "s", 0},
  };
  // Both GetInfo and a string Get must give the same result for every case.
  for (const Case& c : cases) {
    Received r(c.bytes);
    EXPECT_EQ(MSG_GetInfo(r.get(), c.key, nullptr, nullptr), c.infoResult) << c.what;
    char text[16];
    EXPECT_EQ(MSG_Get(r.get(), c.key, BSER_STRING, text, 16), c.infoResult) << c.what;
  }
}

TEST(BserReader, ValuesAreReadWithinTheirLength) {
  Received r(MessageOf({RawEntry(BSER_INT32, "short", Bytes{1, 2, 3}),
                        RawEntry(BSER_INT64, "long", Bytes(9, 1)),
                        RawEntry(BSER_STRING, "abc", Bytes{'a', 'b', 'c'}),
                        RawEntry(BSER_STRING, "none", Bytes{})}));
  int32_t v = 7;
  // An integer value must have its exact width: 3 bytes for INT32 or 9 for INT64 are malformed,
  // giving 2 and a zero output.
  EXPECT_EQ(MSG_Get(r.get(), "short", BSER_INT32, &v), 2);
  EXPECT_EQ(v, 0);
  int64_t w = 7;
  EXPECT_EQ(MSG_Get(r.get(), "long", BSER_INT64, &w), 2);
  EXPECT_EQ(w, 0);
  // A string without its terminator is taken up to the end of its value.
  char text[8];
  EXPECT_EQ(MSG_Get(r.get(), "abc", BSER_STRING, text, 8), 0);
  EXPECT_STREQ(text, "abc");
  // Only 3 bytes: "ab" and a terminator, and -3.
  EXPECT_EQ(MSG_Get(r.get(), "abc", BSER_STRING, text, 3), -3);
  EXPECT_STREQ(text, "ab");
  // An empty value reads as an empty string.
  EXPECT_EQ(MSG_Get(r.get(), "none", BSER_STRING, text, 8), 0);
  EXPECT_STREQ(text, "");
}

// --- Allocator and ownership ---

struct CountingHeap {
  static inline int allocations = 0;
  static inline int frees = 0;
  static inline bool failGrow = false;
  // Counts only Allocate and Free; Reallocate is not counted, and failGrow makes it fail so that
  // growth errors can be tested.
  static void* Allocate(size_t n) {
    ++allocations;
    return std::malloc(n);
  }
  static void* Reallocate(void* p, size_t n) {
    if (failGrow) return nullptr;
    return std::realloc(p, n);
  }
  static void Free(void* p) {
    ++frees;
    std::free(p);
  }
};

class BserAllocator : public ::testing::Test {
 protected:
  // Counters and the failure switch are static, so they are reset before every test.
  void SetUp() override {
    CountingHeap::allocations = CountingHeap::frees = 0;
    CountingHeap::failGrow = false;
    const IpcAllocator table{kIpcAllocatorVersion, &CountingHeap::Allocate,
                             &CountingHeap::Reallocate, &CountingHeap::Free};
    ASSERT_EQ(IPC_SetAllocator(&table), 0);
  }
  // Restores the C run-time heap so that later tests do not call CountingHeap.
  void TearDown() override { IPC_SetAllocator(nullptr); }
};

TEST_F(BserAllocator, BuffersComeFromTheAllocatorInForce) {
  IpcMessage* m = MSG_Create(0);
  // One allocation for the record and one for the 1024-byte buffer.
  EXPECT_EQ(CountingHeap::allocations, 2);  // record and buffer
  MSG_Free(m);
  EXPECT_EQ(CountingHeap::frees, 2);
}

TEST_F(BserAllocator, WrongVersionChangesNothing) {
  const IpcAllocator other{0x20000, &CountingHeap::Allocate, &CountingHeap::Reallocate,
                           &CountingHeap::Free};
  // A table of another version is refused, and the CountingHeap table stays in force, so the next
  // message still counts 2.
  EXPECT_EQ(IPC_SetAllocator(&other), -4);
  MSG_Free(MSG_Create(0));
  EXPECT_EQ(CountingHeap::allocations, 2);
}

TEST_F(BserAllocator, FailedGrowthLeavesTheMessage) {
  MessagePtr m(MSG_Create(0));
  ASSERT_EQ(MSG_Put(m.get(), "a", BSER_INT32, 1), 0);
  const Bytes before = Contents(m.get());
  CountingHeap::failGrow = true;
  std::vector<uint8_t> big(2000);
  // 2000 bytes do not fit in 1024, so the put needs growth; when growth fails it gives -2, and the
  // bytes and capacity stay as before.
  EXPECT_EQ(MSG_Put(m.get(), "big", BSER_BINARY, big.data(), 2000), -2);
  EXPECT_EQ(Contents(m.get()), before);
  EXPECT_EQ(m->capacity, 1024);
}

TEST_F(BserAllocator, HandedOffBufferOutlivesTheMessage) {
  IpcMessage* m = MSG_Create(kBserBufferHandedOff);
  uint8_t* buffer = MSG_Data(m);
  MSG_Free(m);
  // The handed-off buffer survives; only the record is freed.
  EXPECT_EQ(CountingHeap::frees, 1);  // only the record
  // The receiver of the buffer reads it and releases it through the same allocator.
  IpcMessageReader* r = MSG_OpenReader(buffer, 8, kBserReaderOwnsData);
  EXPECT_EQ(MSG_GetInfo(r, "x", nullptr, nullptr), 4);
  MSG_CloseReader(r);
  EXPECT_EQ(CountingHeap::frees, 3);  // buffer and reader record

  IpcMessage* owned = MSG_Create(0);
  // MSG_SetBufferOwned returns its argument, or NULL for NULL, and flips only the handed-off bit.
  EXPECT_EQ(MSG_SetBufferOwned(owned, 0), owned);
  EXPECT_EQ(owned->flags & kBserBufferHandedOff, kBserBufferHandedOff);
  EXPECT_EQ(MSG_SetBufferOwned(owned, 1), owned);
  EXPECT_EQ(owned->flags & kBserBufferHandedOff, 0);
  EXPECT_EQ(MSG_SetBufferOwned(nullptr, 1), nullptr);
  MSG_Free(owned);
  MSG_Free(nullptr);
  MSG_CloseReader(nullptr);
  // Five allocations (message record, buffer, reader record, second record, second buffer) against
  // five frees.
  EXPECT_EQ(CountingHeap::allocations, CountingHeap::frees);
}

}  // namespace
