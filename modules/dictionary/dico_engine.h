// The engine services and sibling functions that query resolution, content retrieval and the
// result document call: text buffers and window-library lists through the module's bound
// slots (bound::<name>), the sibling functions through the table that the module protocol
// fills at preparation (null entries are left out of what needs them), and small helpers
// over them. Slots and table are process-wide, written at start before any lookup and only
// read afterwards; the helpers may be called from any engine thread.
#pragma once
#include <cstdint>
#include <string>

#include "interfaces/dictionary_data.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"

namespace verbomage {

// Sibling functions in the call shapes the module passes (the spelling module 'Orth', the
// grammar module's CzWd, the frequency module's OwFq). The pointers are those the rest of the
// module calls: the serialised wrappers of the module protocol.
using BdFLwOFunction = int32_t (*)(int16_t session, const char* word, int32_t code,
                                   TextBuffer* buffer, int32_t options, int32_t reserved);
using SyEEFunction = int16_t (*)(int16_t session, const char* word, const char* listText,
                                 int16_t line, char* key, char* letters, int16_t index);
using SyFEFunction = int16_t (*)(const char* listText, int16_t line, const char* letters,
                                 int16_t mode, uint16_t* mask1, uint16_t* mask2, int32_t reserved);
using FAWsFunction = int16_t (*)(int16_t session, const char* word, void* request, int32_t reserved,
                                 int32_t mode);
using BTSwOFunction = void (*)(char* term, char* nature, char* scratch, const char* entryLine,
                               uint8_t letter, int32_t mode);
using AlGcFunction = char (*)(const char* listText, int16_t line);
using gSfGFunction = int16_t (*)(const int16_t* session, const char* text, const char* code,
                                 char* out, int32_t* kind, int16_t mode);
using SMfFLFunction = int32_t (*)(const char* code, int32_t reserved);
using WDaFFunction = int32_t (*)(const int16_t* session, const char* word, uint8_t a, uint8_t b,
                                 uint8_t c, char* out, int32_t size, int32_t mode);
using dcFIFunction = int32_t (*)(const char* code, int32_t mode);
using gSfCFunction = int32_t (*)(const int16_t* session, const char* word, const char* code,
                                 int16_t tense, int16_t flags, char* scratch, TextBuffer* out);
using SpFdFunction = int16_t (*)(int16_t session, const char* pattern, TextBuffer* buffer,
                                 int32_t mode);
using OwFqFunction = int16_t (*)(const char* text, TextBuffer* buffer, int32_t mode);
using CzWdFunction = int32_t (*)(const char* word, char* out, int32_t mode);

// Sizes of the texts the spelling module writes for BTSwO, gSfG and the scratch buffers.
inline constexpr int kSiblingTextSize = 256;

struct SiblingCalls {
  BdFLwOFunction BdFLwO = nullptr;
  SyEEFunction SyEE = nullptr;
  SyFEFunction SyFE = nullptr;
  FAWsFunction FAWs = nullptr;
  BTSwOFunction BTSwO = nullptr;
  AlGcFunction AlGc = nullptr;
  gSfGFunction gSfG = nullptr;
  SMfFLFunction SMfFL = nullptr;
  WDaFFunction WDaF = nullptr;
  dcFIFunction dcFI = nullptr;
  gSfCFunction gSfC = nullptr;
  SpFdFunction SpFd = nullptr;
  OwFqFunction OwFq = nullptr;
  intptr_t grammarModule = 0;  // where CzWd is found by name when needed
  int16_t session = -1;        // the DiSv session
};
// The table the module protocol fills.
SiblingCalls& Siblings();

// The dictionary data module's functions, bound at initialisation.
struct DataCalls {
  DicSessionOpenFunction open = nullptr;
  DicSessionCloseFunction close = nullptr;
  DicIndexLookupFunction lookup = nullptr;
  DicDataReadFunction read = nullptr;
  DataSession session = 0;  // the window's data session, while one is open
};
DataCalls& Data();

// Text buffers. A buffer made here is freed with FreeBuffer.
bool NewBuffer(TextBuffer* buffer);
void FreeBuffer(TextBuffer* buffer);
void ClearBuffer(TextBuffer* buffer);
bool AppendBytes(TextBuffer* buffer, const void* bytes, int32_t count);
// A2BP with a format of one conversion and its argument.
bool AppendFormatted(TextBuffer* buffer, const char* format, intptr_t argument);
// The text's length without its terminating zero (0 for an empty or unusable buffer).
int32_t TextLength(const TextBuffer* buffer);
inline const char* TextOf(const TextBuffer* buffer) {
  return buffer->data != nullptr ? buffer->data : "";
}

// Window-library lists: lines of TAB-separated columns, counted from 1.
EngineList* NewList();
void FreeList(EngineList* list);
void EmptyList(EngineList* list);
bool AppendLine(EngineList* list, const char* line);
int32_t LineCount(EngineList* list);
// The list's text: each line ended by a line feed ("" for an empty list).
const char* ListText(EngineList* list);
// Line n (from 1) without its line feed; empty when there is none.
std::string LineOf(EngineList* list, int32_t n);

// The length of the engine's pseudo-character sequence at text (GBaI), 0 when none or
// unbound.
int32_t PseudoLength(const char* text);
// A sibling module's export by name (myGetProcAddress), null when unbound.
void* SiblingExport(intptr_t module, const char* name);

// An owned engine text buffer.
class Buffer {
 public:
  Buffer() { NewBuffer(&tb_); }
  ~Buffer() { FreeBuffer(&tb_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  TextBuffer* get() { return &tb_; }
  const char* text() const { return TextOf(&tb_); }
  int32_t length() const { return TextLength(&tb_); }

 private:
  TextBuffer tb_{};
};

// An owned window-library list.
class List {
 public:
  List() : list_(NewList()) {}
  ~List() { FreeList(list_); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  EngineList* get() const { return list_; }

 private:
  EngineList* list_;
};

}  // namespace verbomage
