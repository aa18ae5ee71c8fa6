// What tests of the HTML document library set and read: the document's content and
// selection, and knobs that make a document behave like the odd ones met in the field. Each
// function takes the document as queried from the control (any of its interfaces) and
// answers false (or empty) for anything else.
#pragma once
#include <cstdint>
#include <string>

#include "standins/objects/objects.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace htmldoc::test {

// Process-wide; a test sets what it needs and puts Knobs{} back.
struct Knobs {
  bool noSelectionObject = false;   // get_selection gives none
  bool bodyNotBodyElement = false;  // the body serves no IHTMLBodyElement (a frameset)
  bool noTextRange = false;         // createTextRange gives no range
  bool noMarkupServices = false;    // the document serves no IMarkupServices
  bool neverComplete = false;       // readyState stays "loading"
  int loadMessages = 3;             // messages a new document posts itself while it loads
  uint32_t disabledCommands = 0;    // kSelectAll | kCopy | kCut | kPaste
};
inline constexpr uint32_t kSelectAll = 1, kCopy = 2, kCut = 4, kPaste = 8;
STANDIN_API void SetKnobs(const Knobs& knobs);

// Replaces the body with HTML (UTF-8); the selection becomes a caret at the start.
STANDIN_API bool SetHtml(objects::Unknown* document, const std::string& html);
// The body as HTML (UTF-8) and as the text of all its units (UTF-8).
STANDIN_API std::string Html(objects::Unknown* document);
STANDIN_API std::string Text(objects::Unknown* document);
// A text selection of units [start, end), or a control selection of the object at unit
// `unit` (false when that unit is no object).
STANDIN_API bool SelectUnits(objects::Unknown* document, int32_t start, int32_t end);
STANDIN_API bool SelectObject(objects::Unknown* document, int32_t unit);
// The text selection in units (false for a control selection).
STANDIN_API bool Selection(objects::Unknown* document, int32_t* start, int32_t* end);
STANDIN_API winsys::Window View(objects::Unknown* document);

}  // namespace htmldoc::test
