// Builds an English lexicon file from the sources the generator writes (one folder per
// dialect: alphabet.txt, codeflags.txt, endings.term, the .lex list sources, case.txt) with
// the module's own terminations reader, source compiler and lexicon writer. Outside the
// engine, the builder serves the engine calls these need itself (text buffers, file headers
// in the format of interfaces/engine_file_header.h). One thread; process-global slots.
#pragma once
#include <cstdint>
#include <string>

#include "modules/english/terminations.h"

struct LexiconBuildStats {
  int32_t words[6] = {};  // main, variant, termination, reference, ending, alternative lists
  int32_t sourceLines = 0;
  // The compiler's and the reader's error reports; after a build, the writer's notice that
  // the lexicon could not keep the old file's access ACL (kLexAclNotKept).
  std::string report;
};

// Results of LEXB_Build.
enum LexBuildResult : int32_t {
  kLexBuildDone = 0,
  kLexBuildBadSources = 1,  // a source file is missing or malformed
  kLexBuildNoMemory = 2,
  kLexBuildCompile = 3,  // LEXC_Compile failed (its code in the report)
  kLexBuildWrite = 4,    // LEX_WriteFile failed (its code in the report), or the lexicon's
                         // path is refused (why in the report)
};

// Installs the engine calls the builder's steps need (text buffers, HdWr, the header reader,
// the English coder). Also used by tests that read built lexicons.
void LEXB_InstallEngineCalls();

// Builds sourceDir's sources into the lexicon file at outputPath (UTF-8 paths), with the
// alternative list and the neighbour index. Both are POSIX paths (the lexicon's may also be a
// Windows-model path with its drive); a name holding a backslash is never read as two names:
// such a path is refused, the report says so, and nothing is read or written.
int32_t LEXB_Build(const std::string& sourceDir, const std::string& outputPath,
                   LexiconBuildStats* stats);

// What a lexicon other than the English ones sets: the header's kind tag and language (a
// proper-name lexicon is "Xprs" and its dialect, so that the spelling module hands its lists to
// the module of that kind), the coder of its source lines (the English coder when null) and
// the extra bytes after each entry of its reference list. A main list whose codes carry an
// extra byte (codes of the length mask, lengthIncrement more bytes) and the header options
// (0x1: consulted for capitalised words even when another dictionary knows them).
struct LexiconBuildOptions {
  char kindTag[4] = {};
  char language[2] = {};
  SuffixRuleCallback coder = nullptr;
  uint8_t referenceExtraLength = 0;
  uint8_t mainLengthMask = 0;
  int8_t mainLengthIncrement = 0;
  int16_t headerOptions = 0;
  bool phraseList = false;  // phrases.lex compiled into the phrase list (section 0x2000)
  // The alternative list (section 0x400) made from the main list: every word in lower case,
  // walked without regard to case, with the capitals it needs (tools/alternative_list.h).
  bool alternativeList = false;
  // The neighbour index of the browse list (the tagged record 0x1000): every word of the main
  // list as listed, in the order of its folded letters.
  bool neighbourIndex = false;
};

// LEXB_Build with options; the English coder is installed again at the end.
int32_t LEXB_BuildWithOptions(const std::string& sourceDir, const std::string& outputPath,
                              const LexiconBuildOptions& options, LexiconBuildStats* stats);
