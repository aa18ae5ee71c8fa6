// What the user sees of a name group: the correction text, key and place of a group for the
// grammar module (CsmCELD), the explanation the engine shows for it (geDi, listing the full
// names the name list knows for the surname, the most similar first), and the known forms of
// a name handed out one per call to the spelling module's lists of alternatives (CsmAAL, whose
// enumeration state is process-global). Texts hold kCsmAALLineSize bytes. Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/propernames_module.h"

// Markers of the correction text: around each word shown, and the ellipsis between them.
constexpr char kPnWordMark = 0x04;
constexpr char kPnEllipsis = static_cast<char>(0x85);
// geDi: the title's string list, the flags written, and the flags of its call.
constexpr int32_t kPnTitleList = 302;
constexpr int16_t kPnExplanationFlags = 10;
constexpr int16_t kPnExplanationFlag40 = 0x40;
constexpr int16_t kGeDiSemicolons = 4;  // ';' in the title becomes a space
constexpr int16_t kGeDiFlag40 = 8;      // adds 0x40 to the flags written
// The key starts at this byte of the explanation record's block.
constexpr int kPnKeyOffset = 5;
// CsmAAL: the values noted of one look-up, and its modes and flags.
constexpr int kPnMaxAlternatives = 100;
constexpr int32_t kCsmAALStart = 1;
constexpr int32_t kCsmAALGiveCode = 0x1;
// An explanation is cut to whole lines before this byte.
constexpr int kPnExplanationLastByte = 254;

int16_t PN_CsmCELD(const GrammarErrorRecord* error, char* text, char* key, const char** start,
                   int32_t* length);
int16_t PN_GeDi(ErrorItem* item, int16_t flags);
int32_t PN_CsmAAL(int32_t mode, char* name, char* code, char* codes, char* unused, int32_t flags);

// The explanation of a written name: "form surname" lines of the surname's forms, those whose
// first two letters match the written name first, then those matching by the first, then the
// rest; cut to whole lines below 256 bytes, into `out` (kErrorItemTextSize bytes).
void PN_BuildNameExplanation(const char* surname, const char* lookupText, const char* written,
                             char* out);
// Ends an enumeration of CsmAAL (frees its buffer).
void PN_ResetAlternatives();
