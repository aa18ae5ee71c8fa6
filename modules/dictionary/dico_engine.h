// The engine services and sibling functions that query resolution, content retrieval and the
// result document call: text buffers and window-library lists through the module's bound
// slots (bound::<name>), the sibling functions through the table that the module protocol
// fills at preparation (null entries are left out of what needs them), and small helpers
// over them. Slots and table are process-wide, written at start before any lookup and only
// read afterwards; the helpers may be called from any engine thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/dictionary_data.h"
#include "interfaces/dictionary_module.h"
#include "interfaces/orth_module.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"

namespace verbomage {

// The grammar module's CzWd, found by name when needed.
using CzWdFunction = int32_t (*)(const char* word, char* out, int32_t mode);

// Sizes of the texts the spelling module writes for BTSwO, gSfG and the scratch buffers.
inline constexpr int kSiblingTextSize = 256;

// Sibling functions in the call forms of the spelling module 'Orth' (interfaces/
// orth_module.h) and of the frequency module's OwFq. The pointers are those the rest of the
// module calls: the serialised wrappers of the module protocol.
struct SiblingCalls {
  orth::BdFLwOFn BdFLwO = nullptr;
  orth::SyEEFn SyEE = nullptr;
  orth::SyFEFn SyFE = nullptr;
  orth::FAWsFn FAWs = nullptr;
  orth::BTSwOFn BTSwO = nullptr;
  orth::AlGcFn AlGc = nullptr;
  orth::gSfGFn gSfG = nullptr;
  orth::SMfFLFn SMfFL = nullptr;
  orth::WDaFFn WDaF = nullptr;
  orth::dcFIFn dcFI = nullptr;
  orth::gSfCFn gSfC = nullptr;
  orth::SpFdFn SpFd = nullptr;
  FreqWordDataFn OwFq = nullptr;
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

// A word handed to the spelling module's BdFLwO: a writable copy of its own, which the module
// may shorten in place (a final hyphen the analysis drops is cut off).
class WritableWord {
 public:
  explicit WritableWord(const char* word) {
    const std::string text = word != nullptr ? word : "";
    bytes_.assign(text.begin(), text.end());
    bytes_.push_back(0);
  }
  char* get() { return bytes_.data(); }
  std::string text() const { return bytes_.data(); }

 private:
  std::vector<char> bytes_;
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
