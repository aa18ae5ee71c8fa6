// The proper-name module stand-in's alternatives ('Xprs' "CsmAAL"): the spelling module's
// searches ask it, state 1 first, for the alternatives of a found word until it answers 0.
// The script's "[CsmAAL]" section gives the alternatives: the n-th line is written into the
// line buffer at state n, and the answer is n + 1 while lines remain, then 0. Without lines it
// writes nothing and answers 0. Each call is logged ("Xprs.CsmAAL <state> <word> <code text>").
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/english_search.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

extern "C" STANDIN_API int32_t CsmAAL(int32_t state, char* word, char* info, char* codeText,
                                      char* line, int32_t flags) {
  (void)info;
  (void)flags;
  engine_standin::LogCall("Xprs.CsmAAL " + std::to_string(state) + " " +
                          (word != nullptr ? word : "") + " " +
                          (codeText != nullptr ? codeText : ""));
  const std::vector<std::string> lines = engine_standin::Section("CsmAAL");
  if (state < 1 || size_t(state) > lines.size() || line == nullptr) return 0;
  std::snprintf(line, kCsmAALLineSize, "%s", lines[size_t(state - 1)].c_str());
  return size_t(state) < lines.size() ? state + 1 : 0;
}
static_assert(std::is_same_v<decltype(&CsmAAL), CsmAALFunction>);
