// The engine functions the lexicon store calls, each through one process-global slot that
// the module's binder fills at start (null until then, and whatever the engine answered
// afterwards), and the small helpers over them. Engine thread only.
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/wordlist/word_list.h"

// The slots bound::<name>, generated from english.names.
#include "modules/english/brev_english_bindings/bound_functions.h"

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
