// How tests drive the engine and administration stand-ins (their test API). Two environment
// variables, read at every call:
//   BREVORAN_ENGINE_SCRIPT  a text file of answers, one line each: "<entry> <answer> [<name>]",
//                           '#' starts a comment. The n-th call of an entry takes the n-th line
//                           written for it, later calls the last one; an entry without a
//                           line answers 0. Answers are decimal, -decimal or 0x hexadecimal.
//                           <name> is the staged module that "nlad" writes with 1239.
//   BREVORAN_ENGINE_LOG     a file to which every call appends one line: the entry's name,
//                           then what it was given ("InitTB_Adapt flags=8 class=..."), so
//                           that a test sees the calls in order, from any process.
// The system's code never sees these; it calls the entries as it would call the engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine_standin {

inline constexpr char kScriptVariable[] = "BREVORAN_ENGINE_SCRIPT";
inline constexpr char kLogVariable[] = "BREVORAN_ENGINE_LOG";

struct Answer {
  int32_t value = 0;
  std::string name;
};

// Records one call of entry (line: the entry's name and what it was given) and answers the
// scripted answer for it.
Answer Call(const char* entry, const std::string& line);
// Appends one line to the call log.
void LogCall(const std::string& line);

// Parses script text; for tests and the stand-ins alike. Lines for other entries are skipped.
std::vector<Answer> AnswersFor(const std::string& script, const char* entry);

}  // namespace engine_standin
