/*
 * Turns a module's WTPL resource into the item list the window library builds a window from.
 * WindowTemplate fetches the bytes by window id and hands them to ParseWindowTemplate. That
 * function splits the bytes at zero bytes and passes each string to ParseItem, which reads
 * blank-separated fields with Field, converts numbers with Number and checks the kind with
 * KnownKind. One bad string rejects the whole template.
 */
#include "standins/engine/engine_dico_window_template.h"

#include <charconv>
#include <set>
#include <string_view>

#include "standins/engine/engine_dico_resources.h"
#include "standins/engine/engine_english.h"

namespace engine_standin {
namespace {

constexpr char kTemplateType[] = "WTPL";
constexpr int32_t kMostItemId = 32767;
constexpr int kNumberFields = 4;

bool KnownKind(std::string_view kind) {
  static const std::string_view kKinds[] = {"label", "field", "list",    "html",  "button",
                                            "radio", "check", "picture", "frame", "data"};
  for (std::string_view k : kKinds) {
    if (k == kind) return true;
  }
  return false;
}

// The next blank-ended field of `line` from `at`; false at the end of the line.
bool Field(std::string_view line, size_t* at, std::string_view* field) {
  if (*at >= line.size()) return false;
  size_t end = line.find(' ', *at);
  if (end == std::string_view::npos) end = line.size();
  *field = line.substr(*at, end - *at);
  *at = end + 1;
  // Two blanks in a row give an empty field, which answers false, so the item counts as malformed.
  return !field->empty();
}

template <typename T>
bool Number(std::string_view field, T* value) {
  const char* end = field.data() + field.size();
  auto [p, ec] = std::from_chars(field.data(), end, *value);
  // The whole field must parse and fit T: "12x" fails, and so does "70000" for an int16_t rect
  // value.
  return ec == std::errc() && p == end;
}

bool ParseItem(std::string_view line, TemplateItem* item) {
  size_t at = 0;
  std::string_view field;
  if (!Field(line, &at, &field) || !Number(field, &item->id)) return false;
  if (item->id < 1 || item->id > kMostItemId) return false;
  if (!Field(line, &at, &field) || !KnownKind(field)) return false;
  item->kind = std::string(field);
  for (int i = 0; i < kNumberFields; ++i) {
    if (!Field(line, &at, &field) || !Number(field, &item->rect[i])) return false;
  }
  if (!Field(line, &at, &field) || (field != "0" && field != "1")) return false;
  item->shown = field == "1";
  // `at` now lies past the blank after the shown flag, so a string ending at that flag gets empty
  // text. For "3 label 0 0 20 300 1 Hi there" the text is "Hi there".
  item->text = at < line.size() ? std::string(line.substr(at)) : std::string();
  return true;
}

}  // namespace

TemplateStatus ParseWindowTemplate(const std::vector<uint8_t>& bytes,
                                   std::vector<TemplateItem>* items) {
  items->clear();
  std::set<int32_t> ids;
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    // Bytes after the last zero byte form an unterminated string, and that rejects the template.
    if (end == std::string_view::npos) return TemplateStatus::kBad;
    TemplateItem item;
    if (!ParseItem(all.substr(start, end - start), &item) || !ids.insert(item.id).second)
      return TemplateStatus::kBad;
    items->push_back(std::move(item));
    start = end + 1;
  }
  return items->empty() ? TemplateStatus::kBad : TemplateStatus::kOk;
}

TemplateStatus WindowTemplate(intptr_t reference, int32_t id, std::vector<TemplateItem>* items) {
  std::vector<uint8_t> bytes;
  // Any other reference, or a missing resource, answers kNone without parsing.
  if (reference != kModuleResources || !ModuleResource(kTemplateType, id, &bytes))
    return TemplateStatus::kNone;
  return ParseWindowTemplate(bytes, items);
}

}  // namespace engine_standin
