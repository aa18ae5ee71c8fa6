// The engine functions the lexicon store calls, each through one process-global slot that
// the module's binder fills at start (null until then, and whatever the engine answered
// afterwards), and the small helpers over them. Engine thread only.
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/wordlist/word_list.h"

struct SysPath;

namespace bound_sig {
// Data offset of a file's engine header (where the module's data starts); negative on
// failure.
using HdRd = int32_t(const SysPath* path);
// Writes a new file's engine header with `recordCount` records (HdMYRecord) and answers its
// size, negative on failure.
using HdWr = int32_t(const SysPath* path, int32_t version, int32_t reserved, int32_t recordCount,
                     const void* records);
}  // namespace bound_sig

namespace bound {
extern bound_sig::A2BP* A2BP;
extern bound_sig::NwBP* NwBP;
extern bound_sig::ClBP* ClBP;
extern bound_sig::FrBP* FrBP;
extern bound_sig::n2BP* n2BP;
extern bound_sig::HdRd* HdRd;
extern bound_sig::HdWr* HdWr;
}  // namespace bound

// Appends a formatted report line to an engine text buffer (formatted here, handed to the
// engine as one text). Nothing without a buffer or without A2BP.
void ENG_Report(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends bytes (no terminator) to a text buffer; false when it could not.
bool ENG_AppendBytes(TextBuffer* buffer, const void* bytes, int32_t count);
// Length of a buffer's text (its used count without the terminating zero).
int32_t ENG_TextLength(const TextBuffer* buffer);
// Installs the word-list library's services over the bound engine functions (its reports
// go to engine text buffers through A2BP).
void ENG_InstallWordListServices();
