// The grammar stand-in's edits of the sentence table during GrVe, as a grammar module makes
// them through the language module's FWMy and grWM. The script's "[gram edits]" section lists
// them, one a line, for the n-th GrVe call of this process:
//   <n> grWM <index> <mode> <start> <end> <flags>    start, end: offsets from the sentence
//                                                    start, or "-" for none
//   <n> FWMy <index> <flags> <hex bytes> [<length>]  the length defaults to the bytes' count
//   <n> FWMy <index> <flags> block <count> <fill>    a block of count records of fill bytes
// Index -1 hands a pointer just before the record array. Each edit is logged with its answer
// ("Gram.edit <line> -> <answer>"), then the table as it stands ("Gram.GrVe.table count=<n>
// words=...|... spans=<offset>+<length>|... bytes=...", the bytes from the first record's block
// to the closing 0: an edit may have moved the buffer). The exports are those of the module
// that called GrVe. Engine thread.
#pragma once
#include <cstdint>
#include <string>

// Makes the edits of this GrVe call (caller: an address inside the module that called GrVe)
// and logs them; nothing without lines for it.
void GramEdits_Apply(const void* caller, void* records, int16_t count, int32_t stride,
                     const char* sentenceStart);
