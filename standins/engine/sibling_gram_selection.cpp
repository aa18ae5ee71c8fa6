// The grammar module stand-in's wTiP: the word under the document's selection, as the
// dictionary window reads it. The word is the run of letters (ASCII letters, Windows-1252
// letters from 0xC0, apostrophes and hyphens) around the selection's start in the record's
// copy of the paragraph; its codes at 308 and 312 come from the script's "Gram.wTiP.308" and
// "Gram.wTiP.312" lines (else 0). A scripted "Gram.wTiP" answer replaces the analysis (0: no
// word). Each call is recorded in the engine's call log.
#include <string>

#include "interfaces/dictionary_module.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0 || c == '\'' || c == '-';
}

}  // namespace

extern "C" STANDIN_API int16_t wTiP(int32_t zero, SelectionRecord* selection) {
  using engine_standin::Args;
  const engine_standin::Answer forced =
      engine_standin::Call("Gram.wTiP", "Gram.wTiP" + Args({zero, selection != nullptr}));
  if (forced.scripted) return int16_t(forced.value);
  if (selection == nullptr || selection->copy == nullptr || selection->selectionStart < 0 ||
      selection->selectionStart > selection->copyLength) {
    return 0;
  }
  const char* copy = selection->copy;
  int32_t start = selection->selectionStart, end = start;
  while (start > 0 && IsLetter(static_cast<unsigned char>(copy[start - 1]))) --start;
  while (end < selection->copyLength && IsLetter(static_cast<unsigned char>(copy[end]))) ++end;
  if (end == start) return 0;
  selection->wordStart = copy + start;
  selection->wordEnd = copy + end;
  selection->code308 = engine_standin::CallSelector("Gram.wTiP", 308, "Gram.wTiP 308").value;
  selection->code312 = engine_standin::CallSelector("Gram.wTiP", 312, "Gram.wTiP 312").value;
  return 1;
}

static_assert(std::is_same_v<decltype(&wTiP), GramWordInSelectionFn>);
