// Window templates of the headless window library: a module describes each of its windows in
// its own resources (type "WTPL", the window's id), one string per item, in index order:
//
//   "<id> <kind> <top> <left> <bottom> <right> <shown 1|0> <text>"
//
// kinds: label, field, list, html, button, radio, check, picture, frame, data. The text (the
// rest of the string after one blank, possibly empty) is the item's first content; a line feed
// starts another row. Radio buttons form groups by id (ids within 16 of a multiple of 16).
// Parsing is pure; reading looks in the started module's resources only. Any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine_standin {

struct TemplateItem {
  int32_t id = 0;
  std::string kind;
  int16_t rect[4] = {};  // top, left, bottom, right
  bool shown = true;
  std::string text;
};

enum class TemplateStatus { kNone, kOk, kBad };

// Items of a template's bytes: the strings one after another, each ending with a zero byte.
// kBad for an unterminated string, an unknown kind, a malformed number, an id outside 1 to
// 32767 or used twice, or no item at all.
TemplateStatus ParseWindowTemplate(const std::vector<uint8_t>& bytes,
                                   std::vector<TemplateItem>* items);

// The template `id` of the module whose resources `reference` names (the engine's module
// reference); kNone when it has none.
TemplateStatus WindowTemplate(intptr_t reference, int32_t id, std::vector<TemplateItem>* items);

}  // namespace engine_standin
