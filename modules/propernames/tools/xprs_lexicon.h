// Builds the proper-name lexicon of the sample installation: the sources that
// scripts/gen_propernames_lexicon.py writes, compiled with the English module's lexicon builder
// under the kind tag "Xprs" and the dialect of the proper-name module, so that the spelling
// module hands its lists to that module. Source lines carry their code bytes in hexadecimal
// ("asimov_isaac<TAB>/04 42 2a"): the press list's codes are not the English coder's classes.
// One thread (the builder's engine calls are process-global).
#pragma once
#include <cstdint>
#include <string>

#include "modules/english/tools/lexicon_builder.h"

// The bytes after each reference-list entry's code: the code group CsmAAL hands out.
constexpr uint8_t kXprsReferenceExtraLength = 1;
// The surnames' codes 4 to 7 carry an extra byte, the proper-name bit 0x40 the press check
// reads in an analysis's third byte.
constexpr uint8_t kXprsMainLengthMask = 0x04;
// The lexicon is consulted for capitalised words that the English lexicon knows as well, so
// that a surname's analyses join the English ones.
constexpr int16_t kXprsCapitalisedWords = 0x1;

// The source-line coder: cuts the word at its tab and writes the code bytes ("/hh hh ...") over
// the code text. Null for a line without a code or with a byte that is not two hex digits.
uint8_t* XPRS_CodeSourceLine(const WordList* list, char* line, char* derived, int32_t flags);

// Builds sourceDir into outputPath for the dialect (two characters, "FR"). LexBuildResult.
int32_t XPRS_BuildLexicon(const std::string& sourceDir, const std::string& outputPath,
                          const char dialect[2], LexiconBuildStats* stats);
