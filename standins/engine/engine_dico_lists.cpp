// The window library's list names that the dictionary module and the data module it binds
// call (npLi, frLi, aDiL, emLi, gLobj, gCfL, gLDP, sLobj, pDiL, iDiL, dDiL): the engine's own
// lists of engine_english_lists.cpp under those names, plus emptying, inserting and deleting
// lines and a selected line per list. Same threads as those.
#include "standins/engine/engine_dico_lists.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "interfaces/window_library.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

// Only ever passed to and returned from the functions declared below; its layout is not used here.
struct EngineList;

extern "C" {
STANDIN_API EngineList* kNL();
STANDIN_API int32_t kFL(EngineList* list);
STANDIN_API int32_t kPDiL(EngineList* list, const char* text, int32_t length);
STANDIN_API int32_t kADiL(EngineList* list, const char* line);
STANDIN_API int32_t kGLOb(EngineList* list, int32_t selector);
STANDIN_API int32_t kGCfL(EngineList* list, int32_t line, int32_t column, char* buffer,
                          int32_t size);
STANDIN_API int32_t kDLfL(EngineList* list, int32_t line);
STANDIN_API const char* kGLDP(EngineList* list);
}

namespace engine_standin {
namespace {

// Answered when kGLOb gives a negative line count (not a list) or when an argument is out of
// range.
constexpr int32_t kListBadArgument = -1;

std::mutex g_lock;
// The selected line of each list, counted from 1; a list with no entry has none. Guarded by
// g_lock.
std::map<EngineList*, int32_t> g_selected;

// Splits the list's text at each newline. Text after the last newline is not taken, so "a\nb"
// gives {"a"}; null text gives no lines.
std::vector<std::string> Lines(EngineList* list) {
  std::vector<std::string> lines;
  const char* text = kGLDP(list);
  if (text == nullptr) return lines;
  std::string line;
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(*p);
    }
  }
  return lines;
}

// Joins the lines, each ending in a newline, and replaces the whole list through kPDiL, answering
// what it answers.
int32_t PutLines(EngineList* list, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return kPDiL(list, text.c_str(), int32_t(text.size()));
}

// Empties a list: 0, or the list's error when it is not one.
int32_t EmptyList(EngineList* list) {
  LogCall("emLi");
  const int32_t lines = kGLOb(list, kEngineListLineCount);
  if (lines < 0) return lines;
  for (int32_t i = 0; i < lines; ++i) kDLfL(list, 1);
  SelectLine(list, 0);
  return 0;
}

int32_t FreeList(EngineList* list) {
  // The selection is dropped before freeing, so that a list later placed at the same address does
  // not inherit it.
  ForgetSelection(list);
  return kFL(list);
}

int32_t ListValue(EngineList* list, int32_t selector) {
  // Only the selected-line selector is served here, after checking the list is one; every other
  // selector goes to kGLOb.
  if (selector != kEngineListSelectedLine) return kGLOb(list, selector);
  if (kGLOb(list, kEngineListLineCount) < 0) return kListBadArgument;
  return SelectedLine(list);
}

int32_t SetListValue(EngineList* list, int32_t selector, int32_t value) {
  if (selector != kEngineListSelectedLine || kGLOb(list, kEngineListLineCount) < 0) {
    return kListBadArgument;
  }
  SelectLine(list, value);
  return 0;
}

int32_t PutList(EngineList* list, const char* text, int32_t length) {
  // A list whose whole text is replaced loses its selection.
  SelectLine(list, 0);
  return kPDiL(list, text, length);
}

// Inserts a line before position (from 1; past the end appends).
int32_t InsertLine(EngineList* list, const char* line, int32_t position) {
  LogCall("iDiL " + std::to_string(position));
  if (line == nullptr || kGLOb(list, kEngineListLineCount) < 0) return kListBadArgument;
  std::vector<std::string> lines = Lines(list);
  // Zero-based insert index: position 0 or less gives 0; position 5 in a three-line list gives 3,
  // which appends.
  size_t at = position < 1 ? 0 : std::min(size_t(position) - 1, lines.size());
  lines.insert(lines.begin() + long(at), line);
  const int32_t selected = SelectedLine(list);
  const int32_t answer = PutLines(list, lines);
  SelectLine(list, selected != 0 && selected > int32_t(at) ? selected + 1 : selected);
  return answer;
}

// Deletes count lines from first (from 1).
int32_t DeleteLines(EngineList* list, int32_t first, int32_t count) {
  LogCall("dDiL " + std::to_string(first) + " " + std::to_string(count));
  const int32_t n = kGLOb(list, kEngineListLineCount);
  if (n < 0 || first < 1 || count < 0) return kListBadArgument;
  const int32_t selected = SelectedLine(list);
  int32_t removed = 0;
  // Deletes at first repeatedly and stops once first passes the lines left. With 5 lines, first 4
  // and count 3, two lines go.
  for (int32_t i = 0; i < count && first <= n - removed; ++i, ++removed) kDLfL(list, first);
  int32_t s = selected;
  // A selection past the removed lines moves up by their number, one inside them is cleared, and
  // one before them stays. With first 2 and 2 removed, 5 becomes 3 and 3 becomes 0.
  if (s >= first + removed) {
    s -= removed;
  } else if (s >= first) {
    s = 0;
  }
  SelectLine(list, s);
  return 0;
}

// Maps the window library's names to these handlers, or directly to the engine list functions
// where no selection is involved.
const OfferNames kDicoListNames{
    {"npLi", &kNL},        {"frLi", &FreeList},   {"aDiL", &kADiL},       {"emLi", &EmptyList},
    {"gLobj", &ListValue}, {"gCfL", &kGCfL},      {"gLDP", &kGLDP},       {"sLobj", &SetListValue},
    {"pDiL", &PutList},    {"iDiL", &InsertLine}, {"dDiL", &DeleteLines},
};

}  // namespace

int32_t SelectedLine(EngineList* list) {
  const int32_t n = kGLOb(list, kEngineListLineCount);
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_selected.find(list);
  return it != g_selected.end() && it->second <= n ? it->second : 0;
}

// A line of 0 or less removes the entry, which means no selection.
void SelectLine(EngineList* list, int32_t line) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (line > 0) {
    g_selected[list] = line;
  } else {
    g_selected.erase(list);
  }
}

void ForgetSelection(EngineList* list) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_selected.erase(list);
}

}  // namespace engine_standin
