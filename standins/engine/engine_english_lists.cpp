// The engine's lists for language modules (kNL, kFL, kPDiL, kADiL, kGLOb, kGCfL, kDLfL,
// kGLDP): lines of text, each of TAB-separated columns, lines and columns counted from 1.
// A list belongs to the module that made it; calls on one list come from one thread.
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

struct EngineList {
  uint32_t tag = kTag;  // cleared when freed
  std::vector<std::string> lines;
  std::string text;                             // kGLDP's answer, built on request
  static constexpr uint32_t kTag = 0x4B4C5354;  // 'KLST'
};

namespace engine_standin {
namespace {

constexpr int32_t kListDone = 0;
constexpr int32_t kListBadArgument = -1;

bool Valid(const EngineList* list) { return list != nullptr && list->tag == EngineList::kTag; }

}  // namespace
}  // namespace engine_standin

using engine_standin::kListBadArgument;
using engine_standin::kListDone;
using engine_standin::LogCall;
using engine_standin::Valid;

extern "C" STANDIN_API EngineList* kNL() {
  LogCall("kNL");
  return new (std::nothrow) EngineList;
}

extern "C" STANDIN_API int32_t kFL(EngineList* list) {
  LogCall("kFL");
  if (!Valid(list)) return kListBadArgument;
  list->tag = 0;
  delete list;
  return kListDone;
}

// Replaces the lines with those of text: LF, CR or CR LF end a line; a last line without an
// end counts. A negative length reads up to the zero.
extern "C" STANDIN_API int32_t kPDiL(EngineList* list, const char* text, int32_t length) {
  LogCall("kPDiL " + std::to_string(length));
  if (!Valid(list) || (text == nullptr && length != 0)) return kListBadArgument;
  size_t n = length < 0 ? std::strlen(text) : size_t(length);
  list->lines.clear();
  std::string line;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      list->lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) list->lines.push_back(line);
  return kListDone;
}

extern "C" STANDIN_API int32_t kADiL(EngineList* list, const char* line) {
  LogCall("kADiL");
  if (!Valid(list) || line == nullptr) return kListBadArgument;
  list->lines.emplace_back(line);
  return kListDone;
}

extern "C" STANDIN_API int32_t kGLOb(EngineList* list, int32_t selector) {
  LogCall("kGLOb " + std::to_string(selector));
  if (!Valid(list)) return kListBadArgument;
  if (selector == kEngineListLineCount) return int32_t(list->lines.size());
  if (selector == kEngineListTextSize) {
    size_t size = 0;
    for (const std::string& l : list->lines) size += l.size() + 1;
    return int32_t(size);
  }
  return kListBadArgument;
}

// Copies column `column` of line `line` into buffer (cut to size, zero-terminated) and
// answers the column's full length; -1 without such a line; a column past the last is empty.
extern "C" STANDIN_API int32_t kGCfL(EngineList* list, int32_t line, int32_t column, char* buffer,
                                     int32_t size) {
  LogCall("kGCfL " + std::to_string(line) + " " + std::to_string(column));
  if (!Valid(list) || line < 1 || size_t(line) > list->lines.size() || column < 1)
    return kListBadArgument;
  const std::string& text = list->lines[size_t(line) - 1];
  size_t start = 0;
  for (int32_t c = 1; c < column; ++c) {
    size_t tab = text.find('\t', start);
    start = tab == std::string::npos ? text.size() + 1 : tab + 1;
  }
  std::string cell;
  if (start <= text.size()) cell = text.substr(start, text.find('\t', start) - start);
  if (buffer != nullptr && size > 0) {
    size_t n = std::min(cell.size(), size_t(size) - 1);
    std::memcpy(buffer, cell.data(), n);
    buffer[n] = 0;
  }
  return int32_t(cell.size());
}

extern "C" STANDIN_API int32_t kDLfL(EngineList* list, int32_t line) {
  LogCall("kDLfL " + std::to_string(line));
  if (!Valid(list) || line < 1 || size_t(line) > list->lines.size()) return kListBadArgument;
  list->lines.erase(list->lines.begin() + (line - 1));
  return kListDone;
}

// The list's text, each line ended by LF; valid until the list changes.
extern "C" STANDIN_API const char* kGLDP(EngineList* list) {
  LogCall("kGLDP");
  if (!Valid(list)) return nullptr;
  list->text.clear();
  for (const std::string& l : list->lines) list->text += l + "\n";
  return list->text.c_str();
}

namespace {

const engine_standin::OfferNames kEnglishListNames{
    {"kNL", &kNL},     {"kFL", &kFL},     {"kPDiL", &kPDiL}, {"kADiL", &kADiL},
    {"kGLOb", &kGLOb}, {"kGCfL", &kGCfL}, {"kDLfL", &kDLfL}, {"kGLDP", &kGLDP},
};

}  // namespace
