// The standard adapter's find (eFiT): finds again, near the position where the engine expects
// it, a text the engine read earlier, reading the host's document through document requests
// in windows that grow from the expected place to the whole story. The find's work buffer and
// the range of the document it holds live for one find only. Host user-interface thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/adapter_find.h"
#include "platform/system/export.h"

// Finds record->text near *record->position in the record's document and story. Answers the
// position found (also written through the position field), or -1. A story whose length is
// not served or is 0 is not searched: the expected position is answered unchanged. With
// kFindSelect a match found is selected (opcode 7, sub-code 2).
BREV_EXPORT int32_t eFiT(FindRecord* record);

// Makes the work buffer hold *count + 1 bytes: the kept buffer when it is large enough, else
// a larger one (its bytes kept), halving *count after each failed attempt while it is at
// least 1024. *count receives the count granted. Answers the buffer, NULL when none could be
// had.
char* DOC_GrowFindBuffer(int64_t* count);
// Reads [start, start + count) of the story into buffer, reusing what the buffer already holds
// of the range read before (which starts at its first byte): only the missing bytes are
// asked. The part read gets the line-end handling of reads. Answers the read's status (0 when
// nothing had to be read). A read not served forgets the buffered range.
int16_t DOC_ReadWindow(int32_t document, int32_t story, char* buffer, int64_t start, int64_t count);
// The range the work buffer holds ([0, 0) when none) and a forgetting of it.
void DOC_BufferedRange(int64_t* start, int64_t* end);
void DOC_ForgetBufferedRange();
// Frees the work buffer.
void DOC_FreeFindBuffer();

// The allocator the work buffer is grown with (realloc's contract); NULL restores realloc.
using FindReallocFn = void* (*)(void* block, size_t size);
void DOC_SetFindRealloc(FindReallocFn function);
