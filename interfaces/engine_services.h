// Records and call forms of the services the proofreading engine lends to language modules:
// text buffers, engine lists, preference records and block files. Shared by the modules,
// which call them through name-bound slots (modsupport/engine_functions.h), and by the
// engine stand-in, which serves them. The records stay inside one process.
#pragma once
#include <cstdint>

// The engine's growable text: data, used length (text and its terminating zero), and a
// word that belongs to the engine (the stand-in keeps the capacity there). The engine
// allocates and frees data; callers only read it between calls.
struct TextBuffer {
  char* data;
  int32_t used;
  int32_t engineWord;
};

// A2BP appends one formatted value: (buffer, format, one pointer-sized argument). The format
// holds at most one conversion: "%s" (the argument is a zero-terminated text), "%d" or "%i"
// (a 32-bit integer), "%ld" or "%lld" (a pointer-sized integer), "%u", "%x", "%X", "%c";
// "%%" is a percent sign. The engine formats the argument itself: a format it cannot read
// appends nothing and answers kA2BPBadFormat. 0 when appended.
using A2BPFunction = int32_t (*)(TextBuffer* buffer, const char* format, intptr_t argument);
inline constexpr int32_t kA2BPBadFormat = -4;
inline constexpr int32_t kA2BPAppended = 0;

// Converts a stored preference record in place: flags bit 0x1 native to stored, else stored
// to native. The key is four characters, first character in the high byte.
using PrefByteOrderCallback = void (*)(uint32_t key, int16_t index, void* record, int32_t length,
                                       int32_t flags);
inline constexpr int32_t kPrefNativeToStored = 0x1;

// An engine block file (opaque) and the callback that converts its blocks: flags bit 0x1
// native to stored (before a save), clear stored to native (after a load).
struct BlocFile;
using BlocCallback = void (*)(uint32_t type, int32_t number, int32_t length, void* data,
                              int32_t flags);
inline constexpr int32_t kBlocNativeToStored = 0x1;
// Lock modes of BF_LockBlocFile: none (read only, unguarded), write, read.
inline constexpr int32_t kBlocLockNone = 0;
inline constexpr int32_t kBlocLockWrite = 1;
inline constexpr int32_t kBlocLockRead = 256;

// An engine list (opaque): lines of text, each of columns separated by TABs. Lines and
// columns count from 1.
struct EngineList;
enum : int32_t {
  kEngineListLineCount = 1019,  // kGLOb: number of lines
  kEngineListTextSize = 1020,   // kGLOb: size of the list's text, without a terminating zero
};
